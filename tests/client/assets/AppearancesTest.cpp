/*
 * Loads asset directories made up on the spot and checks the thing types, sprite sheet ranges,
 * hash and error lines that come out. Small builders encode an appearances file field by field,
 * nesting animation in frame group in appearance in list, and a fixture writes that file beside a
 * catalog in a temporary directory and loads it through g_things. The game version and features
 * must be set before a load, because the load reads them from the fixture's profile. Most tests
 * then look types up by id and category. The failure tests expect a false result with exactly one
 * error line, and the last test adds flags to items that a .dat file has already loaded.
 */
#include "AssetTestSupport.h"

#include <gmock/gmock.h>

#include <functional>

#include "client/assets/SpriteAppearances.h"
#include "support/CatalogWriter.h"
#include "support/WireMessage.h"

using testing::HasSubstr;

namespace {

// The appearances messages, field by field.
WireMessage animation(uint32_t phases)
{
    // Each phase is one repeated field 6 holding the same number twice, 100 more than the phase
    // before: two phases give 100, 100 and then 200, 200.
    WireMessage message;
    for (uint32_t i = 0; i < phases; ++i)
        message.message(6, WireMessage().varint(1, 100 * (i + 1)).varint(2, 100 * (i + 1)));
    return message;
}

// The defaults describe a single cell, so a test names only what differs. A valid shape needs
// patternX * patternY * patternZ * layers * phases ids: patternX 4 with 2 phases takes 8, with 3
// phases 12. Nothing here enforces that, so malformed shapes can be built too.
struct GroupShape
{
    uint32_t patternX = 1;
    uint32_t patternY = 1;
    uint32_t patternZ = 1;
    uint32_t layers = 1;
    uint32_t phases = 1;
    std::vector<uint64_t> ids;
    // Written as field 1 of the frame group. The outfit test gives 0 to the group it expects back
    // as idle and 1 to the moving one; other shapes keep 2.
    uint32_t fixed = 2;
};

// The animation is written only above one phase, so a still group carries no animation message at
// all, instead of one with a single phase.
WireMessage frameGroup(const GroupShape& shape)
{
    WireMessage info;
    info.varint(1, shape.patternX).varint(2, shape.patternY).varint(3, shape.patternZ).varint(4, shape.layers);
    info.packed(5, shape.ids);
    if (shape.phases > 1)
        info.message(6, animation(shape.phases));
    info.varint(8, 1);
    return WireMessage().varint(1, shape.fixed).message(3, info);
}

// The flags message is written even when it is empty, while an empty name leaves out both text
// fields. The description is derived from the name, so "a sword" is read back with "a sword
// described".
WireMessage appearance(uint64_t id, const std::vector<GroupShape>& groups, const WireMessage& flags = {},
                       const std::string& name = "")
{
    WireMessage message;
    message.varint(1, id);
    for (const GroupShape& group : groups)
        message.message(2, frameGroup(group));
    message.message(3, flags);
    if (!name.empty())
        message.bytes(4, name).bytes(5, name + " described");
    return message;
}

GroupShape single(uint64_t id)
{
    return GroupShape{.ids = {id}};
}

// The doubled braces are fmt escapes for the single braces of the JSON object. The ids are signed
// so that a test can write a negative one; an id too large for int needs a raw entry instead.
std::string sheetEntry(int first, int last, int type, const std::string& file)
{
    return fmt::format(
        R"({{"type": "sprite", "file": "{}", "firstspriteid": {}, "lastspriteid": {}, "spritetype": {}}})", file, first,
        last, type);
}

// Each test gets its own set-up of the sprite sheets on top of the asset files' one. load() may be
// called many times in one test, each call overwriting the files of the call before when the
// directory is the same.
class Appearances : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        setGame(1300);
        g_spriteAppearances.init();
    }
    void TearDown() override
    {
        // Ended before the base class, in the reverse order of SetUp.
        g_spriteAppearances.terminate();
        AssetFiles::TearDown();
    }

    // An asset directory of one appearances file (the lists given as their
    // fields) and the catalog's sheet entries.
    bool load(const WireMessage& lists, const std::vector<std::string>& sheets = {}, const std::string& at = "assets")
    {
        CatalogWriter catalog;
        catalog.entry("appearances", "appearances.dat");
        for (const std::string& sheet : sheets)
            catalog.raw(sheet);
        dir.write(at + "/catalog-content.json", catalog.str());
        dir.write(at + "/appearances.dat", lists.str());
        // Tests load the same path again with new contents, so a catalog remembered from an
        // earlier load must not stand in for the file just written.
        g_things.clearCatalogCache();
        return g_things.loadAppearances("/" + at + "/", profile);
    }

    // The item 100 read from flags alone.
    ThingTypePtr itemWithFlags(const WireMessage& flags)
    {
        // The name "thing" matters to the market case, which expects it back as the market name. A
        // failed load returns null, so callers must check before they dereference.
        if (!load(WireMessage().message(1, appearance(100, {single(1)}, flags, "thing"))))
            return nullptr;
        return g_things.getThingType(100, ThingCategoryItem);
    }
};

