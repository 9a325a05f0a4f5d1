/*
 * Builds a small sound file from wire bytes and checks how the generated sound classes read it.
 * The builder lives in the shared test namespace because the root tests use it too, while the
 * tests here stay private to the file. One test reads the sample through the typed accessors, so
 * its expected values must change together with the builder. The others write their own short
 * inputs for undeclared enum values, absent messages, unusual floats and a truncated float.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SchemaTestSupport.h"
#include "protobuf/sounds.pb.h"

namespace schema_test {

// The sample covers each of the five lists of the root. Field 5 must stay the highest root number
// used, since the root tests take 6 as an undeclared field.
WireMessage soundsFile()
{
    const WireMessage pitch = WireMessage().float32(1, 0.9f).float32(2, 1.1f);
    // Carries the simple choice in field 5; the second effect below carries the random choice in
    // field 6, so the sample exercises both.
    const WireMessage effect = WireMessage()
                                   .varint(1, 40)
                                   .varint(2, 4)
                                   .message(3, pitch)
                                   .message(4, WireMessage().float32(1, 0.5f).float32(2, 1.0f))
                                   .message(5, WireMessage().varint(1, 3));
    // Repeated calls with the same number append to one list. The ids refer to each other: effect
    // 40 plays sound 3, and stream 7 loops sound 4 and starts effect 40 after a delay of 12.
    return WireMessage()
        .message(1, WireMessage().varint(1, 3).bytes(2, "sword_hit.ogg").bytes(3, "Sword Hit 02.wav").varint(4, 0))
        .message(1, WireMessage().varint(1, 4).bytes(2, "rain.ogg").varint(4, 1))
        .message(2, effect)
        .message(2, WireMessage().varint(1, 41).message(6, WireMessage().unpacked(1, {3, 4})))
        .message(3, WireMessage().varint(1, 7).varint(2, 4).message(3, WireMessage().varint(1, 40).varint(2, 12)))
        .message(4,
                 WireMessage()
                     .varint(1, 8)
                     .unpacked(2, {2148, 2149})
                     .message(3, WireMessage().varint(1, 1).varint(2, 4))
                     .message(3, WireMessage().varint(1, 5).varint(2, 3))
                     .varint(4, 6))
        .message(5, WireMessage().varint(1, 2).varint(2, 4).varint(3, 3));
}

}

namespace {

namespace so = talvuren::protobuf::sounds;
using namespace schema_test;

TEST(SoundsSchemaTest, ReadsEveryListThroughTheGeneratedAccessors)
{
    const so::Sounds sounds = parsed<so::Sounds>(soundsFile().str());
    // Sizes are asserted before elements are read, because an index past the end of a repeated
    // field is not valid.
    ASSERT_EQ(sounds.sound_size(), 2);
    EXPECT_EQ(sounds.sound(0).filename(), "sword_hit.ogg");
    EXPECT_EQ(sounds.sound(0).original_filename(), "Sword Hit 02.wav");
    EXPECT_TRUE(sounds.sound(1).is_stream());

    ASSERT_EQ(sounds.numeric_sound_effect_size(), 2);
    // A reference into sounds, usable as long as sounds lives and is not changed.
    const so::NumericSoundEffect& effect = sounds.numeric_sound_effect(0);
    EXPECT_EQ(effect.id(), 40u);
    EXPECT_EQ(effect.numeric_sound_type(), so::NUMERIC_SOUND_TYPE_WEAPON_ATTACK);
    EXPECT_FLOAT_EQ(effect.random_pitch().min_value(), 0.9f);
    EXPECT_FLOAT_EQ(effect.random_pitch().max_value(), 1.1f);
    EXPECT_FLOAT_EQ(effect.random_volume().min_value(), 0.5f);
    EXPECT_EQ(effect.simple_sound_effect().sound_id(), 3u);
    EXPECT_EQ(sounds.numeric_sound_effect(1).random_sound_effect().random_sound_id_size(), 2);

    ASSERT_EQ(sounds.ambience_stream_size(), 1);
    EXPECT_EQ(sounds.ambience_stream(0).looping_sound_id(), 4u);
    ASSERT_EQ(sounds.ambience_stream(0).delayed_effects_size(), 1);
    EXPECT_EQ(sounds.ambience_stream(0).delayed_effects(0).delay_seconds(), 12u);

    ASSERT_EQ(sounds.ambience_object_stream_size(), 1);
    const so::AmbienceObjectStream& objects = sounds.ambience_object_stream(0);
    // The list is copied into a vector to compare it in one step. The extra parentheses keep the
    // macro from splitting the braced list at its comma.
    EXPECT_EQ(
        std::vector<uint32_t>(objects.counted_appearance_types().begin(), objects.counted_appearance_types().end()),
        (std::vector<uint32_t>{2148, 2149}));
    ASSERT_EQ(objects.sound_effects_size(), 2);
    // Index 1 is the second entry, with count 5 and sound 3, so a mix-up with the first, count 1
    // and sound 4, would show.
    EXPECT_EQ(objects.sound_effects(1).count(), 5u);
    EXPECT_EQ(objects.sound_effects(1).looping_sound_id(), 3u);
    EXPECT_EQ(objects.max_sound_distance(), 6u);

    ASSERT_EQ(sounds.music_template_size(), 1);
    EXPECT_EQ(sounds.music_template(0).sound_id(), 4u);
    EXPECT_EQ(sounds.music_template(0).music_type(), so::MUSIC_TYPE_MUSIC_TITLE);
}

// The value 25 is no sound type: the field stays absent, and the value is
// written back with the message.
TEST(SoundsSchemaTest, UndeclaredSoundTypeIsKeptAndWrittenBack)
{
    const std::string file = WireMessage().message(2, WireMessage().varint(1, 7).varint(2, 25)).str();
    const so::Sounds sounds = parsed<so::Sounds>(file);
    const so::NumericSoundEffect& read = sounds.numeric_sound_effect(0);
    EXPECT_FALSE(read.has_numeric_sound_type());
    // The getter of an absent enum returns its default, so only the has_ call tells a missing type
    // from one sent as unknown.
    EXPECT_EQ(read.numeric_sound_type(), so::NUMERIC_SOUND_TYPE_UNKNOWN);
    // The value is kept by the effect that contained it, not by the root.
    ASSERT_EQ(read.unknown_fields().field_count(), 1);
    EXPECT_EQ(read.unknown_fields().field(0).varint(), 25u);
    // Equal bytes are possible because the undeclared field already came last in the effect, where
    // unknown fields are written.
    EXPECT_EQ(sounds.SerializeAsString(), file);
}

// The two effect fields are independent: both may be present, or neither.
TEST(SoundsSchemaTest, EffectMayCarryBothOrNeitherSoundChoice)
{
    // The first effect has both choices, the second only an id.
    const so::Sounds sounds = parsed<so::Sounds>(WireMessage()
                                                     .message(2,
                                                              WireMessage()
                                                                  .varint(1, 1)
                                                                  .message(5, WireMessage().varint(1, 10))
                                                                  .message(6, WireMessage().unpacked(1, {11, 12})))
                                                     .message(2, WireMessage().varint(1, 2))
                                                     .str());
    const so::NumericSoundEffect& both = sounds.numeric_sound_effect(0);
    EXPECT_TRUE(both.has_simple_sound_effect());
    EXPECT_TRUE(both.has_random_sound_effect());
    EXPECT_EQ(both.simple_sound_effect().sound_id(), 10u);
    EXPECT_EQ(both.random_sound_effect().random_sound_id(1), 12u);

    const so::NumericSoundEffect& neither = sounds.numeric_sound_effect(1);
    EXPECT_FALSE(neither.has_simple_sound_effect());
    EXPECT_FALSE(neither.has_random_sound_effect());
    // Reading through an absent message is allowed: it yields the defaults, here id 0 and an empty
    // list.
    EXPECT_EQ(neither.simple_sound_effect().sound_id(), 0u);
    EXPECT_EQ(neither.random_sound_effect().random_sound_id_size(), 0);
    // Compares addresses: an absent message field returns the shared default instance, not a new
    // object.
    EXPECT_EQ(&neither.random_pitch(), &so::MinMaxFloat::default_instance());
}

// No range is checked: any float comes back bit for bit, a minimum above its
// maximum included.
TEST(SoundsSchemaTest, FloatsAreTakenUnchanged)
{
    const float values[][2] = {
        {-1.5f, 2.0f},
        {3.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
        {std::numeric_limits<float>::denorm_min(), -0.0f},
    };
    for (const auto& [min, max] : values) {
        so::MinMaxFloat range;
        ASSERT_TRUE(parseInto(range, WireMessage().float32(1, min).float32(2, max).str()));
        // Exact comparison, not FLOAT_EQ, since the value must not be rounded even at the smallest
        // denormal.
        EXPECT_EQ(range.min_value(), min);
        EXPECT_EQ(range.max_value(), max);
        // -0.0f equals 0.0f, so the check above would miss a lost sign.
        EXPECT_EQ(std::signbit(range.max_value()), std::signbit(max));
    }
    // NaN is unequal to itself, so it cannot go through the table and is tested with isnan.
    so::MinMaxFloat range;
    ASSERT_TRUE(parseInto(range, WireMessage().float32(1, std::numeric_limits<float>::quiet_NaN()).str()));
    EXPECT_TRUE(std::isnan(range.min_value()));
}

TEST(SoundsSchemaTest, FloatWithTwoBytesLeftFails)
{
    // The explicit length is needed because both bytes are zero; a plain literal would be read as
    // empty.
    const std::string cut = WireMessage().key(1, WireMessage::Fixed32).raw(std::string_view("\0\0", 2)).str();
    so::MinMaxFloat range;
    EXPECT_FALSE(parseInto(range, cut));
    so::Sounds sounds;
    // The same cut two messages deep. The enclosing lengths count the two bytes correctly, so the
    // failure arises in the innermost message and must pass up to the root.
    const WireMessage pitch = WireMessage().float32(2, 1.0f).raw(cut);
    EXPECT_FALSE(parseInto(sounds, WireMessage().message(2, WireMessage().message(3, pitch)).str()));
}

}
