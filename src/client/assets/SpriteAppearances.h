#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/assets/SpriteSheet.h"
#include "framework/graphics/Image.h"

// Sprite pixels from the sprite sheets of an asset directory, the source when
// the game runs on protobuf assets. The catalog loader registers the sheets;
// any thread may then cut sprites. A sheet is decoded by the first thread that
// needs it; the others get a busy answer meanwhile instead of waiting.
class SpriteAppearances
{
public:
    // The decompressed picture: a BMP file of 384 x 384 pixels of 4 bytes
    // after a header of at most 122 bytes.
    static constexpr size_t MaxPixelOffset = 122;
    static constexpr size_t DecodeBufferSize = SpriteSheet::PixelBytes + MaxPixelOffset;
    // The largest dictionary a sheet's stream may ask the decoder to keep.
    static constexpr uint32_t MaxDictionarySize = 64u << 20;

    void init() { m_sheets.reserve(4000); }
    void terminate() { unload(); }
    void unload();

    void setSpritesCount(int32_t count) { m_spritesCount = count; }
    int32_t getSpritesCount() const { return m_spritesCount; }
    void setPath(std::string path) { m_path = std::move(path); }
    const std::string& getPath() const { return m_path; }
    void addSpriteSheet(SpriteSheetPtr sheet) { m_sheets.push_back(std::move(sheet)); }
    const std::vector<SpriteSheetPtr>& getSheets() const { return m_sheets; }

    // The first sheet in catalog order that holds the id, loaded when asked
    // to; none when no sheet holds it, or when loading failed or another
    // thread is loading it (busy set then).
    SpriteSheetPtr findSheet(int32_t id, bool& busy, bool load);
    SpriteSheetPtr getSheetBySpriteId(int32_t id, bool load = true)
    {
        bool busy = false;
        return findSheet(id, busy, load);
    }
    // Loads the sheet's pixels; true when they are there.
    bool decodeSheetFile(SpriteSheet& sheet);

    // The sprite's image, or none (busy set when its sheet is being loaded by
    // another thread).
    ImagePtr cutSprite(int32_t id, bool& busy);
    ImagePtr getSpriteImage(int32_t id)
    {
        bool busy = false;
        return cutSprite(id, busy);
    }

    // PNG files for scripts; nothing is written for an id no sheet holds.
    void saveSpriteToFile(int32_t id, const std::string& file);
    void saveSheetToFileBySprite(int32_t id, const std::string& file);

private:
    int32_t m_spritesCount = 0;
    std::vector<SpriteSheetPtr> m_sheets;
    std::string m_path;
};

// Decodes the bytes of a sheet file into 384 x 384 RGBA pixels, rows top to
// bottom, with magenta made transparent; throws stdext::exception on a
// malformed file.
void decodeSpriteSheet(std::span<const uint8_t> file, uint8_t* pixels);

extern SpriteAppearances g_spriteAppearances;
