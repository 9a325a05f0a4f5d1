// A session's server messages repeated to 100,000 per family and read into
// the real game and player against a byte cursor making the same setter
// calls (SessionFamily.h). Families here: container windows (open,
// add, update, remove, close), the equipment slots (set and clear), and the
// server's words (talk on a square, in a channel and in private, a text
// message, a channel opened and closed). The bodies come from the server
// writers of the tests; each layout must write the same bytes.
#include "SessionFamily.h"

#include "client/world/Item.h"
#include "support/PlayerItemsWire.h"
#include "support/TalkWire.h"
#include "support/WorldWire.h"

#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace session_bench;
using worldwire::ItemTable;
using worldwire::ServerItem;
namespace sw = sessionwire;

// An item's fields at the session's version: its id, and its count when it
// stacks.
void addItemFields(Fields& fields, const ServerItem& item)
{
    // The count is pushed only when the item table calls the id stackable, so an item takes one
    // field or two. takeItem has to reach the same verdict from the id alone, or every later field
    // index shifts by one.
    fields.push_back(sw::u16(item.id));
    if (ItemTable::kind(item.id).stackable)
        fields.push_back(sw::u8(item.count));
}

// The item the fields at `at` describe, as the reader makes it.
ItemPtr takeItem(const Fields& fields, size_t& at)
{
    // The index is taken by reference and left on the first field after the item, so calls can be
    // chained through a message. Neither this read nor number() checks the index against the
    // list's length.
    const ItemPtr item = Item::create(static_cast<uint16_t>(number(fields, at++)));
    // Here the created item decides whether a count follows, while addItemFields asks the item
    // table. The two must agree for each id used in this file.
    if (item->isStackable())
        item->setCount(static_cast<int>(number(fields, at++)));
    return item;
}

// ---- Container windows ----

Fields openContainerFields(const worldwire::ServerContainer& container)
{
    // Field 0 is the opcode, which the apply functions skip. The container's own item follows the
    // window id and may take one field or two, so the name sits at index 3 or 4 and cannot be read
    // from a fixed position.
    Fields fields{sw::u8(0x6E), sw::u8(container.id)};
    addItemFields(fields, container.item);
    // The item count travels as one byte, so a window here can list at most 255 items. It must
    // come right before the items because applyOpenContainer uses it to know how many to take.
    fields.insert(fields.end(), {sw::str(container.name), sw::u8(container.capacity), sw::u8(container.hasParent),
                                 sw::u8(container.items.size())});
    for (const ServerItem& item : container.items)
        addItemFields(fields, item);
    return fields;
}

// Walks the list in exactly the order openContainerFields pushes it. compareFamily checks the
// layout against the server writer's bytes but not the order read here, so a change to one
// function must be repeated in the other by hand.
void applyOpenContainer(const Fields& f)
{
    size_t at = 1;
    const auto id = static_cast<uint8_t>(number(f, at++));
    const ItemPtr containerItem = takeItem(f, at);
    // A reference is enough: the field list outlives the call, and no string copy is added to the
    // reference's time.
    const std::string& name = f[at++].text;
    const auto capacity = static_cast<uint8_t>(number(f, at++));
    const bool hasParent = number(f, at++) != 0;
    const size_t count = number(f, at++);
    // The vector and its items are built anew for each message, so their allocation counts in the
    // reference's time, unlike the cursor's reused fields.
    std::vector<ItemPtr> items;
    items.reserve(count);
    for (size_t i = 0; i < count; ++i)
        items.push_back(takeItem(f, at));
    // The last four arguments have no field in the message and are the same for each open.
    g_game.processOpenContainer(id, containerItem, name, capacity, hasParent, items, true, false, 0, 0);
}

