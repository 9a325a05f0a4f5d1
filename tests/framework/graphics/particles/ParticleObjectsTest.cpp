// The particle objects as made and as read: field defaults, the float-point
// operations the affectors use, and the list readers of particle documents.
#include "ParticleTestSupport.h"

#include "framework/core/Rect.h"
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/particles/ParticleAffector.h"
#include "framework/graphics/particles/ParticleEffectType.h"
#include "framework/graphics/particles/ParticleEmitter.h"
#include "framework/graphics/particles/ParticleType.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLException.h"

#include <cmath>
#include <limits>

namespace {

using namespace particle_test;

// Covers objects as constructed, before any document is read. Loading may set other starting
// values, as the next test shows for the affectors.
TEST(ParticleObjects, FreshObjectsHoldTheirDefaults)
{
    const ParticleType type;
    EXPECT_EQ(type.startSize, Size(32, 32));
    EXPECT_EQ(type.finalSize, Size(32, 32));
    EXPECT_EQ(type.randomSizeMultiplier, PointF(1.0f, 1.0f));
    EXPECT_EQ(type.minPositionRadius, 0.0f);
    EXPECT_EQ(type.maxPositionRadius, 3.0f);
    EXPECT_EQ(type.minVelocity, 32.0f);
    EXPECT_EQ(type.maxVelocity, 64.0f);
    EXPECT_EQ(type.minAcceleration, 32.0f);
    EXPECT_EQ(type.maxAcceleration, 64.0f);
    EXPECT_EQ(type.minDuration, 0.0f);
    EXPECT_EQ(type.maxDuration, 10.0f);
    // The angle defaults are the number 360 as it stands, not 2 pi.
    for (const float maxAngle : {type.maxPositionAngle, type.maxVelocityAngle, type.maxAccelerationAngle})
        EXPECT_EQ(maxAngle, 360.0f);
    EXPECT_EQ(type.minPositionAngle + type.minVelocityAngle + type.minAccelerationAngle, 0.0f);
    EXPECT_EQ(type.ignorePhysicsAfter, -1.0f);
    EXPECT_EQ(type.compositionMode, 0);
    EXPECT_TRUE(type.colors.empty());

    const ParticleEmitter emitter;
    EXPECT_EQ(emitter.burstCount, 32);
    EXPECT_EQ(emitter.burstRate, 1.0f);
    EXPECT_EQ(emitter.duration, -1.0f);
    EXPECT_EQ(emitter.delay, 0.0f);
    EXPECT_EQ(emitter.position, Point(0, 0));
    // A duration of -1 means no end, so a new emitter does not count as finished.
    EXPECT_FALSE(emitter.hasFinished());

    const GravityAffector gravity;
    EXPECT_EQ(gravity.angle, 0.0f);
    EXPECT_EQ(gravity.gravity, 0.0f);
    const AttractionAffector attraction;
    EXPECT_EQ(attraction.acceleration, 0.0f);

    const ParticleEffectType effectType;
    EXPECT_EQ(effectType.getName(), "");
    EXPECT_EQ(effectType.getNode(), nullptr);
}

// Loading a node without children is not the same as leaving the object alone: gravity goes from 0
// to 9.8 and attraction's acceleration from 0 to 32.
TEST(ParticleObjects, AffectorsLoadedFromAnEmptyNodeTakeTheirStartingValues)
{
    const ZRMLNodePtr empty = ZRMLNode::create("GravityAffector");
    GravityAffector gravity;
    gravity.load(empty);
    // The angle is in radians: acos(-1) is pi, so this is 3 pi / 2, about 4.712, or 270 degrees.
    EXPECT_FLOAT_EQ(gravity.angle, 3.0f * std::acos(-1.0f) / 2.0f);
    EXPECT_FLOAT_EQ(gravity.gravity, 9.8f);
    EXPECT_EQ(gravity.getDelay(), 0.0f);
    EXPECT_EQ(gravity.getDuration(), -1.0f);

    AttractionAffector attraction;
    // The node is tagged GravityAffector, yet the attraction loads from it: load reads the
    // children and does not check the tag.
    attraction.load(empty);
    EXPECT_EQ(attraction.acceleration, 32.0f);
    EXPECT_EQ(attraction.reduction, 0.0f);
    EXPECT_FALSE(attraction.repelish);
}

TEST(ParticleObjects, FloatPointOperations)
{
    EXPECT_EQ(PointF(3.0f, 4.0f).getLength(), 5.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN equals nothing, itself included, so two points with the same NaN coordinate must compare
    // as different.
    EXPECT_TRUE(PointF(1.0f, nan) != PointF(1.0f, nan));
    // Points multiply coordinate by coordinate: 2 * -1 and 3 * 4. This is no dot product.
    EXPECT_EQ(PointF(2.0f, 3.0f) * PointF(-1.0f, 4.0f), PointF(-2.0f, 12.0f));
    EXPECT_EQ(PointF(3.0f, -6.0f) / 3.0f, PointF(1.0f, -2.0f));
    EXPECT_EQ(PointF(7.0f), PointF(7.0f, 7.0f));

    Rect rect(Point(0, 0), Point(4, 9));
    // Both corners shift by the same amount, so the size is kept: (4, 9) becomes (4 + 10, 9 + 20).
    rect.moveTo(10, 20);
    EXPECT_EQ(rect, Rect(Point(10, 20), Point(14, 29)));

    EXPECT_EQ(ZRMLNode::create("m", "0.5 2")->value<PointF>(), PointF(0.5f, 2.0f));
    // Caught by hand so that the message can be checked too. Any other exception type leaves the
    // test body and fails the test.
    try {
        ZRMLNode::create("m", "0.5")->value<PointF>();
        ADD_FAILURE() << "a single number read as a point";
    } catch (const ZRMLException& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("failed to cast node value '0.5' to type"));
    }
}

TEST(ParticleObjects, ListsReadItemsBetweenAnyRunOfBlanks)
{
    // The last two hex digits are the alpha: 80 is 128. The six-digit part before them gives red,
    // green and blue.
    const std::vector<Color> expected{Color::red, Color(0, 255, 0, 128), Color::blue};
    EXPECT_EQ(readColorList("red #00ff0080 blue"), expected);
    EXPECT_EQ(readColorList("  red \t #00ff0080    blue  "), expected);
    EXPECT_EQ(readFloatList(" 0   0.5\t1 "), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // Blanks alone make an empty list, not an error.
    EXPECT_TRUE(readColorList("   ").empty());

    // One bad item fails the whole list, even after a good one: "red nocolor" does not return just
    // red.
    for (const char* bad : {"red nocolor", "#12345", "red #", "rgb(1,2"}) {
        try {
            readColorList(bad);
            ADD_FAILURE() << bad << " read as colours";
        } catch (const stdext::cast_exception& e) {
            // The text is the general one and does not name the item, so a caller that wants to
            // report it has to add the input itself.
            EXPECT_STREQ(e.what(), "failed to cast value") << bad;
        }
    }
    EXPECT_THROW(readFloatList("0 half 1"), stdext::cast_exception);
}

}
