// The trade and service windows' events. Market browses of 10,000 offers in
// all (five messages of 2,000: a message holds 64 kB at most) with no handler
// set, through the dispatch loop, against a plain reader of the same messages
// that keeps the same offer records and, per offer, looks up the missing
// handler once (lua_getglobal, lua_getfield, lua_pop): the browse's arrays
// must cost nothing without a handler. A store page of 200
// offers raised to a handler against the same tables built with the Lua C
// functions and passed to the same handler.
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/game/MarketRecords.h"
#include "client/game/StoreValueCasts.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/ByteReader.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/net/InputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/MarketStoreWire.h"

#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace worldwire;

// Runs two comparisons on data prepared before timing. The market case encodes one browse message,
// checks that the dispatch loop and plainBrowse() both get through its 2,000 offers, and then has
// each side read the same bytes five times a round. The store case fills one StoreData and gives
// it to a Lua handler, either through callGlobalField or through pushPageFromC() and lua_pcall.
// Both need a WindowSetup first, as it sets the client version and creates the g_game table that
// handlers are looked up in.
constexpr int BrowseOffers = 10'000;
// 10,000 / 5 = 2,000 offers a message. The division is an integer one, so BrowseOffers has to stay
// a multiple of this, or a round reads fewer offers than compareInRounds is told.
constexpr int BrowseMessages = 5;
constexpr int PageOffers = 200;
constexpr uint16_t BrowsedItem = 101;

// The client version and a script state whose g_game has no browse handlers.
class WindowSetup
{
public:
    explicit WindowSetup(uint16_t version)
    {
        // Saved before the next line overwrites it, so that the destructor can put it back.
        m_lastVersion = g_gameConfig.getLastSupportedVersion();
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(version);
        g_game.setProtocolVersion(version);
        // With the game pending, the first message parsed does not start it.
        g_game.enableFeature(Zrc::GameFeaturePendingGame);
        run("g_game = {}");
    }
    ~WindowSetup()
    {
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(m_lastVersion);
    }
    // A copy's destructor would reset the global versions while the first setup is still in use.
    WindowSetup(const WindowSetup&) = delete;
    WindowSetup& operator=(const WindowSetup&) = delete;

    // Works on the global g_lua, so a BenchState has to be alive. A script that fails ends the
    // process, since a handler not installed or not removed would leave the benchmark timing
    // something else.
    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=bench");
        if (g_lua.pcall(0, 0) != 0)
            std::abort();
    }

    // As a member, it is built before the constructor's body runs its script and destroyed after
    // the destructor's body.
    BenchState lua;

private:
    uint16_t m_lastVersion = 0;
};

