#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The kind of a catalog sound effect, the number its soundbank gives it.
enum class ClientSoundType : uint8_t {
    Unknown = 0,
    SpellAttack = 1,
    SpellHealing = 2,
    SpellSupport = 3,
    WeaponAttack = 4,
    CreatureNoise = 5,
    CreatureDeath = 6,
    CreatureAttack = 7,
    AmbienceStream = 8,
    FoodAndDrink = 9,
    ItemMovement = 10,
    Event = 11,
    UI = 12,
    WhisperWithoutOpenChat = 13,
    ChatMessage = 14,
    Party = 15,
    VipList = 16,
    RaidAnnouncement = 17,
    ServerMessage = 18,
    SpellGeneric = 19,
};

// A numbered sound effect: one sound, or a random choice among several.
struct ClientSoundEffect
{
    uint32_t id = 0;
    ClientSoundType type = ClientSoundType::Unknown;
    // 0 when the effect has none.
    uint32_t simpleSoundId = 0;
    // In file order; when there are any, they are chosen from instead of the
    // simple sound.
    std::vector<uint32_t> randomSoundIds;
};

// A looping sound chosen by how many items of given appearances lie near the
// listener.
struct AmbienceObjectStream
{
    struct LoopingSound
    {
        uint32_t soundId = 0;
        uint32_t countThreshold = 0;
    };

    uint32_t id = 0;
    std::vector<uint32_t> countedAppearanceIds;
    // Never 0: a stream that names none reaches DefaultMaxSoundDistance squares.
    uint32_t maxSoundDistance = 0;
    std::vector<LoopingSound> soundEffects;
};

// What a catalog document names: its soundbank files in order, up to the
// element that ended the walk, and why it ended there (none when the whole
// document was read).
struct SoundCatalogListing
{
    std::vector<std::string> soundbanks;
    std::optional<std::string> error;
};

// The game's sound catalog: sound files by sound id, sound effects by effect
// id, the item-driven ambience streams with their index by appearance, and
// the directory catalog files are played from. Soundbanks are outside input:
// one that does not parse changes nothing.
class SoundCatalog
{
public:
    static constexpr uint32_t DefaultMaxSoundDistance = 8;

    // The elements of type "sounds" of a JSON catalog document. Text that is
    // no JSON, or JSON that is no list, throws.
    static SoundCatalogListing readCatalogDocument(std::string_view text);

    // The first soundbank that loads after this replaces the effects and the
    // streams; the later ones of the same catalog add theirs.
    void beginCatalog() { m_replaceOnNextBank = true; }
    // One serialized soundbank. A later bank's record of an id replaces an
    // earlier one's; within one bank the first effect or stream of an id
    // stays, the last sound file. Bytes that do not parse throw and change
    // nothing.
    void loadSoundbank(std::string_view bytes);

    // Lookups: an unknown id gives none, an empty list or the unknown type.
    const std::string* findSoundFile(uint32_t soundId) const;
    const ClientSoundEffect* findSoundEffect(uint32_t effectId) const;
    ClientSoundType getSoundEffectType(uint32_t effectId) const;
    // The sounds an effect may play: its random list, else its simple sound.
    std::vector<uint32_t> getRandomSoundIds(uint32_t effectId) const;
    // The sound to play for one occurrence of an effect, drawn at random from
    // its list when it has several.
    std::optional<uint32_t> pickAudioFileId(uint32_t effectId);

    const absl::flat_hash_map<uint32_t, AmbienceObjectStream>& getObjectStreams() const { return m_objectStreams; }
    // Appearance id to the streams that count it.
    const absl::flat_hash_map<uint32_t, std::vector<uint32_t>>& getAppearanceStreams() const
    {
        return m_appearanceStreams;
    }
    // Whether some stream counts the appearance; cheaper than the index for
    // the many items that no stream counts.
    bool isCountedAppearance(uint32_t appearanceId) const
    {
        if (appearanceId < CountedBitsLimit)
            return !m_countedAppearanceBits.empty() &&
                   (m_countedAppearanceBits[appearanceId / 64] >> (appearanceId % 64) & 1) != 0;
        return m_appearanceStreams.contains(appearanceId);
    }
    // The farthest reach of any stream, 0 without streams.
    uint32_t getMaxStreamDistance() const { return m_maxStreamDistance; }

    // Catalog file names are played from "/sounds/<protocol version>/", or as
    // they are while the version is 0 or less.
    std::string getSoundFilePath(const std::string& fileName, int protocolVersion);
    void refreshSoundsDirectory(int protocolVersion);
    const std::string& getSoundsDirectory() const { return m_soundsDirectory; }

    // The sound engine's release: the streams and the directory go, the
    // sound files and effects stay for the next start.
    void releaseStreams();

private:
    // Item ids are 16-bit: below this, counted appearances are kept as bits too.
    static constexpr uint32_t CountedBitsLimit = 65536;

    // The appearance index and the farthest reach, from the stream table.
    void rebuildStreamIndex();

    absl::flat_hash_map<uint32_t, std::string> m_soundFiles;
    absl::flat_hash_map<uint32_t, ClientSoundEffect> m_soundEffects;
    absl::flat_hash_map<uint32_t, AmbienceObjectStream> m_objectStreams;
    absl::flat_hash_map<uint32_t, std::vector<uint32_t>> m_appearanceStreams;
    std::vector<uint64_t> m_countedAppearanceBits;
    uint32_t m_maxStreamDistance = 0;
    bool m_replaceOnNextBank = false;

    std::string m_soundsDirectory;
    int m_soundsDirectoryVersion = -1;

    std::mt19937 m_randomEngine{std::random_device{}()};
};
