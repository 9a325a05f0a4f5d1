/*
 * Each test builds a small .dat image in memory with DatWriter, loads it through the thing-type
 * manager and compares the resulting types, or the logged error, with what was written. The
 * profile set by setGame decides which layout the reader expects, so it has to be set before
 * loading, and the writer's options have to describe the same layout. Sprite ids double as probes:
 * they come after the attributes, so a field read with the wrong length shifts them and the
 * comparison fails. The failure tests check how far a load got and that it logged exactly one
 * error.
 */
#include "AssetTestSupport.h"

#include <gmock/gmock.h>

#include <bit>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

class DatReader : public AssetFiles
{
protected:
    const ThingTypePtr& item(uint16_t id) { return g_things.getThingType(id, ThingCategoryItem); }
    const ThingTypePtr& creature(uint16_t id) { return g_things.getThingType(id, ThingCategoryCreature); }

    // The only error line since the last look; fails the test when there is
    // none or more.
    std::string onlyError()
    {
        // takeErrors moves its mark past the lines it returns, so an error is seen once: a second
        // look without a new failure finds an empty list and fails the test.
        const std::vector<std::string> errors = takeErrors();
        EXPECT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        // EXPECT_EQ does not stop the function, so an empty list still gets here, and front() on
        // it would be undefined.
        return errors.empty() ? std::string() : errors.front();
    }
};

// The 16-bit payload words each code carries once renumbered, as the format
// lists them; the market code is written by its own tests.
int payloadWords(uint8_t code, uint16_t version)
{
    // The cases are the reader's own numbers, so callers pass the code after renumbering; the same
    // number as written in the file can mean another attribute, with another payload.
    switch (code) {
        case ThingAttrGround:
        case ThingAttrWritable:
        case ThingAttrWritableOnce:
        case ThingAttrElevation:
        case ThingAttrMinimapColor:
        case ThingAttrLensHelp:
        case ThingAttrCloth:
        case ThingAttrDefaultAction: return 1;
        case ThingAttrLight: return 2;
        // The one size that depends on the version: before 755 nothing follows the code, from 755
        // on there are two words, x and y.
        case ThingAttrDisplacement: return version < 755 ? 0 : 2;
        default: return 0;
    }
}

// The renumbered code is seen through the flag it sets, one type with one attribute per case.
TEST_F(DatReader, AttributeCodesAreRenumberedByClientVersion)
{
    struct Case
    {
        uint16_t version;
        uint8_t written;
        uint8_t renumbered;
    };
    std::vector<Case> cases;
    // 740 to 754: every code of the band, with force-use and multi-use swapped.
    const uint8_t band740[] = {0,  2,  3,   4,  5,  7,  6,  8,  9,  10, 11, 12, 13, 14, 15,
                               16, 21, 252, 30, 25, 24, 21, 28, 20, 26, 17, 18, 19, 27};
    // The index is the written code and the value is what it becomes. A plain shift by one would
    // turn 5 into 6 and 6 into 7; here 5 becomes 7 and 6 stays 6. Written 16 and 21 both end up as
    // 21.
    for (uint8_t written = 0; written < std::size(band740); ++written)
        cases.push_back({740, written, band740[written]});
    // Samples around the points where the numbering changes: 754 still follows the table above,
    // while 755 does not. At 780 and 790 code 8 becomes 254 and the sampled codes above it drop by
    // one (9 to 8, 31 to 30); at 1000 the same happens around 16, which becomes 253 while 17
    // becomes 16. Version 0 leaves its two codes unchanged.
    cases.insert(cases.end(),
                 {
                     {754, 5, 7},      {755, 23, 252},  {755, 22, 22},   {755, 24, 24},   {780, 8, 254},
                     {780, 9, 8},      {780, 10, 9},    {780, 7, 7},     {790, 8, 254},   {790, 9, 8},
                     {790, 31, 30},    {860, 8, 8},     {860, 16, 16},   {860, 254, 254}, {999, 23, 23},
                     {1000, 16, 253},  {1000, 254, 34}, {1000, 35, 251}, {1000, 17, 16},  {1000, 15, 15},
                     {1000, 253, 252}, {1100, 38, 37},  {0, 16, 16},     {0, 23, 23},
                 });

    for (const Case& c : cases) {
        // The cast makes the stream print a number; a uint8_t would come out as a character.
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", code " << int(c.written));
        setGame(c.version);
        // The pattern z byte exists from 755 on. Writing it for an older version would put one
        // byte too many before the sprite ids.
        DatWriter dat({.patternZ = c.version >= 755});
        dat.header(1, 100, 0, 0, 0).attr(c.written);
        // The number of words follows the renumbered code, because that is what the reader goes by
        // when it consumes the payload.
        for (int word = 0; word < payloadWords(c.renumbered, c.version); ++word)
            dat.u16(static_cast<uint16_t>(0x4100 + word));
        dat.endAttributes().frames(DatFrameGroup::single(777));
        ASSERT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());
        const ThingTypePtr& type = item(100);
        // The whole mask is compared, not one bit, so payload bytes mistaken for further attribute
        // codes would show as extra flags.
        EXPECT_EQ(type->getAttributes(), thingAttrToFlag(c.renumbered));
        EXPECT_EQ(type->getSprites(), std::vector<uint32_t>{777}) << "payload size";
    }
}

