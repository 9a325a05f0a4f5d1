#pragma once

#include "support/WireMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes sound catalogs for tests from the formats' descriptions: the JSON
// catalog, a list of objects whose "type" "sounds" names a soundbank by its
// "file", and soundbanks, one serialized "Sounds" message of the sounds
// schema, byte by byte through WireMessage.
namespace sound_catalog_fixture {

// A JSON string literal.
inline std::string jsonText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// {"type": "sounds", "file": "<file>"}
inline std::string soundbankElement(std::string_view file)
{
    return "{\"type\": \"sounds\", \"file\": " + jsonText(file) + "}";
}

// A JSON list of elements given as JSON text.
inline std::string catalog(const std::vector<std::string>& elements)
{
    std::string out = "[";
    for (size_t i = 0; i < elements.size(); ++i)
        out += (i ? ", " : "") + elements[i];
    return out + "]";
}

// One NumericSoundEffect: its id, and the fields a test gives.
class Effect
{
public:
    explicit Effect(uint32_t id) : m_id(id) {}
    uint32_t id() const { return m_id; }
    // numeric_sound_type.
    Effect& type(uint32_t type)
    {
        m_type = type;
        return *this;
    }
    // The simple_sound_effect sub-message with its sound_id.
    Effect& simpleSound(uint32_t soundId)
    {
        m_simpleSoundId = soundId;
        return *this;
    }
    // The random_sound_effect sub-message with these ids (none: present and empty).
    Effect& randomSounds(std::vector<uint32_t> soundIds)
    {
        m_randomSoundIds = std::move(soundIds);
        return *this;
    }

    WireMessage record() const
    {
        WireMessage record;
        record.varint(1, m_id);
        if (m_type)
            record.varint(2, *m_type);
        if (m_simpleSoundId)
            record.message(5, WireMessage().varint(1, *m_simpleSoundId));
        if (m_randomSoundIds)
            record.message(6, WireMessage().unpacked(1, {m_randomSoundIds->begin(), m_randomSoundIds->end()}));
        return record;
    }

private:
    uint32_t m_id;
    std::optional<uint32_t> m_type;
    std::optional<uint32_t> m_simpleSoundId;
    std::optional<std::vector<uint32_t>> m_randomSoundIds;
};

// One AmbienceObjectStream.
class Stream
{
public:
    explicit Stream(uint32_t id) : m_id(id) {}
    // counted_appearance_types.
    Stream& counts(std::vector<uint32_t> appearanceIds)
    {
        m_appearanceIds = std::move(appearanceIds);
        return *this;
    }
    // One AppearanceTypesCountSoundEffect.
    Stream& loop(uint32_t count, uint32_t loopingSoundId)
    {
        m_loops.emplace_back(count, loopingSoundId);
        return *this;
    }
    // max_sound_distance.
    Stream& reach(uint32_t maxSoundDistance)
    {
        m_maxSoundDistance = maxSoundDistance;
        return *this;
    }

    WireMessage record() const
    {
        WireMessage record;
        record.varint(1, m_id);
        record.unpacked(2, {m_appearanceIds.begin(), m_appearanceIds.end()});
        for (const auto& [count, soundId] : m_loops)
            record.message(3, WireMessage().varint(1, count).varint(2, soundId));
        if (m_maxSoundDistance)
            record.varint(4, *m_maxSoundDistance);
        return record;
    }

private:
    uint32_t m_id;
    std::vector<uint32_t> m_appearanceIds;
    std::vector<std::pair<uint32_t, uint32_t>> m_loops;
    std::optional<uint32_t> m_maxSoundDistance;
};

// Fields of the sounds schema: Sounds.sound 1, numeric_sound_effect 2,
// ambience_object_stream 4; Sound.id 1, filename 2; NumericSoundEffect.id 1,
// numeric_sound_type 2, simple_sound_effect 5, random_sound_effect 6;
// SimpleSoundEffect.sound_id 1; RandomSoundEffect.random_sound_id 1;
// AmbienceObjectStream.id 1, counted_appearance_types 2, sound_effects 3,
// max_sound_distance 4; AppearanceTypesCountSoundEffect.count 1,
// looping_sound_id 2.
class Soundbank
{
public:
    Soundbank& sound(uint32_t id, std::string_view filename)
    {
        m_message.message(1, WireMessage().varint(1, id).bytes(2, filename));
        return *this;
    }

    Soundbank& effect(const Effect& effect)
    {
        m_message.message(2, effect.record());
        return *this;
    }

    Soundbank& stream(const Stream& stream)
    {
        m_message.message(4, stream.record());
        return *this;
    }

    const std::string& bytes() const { return m_message.str(); }
    // The offsets at which each top-level record ends.
    const std::vector<size_t>& recordEnds() const { return m_message.fieldEnds(); }

private:
    WireMessage m_message;
};

}
