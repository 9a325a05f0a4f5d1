#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/core/GameProfile.h"
#include "framework/graphics/Image.h"
#include "framework/resources/FileStream.h"

// One reader of the open sprite file: its own stream, and whether a thread is
// reading through it now (1) or not (0 after creation, 2 after a read).
struct SpriteStreamSlot
{
    explicit SpriteStreamSlot(FileStreamPtr stream) : file(std::move(stream)) {}

    FileStreamPtr file;
    std::atomic<int> state{0};
};

// One image of a CWM file: where its bytes lie, relative to the data area.
struct CwmSpriteEntry
{
    std::string idText;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t id = 0;
};

// The sprite pixels of the classic data files: a .spr file of run-length coded
// sprites found through an offset table, or a CWM file of whole images keyed
// by id. fetchSprite is the one entry point for sprite pixels from any
// thread; with protobuf assets it answers from the sprite sheets instead.
class SpriteManager
{
public:
    // A coloured run covers at most this many pixels.
    static constexpr uint32_t MaxRunPixels = 4096;

    void init() {}
    void terminate() { unload(); }

    // Opens name.cwm when it exists (with no fall-back to .spr when it is
    // refused), else name.spr; false when neither exists or loading failed.
    // The profile's features give the .spr layout: the width of the sprite
    // count and whether pixels carry alpha.
    bool loadSpr(const std::string& file, const Zrc::GameProfile& profile);
    void unload();
    // Rebuilds the stream slots for the open file after asynchronous texture
    // loading was switched.
    void reopenStreams();

    bool isLoaded() const { return m_loaded; }
    uint32_t getSprSignature() const { return m_signature; }
    int32_t getSpritesCount() const { return m_spritesCount; }
    const std::string& getFilePath() const { return m_filePath; }

    // The sprite's RGBA image, or none. None with busy set means the source is
    // in use by another thread: ask again later. Without busy, the sprite is
    // missing or failed (already logged).
    ImagePtr fetchSprite(int32_t id, bool& busy);
    ImagePtr getSpriteImage(int32_t id)
    {
        bool busy = false;
        return fetchSprite(id, busy);
    }

    // The slots, for tests that hold one busy.
    size_t getStreamSlotCount() const { return m_streamSlots.size(); }
    SpriteStreamSlot* getStreamSlot(size_t index) const
    {
        return index < m_streamSlots.size() ? m_streamSlots[index].get() : nullptr;
    }

private:
    bool openCwmFile(const std::string& path);
    bool openSprFile(const std::string& path, bool wideCount);
    void readCwmHeader();
    void openStreams();
    const FileStreamPtr& getFileStream();
    ImagePtr decodeSprite(int32_t id, FileStream& stream);
    ImagePtr decodeCwmSprite(int32_t id, FileStream& stream);
    static CwmSpriteEntry readCwmEntry(FileStream& stream);

    std::string m_filePath;
    bool m_cwm = false;
    bool m_loaded = false;
    // Whether .spr pixels are 4 bytes with alpha, from the profile of the load.
    bool m_alphaPixels = false;
    uint32_t m_signature = 0;
    int32_t m_spritesCount = 0;
    uint32_t m_dataOffset = 0;
    std::vector<std::unique_ptr<SpriteStreamSlot>> m_streamSlots;
    std::unordered_map<int32_t, CwmSpriteEntry> m_cwmSprites;
};

extern SpriteManager g_sprites;
