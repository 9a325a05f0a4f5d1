/*
 * Reads single sprites from a classic .spr or CWM file and passes requests on to the sprite sheets
 * when the session uses protobuf assets. loadSpr picks the format, openStreams fills the stream
 * slots, and the header readers set the count and m_dataOffset that the decoders later seek by.
 * fetchSprite claims a slot through its atomic state, decodes with that slot's stream and gives
 * the slot back. The other members have no lock, so loading, unloading and reopening must not
 * overlap with a fetch.
 */
#include "client/assets/SpriteManager.h"

#include <bit>
#include <cstring>
#include <limits>

#include "client/assets/SpriteAppearances.h"
#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/ByteReader.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/resources/ResourceManager.h"

SpriteManager g_sprites;

namespace {

// Each CWM entry takes at least its offset, its size and an empty id.
constexpr uint64_t MinCwmEntryBytes = 10;

// A whole number of bytes into buffer, or a thrown read failure: in cached mode
// the stream counts whole records, in file mode bytes.
void readExactly(FileStream& stream, uint8_t* buffer, uint32_t count)
{
    // An empty read succeeds without touching the stream, so a sprite with no data is not taken
    // for a read failure.
    if (count == 0)
        return;
    const bool complete =
        stream.isCached() ? stream.read(buffer, count, 1) == 1 : stream.read(buffer, 1, count) == count;
    if (!complete)
        throw stdext::exception("in file '{}': read failed", stream.getName());
}

// Gives a slot back on every way out of a decode, a failed allocation included.
class SlotRelease
{
public:
    explicit SlotRelease(std::atomic<int>& state) : m_state(state) {}
    // The release pairs with the exchange in fetchSprite, so the next thread to claim the slot
    // sees the stream as this one left it.
    ~SlotRelease() { m_state.store(2, std::memory_order_release); }
    SlotRelease(const SlotRelease&) = delete;
    SlotRelease& operator=(const SlotRelease&) = delete;

private:
    std::atomic<int>& m_state;
};

// Turns the standard exceptions of std::stoi into stdext::exception, the type openCwmFile catches.
// An empty text counts as not a number.
int32_t parseCwmId(const std::string& text)
{
    try {
        return std::stoi(text, nullptr, 10);
    } catch (const std::invalid_argument&) {
        throw stdext::exception("the sprite id '{}' is not a number", text);
    } catch (const std::out_of_range&) {
        throw stdext::exception("the sprite id '{}' is out of range", text);
    }
}

}

bool SpriteManager::loadSpr(const std::string& file, const Zrc::GameProfile& profile)
{
    // Reset before anything is opened, so a failed search leaves the manager not loaded, and with
    // a count of 0 decodeSprite refuses every id.
    m_spritesCount = 0;
    m_signature = 0;
    m_loaded = false;
    m_cwm = false;
    m_alphaPixels = profile.has(Zrc::GameFeatureAlphaSprites);

    const std::string cwm = g_resources.guessFilePath(file, "cwm");
    if (g_resources.fileExists(cwm)) {
        // Selects the decoder that fetchSprite will use for this file.
        m_cwm = true;
        return openCwmFile(cwm);
    }
    const std::string spr = g_resources.guessFilePath(file, "spr");
    if (g_resources.fileExists(spr))
        return openSprFile(spr, profile.has(Zrc::GameFeatureExtendedSprites));
    return false;
}

void SpriteManager::unload()
{
    // With no slots left fetchSprite finds no classic sprites.
    m_streamSlots.clear();
    m_spritesCount = 0;
    m_signature = 0;
    m_loaded = false;
}

// Only the streams are replaced. The count, the CWM entries and m_dataOffset are kept, since the
// same path is opened again.
void SpriteManager::reopenStreams()
{
    if (!m_filePath.empty())
        openStreams();
}

