/*
 * Feeds hand-built wire bytes to the generated static data classes and checks what their accessors
 * return. The bytes are put together by field number, independently of the generated serialiser,
 * so a wrong number or type in the schema shows up as a missing or different value. One shared
 * sample covers every list; the other tests build small messages of their own for negative numbers
 * and for fields that occur twice.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "SchemaTestSupport.h"
#include "protobuf/staticdata.pb.h"

namespace schema_test {

// The expectations in the first test repeat these literals, so a value changed here has to change
// there too. Fields left out are deliberate cases as well: the cave rat has neither outfit nor
// category.
WireMessage staticdataFile()
{
    // Four different values, so that two colour fields swapped in the schema cannot pass
    // unnoticed.
    const WireMessage colors = WireMessage().int32(1, 78).int32(2, 69).int32(3, 58).int32(4, 76);
    const WireMessage rat = WireMessage()
                                .varint(1, 21)
                                .bytes(2, "rat")
                                .message(3, WireMessage().int32(1, 21).message(2, colors).int32(3, 3))
                                .varint(4, 1);
    const WireMessage mimic = WireMessage().varint(1, 1040).bytes(2, "mimic").message(3, WireMessage().int32(4, 2472));
    const WireMessage house = WireMessage()
                                  .varint(1, 2001)
                                  .bytes(2, "Harbour Flats")
                                  .bytes(3, "two rooms")
                                  .varint(4, 50000)
                                  .varint(5, 2)
                                  .message(6, WireMessage().varint(1, 32100).varint(2, 31900).varint(3, 7))
                                  .varint(7, 48)
                                  .varint(8, 0)
                                  .bytes(9, "Port Hope")
                                  .varint(10, 1);
    // Elements of a repeated field keep their wire order: the two entries of field 1 become
    // monsters(0) and monsters(1). The mimic goes into field 4, which is read back as bosses.
    return WireMessage()
        .message(1, rat)
        .message(1, WireMessage().varint(1, 22).bytes(2, "cave rat"))
        .message(2, WireMessage().varint(1, 1).bytes(2, "Allow Cookies?").bytes(3, "a secret").varint(4, 1))
        .message(3, house)
        .message(4, mimic)
        .message(5, WireMessage().varint(1, 4).bytes(2, "The Postman Missions"));
}

}

namespace {

namespace sd = talvuren::protobuf::staticdata;
using namespace schema_test;

TEST(StaticdataSchemaTest, ReadsRacesAndTheOtherListsThroughTheGeneratedAccessors)
{
    const sd::Staticdata data = parsed<sd::Staticdata>(staticdataFile().str());
    // ASSERT rather than EXPECT for the sizes: a wrong count ends the test before the indexed
    // accessors below read past the list.
    ASSERT_EQ(data.monsters_size(), 2);
    const sd::Creature& rat = data.monsters(0);
    EXPECT_EQ(rat.raceid(), 21u);
    EXPECT_EQ(rat.name(), "rat");
    EXPECT_TRUE(rat.has_category());
    EXPECT_EQ(rat.category(), 1u);
    EXPECT_EQ(rat.outfit().looktype(), 21);
    EXPECT_EQ(rat.outfit().lookaddons(), 3);
    EXPECT_TRUE(rat.outfit().has_colors());
    EXPECT_EQ(rat.outfit().colors().head(), 78);
    EXPECT_EQ(rat.outfit().colors().feet(), 76);

    // A race without outfit or category reads the shared default outfit.
    const sd::Creature& caveRat = data.monsters(1);
    EXPECT_FALSE(caveRat.has_category());
    EXPECT_FALSE(caveRat.has_outfit());
    EXPECT_EQ(&caveRat.outfit(), &sd::Outfit::default_instance());
    // The default outfit's own colours are again a default instance, so chained getters work
    // without a presence check at each level.
    EXPECT_EQ(&caveRat.outfit().colors(), &sd::OutfitColors::default_instance());

    ASSERT_EQ(data.bosses_size(), 1);
    EXPECT_EQ(data.bosses(0).outfit().lookitem(), 2472);
    EXPECT_FALSE(data.bosses(0).outfit().has_colors());

    ASSERT_EQ(data.achievements_size(), 1);
    EXPECT_EQ(data.achievements(0).grade(), 1u);
    ASSERT_EQ(data.houses_size(), 1);
    const sd::House& house = data.houses(0);
    EXPECT_EQ(house.rent(), 50000u);
    EXPECT_EQ(house.position().z(), 7u);
    EXPECT_EQ(house.sqms(), 48u);
    // The zero was written explicitly, so the field is present and false; presence and value are
    // checked separately for that reason.
    EXPECT_TRUE(house.has_isguildhall());
    EXPECT_FALSE(house.isguildhall());
    EXPECT_EQ(house.city(), "Port Hope");
    EXPECT_TRUE(house.isshop());
    ASSERT_EQ(data.quests_size(), 1);
    EXPECT_EQ(data.quests(0).name(), "The Postman Missions");
}

// Negative look values are int32 varints of ten bytes.
TEST(StaticdataSchemaTest, NegativeLookValuesReadBack)
{
    const WireMessage outfit = WireMessage().int32(1, -5).message(2, WireMessage().int32(1, -1)).int32(4, INT32_MIN);
    // A negative int32 is sign-extended to 64 bits before encoding. For -5 that makes one tag byte
    // plus ten varint bytes, so the first field ends at 11.
    EXPECT_EQ(outfit.fieldEnds().front(), 11u);
    const sd::Staticdata data =
        parsed<sd::Staticdata>(WireMessage().message(1, WireMessage().message(3, outfit)).str());
    const sd::Outfit& read = data.monsters(0).outfit();
    EXPECT_EQ(read.looktype(), -5);
    EXPECT_EQ(read.colors().head(), -1);
    EXPECT_EQ(read.lookitem(), INT32_MIN);
}

TEST(StaticdataSchemaTest, RepeatedOutfitAndColoursMergeFieldByField)
{
    // Scalars and nested messages treat a second occurrence differently: raceid goes from 5 to 6
    // because the last one wins, while the two outfits are merged. Looktype 100 survives from the
    // first and lookaddons 1 comes from the second.
    const WireMessage creature =
        WireMessage()
            .varint(1, 5)
            .message(3, WireMessage().int32(1, 100).message(2, WireMessage().int32(1, 1).int32(2, 2)))
            .bytes(2, "first")
            .message(3, WireMessage().int32(3, 1).message(2, WireMessage().int32(2, 20).int32(4, 4)))
            .varint(1, 6)
            .bytes(2, "second");
    const sd::Staticdata data = parsed<sd::Staticdata>(WireMessage().message(4, creature).str());
    const sd::Creature& read = data.bosses(0);
    EXPECT_EQ(read.raceid(), 6u);
    EXPECT_EQ(read.name(), "second");
    EXPECT_EQ(read.outfit().looktype(), 100);
    EXPECT_EQ(read.outfit().lookaddons(), 1);
    // The merge also reaches the nested colours: head 1 only in the first, body 2 replaced by 20,
    // feet 4 only in the second, and legs in neither, so it stays unset.
    const sd::OutfitColors& colors = read.outfit().colors();
    EXPECT_EQ(colors.head(), 1);
    EXPECT_EQ(colors.body(), 20);
    EXPECT_FALSE(colors.has_legs());
    EXPECT_EQ(colors.feet(), 4);
}

}
