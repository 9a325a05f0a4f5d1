/*
 * Converts the sound debug snapshot and its records into nested Lua tables. The snapshot's
 * conversion writes its plain values, then builds a list for each kind of record, and each element
 * goes through that record's own conversion. Every conversion leaves exactly one table on the
 * stack, which the enclosing step then stores and so removes.
 */
#include "client/game/SoundDebugValueCasts.h"

#include "client/map/PositionValueCasts.h"

#include <vector>

namespace {

// A nil value leaves the key out.
template<typename T>
void setField(std::string_view key, const T& value)
{
    // The value is pushed above the table being filled, and setField takes it off again, so that
    // table is back on top for the next key.
    luavalue_push(value);
    g_lua.setField(key);
}

void setPositionField(std::string_view key, const MapPosition& position)
{
    // Rebuilt as the game's Position so that the conversion for positions applies to the
    // framework's plain coordinates.
    setField(key, Position(position.x, position.y, position.z));
}

template<typename T>
void setArrayField(std::string_view key, const std::vector<T>& records)
{
    // While a record is stored, the stack holds the outer table, this list and the record, in that
    // order. An empty vector still gives an empty table, so scripts find the key either way.
    g_lua.createTable(static_cast<int>(records.size()), 0);
    int index = 0;
    for (const T& record : records) {
        // The overload is chosen by the record's type, so a new kind of record needs its own
        // luavalue_push declared in the header.
        luavalue_push(record);
        g_lua.rawSeti(++index);
    }
    // Stores the finished list in the outer table, which becomes the top again.
    g_lua.setField(key);
}

}

int luavalue_push(const SoundDebugChannel& channel)
{
    g_lua.createTable(0, 6);
    setField("id", channel.id);
    setField("name", channel.name);
    setField("gain", channel.gain);
    setField("enabled", channel.enabled);
    setField("activeSources", channel.activeSources);
    setField("activity", channel.activity);
    return 1;
}

int luavalue_push(const SoundDebugSource& source)
{
    g_lua.createTable(0, 9);
    setField("name", source.name);
    setField("channelName", source.channelName);
    setField("kind", source.kind);
    setField("channelId", source.channelId);
    setField("gain", source.gain);
    // Passed as it is, unlike the MapPosition of items and events, which goes through
    // setPositionField.
    setField("position", source.position);
    setField("relative", source.relative);
    setField("looping", source.looping);
    setField("streaming", source.streaming);
    setField("combined", source.combined);
    return 1;
}

int luavalue_push(const SoundDebugItem& item)
{
    g_lua.createTable(0, 7);
    setField("itemId", item.itemId);
    setField("effectId", item.effectId);
    setField("audioFileId", item.audioFileId);
    setField("itemCount", item.itemCount);
    setField("distance", item.distance);
    setPositionField("position", item.position);
    setField("fileName", item.fileName);
    return 1;
}

int luavalue_push(const SoundDebugEvent& event)
{
    g_lua.createTable(0, 11);
    setField("soundEffectId", event.soundEffectId);
    setField("audioFileId", event.audioFileId);
    setField("soundSource", event.soundSource);
    setField("channelId", event.channelId);
    setField("gain", event.gain);
    setField("distance", event.distance);
    setField("timestamp", event.timestamp);
    setField("ageMs", event.ageMs);
    setField("secondary", event.secondary);
    setPositionField("position", event.position);
    setField("fileName", event.fileName);
    return 1;
}

int luavalue_push(const SoundDebugSnapshot& snapshot)
{
    g_lua.createTable(0, 9);
    setField("audioEnabled", snapshot.audioEnabled);
    setField("debugMode", snapshot.debugMode);
    setField("masterVolume", snapshot.masterVolume);
    setField("masterActivity", snapshot.masterActivity);
    setField("totalSources", snapshot.totalSources);
    setArrayField("channels", snapshot.channels);
    setArrayField("sources", snapshot.sources);
    setArrayField("items", snapshot.items);
    setArrayField("events", snapshot.events);
    return 1;
}
