/*
 * Tests how positions, outfits, lights and the sound debug snapshot are converted to Lua values,
 * and how the first three are read back. For the way to Lua, check leaves the converted value in
 * the Lua global 'value', where keys() and later expressions look at it, so a check has to come
 * before them. For the way back, a Lua expression is evaluated and cast to the C++ type. Outfit
 * fields depend on feature switches in the global g_game, which the tests turn on and the fixture
 * turns off again.
 */
#include "client/core/ThingValueCasts.h"
#include "client/game/SoundDebugValueCasts.h"
#include "client/map/PositionValueCasts.h"

#include "client/game/Game.h"
#include "framework/lua/LuaTestSupport.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Adds to the Lua fixture the clean-up of the game features and a way to list a table's keys.
class ClientValueCastsTest : public LuaTest
{
protected:
    void TearDown() override
    {
        // g_game outlives a single test. A test that leaves features on, or is left early by an
        // exception, would otherwise change the outfit fields seen by the next one.
        for (uint8_t feature : {12, 44, 118, 123})
            g_game.disableFeature(feature);
        LuaTest::TearDown();
    }

    // The keys of the table in 'value', sorted, joined with blanks.
    static std::string keys()
    {
        // pairs gives no fixed order, hence the sort. A field set to nil does not exist in a Lua
        // table, so a key in the result proves that a value was written for it. The function is
        // called on the spot to make the whole text one expression.
        return eval<std::string>(R"((function()
            local keys = {}
            for key in pairs(value) do keys[#keys + 1] = key end
            table.sort(keys)
            return table.concat(keys, ' ')
        end)())");
    }
};

TEST_F(ClientValueCastsTest, PositionsAreTablesAndTheInvalidOneIsNil)
{
    // check also sets 'value', which the call of keys() below then reads.
    EXPECT_TRUE(check(Position(), "value == nil"));
    EXPECT_TRUE(check(Position(100, 200, 7), "value.x == 100 and value.y == 200 and value.z == 7"));
    EXPECT_EQ(keys(), "x y z");
    // Only all three invalid parts together make the invalid position.
    EXPECT_TRUE(check(Position(65535, 65535, 7), "value.x == 65535 and value.z == 7"));
    EXPECT_TRUE(check(Position(0, 0, 255), "value.z == 255"));

    // In a list an invalid position leaves a hole.
    const std::vector<Position> path{Position(1, 2, 3), Position(), Position(4, 5, 6)};
    // Lua counts from 1, so the invalid position at C++ index 1 is value[2]. The entries are
    // tested one by one because the length operator is not reliable for a list with a hole.
    EXPECT_TRUE(check(path, "value[1].x == 1 and value[2] == nil and value[3].z == 6"));
}