bool SpriteManager::openCwmFile(const std::string& path)
{
    m_cwmSprites.clear();
    if (g_gameConfig.getSpriteSize() <= 32) {
        g_logger.error("Change your sprite size to 64x64 or larger for CWM support '{}'", path);
        return false;
    }
    try {
        m_filePath = g_resources.guessFilePath(path, "cwm");
        openStreams();
        // The header is read through slot 0, which openStreams fills in both modes. The position
        // left behind does not matter, as the decoders seek before they read.
        FileStream& stream = *getFileStream();
        if (stream.getU8() != 1) {
            g_logger.error("Invalid CWM file version - {}", path);
            return false;
        }
        readCwmHeader();
        // Judged by the count field of the header, not by the number of entries read.
        if (m_spritesCount == 0) {
            g_logger.error("Failed to load sprites from '{}' - no sprites", path);
            return false;
        }
    } catch (const stdext::exception& e) {
        // Drops the entries read before the failure.
        m_cwmSprites.clear();
        g_logger.error("Failed to load sprites from '{}': {}", path, e.what());
        return false;
    }
    // Set before the callback, so a script that asks isLoaded from it gets true.
    m_loaded = true;
    if (g_lua.hasState())
        g_lua.callGlobalField("g_sprites", "onLoadCWMSpr", path);
    return true;
}

void SpriteManager::readCwmHeader()
{
    FileStream& stream = *getFileStream();
    m_spritesCount = stream.getU16();
    const uint32_t entryCount = stream.getU32();
    // The count comes from the file: nothing is reserved for entries that
    // cannot be there.
    const int64_t left = stream.size() - stream.tell();
    // The product is computed in 64 bits and cannot wrap: 1000 entries need at least 10000 bytes
    // after the count. A negative remainder is tested first because the cast would turn it into a
    // huge number.
    if (left < 0 || entryCount * MinCwmEntryBytes > static_cast<uint64_t>(left))
        throw stdext::exception("{} sprite entries do not fit in the file", entryCount);
    m_cwmSprites.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        CwmSpriteEntry entry = readCwmEntry(stream);
        // When an id occurs twice, the later entry wins.
        m_cwmSprites.insert_or_assign(entry.id, std::move(entry));
    }
    // The data area begins right after the last entry, and the entries' offsets count from here.
    m_dataOffset = static_cast<uint32_t>(stream.tell());
    const auto dataSize = static_cast<uint64_t>(stream.size() - stream.tell());
    // Can only be checked now that the end of the table is known. With 1000 bytes of data, offset
    // 900 with size 100 fits and size 101 does not; the sum is taken in 64 bits so that large
    // values cannot wrap.
    for (const auto& [id, entry] : m_cwmSprites) {
        if (uint64_t{entry.offset} + entry.size > dataSize)
            throw stdext::exception("sprite {} lies outside the data area", entry.idText);
    }
}

CwmSpriteEntry SpriteManager::readCwmEntry(FileStream& stream)
{
    CwmSpriteEntry entry;
    entry.offset = stream.getU32();
    entry.size = stream.getU32();
    entry.idText = stream.getString();
    entry.id = parseCwmId(entry.idText);
    return entry;
}

bool SpriteManager::openSprFile(const std::string& path, bool wideCount)
{
    try {
        m_filePath = path;
        openStreams();
        FileStream& stream = *getFileStream();
        m_signature = stream.getU32();
        // The width must match the file: the offset table starts right after the count, so reading
        // two bytes instead of four would shift every table lookup by two.
        if (wideCount) {
            // Ids are signed: a larger count could not be asked for.
            m_spritesCount =
                static_cast<int32_t>(std::min<uint32_t>(stream.getU32(), std::numeric_limits<int32_t>::max()));
        } else {
            m_spritesCount = stream.getU16();
        }
        m_dataOffset = static_cast<uint32_t>(stream.tell());
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", path, e.what());
        return false;
    }
    m_loaded = true;
    if (g_lua.hasState())
        g_lua.callGlobalField("g_sprites", "onLoadSpr", path);
    return true;
}

