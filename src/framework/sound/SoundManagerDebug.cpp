// The sound manager's debug snapshot: one consistent picture of the channels,
// the playing sources, the ambience streams and the game's recent sounds.
#include "framework/sound/SoundManager.h"

#include "framework/sound/ProtocolSoundSettings.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundSource.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>

namespace {

// The two bounds are inclusive, and the snapshot's channel rows are indexed by id minus
// FirstListedChannel, so a change here moves both the listing loop and that index.
constexpr int FirstListedChannel = 1;
constexpr int LastListedChannel = 12;

float clampedGain(float gain)
{
    return std::clamp(gain, 0.0f, 1.0f);
}

// The item-ambient flag is tested first and so wins over whatever channel the source plays on.
// Channel 0 reads as "direct", and an id without a case of its own falls back to "channel".
std::string sourceKind(uint8_t channelId, bool itemAmbient)
{
    if (itemAmbient)
        return "item-ambient";
    switch (static_cast<SoundChannelId>(channelId)) {
    case SoundChannelId::Music:
        return "music";
    case SoundChannelId::Ambient:
        return "ambient";
    case SoundChannelId::Effect:
        return "protocol-main";
    case SoundChannelId::UI:
        return "ui";
    case SoundChannelId::Secondary:
        return "protocol-secondary";
    default:
        return channelId == 0 ? "direct" : "channel";
    }
}

}