TEST_F(DatReader, PayloadsFillTheirFields)
{
    // At 860 the codes used here are read under their own numbers, so the ThingAttr constants can
    // be written as they are.
    setGame(860);
    DatWriter dat;
    dat.header(1, 100, 0, 0, 0)
        .attr(ThingAttrGround, 150)
        .attr(ThingAttrWritable, 2000)
        .attr(ThingAttrLight, 0x1207, 0x03d7)
        .attr(ThingAttrElevation, 0x0110)
        .attr(ThingAttrMinimapColor, 0x0181)
        .attr(ThingAttrLensHelp, 1112)
        .attr(ThingAttrCloth, 0x0108)
        .market(ThingAttrMarket, 0x0203, 3032, 3033, "gold ingot", 0x0006, 40)
        .attr(ThingAttrDefaultAction, 0x0102)
        .endAttributes()
        .frames(DatFrameGroup::single(5));
    ASSERT_TRUE(loadDat(dat.str()));
    const ThingTypePtr& type = item(100);
    EXPECT_EQ(type->getGroundSpeed(), 150);
    // 2000 does not fit in a byte, so this shows that the text length keeps its full 16 bits,
    // unlike the values below.
    EXPECT_EQ(type->getMaxTextLength(), 2000);
    // Only the low byte of each 16-bit value is kept.
    EXPECT_EQ(type->getLight(), Light(0x07, 0xd7));
    EXPECT_EQ(type->getElevation(), 0x10);
    EXPECT_EQ(type->getMinimapColor(), 0x81);
    // 1112 is 0x458, which leaves 0x58, or 88.
    EXPECT_EQ(type->getLensHelp(), 1112 & 0xFF);
    EXPECT_EQ(type->getClothSlot(), 8);
    EXPECT_EQ(type->getDefaultAction(), 2);
    const MarketData& market = type->getMarketData();
    // The category is cut to a byte as well, 0x0203 becoming 3, while the two item ids after it
    // stay whole.
    EXPECT_EQ(market.category, 3);
    EXPECT_EQ(market.tradeAs, 3032);
    EXPECT_EQ(market.showAs, 3033);
    EXPECT_EQ(market.name, "gold ingot");
    EXPECT_EQ(market.restrictVocation, 6);
    EXPECT_EQ(market.requiredLevel, 40);
    EXPECT_TRUE(type->isGround() && type->isWritable() && type->hasLight() && type->isMarketable());
}