TEST_F(ClientValueCastsTest, OutfitFieldsFollowTheGameFeatures)
{
    // The numbers all differ, so two fields swapped in the conversion would fail the test.
    Outfit outfit;
    outfit.setType(128);
    outfit.setAuxType(3031);
    outfit.setAddons(3);
    outfit.setHead(78);
    outfit.setBody(69);
    outfit.setLegs(58);
    outfit.setFeet(76);
    outfit.setMount(370);
    outfit.setFamiliar(992);
    outfit.setWings(5);
    outfit.setEffects(6);
    outfit.setAuras(7);
    outfit.setShaders("outfit-rainbow");

    struct Case
    {
        std::vector<uint8_t> features;
        const char* keys;
    };
    // Six fields are there without any feature. Feature 44 adds addons, 12 adds mount, 123 adds
    // familiar, and 118 adds four at once: auras, effects, shaders and wings. With all of them the
    // table has 13 keys.
    const Case cases[] = {
        {{}, "auxType body feet head legs type"},
        {{44}, "addons auxType body feet head legs type"},
        {{12}, "auxType body feet head legs mount type"},
        {{123}, "auxType body familiar feet head legs type"},
        {{118}, "auras auxType body effects feet head legs shaders type wings"},
        {{12, 44, 118, 123}, "addons auras auxType body effects familiar feet head legs mount shaders type wings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        for (uint8_t feature : c.features)
            g_game.enableFeature(feature);
        EXPECT_TRUE(check(outfit, "value.type == 128 and value.auxType == 3031 and value.head == 78 and "
                                  "value.body == 69 and value.legs == 58 and value.feet == 76"));
        EXPECT_EQ(keys(), c.keys);
        // Switched off again so that the next case starts from no features and its key list shows
        // its own features alone.
        for (uint8_t feature : c.features)
            g_game.disableFeature(feature);
    }

    // The loop above compared the optional fields by key only; here their values are compared. The
    // features stay on until TearDown.
    for (uint8_t feature : {12, 44, 118, 123})
        g_game.enableFeature(feature);
    EXPECT_TRUE(check(outfit, "value.addons == 3 and value.mount == 370 and value.familiar == 992 and "
                              "value.wings == 5 and value.effects == 6 and value.auras == 7 and "
                              "value.shaders == 'outfit-rainbow'"));
}

TEST_F(ClientValueCastsTest, LightIsColourAndIntensity)
{
    // The first constructor argument is the intensity, the second the colour.
    EXPECT_TRUE(check(Light(250, 215), "value.intensity == 250 and value.color == 215"));
    EXPECT_EQ(keys(), "color intensity");
}

TEST_F(ClientValueCastsTest, PositionsReadFromTables)
{
    struct Case
    {
        const char* value;
        bool read;
        Position expected;
    };
    // Fields are converted one by one: the text '12' becomes 12, the boolean becomes 0, and 300
    // keeps its low 8 bits, 300 - 256 = 44. A table can also spell out the invalid position; it
    // then counts as read, unlike a value that is no table.
    const Case cases[] = {
        {"{x = 100, y = 200, z = 7}", true, Position(100, 200, 7)},
        // Every coordinate is written: no z is floor 0, not the invalid floor.
        {"{x = 100, y = 200}", true, Position(100, 200, 0)},
        {"{}", true, Position(0, 0, 0)},
        {"{x = '12', y = true, z = 300}", true, Position(12, 0, 44)},
        {"{x = 65535, y = 65535, z = 255}", true, Position()},
        {"nil", false, Position()},
        {"5", false, Position()},
        {"'1,2,3'", false, Position()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Leaves the value on top of the Lua stack, where index -1 finds it; the pop below keeps
        // the stack from growing from case to case.
        run(std::string("return ") + c.value);
        // Starts as the invalid position, which the rows that fail to read expect to find
        // unchanged.
        Position position;
        EXPECT_EQ(luavalue_cast(-1, position), c.read);
        g_lua.pop();
        EXPECT_EQ(position, c.expected);
    }
    // The same failure that luavalue_cast reports as false reaches the caller of eval as an
    // exception.
    EXPECT_THROW(eval<Position>("nil"), LuaBadValueCastException);
    // Removes what the call that threw may have left on the stack.
    g_lua.clearStack();
}

TEST_F(ClientValueCastsTest, OutfitsReadOnlyTheFieldsOfEnabledFeatures)
{
    // Two numbers are too large for their fields on purpose: auxType keeps 16 bits, 70000 - 65536
    // = 4464, and feet keeps 8 bits, 300 - 256 = 44.
    const char* table = "{type = 128, auxType = 70000, addons = 3, head = 78, body = 69, legs = 58, feet = 300, "
                        "mount = 370, familiar = 992, wings = 5, effects = 6, auras = 7, shaders = 'rainbow'}";
    struct Case
    {
        std::vector<uint8_t> features;
        int addons, mount, familiar, wings;
        const char* shaders;
    };
    // Every row reads the same table, so a difference between rows comes from the features alone.
    // A field whose feature is off stays 0 although the table has a value for it.
    const Case cases[] = {
        {{}, 0, 0, 0, 0, ""},
        {{44}, 3, 0, 0, 0, ""},
        {{12, 123}, 0, 370, 992, 0, ""},
        {{118}, 0, 0, 0, 5, "rainbow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shaders);
        for (uint8_t feature : c.features)
            g_game.enableFeature(feature);
        const Outfit outfit = eval<Outfit>(table);
        EXPECT_EQ(outfit.getType(), 128);
        EXPECT_EQ(outfit.getAuxType(), 70000 & 0xffff);
        EXPECT_EQ(outfit.getHead(), 78);
        EXPECT_EQ(outfit.getFeet(), 44);
        EXPECT_EQ(outfit.getFeetColor(), getOutfitColor(44)) << "the cached colour follows the index";
        EXPECT_EQ(outfit.getAddons(), c.addons);
        EXPECT_EQ(outfit.getMount(), c.mount);
        EXPECT_EQ(outfit.getFamiliar(), c.familiar);
        EXPECT_EQ(outfit.getWings(), c.wings);
        // Auras and wings both depend on feature 118, so the wings column also tells whether 7 is
        // expected here.
        EXPECT_EQ(outfit.getAuras(), c.wings ? 7 : 0);
        EXPECT_EQ(outfit.getShaders(), c.shaders);
        for (uint8_t feature : c.features)
            g_game.disableFeature(feature);
    }
    // Read with the features off again; fields that the table lacks become 0.
    const Outfit bare = eval<Outfit>("{type = 5}");
    EXPECT_EQ(bare.getType(), 5);
    EXPECT_EQ(bare.getAuxType(), 0);
    EXPECT_EQ(bare.getHead(), 0);
    EXPECT_THROW(eval<Outfit>("'outfit'"), LuaBadValueCastException);
    g_lua.clearStack();
}

TEST_F(ClientValueCastsTest, LightsReadFromTables)
{
    struct Case
    {
        const char* value;
        bool read;
        Light expected;
    };
    // Both parts keep 8 bits: 261 - 256 = 5, and -1 becomes 255. The rows that are not tables
    // expect the light to keep its default.
    const Case cases[] = {
        {"{intensity = 5, color = 30}", true, Light(5, 30)},
        // A missing colour is 0, not the default white.
        {"{intensity = 5}", true, Light(5, 0)},
        {"{intensity = 261, color = -1}", true, Light(5, 255)},
        {"nil", false, Light()},
        {"true", false, Light()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        run(std::string("return ") + c.value);
        Light light;
        EXPECT_EQ(luavalue_cast(-1, light), c.read);
        g_lua.pop();
        EXPECT_EQ(light, c.expected);
    }
}

TEST_F(ClientValueCastsTest, TheSoundDebugSnapshotIsOneTableOfRecords)
{
    // The fractions used here, 0.5 and 1.5, are exact in binary, so Lua can compare them with ==
    // even after the step from float to double.
    SoundDebugSnapshot snapshot;
    snapshot.audioEnabled = true;
    snapshot.masterVolume = 80;
    snapshot.masterActivity = 0.5f;
    snapshot.totalSources = 1;
    snapshot.channels.push_back({.id = 2, .name = "Ambient", .gain = 0.5f, .enabled = false, .activeSources = 1, .activity = 0.5f});
    // The position of a source has two parts, and the negative one shows that the sign survives.
    snapshot.sources.push_back(
        {.name = "/a.ogg", .channelName = "Ambient", .kind = "item-ambient", .channelId = 2, .position = {1, -1}});
    // The second item gets nothing but its id, and the second event below nothing but its effect
    // id, so both keep the invalid position for the checks at the end.
    snapshot.items.resize(2);
    snapshot.items[0].itemId = 4000;
    snapshot.items[0].effectId = 3;
    snapshot.items[0].itemCount = 2;
    snapshot.items[0].distance = 1.5f;
    snapshot.items[0].position = {101, 100, 7};
    snapshot.items[1].itemId = 4001;
    snapshot.events.resize(2);
    snapshot.events[0].soundEffectId = 7;
    // Larger than 32 bits can hold (4294967295 at most), so a narrowed timestamp would fail the
    // comparison.
    snapshot.events[0].timestamp = 5000000000;
    snapshot.events[0].ageMs = 20;
    snapshot.events[0].position = {100, 100, 7};
    snapshot.events[0].fileName = "b.ogg";
    snapshot.events[1].soundEffectId = 8;

    EXPECT_TRUE(check(snapshot, "value.audioEnabled and not value.debugMode and value.masterVolume == 80"));
    EXPECT_EQ(keys(), "audioEnabled channels debugMode events items masterActivity masterVolume sources totalSources");
    // Reads the table that the check above left in 'value', without converting the snapshot again.
    EXPECT_TRUE(eval<bool>("#value.channels == 1 and value.channels[1].name == 'Ambient' and "
                           "value.channels[1].activeSources == 1 and value.channels[1].enabled == false"));
    EXPECT_TRUE(eval<bool>("value.sources[1].kind == 'item-ambient' and value.sources[1].position.x == 1 and "
                           "value.sources[1].position.y == -1 and value.sources[1].combined == false"));
    EXPECT_TRUE(eval<bool>("value.items[1].itemId == 4000 and value.items[1].distance == 1.5 and "
                           "value.items[1].position.z == 7 and value.items[2].itemId == 4001"));
    EXPECT_TRUE(eval<bool>("value.events[1].timestamp == 5000000000 and value.events[1].ageMs == 20 and "
                           "value.events[1].fileName == 'b.ogg' and value.events[1].position.y == 100"));

    // The invalid position leaves its key out.
    run("value = value.events[2]");
    // 'value' is now the second event itself; its list has no position, while fields left at their
    // defaults are still written.
    EXPECT_EQ(keys(), "ageMs audioFileId channelId distance fileName gain secondary soundEffectId soundSource timestamp");
    EXPECT_TRUE(check(snapshot.items[1], "value.position == nil"));
    EXPECT_EQ(keys(), "audioFileId distance effectId fileName itemCount itemId");
    // The expression "true" tests nothing by itself: the call is there to put the record into
    // 'value' for keys().
    EXPECT_TRUE(check(snapshot.sources[0], "true"));
    EXPECT_EQ(keys(), "channelId channelName combined gain kind looping name position relative streaming");
    EXPECT_TRUE(check(snapshot.channels[0], "true"));
    EXPECT_EQ(keys(), "activeSources activity enabled gain id name");
}

}
