/*
 * Turns a JSON catalog and its serialized soundbanks into lookup tables for sounds, effects and
 * ambience streams. A caller lists the banks with readCatalogDocument, calls beginCatalog, then
 * passes each bank's bytes to loadSoundbank. Every bank that parses is merged by id, and the
 * appearance index is then rebuilt from the stream table. Effect lookups all go through
 * findSoundEffect, and file names become paths through a directory cached per protocol version.
 */
#include "framework/sound/SoundCatalog.h"

#include "framework/core/stdext/Exception.h"
#include "protobuf/sounds.pb.h"

#include <fmt/format.h>
#include <google/protobuf/arena.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <utility>

namespace proto = talvuren::protobuf::sounds;

namespace {

// Arena blocks grow up to this cap, 1048576 bytes, so a large bank needs few allocations.
constexpr size_t ArenaBlockSize = size_t{1} << 20;

}

// Failures come in two kinds: text that is no JSON list throws, while a bad element ends the walk
// and keeps what came before. For a list holding a valid "sounds" object and then the number 5,
// the result has one soundbank and an error naming element 1.
SoundCatalogListing SoundCatalog::readCatalogDocument(std::string_view text)
{
    // Without comments, as JSON has none.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
    if (!document.is_array())
        throw stdext::exception("the sound catalog is not a list");

    SoundCatalogListing listing;
    for (size_t index = 0; index < document.size(); ++index) {
        const nlohmann::json& element = document[index];
        if (!element.is_object()) {
            listing.error = fmt::format("element {} of the sound catalog is not an object", index);
            break;
        }
        // Elements of other types, and those without one, are no soundbanks.
        const auto type = element.find("type");
        // The string test must come before get_ref, which throws when the value has another type.
        if (type == element.end() || !type->is_string() || type->get_ref<const std::string&>() != "sounds")
            continue;
        const auto file = element.find("file");
        if (file == element.end() || !file->is_string()) {
            listing.error = fmt::format("element {} of the sound catalog names no soundbank file", index);
            break;
        }
        listing.soundbanks.push_back(file->get<std::string>());
    }
    return listing;
}