// Builds the picture in passes whose order matters: the channel rows come first because the pass
// over the sources adds its counts and activity to them. It is not a pure read, as it trims the
// event history and uses m_tileItemIds as a scratch list.
SoundDebugSnapshot SoundManager::getDebugSnapshot()
{
    // Read once, so that the trimming and the event ages below are measured against the same
    // moment.
    const int64_t now = m_frameClock();
    trimSoundEvents(now);

    SoundDebugSnapshot snapshot;
    snapshot.audioEnabled = isAudioEnabled();
    snapshot.debugMode = m_debugMode;
    snapshot.masterVolume = std::clamp(getSoundSettingInt("soundMaster", 100), 0, 100);

    // No channel is made for the picture.
    for (int id = FirstListedChannel; id <= LastListedChannel; ++id) {
        SoundDebugChannel channel{.id = static_cast<uint32_t>(id), .name = getSoundChannelName(id)};
        // A channel that was never made still gets its row, with the name set and the gain and
        // enabled flag left at their defaults. Leaving the row out would shift the index used for
        // the sources.
        if (const auto it = m_channels.find(id); it != m_channels.end()) {
            channel.gain = it->second->getGain();
            channel.enabled = it->second->isEnabled();
        }
        snapshot.channels.push_back(std::move(channel));
    }

    // The set compares by address: a source in m_sources is item ambience exactly when one of the
    // playing ambient sounds holds the same object. The raw pointers are used within this call
    // only.
    absl::flat_hash_set<const SoundSource*> ambientLoops;
    for (const auto& [streamId, sound] : m_ambience.ambientSounds)
        if (sound.source && sound.source->isPlaying())
            ambientLoops.insert(sound.source.get());

    float total = 0;
    for (const SoundSourcePtr& source : m_sources) {
        if (!source->isPlaying())
            continue;
        const uint8_t channelId = source->getChannelId();
        snapshot.sources.push_back({.name = source->getName(),
                                    .channelName = getSoundChannelName(channelId),
                                    .kind = sourceKind(channelId, ambientLoops.contains(source.get())),
                                    .channelId = channelId,
                                    .gain = std::max(0.0f, source->getGain()),
                                    .position = source->getPosition(),
                                    .relative = source->isRelative(),
                                    .looping = source->isLooping(),
                                    .streaming = source->getKind() == SoundSource::StreamKind,
                                    .combined = source->getKind() == SoundSource::CombinedKind});
        // The listed gain is only kept from going below 0, while the activity is also capped at 1.
        // A source with gain 1.5 is listed as 1.5 but adds 1.0 to the sums.
        const float activity = clampedGain(source->getGain());
        total += activity;
        // Sources on channel 0 or above 12 have no row. They still appear in the source list and
        // count towards the master activity.
        if (channelId >= FirstListedChannel && channelId <= LastListedChannel) {
            // Channel 5, for example, is row 4. The range test above keeps the index inside the
            // vector.
            SoundDebugChannel& channel = snapshot.channels[channelId - FirstListedChannel];
            ++channel.activeSources;
            // The sum is capped at each step: two sources of 0.7 on one channel show 1.0, not 1.4.
            channel.activity = std::min(1.0f, channel.activity + activity);
        }
    }
    // Loudest first, then by lower channel id, then by name. Full ties keep their order from
    // m_sources, so the list does not jump about between snapshots.
    std::stable_sort(snapshot.sources.begin(), snapshot.sources.end(),
                     [](const SoundDebugSource& a, const SoundDebugSource& b) {
                         if (a.gain != b.gain)
                             return a.gain > b.gain;
                         if (a.channelId != b.channelId)
                             return a.channelId < b.channelId;
                         return a.name < b.name;
                     });
    snapshot.totalSources = static_cast<int32_t>(snapshot.sources.size());
    snapshot.masterActivity = std::min(1.0f, total);

    const uint8_t maxZ = getMapMaxZ();
    const auto& objectStreams = m_catalog.getObjectStreams();
    for (const auto& [streamId, state] : m_ambience.streamStates) {
        if (state.count == 0 || !state.nearestPosition.isWithinMapBounds(maxZ))
            continue;
        SoundDebugItem item;
        item.effectId = streamId;
        item.itemCount = static_cast<uint32_t>(state.count);
        // UnknownDistance is a marker and not a length, so it is shown as 0 instead of being
        // converted.
        item.distance = state.nearestDistance == AmbienceStreamState::UnknownDistance
                            ? 0.0f
                            : static_cast<float>(state.nearestDistance);
        item.position = state.nearestPosition;
        if (const auto stream = objectStreams.find(streamId); stream != objectStreams.end()) {
            // The choice depends on how many items were counted, so the same stream can name
            // another file when the count changes.
            item.audioFileId = pickLoopingSound(stream->second, state.count);
            const std::vector<uint32_t>& counted = stream->second.countedAppearanceIds;
            if (m_gameHook && m_gameHook->getTileItemIds(state.nearestPosition, m_tileItemIds)) {
                // Takes the first item in the tile's own order that the stream counts. Without a
                // hook, or when no item matches, itemId keeps its default.
                const auto first = std::find_if(m_tileItemIds.begin(), m_tileItemIds.end(), [&](uint32_t id) {
                    return std::find(counted.begin(), counted.end(), id) != counted.end();
                });
                if (first != m_tileItemIds.end())
                    item.itemId = static_cast<uint16_t>(*first);
            }
        }
        if (item.audioFileId != 0)
            item.fileName = getAudioFileNameById(static_cast<int>(item.audioFileId));
        snapshot.items.push_back(std::move(item));
    }
    // Nearest first. At equal distance the stream with more items leads.
    std::stable_sort(snapshot.items.begin(), snapshot.items.end(), [](const SoundDebugItem& a, const SoundDebugItem& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.itemCount > b.itemCount;
    });

    for (SoundDebugEvent event : m_protocolSoundHistory.getEvents()) {
        // The age is set on the loop's own copy of the event. An event stamped at 4200 with now at
        // 5000 is 800 ms old; one stamped at or after now gets 0, since a negative difference
        // would wrap to a huge unsigned number.
        event.ageMs = event.timestamp < now ? static_cast<uint32_t>(now - event.timestamp) : 0;
        snapshot.events.push_back(std::move(event));
    }
    return snapshot;
}