// The cycle holds ten messages: open, add, update and remove for window 0, the same for window 1,
// then two closes. 100,000 messages make 10,000 whole cycles, so a timed pass ends on the closes
// and the next one starts from the same point. Adding a message can break that even division.
void BM_SessionContainerFamily_AgainstByteCursor(benchmark::State& state)
{
    SessionSetup setup;
    const worldwire::ThingWriter things(SessionSetup::profile());
    std::vector<CycleMessage> cycle;
    for (const uint8_t id : {0, 1}) {
        const worldwire::ServerContainer container{
            .id = id,
            .name = id == 0 ? "backpack" : "bag of holding",
            .capacity = 20,
            .items = {ServerItem{.id = ItemTable::Plain}, ServerItem{.id = ItemTable::Stackable, .count = 7},
                      ServerItem{.id = ItemTable::Container}, ServerItem{.id = ItemTable::Stackable, .count = 100}}};
        // The trailing nullptr is the message slot, which compareFamily fills with an InputMessage
        // built from the body before timing starts.
        cycle.push_back({worldwire::openContainer(things, container), openContainerFields(container),
                         applyOpenContainer, nullptr});

        const ServerItem added{.id = ItemTable::Stackable, .count = 3};
        Fields add{sw::u8(0x70), sw::u8(id)};
        addItemFields(add, added);
        cycle.push_back({worldwire::containerAddItem(things, id, 0, added), add,
                         [](const Fields& f) {
                             // Fields 0 and 1 are the opcode and the window id, so the item starts
                             // at 2. The slot is a literal 0 below because this layout carries
                             // none.
                             size_t at = 2;
                             const ItemPtr item = takeItem(f, at);
                             g_game.processContainerAddItem(static_cast<uint8_t>(number(f, 1)), item, 0);
                         },
                         nullptr});

        const ServerItem updated{.id = ItemTable::Plain};
        Fields update{sw::u8(0x71), sw::u8(id), sw::u8(2)};
        addItemFields(update, updated);
        cycle.push_back({worldwire::containerUpdateItem(things, id, 2, updated), update,
                         [](const Fields& f) {
                             // Unlike the add message, this one carries a slot in field 2, which
                             // moves the item to index 3.
                             size_t at = 3;
                             const ItemPtr item = takeItem(f, at);
                             g_game.processContainerUpdateItem(static_cast<uint8_t>(number(f, 1)),
                                                               static_cast<uint16_t>(number(f, 2)), item);
                         },
                         nullptr});

        const Fields remove{sw::u8(0x72), sw::u8(id), sw::u8(1)};
        cycle.push_back({worldwire::containerRemoveItem(things, id, 1), remove,
                         [](const Fields& f) {
                             // The message ends after the slot, so there is no item to decode and
                             // nullptr is passed in its place.
                             g_game.processContainerRemoveItem(static_cast<uint8_t>(number(f, 1)),
                                                               static_cast<uint16_t>(number(f, 2)), nullptr);
                         },
                         nullptr});
    }
    // The closes wait for a loop of their own so that window 0 is still open while window 1 gets
    // its messages.
    for (const uint8_t id : {0, 1}) {
        const Fields close{sw::u8(0x6F), sw::u8(id)};
        cycle.push_back({worldwire::closeContainer(id), close,
                         [](const Fields& f) { g_game.processCloseContainer(static_cast<uint8_t>(number(f, 1))); },
                         nullptr});
    }

    compareFamily(state, "containers (open, add, update, remove, close)", cycle, setup);
}
BENCHMARK(BM_SessionContainerFamily_AgainstByteCursor)->Unit(benchmark::kMillisecond);

// ---- Equipment slots ----

void BM_SessionInventoryFamily_AgainstByteCursor(benchmark::State& state)
{
    // Declared before the cycle and so destroyed after it. Its constructor gives the game the
    // local player that the inventory calls act on, and its destructor takes it away again.
    SessionSetup setup;
    const worldwire::ThingWriter things(SessionSetup::profile());
    std::vector<CycleMessage> cycle;
    const auto applySet = [](const Fields& f) {
        size_t at = 2;
        const ItemPtr item = takeItem(f, at);
        g_game.processInventoryChange(static_cast<uint8_t>(number(f, 1)), item);
    };
    // Clearing goes through the same game call as setting, with a null item in place of a decoded
    // one.
    const auto applyClear = [](const Fields& f) {
        g_game.processInventoryChange(static_cast<uint8_t>(number(f, 1)), nullptr);
    };
    const std::vector<std::pair<uint8_t, ServerItem>> worn = {
        {1, ServerItem{.id = ItemTable::Plain}},
        {3, ServerItem{.id = ItemTable::Container}},
        {5, ServerItem{.id = ItemTable::Plain}},
        {10, ServerItem{.id = ItemTable::Stackable, .count = 42}},
    };
    // Slots 1, 3, 5 and 10 are all filled before the first is cleared. The eight messages divide
    // 100,000 evenly into 12,500 cycles, so each pass ends with the clears done.
    for (const auto& [slot, item] : worn) {
        Fields set{sw::u8(0x78), sw::u8(slot)};
        addItemFields(set, item);
        cycle.push_back({worldwire::setInventorySlot(things, slot, item), set, applySet, nullptr});
    }
    for (const auto& [slot, item] : worn) {
        const Fields clear{sw::u8(0x79), sw::u8(slot)};
        cycle.push_back({worldwire::clearInventorySlot(slot), clear, applyClear, nullptr});
    }

    compareFamily(state, "inventory (slots set and cleared)", cycle, setup);
}
BENCHMARK(BM_SessionInventoryFamily_AgainstByteCursor)->Unit(benchmark::kMillisecond);

