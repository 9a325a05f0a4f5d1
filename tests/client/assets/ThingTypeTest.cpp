/*
 * Checks a single thing type: how attribute codes become bits, what the accessors make of those
 * bits, and how sizes and patterns turn into sprite and texture indexes. Most tests write one or
 * more item records with DatWriter, load them through g_things and inspect the types from id 100
 * on. The mapping of codes to flags and the mean price are plain functions and are tested without
 * any file. A record has to carry exactly the values its codes call for, because the loader reads
 * them one after the other.
 */
#include "AssetTestSupport.h"

#include <vector>

namespace {

// Fixture that turns small record-writing functions into loaded items. Each load replaces the
// items before it, so a test may load repeatedly and find its type at id 100 every time.
class ThingTypeRecord : public AssetFiles
{
protected:
    void SetUp() override
    {
        AssetFiles::SetUp();
        // At this version the codes written to the file are the ones the ThingAttr constants name,
        // so tests can write the constants unchanged.
        setGame(860);
    }

    // Loads items from 100 on, one per record written by the function.
    template<typename... Records>
    void loadItems(Records... records)
    {
        DatWriter dat;
        // The header wants the last id, not a count: one record gives 100, six give 105. The fold
        // below calls the functions from left to right, so the first argument becomes item 100.
        // Each function must finish its own record, with plainType or with frames.
        dat.header(1, static_cast<uint16_t>(99 + sizeof...(Records)), 0, 0, 0);
        (records(dat), ...);
        ASSERT_TRUE(loadDat(dat.str())) << testing::PrintToString(log.texts());
    }