TEST_F(Appearances, AnAssetDirectoryGivesTypesSheetsAndTheHash)
{
    // Has to be in place before load(), which writes only the catalog and the appearances file
    // into the same directory.
    dir.write("assets/assets.json.sha256", "0123abcd\n");
    WireMessage lists;
    // The list's field number picks the category: 1 is items, 2 creatures, 3 effects and 4
    // missiles. Ids are separate in each, and the gap between items 100 and 103 is deliberate.
    lists
        .message(1,
                 appearance(100, {single(7)},
                            WireMessage().message(1, WireMessage().varint(1, 120)).varint(2, 1).varint(7, 1),
                            "a sword"))
        .message(1, appearance(103, {single(150)}))
        .message(2,
                 appearance(5,
                            {GroupShape{.patternX = 4, .phases = 2, .ids = {1, 2, 3, 4, 5, 6, 7, 8}, .fixed = 0},
                             GroupShape{.patternX = 4, .phases = 3, .ids = std::vector<uint64_t>(12, 9), .fixed = 1}}))
        .message(3, appearance(2, {GroupShape{.phases = 3, .ids = {20, 21, 22}}}))
        .message(4, appearance(1, {single(30)}))
        // A later appearance of the same id replaces the earlier one.
        .message(4, appearance(1, {single(31)}));
    // The two ranges overlap as written, 1 to 200 and 145 to 180. Item 103's sprite 150 therefore
    // belongs to the second sheet alone only once the first is cut at 144. No sheet image is
    // written by load(), and the load still succeeds without an error.
    ASSERT_TRUE(load(lists, {sheetEntry(1, 200, 0, "small.bin"), sheetEntry(145, 180, 3, "large.bin")}));
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getAppearancesHash(), "0123abcd\n");

    // The first sheet is clamped to its capacity of 144.
    const auto& sheets = g_spriteAppearances.getSheets();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0]->lastId, 144);
    EXPECT_EQ(sheets[1]->lastId, 180);
    // One more than the highest last id, 180, since ids are counted from 0.
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), 181);
    EXPECT_EQ(g_spriteAppearances.getPath(), "/assets/");

    // The table runs from id 0 to the highest id given, 103, which makes 104 entries. Ids that no
    // appearance names, such as 101, hold a null type and not a null pointer.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 104u);
    const ThingTypePtr& sword = g_things.getThingType(100, ThingCategoryItem);
    EXPECT_FALSE(sword->isNull());
    EXPECT_EQ(sword->getName(), "a sword");
    EXPECT_EQ(sword->getDescription(), "a sword described");
    EXPECT_TRUE(sword->isGround());
    EXPECT_EQ(sword->getGroundSpeed(), 120);
    EXPECT_TRUE(sword->isGroundBorder());
    EXPECT_TRUE(sword->isUsable());
    EXPECT_EQ(sword->getSprites(), std::vector<uint32_t>{7});
    EXPECT_EQ(sword->getSize(), Size(1, 1));
    EXPECT_TRUE(sword->isOpaque());
    EXPECT_TRUE(g_things.getThingType(101, ThingCategoryItem)->isNull());
    // A 64 x 64 sheet sprite at sprite size 32 is 2 x 2 squares.
    EXPECT_EQ(g_things.getThingType(103, ThingCategoryItem)->getSize(), Size(2, 2));

    const ThingTypePtr& outfit = g_things.getThingType(5, ThingCategoryCreature);
    // The type's phase count is that of the moving group, not the sum of both groups. The sprites
    // of both are kept in one list: 4 * 2 idle and 4 * 3 moving make 20.
    EXPECT_EQ(outfit->getAnimationPhases(), 3);
    EXPECT_EQ(outfit->getIdleAnimationPhases(), 2);
    ASSERT_NE(outfit->getIdleAnimator(), nullptr);
    ASSERT_NE(outfit->getMovingAnimator(), nullptr);
    EXPECT_EQ(outfit->getIdleAnimator()->phaseCount(), 2);
    EXPECT_EQ(outfit->getMovingAnimator()->phaseCount(), 3);
    EXPECT_EQ(outfit->getSprites().size(), 20u);
    EXPECT_EQ(outfit->getNumPatternX(), 4);

    EXPECT_EQ(g_things.getThingType(2, ThingCategoryEffect)->getSprites(), (std::vector<uint32_t>{20, 21, 22}));
    EXPECT_EQ(g_things.getThingType(1, ThingCategoryMissile)->getSprites(), std::vector<uint32_t>{31});
}

