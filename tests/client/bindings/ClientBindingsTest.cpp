/*
 * Runs small Lua chunks against the script API and compares the answers with the C++ globals
 * behind it. A fixture registers the framework's functions and then the client's in a Lua state,
 * while the start-up tests bring Lua up by hand so that they can watch the client's own init and
 * terminate. The globals for game, configuration, things and resources outlive a single test, so a
 * test that changes versions, settings or search paths puts them back before it ends. Asset tests
 * write tiny files to a temporary directory, mount it as a search path and load them through the
 * normal loaders.
 */
#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/world/PaperdollManager.h"
#include "client/map/Map.h"
#include "client/map/SatelliteMap.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/graphics/FontManager.h"
#include "framework/lua/LuaTestSupport.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "support/DatWriter.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"
#include "support/TrueTypeWriter.h"
#include "support/ZrmlOutline.h"

#include <gmock/gmock.h>

namespace {

// The framework's and the client's script API in a fresh state.
class ClientBindings : public LuaTest
{
protected:
    void SetUp() override
    {
        // The base comes first because both registrations write into the Lua state. The client
        // follows the framework since it adds to a table the framework has made, such as g_sounds.
        LuaTest::SetUp();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
    }

    // Runs a chunk; a script error fails the test with its message.
    static void script(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        // A non-zero result leaves the error message on the stack. Popping it both reports it and
        // keeps the stack balanced. The failure is non-fatal, so the C++ lines after a failed
        // chunk still run.
        if (g_lua.pcall(0, 0) != 0)
            ADD_FAILURE() << g_lua.popString();
    }
};

// Each setter must change its own slot and no other. The values 0.5, 1.0 and 1.5 are exact in
// binary, so the floats can be compared for equality.
TEST_F(ClientBindings, EffectAlphasAreSetPerSourceAndSlotZeroStaysOpaque)
{
    struct Case
    {
        const char* setter;
        int slot;
    };
    // The first two setters share slot 1: the general effect alpha and the own-spell alpha are one
    // stored value.
    const Case cases[] = {
        {"setEffectAlpha", 1},
        {"setOwnSpellEffectAlpha", 1},
        {"setOtherPlayerSpellEffectAlpha", 2},
        {"setCreatureSpellEffectAlpha", 3},
        {"setBossAreaCreatureEffectAlpha", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        // A new Client drops the alpha the previous case set. Without it, slot 1 would still hold
        // 0.5 when the slot 2 case expects 1.0 there.
        g_client = Client();
        script(fmt::format("g_client.{}(0.5)", c.setter));
        // Slots past the last are opaque too.
        for (uint8_t slot = 0; slot < 8; ++slot)
            EXPECT_EQ(g_client.getAlphaBySlot(slot), slot == c.slot ? 0.5f : 1.0f) << int(slot);
        // The missile alpha is kept apart from the slots, so no effect setter may move it, and
        // below, setting it leaves slot 0 at 1.0.
        EXPECT_EQ(g_client.getMissileAlpha(), 1.0f);
    }
    // Stored as given, unclamped.
    script("g_client.setMissileAlpha(1.5)");
    EXPECT_EQ(g_client.getMissileAlpha(), 1.5f);
    EXPECT_EQ(g_client.getAlphaBySlot(0), 1.0f);
    // g_client is shared by the whole test program, so the 1.5 must not reach later tests.
    g_client = Client();
}

TEST_F(ClientBindings, GameConfigurationReadsAndTheVersionLimit)
{
    EXPECT_EQ(eval<int>("g_gameConfig.getSpriteSize()"), g_gameConfig.getSpriteSize());
    EXPECT_TRUE(eval<bool>("g_gameConfig.isUseCropSizeForUIDraw()"));
    EXPECT_FALSE(eval<bool>("g_gameConfig.isExtendedViewUI()"));
    EXPECT_EQ(eval<int>("g_gameConfig.getShieldBlinkTicks()"), 500);
    // No font is loaded: no names yet, and loading changes nothing.
    script("g_gameConfig.loadFonts()");
    EXPECT_EQ(eval<std::string>("g_gameConfig.getWidgetTextFontName()"), "");

    // 760 is refused until scripts raise the limit.
    EXPECT_THROW(g_game.setClientVersion(760), stdext::exception);
    script("g_gameConfig.setLastSupportedVersion(1500)");
    EXPECT_EQ(g_gameConfig.getLastSupportedVersion(), 1500);
    // The same call that threw above now passes, because 760 lies under the raised limit of 1500.
    g_game.setClientVersion(760);
    EXPECT_EQ(g_game.getClientVersion(), 760);
    // Version and limit are both global. With the limit back at 740, the refusal of 760 holds
    // again however the tests are ordered.
    g_game.setClientVersion(0);
    g_gameConfig.setLastSupportedVersion(740);
}

TEST_F(ClientBindings, OutfitColoursAnglesAndDirectionsAreGlobals)
{
    // The chunk is wrapped in a function called on the spot because eval takes an expression, not
    // statements. Index 133 gives the same colour as index 0 in all four channels instead of
    // raising an error.
    EXPECT_TRUE(eval<bool>(R"((function()
        local a, b = getOutfitColor(133), getOutfitColor(0)
        return a.r == b.r and a.g == b.g and a.b == b.b and a.a == b.a and b.r == 255
    end)())"));
    EXPECT_TRUE(eval<bool>("getOutfitColor(94).r == 255 and getOutfitColor(94).g == 0"));
    // A target straight towards smaller x lies at an angle of pi. When x and y are equal there is
    // no angle, even if the floors differ, and -1 stands for that.
    EXPECT_DOUBLE_EQ(eval<double>("getAngleFromPos({x = 0, y = 0, z = 7}, {x = -1, y = 0, z = 7})"), 3.141592653589793);
    EXPECT_EQ(eval<double>("getAngleFromPos({x = 5, y = 5, z = 7}, {x = 5, y = 5, z = 1})"), -1.0);
    // Here x grows by 1 and y shrinks by 1, a diagonal step, which is direction 4. Equal positions
    // are no error and give 1.
    EXPECT_EQ(eval<int>("getDirectionFromPos({x = 10, y = 10, z = 7}, {x = 11, y = 9, z = 7})"), 4);
    EXPECT_EQ(eval<int>("getDirectionFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 10, z = 7})"), 1);
    // A position must be a table.
    EXPECT_FALSE(eval<bool>("(pcall(getDirectionFromPos, nil, {x = 1, y = 1, z = 7}))"));
}

// Failed or trivial searches still return a table plus a result code, never nil: 1 for the same
// position, 2 for another floor. findEveryPath keys its table by the text 'x,y,z', and each entry
// is a list of four values, so scripts depend on that order.
TEST_F(ClientBindings, MapSearchesAnswerScriptsInTheirShapes)
{
    g_map.init();
    script(R"(
        local path, result = g_map.findPath({x = 5, y = 5, z = 7}, {x = 5, y = 5, z = 7}, 100, 0)
        assert(type(path) == 'table' and #path == 0 and result == 1, 'same position')
        path, result = g_map.findPath({x = 5, y = 5, z = 7}, {x = 6, y = 5, z = 6}, 100, 0)
        assert(#path == 0 and result == 2, 'other floor')
        local paths = g_map.findEveryPath({x = 5, y = 5, z = 7}, 3, {ignoreCost = '1'})
        local start = paths['5,5,7']
        assert(start[1] == 0 and start[2] == 0 and start[3] == -1 and start[4] == '', 'start entry')
        assert(#g_map.getSpectatorsByPattern({x = 5, y = 5, z = 7}, '111/111/111', 0) == 0, 'nobody')
        assert(g_map.isSightClear({x = 1, y = 1, z = 7}, {x = 4, y = 2, z = 7}), 'sight')
        assert(not g_map.isLookPossible({x = 1, y = 1, z = 7}), 'no tile to look at')
    )");
    g_map.terminate();
}

// A bubble belongs to its first speaker: a line from Bob is refused once Ann has spoken, and
// addMessage returns false. The set colour is read as hex, so the last pair, cc, comes back as
// 204.
TEST_F(ClientBindings, ScriptsMakeSpeechBubbles)
{
    script(R"(
        local text = StaticText.create()
        assert(text:addMessage('Ann', 1, 'hello'), 'first line')
        assert(not text:addMessage('Bob', 1, 'hi'), 'another speaker')
        local color = text:getColor()
        assert(color.r == 239 and color.g == 239 and color.b == 0, 'say colour')
        text:setColor('#3300cc')
        assert(text:getColor().b == 204, 'set colour')
    )");
    // The line's expiry holds the bubble until it runs.
    advanceFrameClockTo(g_clock.millis() + 10000);
    // Moving the clock only makes the expiry due; the poll is what runs it and releases the
    // bubble.
    g_dispatcher.poll();
}

// Pins the defaults of a type that no file has filled. The size is -1 by -1 rather than 0, and
// category 4 is one that g_things.getThingTypes refuses. Pathability is stored inverted:
// setPathable(false) sets attribute 15, and true removes it.
TEST_F(ClientBindings, ANewScriptThingTypeIsEmpty)
{
    script(R"(
        local type = ThingType.create()
        assert(type:getId() == 0 and type:getCategory() == 4, 'id and category')
        local size = type:getSize()
        assert(size.width == -1 and size.height == -1, 'size')
        assert(type:getAnimationPhases() == 0, 'phases')
        local light = type:getLight()
        assert(light.intensity == 0 and light.color == 215, 'light')
        assert(#type:getSprites() == 0 and #type:getNpcSaleData() == 0, 'lists')
        local market = type:getMarketData()
        assert(market.name == '' and market.category == 0 and market.tradeAs == 0, 'market')
        assert(not type:isGround() and not type:hasAttribute(0), 'flags')
        type:setPathable(false)
        assert(type:isNotPathable() and type:hasAttribute(15), 'not pathable')
        type:setPathable(true)
        assert(not type:isNotPathable(), 'pathable')
        assert(type:getMeanPrice() == 0, 'price')
    )");
}

TEST_F(ClientBindings, AttachedEffectTemplatesFromScripts)
{
    // Registering by thing needs the thing tables. After init alone they hold no thing 5 in
    // category 2, which is why AttachedEffect.create(5, 2) gives nil, while thing 0 can be used
    // for the templates. getById returns a new copy on every call, carrying the template's
    // settings. The speed 1.257 reads back as 1.25, cut down rather than rounded to 1.26.
    g_things.init();
    script(R"(
        local template = g_attachedEffects.registerByThing(1, 'glow', 0, 2)
        assert(template and template:getId() == 1, 'registered')
        assert(g_attachedEffects.registerByThing(1, 'again', 0, 2) == nil, 'taken')
        template:setLoop(255)
        template:setSpeed(1.257)
        local a, b = g_attachedEffects.getById(1), g_attachedEffects.getById(1)
        assert(a ~= b and a:getId() == 1 and math.abs(a:getSpeed() - 1.25) < 1e-6, 'clones')
        g_attachedEffects.remove(1)
        assert(g_attachedEffects.getById(1) == nil, 'removed')
        assert(AttachedEffect.create(5, 2) == nil, 'no such thing')
        g_attachedEffects.registerByThing(2, 'spark', 0, 2)
        g_attachedEffects.clear()
        assert(g_attachedEffects.getById(2) == nil, 'cleared')
    )");
    // The second registration of id 1 returns nil to the script and logs one error; it does not
    // raise.
    EXPECT_EQ(log.count(Fw::LogError, "AttachedEffectManager::registerByThing(1, again): has already been registered."), 1);
    g_things.terminate();
}

TEST_F(ClientBindings, ALoadedThingTypeAnswersScripts)
{
    TemporaryDirectory dir("zrc-client-bindings");
    g_resources.init("test_client_bindings");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    g_things.init();
    // Two wide and, by default, one high, so the group has two sprites, 70001 and 70002. Both
    // exceed 65535, so the file must be written with wide sprite ids.
    DatFrameGroup group;
    group.width = 2;
    group.exactSize = 64;
    group.numberSprites(70001);
    DatWriter dat({.wideSpriteIds = true});
    // The file describes a single item, id 100. The script below reads back these same values, so
    // the two lists must be changed together.
    dat.header(1, 100, 0, 0, 0)
        .attr(ThingAttrLight, 5, 200)
        .attr(ThingAttrDisplacement, 8, 16)
        .market(ThingAttrMarket, 7, 3031, 3032, "coin", 3, 20)
        .attr(ThingAttrStackable)
        .endAttributes()
        .frames(group);
    dir.write("things.dat", dat.str());
    g_gameConfig.setLastSupportedVersion(1500);
    // 860 is above the usual limit of 740 and would be refused if the limit were not raised first.
    g_game.setClientVersion(860);
    g_game.enableFeature(18);
    // Scripts hear of a load that succeeded, with the completed file name.
    script("g_things = {}; told = {}; function g_things.onLoadDat(file) told[#told + 1] = file end");
    // Two bytes are too short for a header. This load must fail without calling onLoadDat;
    // otherwise the joined list below would hold a second name.
    dir.write("broken.dat", "\x01\x02");
    EXPECT_FALSE(g_things.loadDat("/broken", g_game.getProfile()));
    ASSERT_TRUE(g_things.loadDat("/things", g_game.getProfile()));
    EXPECT_EQ(eval<std::string>("table.concat(told, ' ')"), "/things.dat");

    // The chunk above replaced the Lua table g_things with an empty one, so scripts can no longer
    // fetch types through it. The type is therefore pushed from C++ and made a global.
    luavalue_push(g_things.getThingType(100, ThingCategoryItem));
    g_lua.setGlobal("item");
    script(R"(
        assert(item:getId() == 100 and item:getCategory() == 0, 'id')
        assert(item:getWidth() == 2 and item:getHeight() == 1 and item:getRealSize() == 64, 'size')
        local offset = item:getDisplacement()
        assert(offset.x == 8 and offset.y == 16 and item:getDisplacementY() == 16, 'displacement')
        local light = item:getLight()
        assert(light.intensity == 5 and light.color == 200, 'light')
        local market = item:getMarketData()
        assert(market.category == 7 and market.name == 'coin' and market.tradeAs == 3031 and market.showAs == 3032
               and market.restrictVocation == 3 and market.requiredLevel == 20, 'market')
        local sprites = item:getSprites()
        assert(#sprites == 2 and sprites[1] == 70001 and sprites[2] == 70002, 'sprites')
        assert(item:isStackable() and item:isMarketable() and item:hasLight() and not item:isGround(), 'flags')
        assert(item:hasAttribute(5) and not item:hasAttribute(253), 'attributes')
    )");

    g_game.setClientVersion(0);
    g_gameConfig.setLastSupportedVersion(740);
    g_things.terminate();
    g_resources.terminate();
}

// Checks that the client extends the existing g_sounds table instead of replacing it. The total is
// 21 framework functions plus getDebugSnapshot, so adding a function to either side changes the
// 22.
TEST_F(ClientBindings, TheSoundDebugSnapshotJoinsTheFrameworksSoundTable)
{
    // The client's entry comes after the framework's 21, which stay.
    EXPECT_EQ(eval<int>(R"((function()
        local n = 0
        for _, entry in pairs(g_sounds) do
            if type(entry) == 'function' then n = n + 1 end
        end
        return n
    end)())"), 22);
    EXPECT_TRUE(eval<bool>("type(g_sounds.play) == 'function' and type(g_sounds.isDebugMode) == 'function'"));
    // Debug mode is toggled twice because the sound manager is global: the second call restores
    // the state the test found.
    script(R"(
        local snapshot = g_sounds.getDebugSnapshot()
        assert(#snapshot.channels == 12 and snapshot.channels[12].name == 'Secondary', 'channels')
        assert(#snapshot.sources == 0 and snapshot.totalSources == 0, 'sources')
        assert(snapshot.masterVolume == 100 and snapshot.debugMode == false, 'master')
        g_sounds.toggleDebugMode()
        assert(g_sounds.getDebugSnapshot().debugMode, 'debug mode')
        g_sounds.toggleDebugMode()
    )");
}

// Only the framework's functions are registered here, so finding g_client and ThingType in Lua
// proves that init registers the client's.
TEST(ClientStartUp, InitReadsTheSetupAndBringsUpTheThingTypes)
{
    TemporaryDirectory dir("zrc-client-start");
    g_resources.init("test_client_start");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    // Written before init, which reads it.
    dir.write("data/setup.zrml", ZrmlOutline().open("game").open("render").entry("item-ticks-per-frame", "250").str());
    g_lua.init();
    registerFrameworkLuaFunctions();

    g_client.init();
    EXPECT_EQ(g_gameConfig.getItemTicksPerFrame(), 250);
    // Id 0 holds the null type as soon as the tables are up, before any file is loaded.
    EXPECT_TRUE(g_things.getThingType(0, ThingCategoryItem)->isNull());
    g_lua.loadBuffer("return type(g_client) == 'table' and type(ThingType) == 'table'", "=test");
    g_lua.protectedCall(0, 1);
    EXPECT_TRUE(g_lua.popBoolean());

    // The sound logic plays catalog files from the game's protocol version
    // while the client runs.
    g_gameConfig.setLastSupportedVersion(1320);
    g_game.setProtocolVersion(1320);
    EXPECT_EQ(g_sounds.getSoundFilePath("a.ogg"), "/sounds/1320/a.ogg");

    g_client.terminate();
    EXPECT_TRUE(g_things.getThingTypes(ThingCategoryItem).empty());
    // Once the client has terminated, the name comes back without the version directory, although
    // the protocol version is still 1320.
    EXPECT_EQ(g_sounds.getSoundFilePath("a.ogg"), "a.ogg");
    g_game.setProtocolVersion(0);
    g_gameConfig.setLastSupportedVersion(740);

    dir.write("data/setup.zrml", ZrmlOutline().open("game").open("render").entry("item-ticks-per-frame", "500").str());
    // The configuration keeps what it last read, so 500 is loaded over the 250. This must happen
    // while the resource manager still has the search path.
    g_gameConfig.loadConfig();
    g_lua.terminate();
    // A static member, so it is set back by hand for the tests that follow.
    LuaInterface::ownerThreadId = -1;
    g_resources.terminate();
}

}

// Missing data must give scripts plain defaults: an unknown race has id 0 and an empty name, and
// saving sprite 5 with no sheets does not raise. An invalid category, 4, does raise.
TEST_F(ClientBindings, ScriptsReachTheAssetTablesAndHearOfSpriteLoads)
{
    TemporaryDirectory dir("zrc-asset-tables");
    g_resources.init("test_asset_tables");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    g_things.init();
    g_game.setClientVersion(0);
    // One sprite of one opaque pixel: a run of 0 transparent and 1 coloured pixel.
    std::string spr("\x0D\xF0\xAD\x0B\x01\x00\x0A\x00\x00\x00", 10);
    // The lengths are passed explicitly because the data contains zero bytes, which would end a
    // plain C string. The header is 4 bytes of signature, 2 of count and 4 of offset, so the
    // sprite starts at 10, the offset stored. After three leading bytes comes the size 7: two
    // 2-byte run lengths and 3 colour bytes.
    spr += std::string("\x00\x00\x00\x07\x00\x00\x00\x01\x00\x01\x02\x03", 12);
    dir.write("things.spr", spr);
    // The content is no real image, yet both chunks count, so loading the directory goes by file
    // name. The last number is the floor: the satellite chunk on 7 serves a view from floor 3 but
    // not from 8, and the minimap chunk on 6 does not count as a satellite one.
    dir.write("chunks/satellite-32-0-0-7-.bmp.lzma", "x");
    dir.write("chunks/minimap-32-0-0-6-.bmp.lzma", "x");

    script(R"(
        heard = {}
        function g_sprites.onLoadSpr(file) heard[#heard + 1] = file end
        assert(g_sprites.loadSpr('/things'), 'load')
        assert(g_sprites.isLoaded() and g_sprites.getSpritesCount() == 1, 'loaded')
        assert(g_sprites.getSprSignature() == 0x0BADF00D, 'signature')
        assert(not g_sprites.loadSpr('/nothing') and not g_sprites.isLoaded(), 'missing')
        g_sprites.unload()

        assert(g_satelliteMap.loadDirectory('/chunks') == 2, 'chunks')
        assert(g_satelliteMap.hasChunksForView(3) and not g_satelliteMap.hasChunksForView(8), 'view')
        assert(g_satelliteMap.hasMinimapChunksForFloor(6) and not g_satelliteMap.hasChunksForFloor(6), 'floors')
        assert(g_satelliteMap.loadFloors('/chunks', 0, 15) == 0, 'again')
        g_satelliteMap.clear()
        assert(not g_satelliteMap.hasChunksForFloor(7), 'cleared')

        g_spriteAppearances.saveSpriteToFile(5, '/none.png')
        g_spriteAppearances.saveSheetToFileBySprite(5, '/none.png')

        assert(g_things.getThingType(0, 0):getId() == 0 and #g_things.getThingTypes(0) == 1, 'null type')
        assert(not pcall(g_things.getThingTypes, 4), 'category 4')
        assert(#g_things.findThingTypeByAttr(0, 7) == 0, 'no category')
        local race = g_things.getRaceData(77)
        assert(race.raceId == 0 and race.name == '' and race.boss == false and race.hasCategory == false
               and type(race.outfit) == 'table', 'default race')
        assert(#g_things.getRacesByName('x') == 0, 'no races')
        assert(not g_things.loadAppearances('/nowhere/'), 'no appearances')
        assert(g_things.getProficienciesFile() == '', 'proficiencies')
    )");
    // One entry only: the failed load of '/nothing' also drops the loaded sprites, but calls no
    // handler.
    EXPECT_EQ(eval<std::string>("table.concat(heard, ' ')"), "/things.spr");

    g_things.terminate();
    g_resources.terminate();
}

// Fills each store first and asserts that it took, so that the empty results after terminate mean
// something.
TEST(ClientStartUp, TerminateLetsGoOfSpritesSheetsPaperdollsAndTheGameFonts)
{
    TemporaryDirectory dir("zrc-client-sprites");
    g_resources.init("test_client_sprites");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    // The setting joins a font file and a size with a bar; '/box.ttf|12' becomes the font named
    // box_12. It also supplies the creature name font checked below.
    dir.write("data/setup.zrml", ZrmlOutline().open("font").entry("creature-text", "/box.ttf|12").str());
    dir.write("box.ttf", true_type::file(1024, {{'A', {0, 0, 256, 512, 320}}}));
    // A signature of 1 and a count of 0: a file without sprites still counts as loaded.
    dir.write("things.spr", std::string("\x01\x00\x00\x00\x00\x00", 6));
    g_lua.init();
    registerFrameworkLuaFunctions();
    // The font manager is started by the test, not the client, and must be up before loadFonts.
    g_fonts.init();

    g_client.init();
    ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
    g_spriteAppearances.addSpriteSheet(std::make_shared<SpriteSheet>(1, 2, 0, "a"));
    ASSERT_NE(g_paperdolls.registerPaperdoll(7, 300), nullptr);
    g_gameConfig.loadFonts();
    ASSERT_EQ(g_gameConfig.getCreatureNameFontName(), "box_12");
    g_client.terminate();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_TRUE(g_spriteAppearances.getSheets().empty());
    // An id can be registered only while it is free, so a non-null result shows that the earlier
    // paperdoll 7 is gone. The probe itself takes the id again, hence the clear after it.
    EXPECT_NE(g_paperdolls.registerPaperdoll(7, 300), nullptr) << "the id is free again";
    g_paperdolls.clear();
    EXPECT_EQ(g_gameConfig.getCreatureNameFont(), nullptr);
    EXPECT_EQ(g_gameConfig.getCreatureNameFontName(), "");

    g_fonts.terminate();
    // The font name the document set goes back to its default.
    dir.write("data/setup.zrml",
              ZrmlOutline().open("font").entry("creature-text", GameConfig().getCreatureTextFontSetting()).str());
    g_gameConfig.loadConfig();

    g_lua.terminate();
    LuaInterface::ownerThreadId = -1;
    g_resources.terminate();
}
