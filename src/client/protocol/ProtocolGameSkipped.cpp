// Messages the client reads only to stay in step with the server: their
// fields are read to the end and dropped.
#include "client/protocol/ProtocolGame.h"

#include "client/game/Game.h"
#include "client/world/Item.h"
#include "framework/net/InputMessage.h"

#include <algorithm>

namespace {

// From this version on, parseItemPrices expects the longer entry with an optional classification
// byte.
constexpr uint16_t ItemClassificationVersion = 1281;
constexpr uint16_t BoostedSlotByteVersion = 1285;

// A wire count of single bytes: reading stops at the message's end, so a
// count beyond what is left fails at once rather than looping on.
void skipByteList(const InputMessagePtr& message, uint64_t count)
{
    // One read beyond the unread bytes is allowed on purpose, so that a false count fails instead
    // of ending quietly. With 10 bytes left, a count of 1000 becomes 11 reads and the eleventh
    // fails.
    const auto unread = static_cast<uint64_t>(std::max(message->getUnreadSize(), 0));
    for (uint64_t i = 0, n = std::min(count, unread + 1); i < n; ++i)
        message->getU8();
}

}

// Reads nothing, so it fits only messages without a body.
void ProtocolGame::parseNothing(const InputMessagePtr&) {}

void ProtocolGame::parseTwoSignedLongs(const InputMessagePtr& message)
{
    message->getI64();
    message->getI64();
}

void ProtocolGame::parseItemPrices(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    const bool classified = g_game.getClientVersion() >= ItemClassificationVersion;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = message->getU16();
        // Old entries are 6 bytes each: the item id and a 4-byte value.
        if (!classified) {
            message->getU32();
            continue;
        }
        const ItemPtr item = Item::create(itemId);
        // The wire does not say whether this byte is there; it depends on the client's own item
        // data. An entry takes 11 bytes for a classified item and 10 otherwise, so item data that
        // differs from the server's would misalign all later entries. An unknown item counts as
        // unclassified.
        if (item && item->getId() != 0 && item->getClassification() != 0)
            message->getU8();
        message->getU64();
    }
}

void ProtocolGame::parseByteList(const InputMessagePtr& message)
{
    // The count is read as an argument, before skipByteList measures what is left, so its own four
    // bytes are not part of the limit.
    skipByteList(message, message->getU32());
}

void ProtocolGame::parseSkippedC6(const InputMessagePtr& message)
{
    message->getU32();
    for (int i = 0; i < 7; ++i)
        message->getU8();
    message->getU32();
    // With 40 bytes left and a count of 500, the limit below is 40 / 4 + 1 = 11 reads, and the
    // eleventh fails.
    const uint16_t count = message->getU16();
    // Four bytes each: a count beyond the rest fails at the first missing one.
    for (uint32_t i = 0, n = std::min<uint32_t>(count, static_cast<uint32_t>(message->getUnreadSize()) / 4 + 1); i < n;
         ++i)
        message->getU32();
}

void ProtocolGame::parseSkippedC3(const InputMessagePtr& message)
{
    message->getU32();
    // Only the value 1 brings an extra byte; the byte after it is read in both cases.
    if (message->getU8() == 1)
        message->getU8();
    message->getU8();
}

void ProtocolGame::parseSkippedBB(const InputMessagePtr& message)
{
    message->getU8();
    const uint8_t subtype = message->getU8();
    // The subtype sets the length of the middle part. Unknown subtypes are taken to have none, and
    // the closing 32-bit field follows for all of them.
    switch (subtype) {
        case 0: message->getU8(); break;
        case 2:
        case 3: {
            const uint16_t count = message->getU16();
            for (uint16_t i = 0; i < count; ++i) {
                message->getU16();
                message->getU8();
            }
            break;
        }
        case 4:
            message->getU16();
            message->getU8();
            message->getU16();
            message->getU16();
            message->getU8();
            break;
        // Same fields as subtype 4, except that the last byte exists only from 1285 on: 7 bytes
        // before, 8 since.
        case 5:
            message->getU16();
            message->getU8();
            message->getU16();
            message->getU16();
            if (g_game.getClientVersion() >= BoostedSlotByteVersion)
                message->getU8();
            break;
        default: break;
    }
    message->getU32();
}

void ProtocolGame::parseSkippedC7(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    for (uint16_t i = 0; i < count; ++i) {
        message->getU32();
        message->getU8();
        // Each entry has its own length, set by this kind byte; kinds without a case end right
        // here.
        switch (message->getU8()) {
            case 0: {
                // This string is read rather than skipped because its emptiness decides what
                // follows. An empty one ends the entry after two more bytes; otherwise 12 bytes
                // come, or 20 when the flag is set.
                const bool named = !message->getString().empty();
                const bool flag = message->getU8() != 0;
                message->getU8();
                if (named) {
                    message->getU32();
                    message->getU64();
                    if (flag)
                        message->getU64();
                }
                break;
            }
            case 2: {
                message->skipString();
                message->getU32();
                if (message->getU8() != 0) {
                    message->getU8();
                    message->getU8();
                }
                break;
            }
            case 3: {
                message->skipString();
                message->getU32();
                // One flag governs two optional bytes, the one directly after it and the one at
                // the very end of the entry, so it has to be kept until then.
                const bool first = message->getU8() != 0;
                if (first)
                    message->getU8();
                message->getU8();
                message->getU32();
                message->skipString();
                message->getU8();
                message->getU64();
                if (message->getU8() != 0)
                    message->getU8();
                message->getU8();
                if (first)
                    message->getU8();
                break;
            }
            case 4: {
                message->skipString();
                message->getU32();
                // The two forms differ in length: 7 more bytes when the flag is set, 4 when it is
                // not.
                if (message->getU8() != 0) {
                    message->getU8();
                    message->getU8();
                    message->getU32();
                    message->getU8();
                } else {
                    message->getU32();
                }
                break;
            }
            default: break;
        }
    }
}
