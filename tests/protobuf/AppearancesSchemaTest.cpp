/*
 * Writes protobuf messages field by field, by number, and reads them back through the generated
 * classes, so that a changed number, type or default in the schema shows as a failed expectation.
 * One builder makes a whole appearances file, which the first two tests parse; the other tests
 * build small messages, each for one rule of presence, defaults, unknown numbers, merging or
 * output order. The numbers in the builders and the accessor names in the expectations form pairs:
 * a change on one side needs the same change on the other. Each test parses into messages of its
 * own, and only the classes' default instances are shared.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SchemaTestSupport.h"
#include "protobuf/appearances.pb.h"

namespace schema_test {

// Two objects (one with most flags), an outfit with two frame groups, an effect,
// a missile and the special ids.
WireMessage appearancesFile()
{
    // Field 3 is written with the value 0, so that it reads as present and false. The two messages
    // under number 6 are entries of one repeated field and become phases 0 and 1.
    const WireMessage animation = WireMessage()
                                      .varint(1, 1)
                                      .varint(2, 1)
                                      .varint(3, 0)
                                      .int32(4, -1)
                                      .varint(5, 3)
                                      .message(6, WireMessage().varint(1, 100).varint(2, 200))
                                      .message(6, WireMessage().varint(1, 150).varint(2, 150));
    // Field 7 comes before field 6 here, which a parser has to accept, as fields may arrive in any
    // order. The sprite id 70000 does not fit in 16 bits, so a narrower id type would show.
    const WireMessage spriteInfo = WireMessage()
                                       .varint(1, 2)
                                       .varint(2, 1)
                                       .varint(3, 1)
                                       .varint(4, 1)
                                       .unpacked(5, {1001, 1002, 70000})
                                       .varint(7, 64)
                                       .message(6, animation)
                                       .varint(8, 1)
                                       .message(9, WireMessage().varint(1, 3).varint(2, 4).varint(3, 32).varint(4, 31));
    // Numbers 2 and 3 hold neighbouring values, 3264 and 3265, so swapped fields would be noticed
    // when show_as_object_id is expected to be 3265.
    const WireMessage market = WireMessage()
                                   .varint(1, 20)
                                   .varint(2, 3264)
                                   .varint(3, 3265)
                                   .bytes(4, "giant sword")
                                   .unpacked(5, {1, 10})
                                   .varint(6, 55);
    // Field 5 is written as 0 while field 4 is left out, which gives the reading test one flag
    // that is present but false and one that is absent. Number 40 occurs twice and makes two sale
    // entries, the second with only a name and a currency name. Field 62 is written packed here
    // and unpacked in the merging test; a parser takes both forms.
    const WireMessage flags =
        WireMessage()
            .message(1, WireMessage().varint(1, 90))
            .varint(2, 1)
            .varint(5, 0)
            .message(10, WireMessage().varint(1, 512))
            .message(21, WireMessage().varint(1, 2).varint(2, 1))
            .message(23, WireMessage().varint(1, 7).varint(2, 215))
            .message(26, WireMessage().varint(1, 8).varint(2, 9))
            .message(35, WireMessage().varint(1, 3))
            .message(36, market)
            .message(
                40, WireMessage().bytes(1, "Alesar").bytes(2, "Ankrahmun").varint(3, 0).varint(4, 1000).varint(5, 3031))
            .message(40, WireMessage().bytes(1, "Yaman").bytes(6, "tokens"))
            .varint(57, 1)
            .message(58, WireMessage().varint(1, 2).varint(2, 4))
            .packed(62, {2, 5})
            .varint(63, 120)
            .varint(64, 1)
            .varint(70, 1)
            .message(72, WireMessage().varint(1, 40));
    const WireMessage sword = WireMessage()
                                  .varint(1, 100)
                                  .message(2, WireMessage().varint(1, 2).varint(2, 0).message(3, spriteInfo))
                                  .message(3, flags)
                                  .bytes(4, "giant sword")
                                  .bytes(5, "heavy");
    // Has no flags, no frame group type and no animation: the test of absent message fields relies
    // on these gaps, so adding any of them here would break it.
    const WireMessage plain =
        WireMessage().varint(1, 101).message(2, WireMessage().message(3, WireMessage().unpacked(5, {7})));
    // Both frame groups lack sprite information, and the outfit has no flags, which lets its flags
    // be compared with those of the plain object.
    const WireMessage outfit = WireMessage()
                                   .varint(1, 128)
                                   .message(2, WireMessage().varint(1, 0).varint(2, 0))
                                   .message(2, WireMessage().varint(1, 1).varint(2, 1));
    // Entries under one number keep the order in which they are written, so sword is object 0 and
    // plain is object 1; the tests index them that way.
    return WireMessage()
        .message(1, sword)
        .message(1, plain)
        .message(2, outfit)
        .message(3, WireMessage().varint(1, 1))
        .message(4, WireMessage().varint(1, 5))
        .message(5, WireMessage().varint(1, 3031).varint(2, 3035).varint(3, 3043).varint(6, 28750));
}

}

namespace {

namespace ap = talvuren::protobuf::appearances;
using namespace schema_test;

TEST(AppearancesSchemaTest, ReadsAFileThroughTheGeneratedAccessors)
{
    // The references taken below point into this message, so it has to outlive them.
    const ap::Appearances appearances = parsed<ap::Appearances>(appearancesFile().str());
    // Sizes are asserted rather than expected: a failure ends the test before an index reaches
    // past the end of a repeated field.
    ASSERT_EQ(appearances.object_size(), 2);
    ASSERT_EQ(appearances.outfit_size(), 1);
    ASSERT_EQ(appearances.effect_size(), 1);
    ASSERT_EQ(appearances.missile_size(), 1);
    EXPECT_EQ(appearances.missile(0).id(), 5u);
    EXPECT_EQ(appearances.special_meaning_appearance_ids().supply_stash_id(), 28750u);

    const ap::Appearance& sword = appearances.object(0);
    EXPECT_EQ(sword.id(), 100u);
    EXPECT_EQ(sword.name(), "giant sword");
    EXPECT_EQ(sword.description(), "heavy");
    ASSERT_EQ(sword.frame_group_size(), 1);
    EXPECT_EQ(sword.frame_group(0).fixed_frame_group(), ap::FIXED_FRAME_GROUP_OBJECT_INITIAL);
    const ap::SpriteInfo& info = sword.frame_group(0).sprite_info();
    EXPECT_EQ(info.pattern_width(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(info.sprite_id().begin(), info.sprite_id().end()),
              (std::vector<uint32_t>{1001, 1002, 70000}));
    EXPECT_EQ(info.bounding_square(), 64u);
    EXPECT_TRUE(info.is_opaque());
    ASSERT_EQ(info.bounding_box_per_direction_size(), 1);
    EXPECT_EQ(info.bounding_box_per_direction(0).height(), 31u);
    const ap::SpriteAnimation& animation = info.animation();
    EXPECT_TRUE(animation.synchronized());
    // Presence and value are checked apart, because a false value alone could also come from a
    // field that was never written.
    EXPECT_TRUE(animation.has_random_start_phase());
    EXPECT_FALSE(animation.random_start_phase());
    EXPECT_TRUE(animation.has_loop_type());
    EXPECT_EQ(animation.loop_type(), ap::ANIMATION_LOOP_TYPE_PINGPONG);
    EXPECT_EQ(animation.loop_count(), 3u);
    ASSERT_EQ(animation.sprite_phase_size(), 2);
    EXPECT_EQ(animation.sprite_phase(0).duration_max(), 200u);

    const ap::AppearanceFlags& flags = sword.flags();
    EXPECT_EQ(flags.bank().waypoints(), 90u);
    EXPECT_TRUE(flags.has_clip() && flags.clip());
    // The container flag was written as 0 and the top flag not at all: both values are false, and
    // only the has_ methods tell them apart.
    EXPECT_TRUE(flags.has_container());
    EXPECT_FALSE(flags.container());
    EXPECT_FALSE(flags.has_top());
    EXPECT_EQ(flags.write().max_text_length(), 512u);
    EXPECT_EQ(flags.hook().south(), ap::HOOK_TYPE_EAST);
    EXPECT_EQ(flags.light().color(), 215u);
    EXPECT_EQ(flags.shift().y(), 9u);
    EXPECT_EQ(flags.default_action().action(), ap::PLAYER_ACTION_OPEN);
    EXPECT_EQ(flags.market().category(), ap::ITEM_CATEGORY_SWORDS);
    EXPECT_EQ(flags.market().show_as_object_id(), 3265u);
    EXPECT_EQ(flags.market().name(), "giant sword");
    EXPECT_EQ(flags.market().restrict_to_profession_size(), 2);
    EXPECT_EQ(flags.market().restrict_to_profession(1), ap::PLAYER_PROFESSION_PROMOTED);
    ASSERT_EQ(flags.npcsaledata_size(), 2);
    EXPECT_EQ(flags.npcsaledata(0).location(), "Ankrahmun");
    EXPECT_EQ(flags.npcsaledata(0).currency_object_type_id(), 3031u);
    // The second sale entry shows that the repeated messages stay separate: its currency name
    // comes from number 6, which the first entry does not have.
    EXPECT_EQ(flags.npcsaledata(1).currency_quest_flag_display_name(), "tokens");
    EXPECT_TRUE(flags.deco_kit());
    EXPECT_EQ(flags.skillwheel_gem().vocation_id(), 4u);
    ASSERT_EQ(flags.restrict_to_vocation_size(), 2);
    EXPECT_EQ(flags.restrict_to_vocation(1), ap::PLAYER_PROFESSION_MONK);
    EXPECT_EQ(flags.minimum_level(), 120u);
    EXPECT_EQ(flags.weapon_type(), ap::WEAPON_TYPE_SWORD);
    EXPECT_TRUE(flags.hook_south());
    EXPECT_EQ(flags.transparencylevel().level(), 40u);

    const ap::Appearance& outfit = appearances.outfit(0);
    ASSERT_EQ(outfit.frame_group_size(), 2);
    // Type and id are both 1 in this group, so these two expectations would not notice the fields
    // being swapped.
    EXPECT_EQ(outfit.frame_group(1).fixed_frame_group(), ap::FIXED_FRAME_GROUP_OUTFIT_MOVING);
    EXPECT_EQ(outfit.frame_group(1).id(), 1u);
}

// An absent message field reads as its class's default instance: nothing in it
// is present, and every absent field of that type gives the same object.
TEST(AppearancesSchemaTest, AbsentMessageFieldsReadTheSharedDefaultInstance)
{
    const ap::Appearances appearances = parsed<ap::Appearances>(appearancesFile().str());
    const ap::Appearance& plain = appearances.object(1);
    EXPECT_FALSE(plain.has_flags());
    // Compares addresses, not contents: an equal copy would fail. The same holds for the other
    // default instance checks in this test.
    EXPECT_EQ(&plain.flags(), &ap::AppearanceFlags::default_instance());
    EXPECT_EQ(&appearances.outfit(0).flags(), &plain.flags());
    EXPECT_EQ(presentFieldCount(plain.flags()), 0u);
    // The chain goes on through a default instance: flags is absent, and the market read from its
    // default is again the shared default of its own class.
    EXPECT_EQ(&plain.flags().market(), &ap::AppearanceFlagMarket::default_instance());
    EXPECT_EQ(&appearances.effect(0).flags().light(), &ap::AppearanceFlagLight::default_instance());
    EXPECT_FALSE(plain.frame_group(0).sprite_info().has_animation());
    EXPECT_EQ(&plain.frame_group(0).sprite_info().animation(), &ap::SpriteAnimation::default_instance());
}

// An absent enum field reads as the first value its enum declares, which is
// not always 0, while reporting the field absent.
TEST(AppearancesSchemaTest, AbsentEnumFieldsReadTheirEnumsFirstValue)
{
    // The hook and default action are written as empty messages. They are present themselves while
    // their enum fields are absent, so what is read is the enum default and not a default instance
    // of the whole message.
    const WireMessage flags = WireMessage()
                                  .message(21, WireMessage())
                                  .message(35, WireMessage())
                                  .message(36, WireMessage().bytes(4, "no category"));
    // The animation carries only a loop count of 2, which makes it present while its loop type
    // stays unset.
    const WireMessage object =
        WireMessage()
            .message(2, WireMessage().message(3, WireMessage().message(6, WireMessage().varint(5, 2))))
            .message(3, flags);
    const ap::Appearances appearances = parsed<ap::Appearances>(WireMessage().message(1, object).str());
    const ap::Appearance& appearance = appearances.object(0);
    const ap::AppearanceFlags& read = appearance.flags();

    ASSERT_TRUE(read.has_market());
    EXPECT_FALSE(read.market().has_category());
    EXPECT_EQ(read.market().category(), ap::ITEM_CATEGORY_ARMORS);
    ASSERT_TRUE(read.has_hook());
    EXPECT_FALSE(read.hook().has_south());
    EXPECT_EQ(read.hook().south(), ap::HOOK_TYPE_SOUTH);
    // The field named east reads as HOOK_TYPE_SOUTH too: the default follows the enum's first
    // declared value, not the field's name. Code that needs the real side has to ask has_east
    // first.
    EXPECT_EQ(read.hook().east(), ap::HOOK_TYPE_SOUTH);
    EXPECT_FALSE(read.default_action().has_action());
    EXPECT_EQ(read.default_action().action(), ap::PLAYER_ACTION_NONE);
    EXPECT_FALSE(read.has_weapon_type());
    EXPECT_EQ(read.weapon_type(), ap::WEAPON_TYPE_NOWEAPON);
    EXPECT_FALSE(appearance.frame_group(0).has_fixed_frame_group());
    EXPECT_EQ(appearance.frame_group(0).fixed_frame_group(), ap::FIXED_FRAME_GROUP_OUTFIT_IDLE);
    const ap::SpriteAnimation& animation = appearance.frame_group(0).sprite_info().animation();
    ASSERT_TRUE(appearance.frame_group(0).sprite_info().has_animation());
    EXPECT_FALSE(animation.has_loop_type());
    // Pingpong has the value -1, so a missing loop type looks the same as one written as -1 unless
    // has_loop_type is asked.
    EXPECT_EQ(animation.loop_type(), ap::ANIMATION_LOOP_TYPE_PINGPONG);
    EXPECT_EQ(animation.loop_count(), 2u);
}

// A negative int32 is sign-extended to 64 bits before it is encoded. At 7 bits per byte, 64 bits
// need ten bytes, and the key for field 4 takes one more, which makes 11.
TEST(AppearancesSchemaTest, LoopTypeMinusOneIsATenByteVarint)
{
    const WireMessage animation = WireMessage().int32(4, -1);
    ASSERT_EQ(animation.size(), 11u); // the key and ten bytes
    ap::SpriteAnimation read;
    ASSERT_TRUE(parseInto(read, animation.str()));
    EXPECT_TRUE(read.has_loop_type());
    EXPECT_EQ(read.loop_type(), -1);
    // Writing has to give the same bytes back, so the value also leaves in its ten-byte form and
    // not as a shortened 32-bit one.
    EXPECT_EQ(read.SerializeAsString(), animation.str());
}

// 65 to 69 are reserved: met in a file they stay unknown, while the numbers
// declared after them parse as usual.
TEST(AppearancesSchemaTest, ReservedFlagNumbersStayUnknownAndLaterFlagsAreRead)
{
    for (uint32_t number = 65; number <= 69; ++number) {
        SCOPED_TRACE(number);
        ap::AppearanceFlags flags;
        // The clip flag follows the reserved number, so reading it proves that the parser stepped
        // over the unknown field and went on at the right byte.
        ASSERT_TRUE(parseInto(flags, WireMessage().varint(number, 1).varint(2, 1).str()));
        // Only the clip flag is counted as present; the reserved number shows up in the unknown
        // fields alone.
        EXPECT_EQ(presentFieldCount(flags), 1u);
        EXPECT_TRUE(flags.clip());
        ASSERT_EQ(flags.unknown_fields().field_count(), 1);
        EXPECT_EQ(flags.unknown_fields().field(0).number(), static_cast<int>(number));
    }
    ap::AppearanceFlags flags;
    // The numbers next to the reserved range are declared, so nothing may land in the unknown
    // fields. Number 71 is written as 0 and has to read as present and false.
    ASSERT_TRUE(
        parseInto(flags, WireMessage().varint(70, 1).varint(71, 0).message(72, WireMessage().varint(1, 9)).str()));
    EXPECT_TRUE(flags.has_hook_south() && flags.hook_south());
    EXPECT_TRUE(flags.has_hook_east());
    EXPECT_FALSE(flags.hook_east());
    EXPECT_EQ(flags.transparencylevel().level(), 9u);
    EXPECT_EQ(flags.unknown_fields().field_count(), 0);
}

// A singular field met twice keeps the last value; a message field met twice
// merges the second into the first, field by field.
TEST(AppearancesSchemaTest, RepeatedOccurrencesOfSingularFieldsMerge)
{
    // The flags message comes in two parts with other fields between them. Clip is 1 in the first
    // and 0 in the second, brightness is only in the first, and top and the light's colour are
    // only in the second.
    const WireMessage object =
        WireMessage()
            .varint(1, 10)
            .bytes(4, "first")
            .message(3, WireMessage().varint(2, 1).message(23, WireMessage().varint(1, 4)).unpacked(62, {1}))
            .varint(1, 11)
            .message(
                3, WireMessage().varint(4, 1).message(23, WireMessage().varint(2, 100)).varint(2, 0).unpacked(62, {2}))
            .bytes(4, "second");
    const ap::Appearances appearances = parsed<ap::Appearances>(WireMessage().message(1, object).str());
    const ap::Appearance& appearance = appearances.object(0);
    EXPECT_EQ(appearance.id(), 11u);
    EXPECT_EQ(appearance.name(), "second");
    const ap::AppearanceFlags& flags = appearance.flags();
    EXPECT_TRUE(flags.has_clip());
    // The later 0 replaces the earlier 1 but does not clear the field, so clip stays present.
    EXPECT_FALSE(flags.clip());
    EXPECT_TRUE(flags.top());
    // Brightness 4 survives the second light, which sets only the colour: the nested message is
    // merged as well, not replaced.
    EXPECT_EQ(flags.light().brightness(), 4u);
    EXPECT_EQ(flags.light().color(), 100u);
    // Repeated fields append when merged, so the lists {1} and {2} give two entries.
    EXPECT_EQ(flags.restrict_to_vocation_size(), 2);
}

// Reading follows the field numbers, but writing orders by number: the sprite
// information declares field 7 before field 6.
TEST(AppearancesSchemaTest, SerialisingWritesFieldsInNumberOrder)
{
    // The descriptor indexes fields in the order of declaration, so index 5 is the sixth one
    // declared. Were the schema put in number order, this would fail and show that the case below
    // no longer tests anything special.
    ASSERT_EQ(ap::SpriteInfo::descriptor()->field(5)->number(), 7);
    ap::SpriteInfo info;
    // The input order is 7, 6, 1, so output that kept either the order of arrival or that of
    // declaration would differ from the expected 1, 6, 7.
    ASSERT_TRUE(parseInto(info, WireMessage().varint(7, 32).message(6, WireMessage().varint(5, 1)).varint(1, 2).str()));
    EXPECT_EQ(info.SerializeAsString(),
              WireMessage().varint(1, 2).message(6, WireMessage().varint(5, 1)).varint(7, 32).str());
}

}