    static const ThingTypePtr& item(uint16_t id) { return g_things.getThingType(id, ThingCategoryItem); }
};

// A code cannot be used as its bit number, which is why the mapping is pinned here. Code 15, not
// pathable, has bit 16, code 254, chargeable, has bit 9, and code 37, top effect, has bit 43.
// Codes without a meaning give 0, so testing for them never succeeds.
TEST(ThingAttrFlags, EachCodeOwnsItsBitAndTheOthersNone)
{
    struct Case
    {
        uint8_t attr;
        uint64_t flag;
    };
    const Case cases[] = {
        {ThingAttrGround, 1ull << 0},
        {ThingAttrMultiUse, 1ull << 7},
        {ThingAttrWritable, 1ull << 8},
        {ThingAttrChargeable, 1ull << 9},
        {ThingAttrWritableOnce, 1ull << 10},
        {ThingAttrNotPathable, 1ull << 16},
        {ThingAttrFullGround, 1ull << 31},
        {ThingAttrUnwrapable, 1ull << 37},
        {ThingAttrWearOut, 1ull << 38},
        {ThingAttrPodium, 1ull << 42},
        {ThingAttrTopEffect, 1ull << 43},
        {ThingAttrDefaultAction, 1ull << 44},
        {ThingAttrDecoKit, 1ull << 45},
        {ThingAttrFloorChange, 1ull << 48},
        {38, 0},
        {45, 0},
        {100, 0},
        {250, 0},
        {253, 0},
        {ThingAttrLast, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thingAttrToFlag(c.attr), c.flag) << int(c.attr);

    // Every bit that a code can set, each once.
    uint64_t all = 0;
    // The counter is an int because a uint8_t wraps from 255 to 0 and the loop would never end.
    // Codes without a bit add 0 and pass the overlap check.
    for (int code = 0; code < 256; ++code) {
        const uint64_t flag = thingAttrToFlag(static_cast<uint8_t>(code));
        EXPECT_EQ(all & flag, 0u) << code;
        all |= flag;
    }
    // Bits 0 to 45 and bit 48 are in use, 47 in all; 46 and 47 belong to no code. A new attribute
    // changes this sum.
    EXPECT_EQ(all, (1ull << 46) - 1 + (1ull << 48));
}

// Loads a type with one attribute at a time and asks all the accessors in the table. Only the one
// that belongs to the code may answer true, which catches an accessor that tests a neighbour's bit
// as well as one that never answers.
TEST_F(ThingTypeRecord, EachFlagAccessorTestsTheBitOfItsCode)
{
    using Accessor = bool (ThingType::*)() const;
    struct Case
    {
        const char* name;
        uint8_t code;
        Accessor accessor;
    };
    const Case cases[] = {
        {"isGroundBorder", 1, &ThingType::isGroundBorder},
        {"isOnBottom", 2, &ThingType::isOnBottom},
        {"isOnTop", 3, &ThingType::isOnTop},
        {"isContainer", 4, &ThingType::isContainer},
        {"isStackable", 5, &ThingType::isStackable},
        {"isForceUse", 6, &ThingType::isForceUse},
        {"isMultiUse", 7, &ThingType::isMultiUse},
        {"isChargeable", 254, &ThingType::isChargeable},
        {"isFluidContainer", 10, &ThingType::isFluidContainer},
        {"isSplash", 11, &ThingType::isSplash},
        {"isNotWalkable", 12, &ThingType::isNotWalkable},
        {"isNotMoveable", 13, &ThingType::isNotMoveable},
        {"blockProjectile", 14, &ThingType::blockProjectile},
        {"isNotPathable", 15, &ThingType::isNotPathable},
        {"isPickupable", 16, &ThingType::isPickupable},
        {"isHangable", 17, &ThingType::isHangable},
        {"isHookSouth", 18, &ThingType::isHookSouth},
        {"isHookEast", 19, &ThingType::isHookEast},
        {"isRotateable", 20, &ThingType::isRotateable},
        {"isDontHide", 22, &ThingType::isDontHide},
        {"isTranslucent", 23, &ThingType::isTranslucent},
        {"isLyingCorpse", 26, &ThingType::isLyingCorpse},
        {"isAnimateAlways", 27, &ThingType::isAnimateAlways},
        {"isFullGround", 30, &ThingType::isFullGround},
        {"isIgnoreLook", 31, &ThingType::isIgnoreLook},
        {"isUsable", 34, &ThingType::isUsable},
        {"isWrapable", 35, &ThingType::isWrapable},
        {"isUnwrapable", 36, &ThingType::isUnwrapable},
        {"isTopEffect", 37, &ThingType::isTopEffect},
        {"hasWearOut", 39, &ThingType::hasWearOut},
        {"hasClockExpire", 40, &ThingType::hasClockExpire},
        {"hasExpire", 41, &ThingType::hasExpire},
        {"hasExpireStop", 42, &ThingType::hasExpireStop},
        {"isPodium", 43, &ThingType::isPodium},
        {"isDecoKit", 44, &ThingType::isDecoKit},
        {"hasFloorChange", 252, &ThingType::hasFloorChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The codes in this table are written without a value. One that carries a value, such as
        // ground, cannot be added here as it is, because the loader would take the bytes that
        // follow for that value.
        loadItems([&](DatWriter& dat) { dat.attr(c.code).plainType(1); });
        const ThingTypePtr& type = item(100);
        // Comparing addresses picks out the tested row. It works because both loops go through the
        // same array by reference; a copy in either would make every comparison false.
        for (const Case& other : cases)
            EXPECT_EQ((*type.*other.accessor)(), &other == &c) << other.name;
        EXPECT_TRUE(type->hasAttribute(c.code));
    }
}

TEST_F(ThingTypeRecord, CodesWithoutABitAreNeverThere)
{
    // Builds one item with all the attributes at once. Every known bit is then set, and a code
    // that still tests as absent really has no bit.
    DatWriter dat;
    dat.header(1, 100, 0, 0, 0);
    // Every code the format knows, 38 and 253 among them.
    for (int code = 0; code <= 44; ++code) {
        // Each code gets the values that the format gives it: a market record, two numbers for
        // light and displacement, one for the codes listed and none for the rest. A wrong amount
        // would make the loader misread all that follows.
        if (code == ThingAttrMarket)
            dat.market(ThingAttrMarket, 1, 0, 0, "", 0, 0);
        else if (code == ThingAttrLight || code == ThingAttrDisplacement)
            dat.attr(static_cast<uint8_t>(code), 1, 1);
        else if (code == 0 || code == 8 || code == 9 || code == 25 || code == 28 || code == 29 || code == 32)
            dat.attr(static_cast<uint8_t>(code), 1);
        else
            dat.attr(static_cast<uint8_t>(code));
    }
    // Adds the codes outside the run from 0 to 44. Chargeable, default action and floor change
    // supply the bits still open, while 253 is read without setting one.
    dat.attr(ThingAttrDefaultAction, 1).attr(ThingAttrFloorChange).attr(253).attr(ThingAttrChargeable).plainType(1);
    ASSERT_TRUE(loadDat(dat.str()));
    const ThingTypePtr& type = item(100);
    EXPECT_EQ(type->getAttributes(), (1ull << 46) - 1 + (1ull << 48));
    for (int code : {38, 45, 253, 255, 200})
        EXPECT_FALSE(type->hasAttribute(static_cast<uint8_t>(code))) << code;
}

// Ground is set beforehand so that there is another bit to lose. Calling it twice with false shows
// that the bit is set and not toggled, and the return to the first value shows that nothing else
// was touched.
TEST_F(ThingTypeRecord, SetPathableWritesTheNotPathableBitOnly)
{
    loadItems([](DatWriter& dat) { dat.attr(ThingAttrGround, 1).plainType(1); });
    ThingType& type = *item(100);
    const uint64_t before = type.getAttributes();
    type.setPathable(false);
    EXPECT_TRUE(type.isNotPathable());
    EXPECT_EQ(type.getAttributes(), before | 1ull << 16);
    type.setPathable(false);
    EXPECT_TRUE(type.isNotPathable());
    type.setPathable(true);
    EXPECT_FALSE(type.isNotPathable());
    EXPECT_EQ(type.getAttributes(), before);
}

TEST(ThingTypeMeanPrice, CurrenciesAreWorthTheirValueOthersTheMeanBuyPrice)
{
    const auto sales = [](std::vector<uint32_t> buyPrices) {
        std::vector<NpcSaleData> list;
        for (uint32_t price : buyPrices) {
            NpcSaleData sale;
            // A sale price far from the buy prices: if it entered the mean, none of the expected
            // results would come out.
            sale.salePrice = 999;
            sale.buyPrice = price;
            list.push_back(sale);
        }
        return list;
    };
    struct Case
    {
        uint16_t id;
        std::vector<NpcSaleData> sales;
        uint32_t price;
    };
    // Item 3043 is a currency and stays at 10000 although the mean of its sales would be 6. Other
    // items divide in whole numbers, so 10 and 15 give 25 / 2 = 12, and no sales give 0 without
    // dividing. In the last row 0xFFFFFFFF + 3 wraps to 2, and 2 / 2 is 1.
    const Case cases[] = {
        {3031, {}, 1},
        {3035, {}, 100},
        {3043, sales({5, 7}), 10000},
        {3000, {}, 0},
        {3000, sales({10, 15}), 12},
        {3000, sales({7}), 7},
        // The sum is 32-bit: it wraps before it is divided.
        {3000, sales({0xFFFFFFFF, 3}), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThingType::meanPrice(c.id, c.sales), c.price) << c.id;
}

// A type that was never read reports no phases, no sprites and the size -1 x -1, so code that
// divides by the phase count or multiplies the size has to test isNull first.
TEST_F(ThingTypeRecord, ANewTypeIsNullAndEmpty)
{
    const ThingType type;
    EXPECT_TRUE(type.isNull());
    EXPECT_EQ(type.getCategory(), ThingCategoryInvalid);
    EXPECT_EQ(type.getId(), 0);
    EXPECT_EQ(type.getSize(), Size(-1, -1));
    EXPECT_EQ(type.getAnimationPhases(), 0);
    EXPECT_EQ(type.getIdleAnimationPhases(), 0);
    EXPECT_TRUE(type.getSprites().empty());
    EXPECT_EQ(type.getLight(), Light(0, 215));
    EXPECT_EQ(type.getOpacity(), 1.0f);
    EXPECT_EQ(type.getMeanPrice(), 0u);
    EXPECT_FALSE(type.isOpaque());
}

TEST_F(ThingTypeRecord, GroundShapesFollowTheSize)
{
    const auto ground = [](uint8_t code, uint8_t width, uint8_t height) {
        // Captures by value, since the parameters are gone by the time loadItems calls the
        // returned function.
        return [=](DatWriter& dat) {
            DatFrameGroup group;
            group.width = width;
            group.height = height;
            if (code == ThingAttrGround)
                dat.attr(code, 100);
            else
                dat.attr(code);
            dat.endAttributes().frames(group.numberSprites());
        };
    };
    loadItems(ground(ThingAttrGround, 1, 1), ground(ThingAttrGround, 2, 2), ground(ThingAttrGroundBorder, 1, 1),
              ground(ThingAttrGroundBorder, 2, 2), ground(ThingAttrGround, 1, 3), ground(ThingAttrOnTop, 2, 2));
    struct Case
    {
        uint16_t id;
        bool singleGround;
        bool tallGround;
        bool singleBorder;
        bool tallBorder;
        bool singleDimension;
    };
    // Tall means any size other than 1 x 1, so the 1 x 3 ground 104 counts although it is one tile
    // wide. Item 105 is as large as 101 but is neither ground nor border, so all its shapes are
    // false. The last column looks at the size alone.
    const Case cases[] = {
        {100, true, false, false, false, true},  {101, false, true, false, false, false},
        {102, false, false, true, false, true},  {103, false, false, false, true, false},
        {104, false, true, false, false, false}, {105, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ThingTypePtr& type = item(c.id);
        EXPECT_EQ(type->isSingleGround(), c.singleGround);
        EXPECT_EQ(type->isTallGround(), c.tallGround);
        EXPECT_EQ(type->isSingleGroundBorder(), c.singleBorder);
        EXPECT_EQ(type->isTallGroundBorder(), c.tallBorder);
        EXPECT_EQ(type->isSingleDimension(), c.singleDimension);
    }
}

TEST_F(ThingTypeRecord, SpriteAndTextureIndexesWalkTheWrittenOrder)
{
    // 2 x 2 tiles, 2 layers, 2 x 1 x 3 patterns, 2 phases: the sprites 1 to 96
    // in the file's order, width fastest, then height, layer, the patterns and
    // the phase.
    DatFrameGroup group;
    group.width = group.height = 2;
    group.layers = 2;
    group.patternX = 2;
    group.patternZ = 3;
    group.phases = 2;
    // Numbering from 1 makes each sprite id its index plus 1, so a wrong index shows directly as a
    // wrong id. The count is 2 x 2 x 2 x 2 x 1 x 3 x 2 = 96.
    group.numberSprites(1);
    loadItems([&](DatWriter& dat) { dat.endAttributes().frames(group); });
    const ThingType& type = *item(100);
    ASSERT_EQ(type.getSprites().size(), 96u);

    struct Case
    {
        int w, h, layer, x, y, z, phase;
        uint32_t sprite;
    };
    // One step along an axis skips everything faster than it: 1 for width, 2 for height, 4 for the
    // layer, 8 for pattern x, 16 for pattern z and 48 for the phase. The far corner is 1 + 2 + 4 +
    // 8 + 2 x 16 + 48 = 95, which is sprite 96. Phase 5 of 2 becomes phase 1, so width 1 gives
    // index 49 and sprite 50.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, 0, 2},
        {0, 1, 0, 0, 0, 0, 0, 3},
        {0, 0, 1, 0, 0, 0, 0, 5},
        {0, 0, 0, 1, 0, 0, 0, 9},
        {0, 0, 0, 0, 0, 1, 0, 17},
        {0, 0, 0, 0, 0, 2, 0, 33},
        {0, 0, 0, 0, 0, 0, 1, 49},
        {1, 1, 1, 1, 0, 2, 1, 96},
        // The phase wraps at the phase count.
        {0, 0, 0, 0, 0, 0, 2, 1},
        {1, 0, 0, 0, 0, 0, 5, 50},
    };
    for (const Case& c : cases) {
        const int index = type.getSpriteIndex(c.w, c.h, c.layer, c.x, c.y, c.z, c.phase);
        // Both bounds are asserted before the index is used, as a negative one would turn into a
        // huge size_t and read outside the list.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 96);
        EXPECT_EQ(type.getSprites()[static_cast<size_t>(index)], c.sprite)
            << c.w << c.h << c.layer << c.x << c.y << c.z << c.phase;
    }

    // One sprite a frame: layers are the fastest axis.
    EXPECT_EQ(type.getSpriteIndex(-1, -1, 1, 0, 0, 0, 0), 1);
    // A width and height of -1 leave the tiles out of the calculation. The steps shrink to a
    // quarter: 2 for pattern x after the two layers, 4 for pattern z and 2 x 2 x 3 = 12 for the
    // phase.
    EXPECT_EQ(type.getSpriteIndex(-1, -1, 0, 1, 0, 0, 0), 2);
    EXPECT_EQ(type.getSpriteIndex(-1, -1, 0, 0, 0, 1, 0), 4);
    EXPECT_EQ(type.getSpriteIndex(-1, -1, 0, 0, 0, 0, 1), 12);

    // A texture frame per layer and pattern, x fastest.
    EXPECT_EQ(type.getTextureIndex(0, 0, 0, 0), 0);
    EXPECT_EQ(type.getTextureIndex(0, 1, 0, 0), 1);
    EXPECT_EQ(type.getTextureIndex(0, 0, 0, 1), 2);
    // Here the layer is the slowest axis, the reverse of the sprite order: it steps over all 2 x 1
    // x 3 = 6 patterns. Layer 1, x 1 and z 2 give 6 + 1 + 2 x 2 = 11, the last frame. The phase
    // takes no part in this index.
    EXPECT_EQ(type.getTextureIndex(1, 0, 0, 0), 6);
    EXPECT_EQ(type.getTextureIndex(1, 1, 0, 2), 11);
}

}