TEST_F(DatReader, DisplacementByVersionAndSignedness)
{
    struct Case
    {
        uint16_t version;
        bool signedDisplacement;
        uint8_t writtenCode;
        std::vector<uint16_t> payload;
        Point displacement;
    };
    // The written code differs although the attribute is the same: 20 before 755, 24 at 755 and
    // 860, and 25 at 1000 are all read as displacement. The same word gives 65535 unsigned and -1
    // signed; 0xFFF0 signed is -16.
    const Case cases[] = {
        // Before 755 the code has no payload: every displaced thing moves by 8.
        {750, false, 20, {}, {8, 8}},
        {755, false, 24, {0xFFFF, 3}, {65535, 3}},
        {860, true, 24, {0xFFFF, 0x8000}, {-1, -32768}},
        {1000, false, 25, {16, 0}, {16, 0}},
        {1000, true, 25, {0xFFF0, 7}, {-16, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.signedDisplacement ? " signed" : ""));
        // setGame starts from an empty profile, so the feature has to be switched on after it and
        // cannot leak from one case into the next.
        setGame(c.version);
        if (c.signedDisplacement)
            profile.features.set(Zrc::GameFeatureSignedDisplacement);
        DatWriter dat({.patternZ = c.version >= 755});
        dat.header(1, 100, 0, 0, 0).attr(c.writtenCode);
        for (uint16_t word : c.payload)
            dat.u16(word);
        dat.endAttributes().frames(DatFrameGroup::single(9));
        ASSERT_TRUE(loadDat(dat.str()));
        EXPECT_TRUE(item(100)->hasDisplacement());
        EXPECT_EQ(item(100)->getDisplacement(), c.displacement);
        EXPECT_EQ(item(100)->getSprites(), std::vector<uint32_t>{9});
    }
}

TEST_F(DatReader, FrameGroupFieldsFollowVersionAndFeatures)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<uint8_t> features;
        DatFrameGroup group;
        uint8_t realSize;
    };
    // Two cells and two z patterns need four sprite ids. Numbered from 65530 they lie near the top
    // of what two bytes can hold, where a signed 16-bit read would turn them negative.
    DatFrameGroup wide;
    wide.width = 2;
    wide.exactSize = 64;
    wide.patternZ = 2;
    wide.numberSprites(65530);
    DatFrameGroup narrow;
    narrow.patternX = 4;
    narrow.patternZ = 1;
    // A 1 x 1 group has no exact size in the file, so this 99 must never reach the type; the cases
    // expect 0 instead.
    narrow.exactSize = 99;
    // Ids from 70000 do not fit in two bytes, so this group can be used only with the extended
    // sprites feature. The flat copy below has the same shape with small ids for the other cases.
    narrow.numberSprites(70000);
    DatFrameGroup flat = narrow;
    flat.numberSprites(1);

    const Case cases[] = {
        {"pattern z and the exact size of a wide group", 860, {}, wide, 64},
        {"no exact size in a 1 x 1 group", 860, {}, flat, 0},
        {"no pattern z before 755", 754, {}, flat, 0},
        {"four-byte sprite ids", 860, {Zrc::GameFeatureExtendedSprites}, narrow, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGame(c.version, c.features);
        // Any feature at all turns on wide ids here, which holds because extended sprites is the
        // only feature in the table. A case with another feature needs its own condition.
        DatWriter dat({.patternZ = c.version >= 755, .wideSpriteIds = !c.features.empty()});
        dat.header(1, 100, 0, 0, 0).endAttributes().frames(c.group);
        ASSERT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());
        const ThingTypePtr& type = item(100);
        EXPECT_EQ(type->getSize(), Size(c.group.width, c.group.height));
        EXPECT_EQ(type->getRealSize(), c.realSize);
        EXPECT_EQ(type->getLayers(), c.group.layers);
        EXPECT_EQ(type->getNumPatternX(), c.group.patternX);
        EXPECT_EQ(type->getNumPatternZ(), c.group.patternZ);
        EXPECT_EQ(type->getAnimationPhases(), c.group.phases);
        EXPECT_EQ(type->getSprites(), c.group.sprites);
    }
}