std::string browseMessage(const Profile& profile)
{
    ServerMarketBrowse browse{.kind = BrowsedItem};
    // Even i go to buy and odd i to sell, 1,000 offers each. Prices run from 1,000 to 2,999 and so
    // fit the 32 bits that plainBrowse() reads, though the field here has 64. An offer has 12
    // bytes of numbers and an 8-character name, so 2,000 of them take 40,000 bytes before name
    // lengths and counts, under the message limit.
    for (int i = 0; i < BrowseOffers / BrowseMessages; ++i) {
        ServerMarketOffer offer{.timestamp = static_cast<uint32_t>(1'700'000'000 + i),
                                .counter = static_cast<uint16_t>(i),
                                .amount = static_cast<uint16_t>(1 + i % 100),
                                .price = static_cast<uint64_t>(1000 + i),
                                .holder = "holder " + std::to_string(i % 10)};
        (i % 2 ? browse.sell : browse.buy).push_back(std::move(offer));
    }
    return marketBrowse(profile, browse);
}

// The browse read the plain way into the same records, each offer asking
// for its handler as an event raise does.
size_t plainBrowse(std::span<const uint8_t> bytes, lua_State* state)
{
    stdext::ByteReader reader(bytes);
    reader.readU8();
    const uint16_t kind = reader.readU16();
    std::vector<MarketOffer> offers;
    // The two lists follow each other, each with its own count. The action is not on the wire but
    // comes from the list's position, 0 for the first and 1 for the second, and the item id comes
    // from the message's head.
    for (uint8_t action = 0; action < 2; ++action) {
        const uint32_t count = reader.readU32();
        for (uint32_t i = 0; i < count; ++i) {
            MarketOffer offer;
            offer.action = action;
            offer.requestKind = kind;
            offer.itemId = kind;
            offer.timestamp = reader.readU32();
            offer.counter = reader.readU16();
            offer.amount = reader.readU16();
            offer.price = reader.readU32();
            offer.holderName = reader.readString();
            // Pushes the table and then nil for the missing field, and pops both, so the stack
            // stays level over thousands of offers. g_game has to be a table here: indexing nil
            // outside a protected call would end in Lua's panic function.
            lua_getglobal(state, "g_game");
            lua_getfield(state, -1, "onMarketReadOffer");
            lua_pop(state, 2);
            offers.push_back(std::move(offer));
        }
    }
    std::vector<std::string> names;
    names.reserve(offers.size());
    for (MarketOffer& offer : offers)
        names.push_back(std::move(offer.holderName));
    // One more lookup for the browse as a whole, which makes 2,001 a message and 10,005 a round.
    lua_getglobal(state, "g_game");
    lua_getfield(state, -1, "onMarketBrowse");
    lua_pop(state, 2);
    return names.size();
}

void BM_MarketBrowseWithoutHandlers_AgainstPlainReader(benchmark::State& state)
{
    WindowSetup setup(1100);
    // Encoded for the same version that the setup gave g_game, because the fields of a message
    // depend on it.
    const std::string bytes = browseMessage({"bench", 1100, 1100, {}});
    const auto message = std::make_shared<InputMessage>();
    message->setBuffer(bytes);
    const auto protocol = std::make_shared<ProtocolGame>();
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    lua_State* lua = g_lua.getCurrentState();
    // Both sides read all of the same offers: the message is read to its end,
    // and a handler would have got every offer.
    WindowSetup::run("g_game.onMarketBrowse = function(offers) browsed = #offers end");
    message->setReadPos(message->getHeaderPos());
    protocol->parseMessage(message);
    lua_getglobal(lua, "browsed");
    // If the handler was not called, the global is nil and converts to 0, which fails the check
    // against 2,000 below.
    const lua_Number browsed = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
    // Kept now, because the second parse, without the handler, rewinds the message and moves its
    // position again.
    const int32_t unreadHandled = message->getUnreadSize();
    WindowSetup::run("g_game.onMarketBrowse = nil browsed = nil");
    message->setReadPos(message->getHeaderPos());
    protocol->parseMessage(message);
    if (unreadHandled != 0 || message->getUnreadSize() != 0 || browsed != BrowseOffers / BrowseMessages ||
        plainBrowse(span, lua) != BrowseOffers / BrowseMessages)
        std::abort();
    bench::compareInRounds(
        state, "market browses of 10,000 offers, no handlers / a plain reader with the handler lookups", 1.5,
        BrowseOffers,
        [&] {
            for (int i = 0; i < BrowseMessages; ++i) {
                message->setReadPos(message->getHeaderPos());
                protocol->parseMessage(message);
            }
        },
        [&] {
            for (int i = 0; i < BrowseMessages; ++i)
                benchmark::DoNotOptimize(plainBrowse(span, lua));
        });
}
BENCHMARK(BM_MarketBrowseWithoutHandlers_AgainstPlainReader);

StoreData storePage()
{
    StoreData page;
    page.categoryName = "Outfits";
    page.redirectId = 4;
    page.menuFilter = {"all", "new"};
    for (int i = 0; i < PageOffers; ++i) {
        StoreOffer offer;
        offer.name = "offer " + std::to_string(i);
        for (int j = 0; j < 2; ++j) {
            StoreSubOffer sub;
            // Unique over the page: offer 3 gets 6 and 7, and the last offer 398 and 399.
            sub.id = static_cast<uint32_t>(i * 2 + j);
            sub.count = 1;
            sub.price = 250;
            sub.coinType = 1;
            sub.state = static_cast<uint8_t>(j == 0 ? 1 : 2);
            sub.validUntil = 99;
            sub.basePrice = 300;
            offer.subOffers.push_back(sub);
        }
        offer.type = 2;
        offer.outfitId = 130;
        offer.outfitHead = 1;
        offer.outfitBody = 2;
        offer.outfitLegs = 3;
        offer.outfitFeet = 4;
        offer.tryOnType = 1;
        offer.collection = 5;
        offer.popularityScore = 9;
        offer.stateNewUntil = 77;
        offer.configurable = true;
        offer.productsCapacity = 1;
        page.offers.push_back(std::move(offer));
    }
    return page;
}

void setNumber(lua_State* state, const char* key, double value)
{
    lua_pushnumber(state, value);
    lua_setfield(state, -2, key);
}

void setString(lua_State* state, const char* key, const std::string& value)
{
    lua_pushlstring(state, value.data(), value.size());
    lua_setfield(state, -2, key);
}

void pushStrings(lua_State* state, const std::vector<std::string>& strings)
{
    // Left on the stack for the caller to store with lua_setfield; an empty vector still gives an
    // empty table, as for the page's disableReasons.
    lua_createtable(state, static_cast<int>(strings.size()), 0);
    int index = 0;
    for (const std::string& text : strings) {
        lua_pushlstring(state, text.data(), text.size());
        lua_rawseti(state, -2, ++index);
    }
}

// The page's table at client 1311, written key by key with the C functions.
void pushPageFromC(lua_State* state, const StoreData& page)
{
    lua_createtable(state, 0, 8);
    setString(state, "categoryName", page.categoryName);
    setNumber(state, "redirectId", page.redirectId);
    pushStrings(state, page.menuFilter);
    lua_setfield(state, -2, "menuFilter");
    pushStrings(state, page.disableReasons);
    lua_setfield(state, -2, "disableReasons");
    lua_createtable(state, static_cast<int>(page.offers.size()), 0);
    int index = 0;
    for (const StoreOffer& offer : page.offers) {
        // The page, its two string lists, the offer list and four tables for each offer come to 4
        // + 200 × 4 = 804 tables. The size hints are above the keys written, here 22 for 14, so no
        // table has to grow while it is filled.
        lua_createtable(state, 0, 22);
        setString(state, "name", offer.name);
        lua_createtable(state, static_cast<int>(offer.subOffers.size()), 0);
        int subIndex = 0;
        for (const StoreSubOffer& sub : offer.subOffers) {
            lua_createtable(state, 0, 14);
            setNumber(state, "id", sub.id);
            setNumber(state, "count", sub.count);
            setNumber(state, "price", sub.price);
            setNumber(state, "coinType", sub.coinType);
            lua_pushboolean(state, sub.disabled);
            lua_setfield(state, -2, "disabled");
            setNumber(state, "state", sub.state);
            // storePage() gives state 2 to the second sub-offer of each pair, so 200 of the 400
            // get these two extra keys.
            if (sub.state == 2) {
                setNumber(state, "validUntil", sub.validUntil);
                setNumber(state, "basePrice", sub.basePrice);
            }
            lua_rawseti(state, -2, ++subIndex);
        }
        lua_setfield(state, -2, "subOffers");
        lua_pushboolean(state, offer.configurable);
        lua_setfield(state, -2, "configurable");
        setNumber(state, "type", offer.type);
        setNumber(state, "outfitId", offer.outfitId);
        setNumber(state, "outfitHead", offer.outfitHead);
        setNumber(state, "outfitBody", offer.outfitBody);
        setNumber(state, "outfitLegs", offer.outfitLegs);
        setNumber(state, "outfitFeet", offer.outfitFeet);
        setNumber(state, "tryOnType", offer.tryOnType);
        setNumber(state, "collection", offer.collection);
        setNumber(state, "popularityScore", offer.popularityScore);
        setNumber(state, "stateNewUntil", offer.stateNewUntil);
        setNumber(state, "productsCapacity", offer.productsCapacity);
        lua_rawseti(state, -2, ++index);
    }
    lua_setfield(state, -2, "offers");
}

void BM_StorePageToHandler_AgainstTablesFromC(benchmark::State& state)
{
    WindowSetup setup(1311);
    // Keeping the page in a global holds the newest table alive until the next call replaces it,
    // for both sides alike.
    WindowSetup::run("g_game.onParseStoreCreateProducts = function(page) lastPage = page end");
    const StoreData page = storePage();
    lua_State* lua = g_lua.getCurrentState();
    bench::compareInRounds(
        state, "store page of 200 offers to its handler / the same tables from C", 1.5, PageOffers,
        [&] { g_lua.callGlobalField("g_game", "onParseStoreCreateProducts", page); },
        [&] {
            lua_getglobal(lua, "g_game");
            lua_getfield(lua, -1, "onParseStoreCreateProducts");
            pushPageFromC(lua, page);
            // The stack holds g_game, the handler and the page. The call takes the last two and
            // returns nothing, which leaves g_game for the pop below.
            if (lua_pcall(lua, 1, 0, 0) != 0)
                std::abort();
            lua_pop(lua, 1);
        });
    // Drops the last reference to the page, so the collector can free it.
    WindowSetup::run("lastPage = nil");
}
BENCHMARK(BM_StorePageToHandler_AgainstTablesFromC);

}
