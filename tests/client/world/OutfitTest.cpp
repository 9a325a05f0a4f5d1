/*
 * Checks the palette lookup that turns a colour index into a Color, the Outfit value that relies
 * on it, and the small Light value. The outfit tests start from a default outfit, change it
 * through its setters and read back the raw index as well as the colour kept beside it, with
 * getOutfitColor as the yardstick. Several tests run over a table and trace the row, so a failure
 * tells which case broke.
 */
#include <gtest/gtest.h>

#include <functional>

#include "client/core/Light.h"
#include "client/core/Outfit.h"

namespace {

// Index 132 is the last one listed with a colour of its own. 133, 255 and negative indexes have to
// come back as opaque white, so a caller may pass an index it has not checked.
TEST(OutfitPalette, TellingEntries)
{
    // The greys show how a shade is cut: rows are 19 indexes long and each loses a seventh of the
    // brightness. Index 19 is row 1, 255 x 6/7 = 218.6, stored as 218; index 76 is row 4, 255 x
    // 3/7 = 109.3, stored as 109.
    const struct
    {
        int index;
        int r, g, b;
    } cases[] = {
        {0, 255, 255, 255},   {1, 255, 212, 191},  {9, 191, 255, 255}, {19, 218, 218, 218}, {58, 191, 106, 63},
        {76, 109, 109, 109},  {79, 255, 255, 0},   {80, 169, 255, 0},  {94, 255, 0, 0},     {114, 36, 36, 36},
        {132, 127, 0, 0},     {133, 255, 255, 255}, {255, 255, 255, 255}, {-1, 255, 255, 255}, {-1000, 255, 255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const Color color = getOutfitColor(c.index);
        EXPECT_EQ(color.getRed(), c.r);
        EXPECT_EQ(color.getGreen(), c.g);
        EXPECT_EQ(color.getBlue(), c.b);
        EXPECT_EQ(color.getAlpha(), 255);
    }
}

TEST(Outfit, NewOutfitIsEmptyAndWhite)
{
    const Outfit outfit;
    EXPECT_EQ(outfit.getCategory(), 4);
    EXPECT_TRUE(outfit.isInvalid());
    EXPECT_FALSE(outfit.isTemp());
    EXPECT_EQ(outfit.getType(), 0);
    EXPECT_EQ(outfit.getAuxType(), 0);
    EXPECT_FALSE(outfit.hasMount());
    EXPECT_EQ(outfit.getShaders(), "");
    EXPECT_EQ(outfit.getAddons(), 0);
    // No setter has run yet, so these are the initial colours. White is also what palette index 0
    // gives.
    for (const Color& color : {outfit.getHeadColor(), outfit.getBodyColor(), outfit.getLegsColor(), outfit.getFeetColor()})
        EXPECT_EQ(color, Color::white);
}

TEST(Outfit, CategoryTests)
{
    // The four questions need not have a yes among them: 3 and 200 answer no to each. Invalid
    // means exactly category 4, not any number outside the known ones.
    const struct
    {
        uint8_t category;
        bool item, creature, effect, invalid;
    } cases[] = {
        {0, true, false, false, false}, {1, false, true, false, false}, {2, false, false, true, false},
        {3, false, false, false, false}, {4, false, false, false, true},  {200, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Widened to int because a uint8_t would be streamed as a character and make the trace
        // unreadable.
        SCOPED_TRACE(int{c.category});
        Outfit outfit;
        outfit.setCategory(c.category);
        EXPECT_EQ(outfit.isItem(), c.item);
        EXPECT_EQ(outfit.isCreature(), c.creature);
        EXPECT_EQ(outfit.isEffect(), c.effect);
        EXPECT_EQ(outfit.isInvalid(), c.invalid);
    }
}

TEST(Outfit, EachColourSetterCachesItsOwnPaletteColour)
{
    using Setter = void (Outfit::*)(uint8_t);
    using IndexGetter = uint8_t (Outfit::*)() const;
    using ColorGetter = Color (Outfit::*)() const;
    const struct
    {
        const char* name;
        Setter set;
        IndexGetter index;
        ColorGetter color;
    } parts[] = {
        {"head", &Outfit::setHead, &Outfit::getHead, &Outfit::getHeadColor},
        {"body", &Outfit::setBody, &Outfit::getBody, &Outfit::getBodyColor},
        {"legs", &Outfit::setLegs, &Outfit::getLegs, &Outfit::getLegsColor},
        {"feet", &Outfit::setFeet, &Outfit::getFeet, &Outfit::getFeetColor},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        Outfit outfit;
        (outfit.*part.set)(79);
        EXPECT_EQ((outfit.*part.index)(), 79);
        EXPECT_EQ((outfit.*part.color)(), getOutfitColor(79));
        for (const auto& other : parts) {
            // Both loops bind references into the same array, so the address tells whether this is
            // the part just set. Looping by value would make the addresses differ each time and
            // expect white from the changed part too.
            if (&other != &part) {
                EXPECT_EQ((outfit.*other.color)(), Color::white) << other.name;
            }
        }
        (outfit.*part.set)(79);
        EXPECT_EQ((outfit.*part.color)(), getOutfitColor(79));
        (outfit.*part.set)(0);
        // Going back to index 0 must refresh the colour; a setter that passed over 0 would leave
        // the yellow of 79 here.
        EXPECT_EQ((outfit.*part.color)(), Color::white);
        // Indexes past the palette are kept as given and shown white.
        (outfit.*part.set)(200);
        EXPECT_EQ((outfit.*part.index)(), 200);
        EXPECT_EQ((outfit.*part.color)(), Color::white);
    }
}

TEST(Outfit, EqualityLeavesOutTheTemporaryFlagOnly)
{
    const struct
    {
        const char* name;
        // Each row changes one field of a copy, so a field forgotten in the comparison fails under
        // its own name.
        std::function<void(Outfit&)> change;
        bool equal;
    } cases[] = {
        {"temporary", [](Outfit& o) { o.setTemp(true); }, true},
        {"category", [](Outfit& o) { o.setCategory(1); }, false},
        {"type", [](Outfit& o) { o.setType(128); }, false},
        {"aux type", [](Outfit& o) { o.setAuxType(3031); }, false},
        {"head", [](Outfit& o) { o.setHead(1); }, false},
        {"body", [](Outfit& o) { o.setBody(1); }, false},
        {"legs", [](Outfit& o) { o.setLegs(1); }, false},
        {"feet", [](Outfit& o) { o.setFeet(1); }, false},
        {"addons", [](Outfit& o) { o.setAddons(3); }, false},
        {"mount", [](Outfit& o) { o.setMount(368); }, false},
        {"familiar", [](Outfit& o) { o.setFamiliar(992); }, false},
        {"wings", [](Outfit& o) { o.setWings(1); }, false},
        {"auras", [](Outfit& o) { o.setAuras(1); }, false},
        {"effects", [](Outfit& o) { o.setEffects(1); }, false},
        {"shader", [](Outfit& o) { o.setShaders("outfit_rainbow"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outfit base;
        base.setCategory(4);
        Outfit changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
        EXPECT_EQ(changed != base, !c.equal);
    }
}

TEST(Outfit, CopiesKeepEveryField)
{
    Outfit outfit;
    outfit.setCategory(1);
    outfit.setType(128);
    outfit.setHead(79);
    outfit.setFeet(132);
    outfit.setMount(368);
    outfit.setTemp(true);
    outfit.setShaders("outfit_rainbow");

    const Outfit copy = outfit;
    EXPECT_EQ(copy, outfit);
    // Equality ignores the temporary flag, so the comparison above cannot show whether it was
    // copied.
    EXPECT_TRUE(copy.isTemp());
    EXPECT_TRUE(copy.hasMount());
    EXPECT_EQ(copy.getHeadColor(), getOutfitColor(79));
    EXPECT_EQ(copy.getFeetColor(), getOutfitColor(132));

    Outfit moved;
    // The explicit copy gives the assignment a temporary to take from, which the const copy itself
    // could not be.
    moved = Outfit(copy);
    EXPECT_EQ(moved.getShaders(), "outfit_rainbow");
    EXPECT_EQ(moved.getHeadColor(), getOutfitColor(79));
}

TEST(Light, DefaultsAndConstruction)
{
    const Light none;
    EXPECT_EQ(none.intensity, 0);
    EXPECT_EQ(none.color, 215);
    const Light torch(7, 206);
    EXPECT_EQ(torch.intensity, 7);
    EXPECT_EQ(torch.color, 206);
    // Both operators are used, as a Light is compared by its values: two separately built torches
    // are equal.
    EXPECT_NE(torch, none);
    EXPECT_EQ(torch, Light(7, 206));
}

}