TEST_F(DatReader, CategoriesAreReadInOrderFromTheirFirstIds)
{
    setGame(860);
    DatWriter dat;
    // Items 100 and 101, creatures 1 and 2, effect 1, no missile.
    dat.header(0x4A10'5EED, 101, 2, 1, 0);
    // The order must be items, creatures, effects, missiles, since the file has no marker between
    // categories. The thousands digit of each sprite tells which category it was meant for.
    for (uint32_t sprite : {1001u, 1002u, 2001u, 2002u, 3001u})
        dat.plainType(sprite);
    ASSERT_TRUE(loadDat(dat.str()));
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 0x4A10'5EEDu);
    // The revision is the low 16 bits of the signature.
    EXPECT_EQ(g_things.getContentRevision(), 0x5EED);

    struct Expected
    {
        ThingCategory category;
        uint16_t id;
        uint32_t sprite;
    };
    for (const Expected& e : {Expected{ThingCategoryItem, 100, 1001}, Expected{ThingCategoryItem, 101, 1002},
                              Expected{ThingCategoryCreature, 1, 2001}, Expected{ThingCategoryCreature, 2, 2002},
                              Expected{ThingCategoryEffect, 1, 3001}}) {
        const ThingTypePtr& type = g_things.getThingType(e.id, e.category);
        EXPECT_FALSE(type->isNull());
        EXPECT_EQ(type->getId(), e.id);
        EXPECT_EQ(type->getCategory(), e.category);
        EXPECT_EQ(type->getSprites(), std::vector<uint32_t>{e.sprite});
    }
    // The list is indexed by id, so it has entries 0 to 101 although only two items were read. A
    // category with no types still has its entry 0.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 102u);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryMissile).size(), 1u);
    // Ids below the first item id are there, as null types.
    EXPECT_TRUE(item(99)->isNull());
    // Compares the pointers: empty entries of different categories share one null type.
    EXPECT_EQ(item(99), g_things.getThingType(0, ThingCategoryMissile));
}

TEST_F(DatReader, AnItemCountBelowTheFirstIdReadsNoItems)
{
    setGame(860);
    DatWriter dat;
    // With a last item id of 99 the first bytes after the header already belong to creature 1.
    // Reading even one item would consume them, and the sprite check at the end would fail.
    dat.header(7, 99, 1, 0, 0).plainType(5);
    ASSERT_TRUE(loadDat(dat.str()));
    const ThingTypeList& items = g_things.getThingTypes(ThingCategoryItem);
    ASSERT_EQ(items.size(), 100u);
    for (const ThingTypePtr& type : items)
        EXPECT_TRUE(type->isNull());
    EXPECT_EQ(creature(1)->getSprites(), std::vector<uint32_t>{5});
}

TEST_F(DatReader, TheHighestCountMakesOneMoreEntryThanIdsCanNameBelowIt)
{
    setGame(860);
    DatWriter dat;
    dat.header(7, 99, 0, 65535, 0);
    // The counter is 32 bits wide because a uint16_t could never exceed 65535 and the loop would
    // not end.
    for (uint32_t id = 1; id <= 65535; ++id)
        dat.plainType(id % 60000);
    ASSERT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());
    const ThingTypeList& effects = g_things.getThingTypes(ThingCategoryEffect);
    // Ids 0 to 65535 make 65536 entries, a size that wraps to 0 in 16 bits; an id check against
    // such a size would reject the last id.
    ASSERT_EQ(effects.size(), 65536u);
    EXPECT_EQ(effects[65535]->getId(), 65535);
    EXPECT_EQ(effects[65535]->getSprites(), std::vector<uint32_t>{65535 % 60000});
    EXPECT_TRUE(g_things.isValidThingTypeId(65535, ThingCategoryEffect));
}