TEST_F(Appearances, WithoutAHashFileTheLoginSendsAPlaceholder)
{
    // The missing hash file costs only a warning: the load succeeds and a fixed text takes the
    // hash's place. The warning is matched by its start, leaving the reason after the colon open.
    ASSERT_TRUE(load(WireMessage().message(1, appearance(100, {single(1)}))));
    EXPECT_EQ(g_things.getAppearancesHash(), "appearancesHash");
    const auto lines = log.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const LogCapture::Line& line) {
        return line.level == Fw::LogWarning &&
            line.text.starts_with("Cannot load asset hash identifier from assets.json.sha256: ");
    }));
}

TEST_F(Appearances, FlagsAddAttributesAndTheirValues)
{
    using Check = std::function<void(const ThingType&)>;
    struct Case
    {
        const char* name;
        WireMessage flags;
        Check check;
        // Defaulted so that only a case that depends on a game feature has to name one.
        std::vector<uint8_t> features = {};
    };
    const auto has = [](ThingFlag flag) { return [flag](const ThingType& type) { EXPECT_TRUE(type.hasFlag(flag)); }; };
    // Each case encodes its flags, loads them as item 100 and checks the type. Weapon types are
    // translated, not copied: 6 becomes 19, 1 becomes 20, 7 becomes 21, and 9, which has no
    // counterpart, becomes 0.
    const Case cases[] = {
        {"hook south 2 is east", WireMessage().message(21, WireMessage().varint(1, 2)),
         [](const ThingType& type) {
             EXPECT_TRUE(type.isHookEast());
             EXPECT_FALSE(type.isHookSouth());
         }},
        {"hook east 1 is south", WireMessage().message(21, WireMessage().varint(2, 1)),
         [](const ThingType& type) {
             EXPECT_TRUE(type.isHookSouth());
             EXPECT_FALSE(type.isHookEast());
         }},
        {"a false boolean adds nothing", WireMessage().varint(2, 0).varint(4, 0),
         [](const ThingType& type) { EXPECT_EQ(type.getAttributes(), 0u); }},
        {"light in its low bytes", WireMessage().message(23, WireMessage().varint(1, 300).varint(2, 215)),
         [](const ThingType& type) {
             EXPECT_TRUE(type.hasLight());
             // Only the low byte is kept: 300 - 256 = 44, while 215 fits and is unchanged.
             EXPECT_EQ(type.getLight().intensity, 44);
             EXPECT_EQ(type.getLight().color, 215);
         }},
        {"write once after write",
         WireMessage().message(10, WireMessage().varint(1, 10)).message(11, WireMessage().varint(1, 20)),
         [](const ThingType& type) {
             EXPECT_TRUE(type.isWritable());
             EXPECT_TRUE(type.isWritableOnce());
             // Both flags stay set, but they share one text length, and the later value of 20
             // replaces 10.
             EXPECT_EQ(type.getMaxTextLength(), 20);
         }},
        {"market",
         WireMessage().message(36,
                               WireMessage()
                                   .varint(1, 17)
                                   .varint(2, 3031)
                                   .varint(3, 3032)
                                   .bytes(4, "other")
                                   .unpacked(5, {0, 1, 4})
                                   .varint(6, 50)),
         [](const ThingType& type) {
             EXPECT_TRUE(type.isMarketable());
             EXPECT_EQ(type.getMarketData().category, 17);
             EXPECT_EQ(type.getMarketData().tradeAs, 3031);
             EXPECT_EQ(type.getMarketData().showAs, 3032);
             // The appearance's own name wins over the "other" in the market message.
             EXPECT_EQ(type.getMarketData().name, "thing");
             // Vocation v sets bit v - 1, so 1 sets bit 0 and 4 sets bit 3, giving 9. Vocation 0
             // adds no bit.
             EXPECT_EQ(type.getMarketData().restrictVocation, 0b1001);
             EXPECT_EQ(type.getMarketData().requiredLevel, 50);
         }},
        {"weapon type 6", WireMessage().varint(64, 6),
         [](const ThingType& type) { EXPECT_EQ(type.getWeaponType(), 19u); }},
        {"weapon type 1", WireMessage().varint(64, 1),
         [](const ThingType& type) { EXPECT_EQ(type.getWeaponType(), 20u); }},
        {"weapon type 7", WireMessage().varint(64, 7),
         [](const ThingType& type) { EXPECT_EQ(type.getWeaponType(), 21u); }},
        {"weapon type 9", WireMessage().varint(64, 9),
         [](const ThingType& type) { EXPECT_EQ(type.getWeaponType(), 0u); }},
        {"proficiency without its feature", WireMessage().message(61, WireMessage().varint(1, 12)),
         [](const ThingType& type) {
             // The same flags as in the next case. Without the game feature neither the id nor the
             // flag may appear.
             EXPECT_EQ(type.getProficiencyId(), 0u);
             EXPECT_FALSE(type.hasFlag(ThingFlagProficiency));
         }},
        {"proficiency with its feature",
         WireMessage().message(61, WireMessage().varint(1, 12)),
         [](const ThingType& type) {
             EXPECT_EQ(type.getProficiencyId(), 12u);
             EXPECT_TRUE(type.hasFlag(ThingFlagProficiency));
         },
         {Zrc::GameFeatureProficiencies}},
        {"sellers",
         WireMessage()
             .message(40, WireMessage().bytes(1, "Ann").varint(4, 30))
             .message(40, WireMessage().bytes(1, "Bo").varint(4, 50)),
         [](const ThingType& type) {
             EXPECT_TRUE(type.hasFlag(ThingFlagNpcSaleData));
             ASSERT_EQ(type.getNpcSaleData().size(), 2u);
             EXPECT_EQ(type.getNpcSaleData()[1].name, "Bo");
             // The mean of the two sellers' prices: (30 + 50) / 2.
             EXPECT_EQ(type.getMeanPrice(), 40u);
         }},
        {"podium, gems, imbuements, vocations and level",
         WireMessage()
             .varint(46, 1)
             .message(58, WireMessage().varint(1, 2).varint(2, 3))
             .message(60, WireMessage().varint(1, 3))
             .unpacked(62, {1, 10})
             .varint(63, 200),
         [](const ThingType& type) {
             EXPECT_TRUE(type.isPodium());
             EXPECT_TRUE(type.hasSkillWheelGem());
             EXPECT_EQ(type.getSkillWheelGemVocationId(), 3u);
             EXPECT_EQ(type.getImbueSlots(), 3u);
             EXPECT_TRUE(type.hasFlag(ThingFlagImbueable));
             // Here the vocations stay a list in file order, unlike the market's bit mask.
             EXPECT_EQ(type.getRestrictVocation(), (std::vector<uint32_t>{1, 10}));
             EXPECT_EQ(type.getMinimumLevel(), 200u);
         }},
        {"shift, height, automap, lens help, clothes",
         WireMessage()
             .message(26, WireMessage().varint(1, 8).varint(2, 9))
             .message(27, WireMessage().varint(1, 264))
             .message(30, WireMessage().varint(1, 129))
             .message(31, WireMessage().varint(1, 1100))
             .message(34, WireMessage().varint(1, 5)),
         [](const ThingType& type) {
             EXPECT_EQ(type.getDisplacement(), Point(8, 9));
             // Cut to its low byte like the light: 264 - 256 = 8. The lens help of 1100 becomes 76
             // in the same way.
             EXPECT_EQ(type.getElevation(), 8);
             EXPECT_EQ(type.getMinimapColor(), 129);
             EXPECT_EQ(type.getLensHelp(), 1100 & 0xFF);
             EXPECT_EQ(type.getClothSlot(), 5);
             EXPECT_TRUE(type.hasDisplacement());
             EXPECT_TRUE(type.isCloth());
         }},
        {"no movement animation is not read", WireMessage().varint(17, 1),
         [](const ThingType& type) { EXPECT_EQ(type.getAttributes(), 0u); }},
        {"take and full bank", WireMessage().varint(18, 1).varint(32, 1), has(ThingFlagFullGround)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated before every load so that each case is read with its own features, whatever the
        // case before it asked for.
        setGame(1300, c.features);
        const ThingTypePtr type = itemWithFlags(c.flags);
        ASSERT_NE(type, nullptr);
        c.check(*type);
    }
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(Appearances, FrameGroupsOfDifferentPatternsShareTheLargest)
{
    WireMessage lists;
    lists.message(1, appearance(100, {single(11), GroupShape{.patternX = 2, .ids = {21, 22}}}))
        .message(1,
                 appearance(101,
                            {GroupShape{.patternY = 2, .layers = 2, .ids = {1, 2, 3, 4}},
                             GroupShape{.phases = 2, .ids = {5, 6}}}))
        // A count of 0 brings no ids and counts as 1 in the merge.
        .message(1, appearance(102, {GroupShape{.layers = 0, .ids = {}}, GroupShape{.patternX = 2, .ids = {8, 9}}}))
        .message(1, appearance(103, {single(1), single(2)}));
    ASSERT_TRUE(load(lists));

    const ThingTypePtr& widened = g_things.getThingType(100, ThingCategoryItem);
    EXPECT_EQ(widened->getNumPatternX(), 2);
    // The first group has one cell and is widened to the second's two columns by repeating it, so
    // 11 appears twice before 21 and 22.
    EXPECT_EQ(widened->getSprites(), (std::vector<uint32_t>{11, 11, 21, 22}));

    // Layers fastest, then x, y and z; the second group repeats its one cell.
    const ThingTypePtr& layered = g_things.getThingType(101, ThingCategoryItem);
    EXPECT_EQ(layered->getLayers(), 2);
    EXPECT_EQ(layered->getNumPatternY(), 2);
    // One phase of the merged shape is 2 layers * 2 rows = 4 cells. The first group fills its
    // phase with 1 to 4; the second repeats 5 through one phase and 6 through the next, 12 sprites
    // in all.
    EXPECT_EQ(layered->getSprites(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 5, 5, 5, 6, 6, 6, 6}));

    const ThingTypePtr& empty = g_things.getThingType(102, ThingCategoryItem);
    // The first group brings no ids, so its two cells in the widened shape are filled with 0 and
    // the second group's sprites keep their place after them.
    EXPECT_EQ(empty->getSprites(), (std::vector<uint32_t>{0, 0, 8, 9}));
    EXPECT_EQ(empty->getLayers(), 1);

    // Groups of equal shape are simply joined, with nothing repeated.
    EXPECT_EQ(g_things.getThingType(103, ThingCategoryItem)->getSprites(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(Appearances, ATypeWhoseFirstSpriteIsInNoSheetKeepsItsSize)
{
    // Sprite 500 lies past the only sheet's last id, 144, so there is no sheet to take a size
    // from. That is no error: the load succeeds and the size stays the default one.
    ASSERT_TRUE(load(WireMessage().message(1, appearance(100, {single(500)})), {sheetEntry(1, 144, 3, "a.bin")}));
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getSize(), Size());
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(Appearances, MalformedDirectoriesFailWithOneLine)
{
    // A good load from the same directory first, so that each failure below comes from what its
    // case changes.
    ASSERT_TRUE(load(WireMessage().message(1, appearance(100, {single(1)}, {}, "kept"))));
    struct Case
    {
        const char* name;
        WireMessage lists;
        std::vector<std::string> sheets;
        const char* error;
    };
    // The size cases sit close to their limits. 65536 is one past the largest id. A patternX of
    // 4097 comes with 4097 ids, so only the sprite limit can refuse it. In the overflow case, four
    // factors of 0xFFFFFFFF multiplied in 32 bits would wrap round to 1 and match the single id
    // given, so the limit has to hold without trusting a wrapped product.
    const Case cases[] = {
        {"an id above 65535",
         WireMessage().message(2, appearance(65536, {single(1)})),
         {},
         "appearance id 65536 is out of range"},
        {"too few sprite ids",
         WireMessage().message(1, appearance(100, {GroupShape{.patternX = 3, .ids = {1, 2}}})),
         {},
         "has 2 sprite ids where its frame group needs 3"},
        {"more than 4096 sprites",
         WireMessage().message(1,
                               appearance(100, {GroupShape{.patternX = 4097, .ids = std::vector<uint64_t>(4097, 1)}})),
         {},
         "a thing type has more than 4096 sprites"},
        {"counts whose product overflows",
         WireMessage().message(1,
                               appearance(100,
                                          {GroupShape{.patternX = 0xFFFFFFFF,
                                                      .patternY = 0xFFFFFFFF,
                                                      .patternZ = 0xFFFFFFFF,
                                                      .layers = 0xFFFFFFFF,
                                                      .ids = {1}}})),
         {},
         "a thing type has more than 4096 sprites"},
        {"a garbage file", WireMessage().raw("\x0A\xFF\xFF\xFF\xFF\x0F"), {}, "Couldn't parse appearances lib."},
        {"a sheet without its last id",
         WireMessage(),
         {R"({"type": "sprite", "file": "a", "firstspriteid": 1, "spritetype": 0})"},
         "'lastspriteid' is not a number"},
        {"a sheet whose file is a number",
         WireMessage(),
         {R"({"type": "sprite", "file": 3, "firstspriteid": 1, "lastspriteid": 4, "spritetype": 0})"},
         "'file' is not a text"},
        {"a reversed range", WireMessage(), {sheetEntry(10, 5, 0, "a")}, "has the id range 10 to 5"},
        {"a negative first id", WireMessage(), {sheetEntry(-4, 5, 0, "a")}, "has the id range -4 to 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.lists, c.sheets));
        // Taking the errors must also empty the log, or the count of one would fail from the
        // second case on.
        const std::vector<std::string> errors = takeErrors();
        // Stops the test here on a wrong count, because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], testing::StartsWith("Failed to load '/assets/' (Appearances): "));
        EXPECT_THAT(errors[0], HasSubstr(c.error));
    }
    // A last id past the largest sprite id is refused, not wrapped.
    EXPECT_FALSE(
        load(WireMessage(),
             {R"({"type": "sprite", "file": "a", "firstspriteid": 1, "lastspriteid": 4294967297, "spritetype": 0})"}));
    // 4294967297 is 2^32 + 1. Wrapped to 32 bits it would be 1, and the range 1 to 1 would look
    // valid.
    EXPECT_THAT(takeErrors(), testing::ElementsAre(HasSubstr("'lastspriteid' is out of range")));
    // A missing appearances file.
    dir.write("empty/catalog-content.json", CatalogWriter().entry("appearances", "gone.dat").str());
    // Called directly, because load() would write the appearances file that has to be absent here.
    EXPECT_FALSE(g_things.loadAppearances("/empty/", profile));
    EXPECT_THAT(takeErrors(), testing::ElementsAre(HasSubstr("unable to open file")));
}

TEST_F(Appearances, HybridModeOnlyAddsFlagsToLoadedItems)
{
    setGame(1100);
    DatWriter dat;
    // Items 100 and 101, with sprites 7 and 8; only the first is stackable.
    dat.header(1, 101, 0, 0, 0).attr(ThingAttrStackable).plainType(7).plainType(8);
    ASSERT_TRUE(loadDat(dat.str()));
    // A copy of the pointer, kept to show later that loading the appearances changes this object
    // and does not replace it.
    const ThingTypePtr item = g_things.getThingType(100, ThingCategoryItem);
    // Set after the .dat is loaded and before the appearances are, since it decides how the second
    // load treats existing types.
    profile.features.set(Zrc::GameFeatureAssetHybridMode);

    WireMessage lists;
    lists
        .message(1,
                 appearance(100, {GroupShape{.patternX = 2, .ids = {50, 51}}},
                            WireMessage().varint(4, 1).message(36, WireMessage().bytes(4, "market name")), "named"))
        .message(1, appearance(5, {single(1)}, WireMessage().varint(4, 1)))
        .message(1, appearance(900, {single(1)}, WireMessage().varint(4, 1)));
    dir.write("hybrid/appearances.dat", lists.str());
    // In this mode the path names the file itself, without a catalog. The extension may be left
    // off, as here, or given, as for the broken file below.
    ASSERT_TRUE(g_things.loadAppearances("/hybrid/appearances", profile));

    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem), item);
    EXPECT_TRUE(item->isOnTop());
    EXPECT_TRUE(item->isStackable());
    // Sprites 50 and 51 and their two-column pattern are ignored; the item keeps what the .dat
    // gave it and only gains flags.
    EXPECT_EQ(item->getSprites(), std::vector<uint32_t>{7});
    // Taken from the market message here, although the appearance has a name of its own, "named".
    EXPECT_EQ(item->getMarketData().name, "market name");
    // Id 5 is within the table but holds no loaded item, so it is passed over in silence. Id 900
    // is past the table's end and logs the one error expected below, yet the load as a whole
    // succeeds.
    EXPECT_TRUE(g_things.getThingType(5, ThingCategoryItem)->isNull());
    EXPECT_FALSE(g_things.getThingType(5, ThingCategoryItem)->isOnTop());
    EXPECT_EQ(takeErrors(), std::vector<std::string>{"Invalid thing type client id 900 in category 0"});

    dir.write("hybrid/broken.dat", "\x0A\xFF");
    EXPECT_FALSE(g_things.loadAppearances("/hybrid/broken.dat", profile));
    EXPECT_THAT(takeErrors(), testing::ElementsAre(HasSubstr("Couldn't parse appearances.dat.")));
}

}