void SpriteManager::openStreams()
{
    // Back in one-stream mode the workers' streams are closed, not left open.
    m_streamSlots.clear();
    // The new slots are null. In one-stream mode just slot 0 is filled, and fetchSprite has to
    // test for the others.
    m_streamSlots.resize(getThreadPoolSize());
    if (g_app.isLoadingAsyncTexture()) {
        // Each slot gets a stream of its own, because a decode moves the stream's position.
        for (auto& slot : m_streamSlots)
            slot = std::make_unique<SpriteStreamSlot>(g_resources.openForReading(m_filePath));
        return;
    }
    FileStreamPtr stream = g_resources.openForReading(m_filePath);
    stream->loadIntoMemory();
    m_streamSlots[0] = std::make_unique<SpriteStreamSlot>(std::move(stream));
}

// Needs openStreams to have run: at(0) throws std::out_of_range on an empty list, which the
// stdext::exception handlers of the open methods are not written for.
const FileStreamPtr& SpriteManager::getFileStream()
{
    return m_streamSlots.at(0)->file;
}

ImagePtr SpriteManager::fetchSprite(int32_t id, bool& busy)
{
    // Comes before the slot checks, as the sheets need no open sprite file.
    if (Zrc::sessionProfile().isUsingProtobuf())
        return g_spriteAppearances.cutSprite(id, busy);
    if (m_streamSlots.empty())
        return nullptr;
    // Spreads threads over the slots by the low 16 bits of their id: 70003 becomes 4467, which
    // with 8 slots is slot 3. Two threads can land on the same slot, which is why the state is
    // still needed.
    const size_t index = g_app.isLoadingAsyncTexture()
        ? static_cast<size_t>(static_cast<uint16_t>(stdext::currentThreadId())) % m_streamSlots.size()
        : 0;
    SpriteStreamSlot* slot = m_streamSlots[index].get();
    if (!slot || !slot->file)
        return nullptr;
    // Writing 1 over a 1 changes nothing for the holder, while an old value of 0 or 2 means this
    // thread now owns the slot.
    if (slot->state.exchange(1, std::memory_order_acq_rel) == 1) {
        busy = true;
        return nullptr;
    }
    // Created only after the claim succeeded; any earlier, and a thread that was turned away would
    // release the holder's slot.
    SlotRelease release(slot->state);
    return m_cwm ? decodeCwmSprite(id, *slot->file) : decodeSprite(id, *slot->file);
}