TEST_F(DatReader, ATypeHoldsAtMost4096Sprites)
{
    setGame(860, {Zrc::GameFeatureIdleAnimations});
    struct Case
    {
        const char* name;
        std::vector<DatFrameGroup> groups;
        bool loads;
    };
    const auto group = [](uint8_t type, uint8_t patternX, uint8_t patternY) {
        DatFrameGroup g;
        g.type = type;
        g.patternX = patternX;
        g.patternY = patternY;
        return g.numberSprites();
    };
    DatFrameGroup huge;
    // The product is 255 to the seventh, about 7.0e16, far beyond 32 bits, so the limit must hold
    // without the multiplication wrapping to a small number.
    huge.width = huge.height = huge.layers = huge.patternX = huge.patternY = huge.patternZ = huge.phases = 255;
    // The limit counts the sprites of all groups together: 64 x 63 is 4032, and 64 more reach
    // exactly 4096, while 65 more go one over. For a single group 17 x 241 gives 4097 with both
    // factors within a byte.
    const Case cases[] = {
        {"4096 in one group", {group(0, 64, 64)}, true},
        {"4097 in one group", {group(0, 17, 241)}, false},
        {"4096 over two groups", {group(0, 64, 63), group(1, 64, 1)}, true},
        {"4097 over two groups", {group(0, 64, 63), group(1, 65, 1)}, false},
        // Refused before a single id is read: the file holds none.
        {"255 to the seventh", {huge}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatWriter dat({.creatureFrameGroups = true});
        dat.header(1, 99, 1, 0, 0).endAttributes().creatureFrames(c.groups);
        EXPECT_EQ(loadDat(dat.str()), c.loads);
        if (!c.loads) {
            EXPECT_EQ(onlyError(), "Failed to read dat '/things.dat': a thing type has more than 4096 sprites'");
            EXPECT_FALSE(g_things.isDatLoaded());
        } else {
            EXPECT_EQ(creature(1)->getSprites().size(), 4096u);
        }
    }
}

TEST_F(DatReader, AnAttributeListWithoutItsEndIsCorrupt)
{
    setGame(860);
    // 254 codes and the end code make a list; 255 codes without it do not.
    DatWriter list;
    list.header(1, 100, 0, 0, 0);
    for (int i = 0; i < 254; ++i)
        list.attr(ThingAttrGroundBorder);
    // plainType writes a type without attributes, so its end code closes the list started above.
    list.plainType(3);
    ASSERT_TRUE(loadDat(list.str()));
    EXPECT_TRUE(item(100)->isGroundBorder());

    DatWriter endless;
    endless.header(1, 100, 0, 0, 0);
    // The last code differs from the rest, so the lastAttr of 5 in the message proves that it
    // names the 255th code and not an earlier one.
    for (int i = 0; i < 255; ++i)
        endless.attr(i == 254 ? ThingAttrStackable : ThingAttrGroundBorder);
    endless.plainType(3);
    EXPECT_FALSE(loadDat(endless.str()));
    EXPECT_EQ(onlyError(),
              "Failed to read dat '/things.dat': corrupt data (id: 100, category: 0, count: 255, lastAttr: 5)'");
}

TEST_F(DatReader, CreatureFrameGroupsOfDifferentSizesShareTheLargestGrid)
{
    setGame(1100, {Zrc::GameFeatureIdleAnimations});
    struct Case
    {
        const char* name;
        DatFrameGroup idle;
        DatFrameGroup moving;
        Size size;
        std::vector<uint32_t> sprites;
    };
    DatFrameGroup smallIdle;
    smallIdle.type = 0;
    smallIdle.phases = 2;
    smallIdle.sprites = {11, 12};
    DatFrameGroup largeMoving;
    largeMoving.type = 1;
    largeMoving.width = largeMoving.height = 2;
    largeMoving.sprites = {21, 22, 23, 24};
    DatFrameGroup wideIdle;
    wideIdle.width = 2;
    wideIdle.sprites = {31, 32};
    DatFrameGroup tallMoving;
    tallMoving.type = 1;
    tallMoving.height = 2;
    tallMoving.sprites = {41, 42};
    DatFrameGroup sameMoving = smallIdle;
    sameMoving.type = 1;
    sameMoving.sprites = {13, 14};

    // The shared grid takes the larger width and the larger height, so 2 x 1 and 1 x 2 give 2 x 2.
    // A sprite goes to row * 2 + column within its frame: 42, in the second row of a one-column
    // group, lands at index 2, and the free cells hold 0.
    const Case cases[] = {
        // Each idle frame becomes four ids, the sprite in the first cell.
        {"1 x 1 idle, 2 x 2 moving", smallIdle, largeMoving, {2, 2}, {11, 0, 0, 0, 12, 0, 0, 0, 21, 22, 23, 24}},
        // Cells keep their column and row.
        {"2 x 1 idle, 1 x 2 moving", wideIdle, tallMoving, {2, 2}, {31, 32, 0, 0, 41, 0, 42, 0}},
        {"equal sizes", smallIdle, sameMoving, {1, 1}, {11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatWriter dat({.creatureFrameGroups = true});
        dat.header(1, 99, 1, 0, 0).endAttributes().creatureFrames({c.idle, c.moving});
        ASSERT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());
        EXPECT_EQ(creature(1)->getSize(), c.size);
        EXPECT_EQ(creature(1)->getSprites(), c.sprites);
        EXPECT_EQ(creature(1)->getAnimationPhases(), c.idle.phases + c.moving.phases);
    }

    // Without the feature a creature has one group and no type byte.
    profile.features.reset(Zrc::GameFeatureIdleAnimations);
    DatWriter single;
    single.header(1, 99, 1, 0, 0).endAttributes().frames(largeMoving);
    ASSERT_TRUE(loadDat(single.str()));
    EXPECT_EQ(creature(1)->getSize(), Size(2, 2));
    EXPECT_EQ(creature(1)->getSprites(), largeMoving.sprites);
}

TEST_F(DatReader, SpreadingSmallFramesStaysWithinTheSpriteLimit)
{
    setGame(1100, {Zrc::GameFeatureIdleAnimations});
    // 1,000 one-cell idle frames and a 3 x 3 group without layers: read, that
    // is 1,000 ids; spread over the 3 x 3 grid, 9,000.
    DatFrameGroup idle;
    idle.patternX = 250;
    idle.patternY = 4;
    idle.numberSprites();
    DatFrameGroup empty;
    empty.type = 1;
    empty.width = empty.height = 3;
    // Zero layers mean that the group brings no sprite ids, yet its 3 x 3 size still enlarges the
    // shared grid. The limit therefore has to be checked again for the spread size, not only for
    // the ids read.
    empty.layers = 0;
    DatWriter dat({.creatureFrameGroups = true});
    dat.header(1, 99, 1, 0, 0).endAttributes().creatureFrames({idle, empty});
    EXPECT_FALSE(loadDat(dat.str()));
    EXPECT_THAT(onlyError(), HasSubstr("a thing type has more than 4096 sprites"));
}

TEST_F(DatReader, AnimationBlocksMakeTheGroupsAnimators)
{
    setGame(1100, {Zrc::GameFeatureIdleAnimations, Zrc::GameFeatureAnimationBlocks});
    DatFrameGroup idle;
    idle.type = 0;
    idle.phases = 2;
    // Mode 0 is read as asynchronous and mode 1 as synchronised. Each duration pair is a minimum
    // and a maximum.
    idle.animation = DatAnimation{.mode = 0, .loopCount = -1, .startPhase = 1, .durations = {{100, 150}, {50, 80}}};
    idle.numberSprites(1);
    DatFrameGroup moving;
    moving.type = 1;
    moving.phases = 3;
    moving.animation =
        DatAnimation{.mode = 1, .loopCount = 0x1203, .startPhase = 0, .durations = {{70, 70}, {0, 90}, {60, 60}}};
    moving.numberSprites(10);
    // Any other group type reads its block and keeps no animator.
    DatFrameGroup other;
    other.type = 2;
    other.phases = 2;
    other.numberSprites(20);

    // Both options mirror the two features set above; with only one side changed, the reader would
    // take animation bytes for sprite ids or the reverse.
    DatWriter dat({.animationBlocks = true, .creatureFrameGroups = true});
    dat.header(1, 99, 2, 0, 0)
        .endAttributes()
        .creatureFrames({idle, moving})
        .endAttributes()
        .creatureFrames({other, moving});
    ASSERT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());

    const PhaseAnimator* idleAnimator = creature(1)->getIdleAnimator();
    const PhaseAnimator* movingAnimator = creature(1)->getMovingAnimator();
    ASSERT_NE(idleAnimator, nullptr);
    ASSERT_NE(movingAnimator, nullptr);
    EXPECT_EQ(idleAnimator->phaseCount(), 2);
    EXPECT_TRUE(idleAnimator->isAsync());
    EXPECT_EQ(idleAnimator->getLoopCount(), -1);
    EXPECT_EQ(idleAnimator->getStartPhase(), 1);
    EXPECT_EQ(idleAnimator->getMinDuration(), 50);
    EXPECT_EQ(movingAnimator->phaseCount(), 3);
    EXPECT_FALSE(movingAnimator->isAsync());
    // The low byte of the 32-bit loop count.
    EXPECT_EQ(movingAnimator->getLoopCount(), 3);
    // A minimum of 0 does not count as the smallest.
    EXPECT_EQ(movingAnimator->getMinDuration(), 60);
    // The total adds up the maxima, 70 + 90 + 60 = 220, and multiplies by the three loops, giving
    // 660.
    EXPECT_EQ(movingAnimator->totalDuration(), (70 + 90 + 60) * 3);
    EXPECT_EQ(creature(1)->getSprites().size(), 5u);

    EXPECT_EQ(creature(2)->getIdleAnimator(), nullptr);
    EXPECT_NE(creature(2)->getMovingAnimator(), nullptr);
    // Moving phases come from the animator, the idle ones are the rest.
    EXPECT_EQ(creature(2)->getAnimationPhases(), 3);
    // The type holds five frames in all, and taking off the three moving ones leaves two, even
    // though no idle animator exists.
    EXPECT_EQ(creature(2)->getIdleAnimationPhases(), 2);
    EXPECT_EQ(creature(1)->getIdleAnimationPhases(), 2);
}

TEST_F(DatReader, EveryTruncationFailsWithOneErrorLine)
{
    setGame(1100, {Zrc::GameFeatureIdleAnimations, Zrc::GameFeatureAnimationBlocks, Zrc::GameFeatureExtendedSprites});
    DatFrameGroup animated;
    animated.phases = 2;
    animated.animation = DatAnimation{.durations = {{100, 200}, {300, 400}}};
    animated.numberSprites(1);
    DatFrameGroup wide;
    wide.type = 1;
    wide.width = 2;
    wide.numberSprites(50);

    DatWriter dat({.wideSpriteIds = true, .animationBlocks = true, .creatureFrameGroups = true});
    // One type in each category, so that the cuts below also fall into creature, effect and
    // missile data.
    dat.header(77, 100, 1, 1, 1)
        .attr(ThingAttrGround, 100)
        .market(ThingAttrMarket, 1, 2, 3, "name", 4, 5)
        .attr(ThingAttrLight, 3, 215)
        .endAttributes()
        .frames(animated)
        .attr(ThingAttrDisplacement, 4, 4)
        .endAttributes()
        .creatureFrames({animated, wide})
        .plainType(60)
        .plainType(61);
    const std::string full = dat.str();
    // The whole file has to load first; otherwise the failures of its prefixes would prove nothing
    // about truncation.
    ASSERT_TRUE(loadDat(full));
    takeErrors();

    // Runs from the empty file to the one lacking only its last byte.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(loadDat(full.substr(0, length)));
        // The full load before the loop had set this to true, so a failed load must also clear the
        // result of an earlier one.
        EXPECT_FALSE(g_things.isDatLoaded());
        EXPECT_THAT(onlyError(), StartsWith("Failed to read dat '/things.dat': "));
    }
}

TEST_F(DatReader, AFailedLoadKeepsWhatWasReadBeforeIt)
{
    setGame(860);
    DatWriter dat;
    // Item 100 is complete; item 101 ends right after its ground code, where the speed should
    // follow, so the read fails inside the second type.
    dat.header(9, 101, 0, 0, 0).plainType(1).attr(ThingAttrGround);
    EXPECT_FALSE(loadDat(dat.str()));
    EXPECT_THAT(onlyError(), HasSubstr("read failed"));
    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 9u);
    EXPECT_FALSE(item(100)->isNull());
    EXPECT_TRUE(item(101)->isNull());

    takeErrors();
    // Called directly because the loadDat helper would create the file first. The manager adds the
    // .dat extension itself, as the message shows.
    EXPECT_FALSE(g_things.loadDat("/missing", profile));
    EXPECT_THAT(onlyError(), StartsWith("Failed to read dat '/missing.dat': unable to open file '/missing.dat'"));
    // The signature of 9 from the previous load is gone even though no file could be opened,
    // whereas a load that fails after the header keeps the new signature.
    EXPECT_EQ(g_things.getDatSignature(), 0u);
}

}
