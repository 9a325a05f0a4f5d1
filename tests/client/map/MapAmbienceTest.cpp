/*
 * Drives the sound manager's ambience from a real map: items are put on and taken off tiles, and
 * the tests watch the source of the stream that counts coins. SetUp writes a generated ogg file
 * and a sound catalogue, loads them, installs the client's hook and then places the local player
 * at the map's centre. The sound clock is moved by hand, so a new item is heard at the next call
 * of poll(). TearDown removes the hook first and the base fixture last.
 */
#include "../world/WorldFixture.h"

#include "client/game/Client.h"
#include "client/game/GameSoundHook.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Item.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaInterface.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"
#include "support/OggVorbisWriter.h"
#include "support/SoundCatalogWriter.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using testing::ElementsAre;

constexpr uint16_t Grass = 100;
constexpr uint16_t Wall = 102;
constexpr uint16_t Coin = 103;
constexpr uint32_t CoinStream = 1;

// Not set back between tests, so the sound manager sees a clock that just goes forward.
int64_t s_soundMillis = 0;
int64_t soundClock()
{
    return s_soundMillis;
}

// The game's map and local player heard by g_sounds on the null backend
// through the client's hook; coins within 8 squares loop "coin.ogg".
class MapAmbienceTest : public WorldFixture
{
protected:
    static void SetUpTestSuite() { g_dispatcher.init(); }
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        world.item(Grass, {{Ground, {150}}}).item(Wall, {{OnBottom}, {NotWalkable}}).item(Coin).creature(1);
    }
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The player's position change is raised on its script object.
        g_lua.init();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
        g_game.setProtocolVersion(1320);
        g_sounds.setFrameClock(&soundClock);
        g_sounds.setAudioEnabled(true);
        g_sounds.openDevice();
        ASSERT_TRUE(g_sounds.isAudioEnabled());
        installGameSoundHook();

        dir.write("sounds/1320/coin.ogg", ogg_fixture::encodeSine(1, 48000, 4800));
        g_sounds.preload("/sounds/1320/coin.ogg");
        using namespace sound_catalog_fixture;
        Soundbank bank;
        bank.sound(1, "coin.ogg").stream(Stream(CoinStream).counts({Coin}).loop(1, 1).reach(8));
        dir.write("things/bank", bank.bytes());
        dir.write("things/catalog-sound.json", catalog({soundbankElement("bank")}));
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));

        g_map.init();
        g_map.setCentralPosition(Player);
        player = std::make_shared<LocalPlayer>();
        g_game.setLocalPlayer(player);
        g_map.addThing(player, Player, -1);
    }
    void TearDown() override
    {
        removeGameSoundHook();
        g_sounds.release();
        g_sounds.setFrameClock(nullptr);
        g_game.setLocalPlayer(nullptr);
        player.reset();
        g_map.terminate();
        g_map.setCentralPosition({});
        // Makes events scheduled up to 70 seconds ahead fall due, so that the poll below runs them
        // while Lua is still there instead of leaving them to the next test.
        advanceFrameClockTo(g_clock.millis() + 70000);
        g_dispatcher.poll();
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
        g_game.setProtocolVersion(0);
        WorldFixture::TearDown();
    }

    static void poll()
    {
        // A whole interval passes before each poll, so two calls do not fall into the same one.
        s_soundMillis += SoundManager::PollInterval;
        g_sounds.poll();
    }
    // Null when the stream has no entry. The source is shared, so a test that keeps it can still
    // ask whether it plays after the manager has dropped the entry.
    static SoundSourcePtr coinLoop()
    {
        const auto& sounds = g_sounds.getAmbienceState().ambientSounds;
        const auto it = sounds.find(CoinStream);
        return it == sounds.end() ? nullptr : it->second.source;
    }

    const Position Player{100, 100, 7};
    LocalPlayerPtr player;
};

TEST_F(MapAmbienceTest, AnItemPutNextToThePlayerLoopsFromTheNextPoll)
{
    poll();
    EXPECT_EQ(g_sounds.getAmbienceCenter(), (MapPosition{100, 100, 7}));
    EXPECT_EQ(coinLoop(), nullptr);

    const ItemPtr coin = Item::create(Coin);
    g_map.addThing(coin, {101, 100, 7}, -1);
    EXPECT_EQ(coinLoop(), nullptr);
    poll();
    const SoundSourcePtr loop = coinLoop();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_EQ(loop->getName(), "/sounds/1320/coin.ogg");
    // The coin is one square away and the stream reaches 8, so the gain is 1 - 1/8 = 0.875; on the
    // coin's own square it is 1.
    EXPECT_FLOAT_EQ(loop->getGain(), 0.875f);

    // The player's step is heard at once.
    player->setPosition({101, 100, 7});
    EXPECT_FLOAT_EQ(loop->getGain(), 1.0f);

    ASSERT_TRUE(g_map.removeThing(coin));
    poll();
    EXPECT_FALSE(loop->isPlaying());
    EXPECT_EQ(coinLoop(), nullptr);

    g_map.addThing(Item::create(Coin), {102, 100, 7}, -1);
    poll();
    ASSERT_NE(coinLoop(), nullptr);
    g_map.clean();
    EXPECT_EQ(coinLoop(), nullptr);
    EXPECT_EQ(g_sounds.getAmbienceCenter(), std::nullopt);
}

TEST_F(MapAmbienceTest, TheHookAnswersThePlayerAndATilesItemsInStackOrder)
{
    const GameSoundHook hook;
    EXPECT_EQ(hook.getLocalPlayerPosition(), (MapPosition{100, 100, 7}));

    const Position square{105, 100, 7};
    // The coin goes in before the wall, yet the wall comes out first, since a thing on the bottom
    // lies under common items in the stack. The creature is left out of the answer.
    for (const uint16_t id : {Grass, Coin, Wall})
        g_map.addThing(Item::create(id), square, -1);
    g_map.addThing(creature(), square, -1);
    // Filled beforehand to show that the answer replaces the list's contents and that a square
    // without a tile empties it.
    std::vector<uint32_t> ids = {1, 2};
    EXPECT_TRUE(hook.getTileItemIds({105, 100, 7}, ids));
    EXPECT_THAT(ids, ElementsAre(Grass, Wall, Coin));
    EXPECT_FALSE(hook.getTileItemIds({200, 200, 7}, ids)) << "no tile";
    EXPECT_TRUE(ids.empty());

    g_game.setLocalPlayer(nullptr);
    EXPECT_EQ(hook.getLocalPlayerPosition(), std::nullopt);
}

}