void SoundCatalog::loadSoundbank(std::string_view bytes)
{
    // The parser would take zero bytes for an empty bank: a file that was
    // meant to hold one and holds nothing is broken.
    if (bytes.empty())
        throw stdext::exception("the soundbank is empty");
    // ParseFromArray takes its size as an int, so a larger count would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        throw stdext::exception("the soundbank is larger than a soundbank can be");
    // The parsed bank goes as soon as its records are taken: on an arena its
    // many small messages are freed in a few blocks, not one by one.
    google::protobuf::ArenaOptions options;
    options.max_block_size = ArenaBlockSize;
    google::protobuf::Arena arena(options);
    proto::Sounds& bank = *google::protobuf::Arena::CreateMessage<proto::Sounds>(&arena);
    if (!bank.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        throw stdext::exception("the soundbank is not a valid sounds message");

    // The flag is consumed only after a successful parse. If the first bank of a catalog is
    // broken, the old tables stay and the next bank that parses replaces them. Sound files are not
    // cleared, so ids the new catalog lacks keep their old names.
    if (std::exchange(m_replaceOnNextBank, false)) {
        m_soundEffects.clear();
        m_objectStreams.clear();
    }

    m_soundFiles.reserve(m_soundFiles.size() + static_cast<size_t>(bank.sound_size()));
    for (proto::Sound& sound : *bank.mutable_sound())
        m_soundFiles.insert_or_assign(sound.id(), std::move(*sound.mutable_filename()));

    // Backwards, each record replacing what stands under its id: the first
    // record of an id in this bank is written last and stays, over whatever
    // an earlier bank had.
    const auto& effects = bank.numeric_sound_effect();
    m_soundEffects.reserve(m_soundEffects.size() + static_cast<size_t>(effects.size()));
    // With records A and then B under id 7, B is written first and A then replaces it.
    for (int i = effects.size() - 1; i >= 0; --i) {
        const proto::NumericSoundEffect& effect = effects[i];
        ClientSoundEffect record;
        record.id = effect.id();
        record.type = static_cast<ClientSoundType>(effect.numeric_sound_type());
        if (effect.has_simple_sound_effect())
            record.simpleSoundId = effect.simple_sound_effect().sound_id();
        if (effect.has_random_sound_effect()) {
            const auto& ids = effect.random_sound_effect().random_sound_id();
            record.randomSoundIds.assign(ids.begin(), ids.end());
        }
        // The key is a plain integer that moving the record leaves intact, so reading record.id
        // beside the move is sound.
        m_soundEffects.insert_or_assign(record.id, std::move(record));
    }

    const auto& streams = bank.ambience_object_stream();
    for (int i = streams.size() - 1; i >= 0; --i) {
        const proto::AmbienceObjectStream& stream = streams[i];
        AmbienceObjectStream record;
        record.id = stream.id();
        record.countedAppearanceIds.assign(stream.counted_appearance_types().begin(),
                                           stream.counted_appearance_types().end());
        record.maxSoundDistance =
            stream.max_sound_distance() != 0 ? stream.max_sound_distance() : DefaultMaxSoundDistance;
        record.soundEffects.reserve(static_cast<size_t>(stream.sound_effects_size()));
        for (const proto::AppearanceTypesCountSoundEffect& effect : stream.sound_effects())
            record.soundEffects.push_back({effect.looping_sound_id(), effect.count()});
        m_objectStreams.insert_or_assign(record.id, std::move(record));
    }
    // Rebuilt rather than appended to: a stream that replaced another, or an
    // id repeated in the bank, leaves no rows of the record that lost.
    rebuildStreamIndex();
}

void SoundCatalog::rebuildStreamIndex()
{
    m_appearanceStreams.clear();
    // One bit per id below 65536 makes 1024 words: appearance 130 is bit 2 of word 2. The vector
    // is empty until the first rebuild, which is why isCountedAppearance tests for that.
    m_countedAppearanceBits.assign(CountedBitsLimit / 64, 0);
    m_maxStreamDistance = 0;
    // Hash map order is unspecified, so the stream ids in a row come in no order to rely on.
    for (const auto& [id, stream] : m_objectStreams) {
        m_maxStreamDistance = std::max(m_maxStreamDistance, stream.maxSoundDistance);
        for (const uint32_t appearance : stream.countedAppearanceIds) {
            m_appearanceStreams[appearance].push_back(id);
            if (appearance < CountedBitsLimit)
                m_countedAppearanceBits[appearance / 64] |= uint64_t{1} << (appearance % 64);
        }
    }
}

// The pointer leads into the hash map, and a later loadSoundbank can move or replace the entry.
// Use it before loading again, or copy the string.
const std::string* SoundCatalog::findSoundFile(uint32_t soundId) const
{
    const auto it = m_soundFiles.find(soundId);
    return it != m_soundFiles.end() ? &it->second : nullptr;
}

const ClientSoundEffect* SoundCatalog::findSoundEffect(uint32_t effectId) const
{
    const auto it = m_soundEffects.find(effectId);
    return it != m_soundEffects.end() ? &it->second : nullptr;
}

ClientSoundType SoundCatalog::getSoundEffectType(uint32_t effectId) const
{
    const ClientSoundEffect* effect = findSoundEffect(effectId);
    return effect ? effect->type : ClientSoundType::Unknown;
}

std::vector<uint32_t> SoundCatalog::getRandomSoundIds(uint32_t effectId) const
{
    const ClientSoundEffect* effect = findSoundEffect(effectId);
    if (!effect)
        return {};
    if (!effect->randomSoundIds.empty())
        return effect->randomSoundIds;
    if (effect->simpleSoundId != 0)
        return {effect->simpleSoundId};
    return {};
}

// Not const, because a draw advances m_randomEngine. The bounds are inclusive, so three choices
// give an index from 0 to 2, and a single choice is returned without a draw.
std::optional<uint32_t> SoundCatalog::pickAudioFileId(uint32_t effectId)
{
    const ClientSoundEffect* effect = findSoundEffect(effectId);
    if (!effect)
        return std::nullopt;
    const std::vector<uint32_t>& choices = effect->randomSoundIds;
    if (choices.empty()) {
        if (effect->simpleSoundId != 0)
            return effect->simpleSoundId;
        return std::nullopt;
    }
    if (choices.size() == 1)
        return choices.front();
    std::uniform_int_distribution<size_t> pick(0, choices.size() - 1);
    return choices[pick(m_randomEngine)];
}

// The string is rebuilt only when the version changes: 1300 gives "/sounds/1300/", and 0 gives an
// empty directory.
void SoundCatalog::refreshSoundsDirectory(int protocolVersion)
{
    if (protocolVersion == m_soundsDirectoryVersion)
        return;
    m_soundsDirectoryVersion = protocolVersion;
    m_soundsDirectory = protocolVersion > 0 ? fmt::format("/sounds/{}/", protocolVersion) : std::string();
}

std::string SoundCatalog::getSoundFilePath(const std::string& fileName, int protocolVersion)
{
    refreshSoundsDirectory(protocolVersion);
    return m_soundsDirectory.empty() ? fileName : m_soundsDirectory + fileName;
}

void SoundCatalog::releaseStreams()
{
    // Rebuilding from the emptied table clears the index, the bits and the farthest reach
    // together.
    m_objectStreams.clear();
    rebuildStreamIndex();
    m_soundsDirectory.clear();
    // Without this reset, a refresh with the same version would return early and leave the
    // directory empty.
    m_soundsDirectoryVersion = -1;
}