// ---- The server's words ----

// Client modes and the server's bytes for them at the session's version.
constexpr uint8_t SayMode = 1, SayCode = 1;
constexpr uint8_t ChannelMode = 7, ChannelCode = 7;
// Mode and byte differ here and for the status message: mode 4 travels as 6, and 17 as 21. The
// apply functions therefore pass the mode constant and leave the decoded byte unused.
constexpr uint8_t PrivateMode = 4, PrivateCode = 6;
constexpr uint8_t StatusMode = 17, StatusCode = 21;

void BM_SessionTalkFamily_AgainstByteCursor(benchmark::State& state)
{
    SessionSetup setup;
    const worldwire::Profile profile = SessionSetup::profile();
    std::vector<CycleMessage> cycle;

    const worldwire::ServerTalk say{.name = "zido von berg", .mode = SayMode, .code = SayCode, .x = 1000,
                                    .y = 1001, .z = 7, .text = "hello there, how are the roads?"};
    // What stands between the code and the text depends on the kind of talk: three position fields
    // put the text at index 6, a channel id puts it at 4, and private talk with neither has it at
    // 3.
    cycle.push_back({worldwire::talk(profile, say),
                     {sw::u8(0xAA), sw::str(say.name), sw::u8(SayCode), sw::u16(say.x), sw::u16(say.y),
                      sw::u8(say.z), sw::str(say.text)},
                     [](const Fields& f) {
                         const Position position(static_cast<int>(number(f, 3)), static_cast<int>(number(f, 4)),
                                                 static_cast<uint8_t>(number(f, 5)));
                         // The name is capitalized here as part of the reference's work, so that
                         // cost is counted beside the setter call.
                         g_game.processTalk(g_game.capitalizeCreatureName(f[1].text), 0, SayMode, f[6].text, 0,
                                            position);
                     },
                     nullptr});

    const worldwire::ServerTalk channel{.name = "ann", .mode = ChannelMode, .code = ChannelCode, .channelId = 5,
                                        .text = "selling a backpack, cheap"};
    cycle.push_back({worldwire::talk(profile, channel),
                     {sw::u8(0xAA), sw::str(channel.name), sw::u8(ChannelCode), sw::u16(channel.channelId),
                      sw::str(channel.text)},
                     [](const Fields& f) {
                         g_game.processTalk(g_game.capitalizeCreatureName(f[1].text), 0, ChannelMode, f[4].text,
                                            static_cast<uint16_t>(number(f, 3)), Position());
                     },
                     nullptr});

    const worldwire::ServerTalk whisper{.name = "bo", .mode = PrivateMode, .code = PrivateCode, .text = "meet me"};
    cycle.push_back({worldwire::talk(profile, whisper),
                     {sw::u8(0xAA), sw::str(whisper.name), sw::u8(PrivateCode), sw::str(whisper.text)},
                     [](const Fields& f) {
                         g_game.processTalk(g_game.capitalizeCreatureName(f[1].text), 0, PrivateMode, f[3].text, 0,
                                            Position());
                     },
                     nullptr});

    const worldwire::ServerTextMessage status{.mode = StatusMode, .code = StatusCode, .text = "You are hungry."};
    cycle.push_back({worldwire::textMessage(profile, status),
                     {sw::u8(0xB4), sw::u8(StatusCode), sw::str(status.text)},
                     [](const Fields& f) { g_game.processTextMessage(StatusMode, f[2].text); }, nullptr});

    // Six messages do not divide 100,000: after 16,666 cycles four remain, ending on the text
    // message. Opening and closing the channel come last, so a pass never stops between the two.
    cycle.push_back({worldwire::openChannel(profile, 0xAC, 5, "Trade"),
                     {sw::u8(0xAC), sw::u16(5), sw::str("Trade")},
                     [](const Fields& f) { g_game.processOpenChannel(static_cast<uint16_t>(number(f, 1)), f[2].text); },
                     nullptr});
    cycle.push_back({worldwire::closeChannel(5),
                     {sw::u8(0xB3), sw::u16(5)},
                     [](const Fields& f) { g_game.processCloseChannel(static_cast<uint16_t>(number(f, 1))); },
                     nullptr});

    compareFamily(state, "talk (square, channel, private, text, channels)", cycle, setup);
}
BENCHMARK(BM_SessionTalkFamily_AgainstByteCursor)->Unit(benchmark::kMillisecond);

}