ImagePtr SpriteManager::decodeSprite(int32_t id, FileStream& stream)
{
    // Only ids the offset table has.
    if (id <= 0 || id > m_spritesCount)
        return nullptr;

    // One sprite's run data, per thread and reused.
    thread_local std::vector<uint8_t> runData;
    uint16_t dataSize = 0;
    try {
        // Ids start at 1 and a table entry takes 4 bytes, so id 5 is found 16 bytes into the
        // table. In 64 bits a large id cannot wrap before the range check.
        const uint64_t entry = m_dataOffset + (static_cast<uint64_t>(id) - 1) * 4;
        if (entry > std::numeric_limits<uint32_t>::max())
            throw stdext::exception("in file '{}': seek failed", stream.getName());
        stream.seek(static_cast<uint32_t>(entry));
        const uint32_t address = stream.getU32();
        // A zero address marks a sprite without data: none is returned and nothing is logged.
        if (address == 0)
            return nullptr;
        stream.seek(address);
        stream.skip(3);
        dataSize = stream.getU16();
        // The buffer only grows, so it may hold leftovers of a larger sprite past dataSize. The
        // reader below is therefore limited to dataSize, not to the vector's size.
        if (runData.size() < dataSize)
            runData.resize(dataSize);
        readExactly(stream, runData.data(), dataSize);
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }

    const int spriteSize = g_gameConfig.getSpriteSize();
    const uint32_t pixelCount = static_cast<uint32_t>(spriteSize) * static_cast<uint32_t>(spriteSize);
    const bool alphaPixels = m_alphaPixels;
    const uint32_t bpp = alphaPixels ? 4 : 3;
    auto image = std::make_shared<Image>(Size(spriteSize, spriteSize));
    // The image starts transparent: a transparent run only moves on.
    uint8_t* pixels = image->getPixelData();
    // The alpha byte of a pixel loaded as a native word.
    const uint32_t opaqueAlpha = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;

    stdext::ByteReader runs(std::span<const uint8_t>(runData.data(), dataSize));
    uint32_t written = 0;
    uint32_t transparent = 0;
    bool alphaSeen = false;
    // Each round takes two 16-bit run lengths, transparent then coloured. written is the position
    // in the image and counts the pixels of both kinds.
    while (runs.canRead(4) && written < pixelCount) {
        const uint16_t transparentRun = runs.readU16();
        const uint16_t colouredRun = runs.readU16();
        transparent += transparentRun;
        // A run that would pass the end of the image stops the decoding; what was drawn so far is
        // kept.
        if (written + transparentRun > pixelCount)
            break;
        written += transparentRun;

        const uint32_t count = std::min<uint32_t>(colouredRun, MaxRunPixels);
        // A coloured run whose data is cut short is dropped whole, and its pixels stay
        // transparent.
        if (!runs.canRead(static_cast<size_t>(count) * bpp))
            break;
        const uint8_t* source = runs.readBytes(static_cast<size_t>(count) * bpp).data();
        // Pixels past the image's end are dropped.
        const uint32_t fitting = std::min(count, pixelCount - written);
        uint8_t* target = pixels + static_cast<size_t>(written) * 4;
        if (alphaPixels) {
            std::memcpy(target, source, static_cast<size_t>(fitting) * 4);
            for (uint32_t i = 0; i < fitting; ++i)
                alphaSeen |= source[i * 4 + 3] != 0xFF;
        } else if (fitting > 0) {
            // Four bytes at a time with the fourth made opaque; the run's
            // last pixel bytewise, so nothing past the run is read.
            for (uint32_t i = 0; i + 1 < fitting; ++i) {
                // In a run of 3 pixels, 9 bytes, pixel 1 loads bytes 3 to 6 and its fourth byte is
                // overwritten by the alpha. Pixel 2 would need bytes 6 to 9, one too many, so it
                // is copied bytewise below.
                uint32_t pixel;
                std::memcpy(&pixel, source + i * 3, 4);
                pixel |= opaqueAlpha;
                std::memcpy(target + i * 4, &pixel, 4);
            }
            const uint32_t last = fitting - 1;
            target[last * 4] = source[last * 3];
            target[last * 4 + 1] = source[last * 3 + 1];
            target[last * 4 + 2] = source[last * 3 + 2];
            target[last * 4 + 3] = 0xFF;
        }
        written += fitting;
    }
    // Pixels the data never reached count as transparent. With 32 x 32 pixels and one round of 10
    // transparent and 20 coloured, 994 are left and the total is 1004.
    if (written < pixelCount)
        transparent += pixelCount - written;
    // A single coloured pixel with alpha below 255 sets the flag, while skipped pixels do so only
    // from the fifth on.
    if (alphaSeen || transparent > 4)
        image->setTransparency(true);
    return image;
}

ImagePtr SpriteManager::decodeCwmSprite(int32_t id, FileStream& stream)
{
    // Threads look up the map at the same time, which holds as long as nobody loads another file
    // meanwhile. An unknown id gives none without a log line.
    const auto it = m_cwmSprites.find(id);
    if (it == m_cwmSprites.end())
        return nullptr;
    const CwmSpriteEntry& entry = it->second;
    // An image's bytes, per thread and reused.
    thread_local std::vector<uint8_t> bytes;
    try {
        stream.seek(m_dataOffset + entry.offset);
        if (bytes.size() < entry.size)
            bytes.resize(entry.size);
        readExactly(stream, bytes.data(), entry.size);
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
    // Takes the entry's size, since the reused buffer may be longer than this image.
    return Image::decode(bytes.data(), entry.size);
}
