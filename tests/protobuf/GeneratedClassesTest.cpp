// What the three asset schemas share: registration with the runtime, the
// standard wire rules (closed enums, packed or unpacked lists, unknown fields,
// malformed input) and the round trip of each root.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/unknown_field_set.h>

#include "SchemaTestSupport.h"
#include "protobuf/appearances.pb.h"
#include "protobuf/sounds.pb.h"
#include "protobuf/staticdata.pb.h"

namespace {

namespace ap = talvuren::protobuf::appearances;
namespace sd = talvuren::protobuf::staticdata;
namespace so = talvuren::protobuf::sounds;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptorProto;
using google::protobuf::Message;
using google::protobuf::UnknownField;
using namespace schema_test;

// What one schema must look like once it is registered. Rows pair with the root messages by
// position, so both arrays have to keep the same order.
struct RegisteredFile
{
    const char* name;
    const char* package;
    // Size in bytes of the schema's FileDescriptorProto as rebuilt by CopyTo, not the size of the
    // .proto text.
    size_t descriptorSize;
    // Top-level messages only; message_type_count leaves out types nested in other messages.
    int messages;
    int enums;
};

// The serialized descriptor is the compiled schema file: a misspelt name, a
// wrong type or label, a missing or extra field or enum value changes its size.
TEST(GeneratedClassesTest, EachSchemaIsRegisteredUnderItsBareFileName)
{
    const RegisteredFile files[] = {
        {"appearances.proto", "talvuren.protobuf.appearances", 7567, 30, 7},
        {"staticdata.proto", "talvuren.protobuf.staticdata", 1025, 8, 0},
        {"sounds.proto", "talvuren.protobuf.sounds", 17021, 11, 3},
    };
    // Reach the roots so that their files are linked in and registered.
    const Message* roots[] = {&ap::Appearances::default_instance(), &sd::Staticdata::default_instance(),
                              &so::Sounds::default_instance()};
    // One index walks both arrays, so a schema added to files also needs its root at the same
    // position in roots.
    for (size_t i = 0; i < std::size(files); ++i) {
        const RegisteredFile& expected = files[i];
        SCOPED_TRACE(expected.name);
        const auto* file = DescriptorPool::generated_pool()->FindFileByName(expected.name);
        // The following checks dereference the descriptor, so a failed lookup has to end the test
        // here.
        ASSERT_NE(file, nullptr);
        // Compares addresses: the root's own descriptor must belong to the very file object the
        // pool returned, not to an equal copy.
        EXPECT_EQ(roots[i]->GetDescriptor()->file(), file);
        EXPECT_EQ(file->package(), expected.package);
        EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
        EXPECT_EQ(file->dependency_count(), 0);
        EXPECT_EQ(file->message_type_count(), expected.messages);
        EXPECT_EQ(file->enum_type_count(), expected.enums);
        // CopyTo turns the runtime descriptor back into its message form, the only form here that
        // can be serialized and measured.
        FileDescriptorProto compiled;
        file->CopyTo(&compiled);
        EXPECT_EQ(compiled.SerializeAsString().size(), expected.descriptorSize);
    }
}

// One enum value fed to one field, with the outcome expected for it.
struct ClosedEnumCase
{
    // A default instance, borrowed for its descriptor and as a template for new messages; nothing
    // is parsed into it.
    const Message* prototype;
    int field;
    // Signed, because one of the enums reaches below zero.
    int32_t value;
    bool declared;
};

// A value the enum does not declare leaves the field absent and stays, with its
// key, among the message's unknown fields.
TEST(GeneratedClassesTest, ClosedEnumsKeepUndeclaredValuesAsUnknownFields)
{
    // The values sit at the edges of each enum, where a lost or added value shows. Market field 1
    // takes 1 and 31 but not 0 or 32; SpriteAnimation field 4 takes -1 and 1 but not -2 or 2.
    const ClosedEnumCase cases[] = {
        {&ap::AppearanceFlagMarket::default_instance(), 1, 0, false},
        {&ap::AppearanceFlagMarket::default_instance(), 1, 1, true},
        {&ap::AppearanceFlagMarket::default_instance(), 1, 31, true},
        {&ap::AppearanceFlagMarket::default_instance(), 1, 32, false},
        {&ap::AppearanceFlags::default_instance(), 64, 8, true},
        {&ap::AppearanceFlags::default_instance(), 64, 9, false},
        {&ap::AppearanceFlagHook::default_instance(), 1, 0, false},
        {&ap::AppearanceFlagHook::default_instance(), 1, 2, true},
        {&ap::AppearanceFlagHook::default_instance(), 2, 3, false},
        {&ap::FrameGroup::default_instance(), 1, 2, true},
        {&ap::FrameGroup::default_instance(), 1, 3, false},
        {&ap::AppearanceFlagDefaultAction::default_instance(), 1, 4, true},
        {&ap::AppearanceFlagDefaultAction::default_instance(), 1, 5, false},
        {&ap::SpriteAnimation::default_instance(), 4, -2, false},
        {&ap::SpriteAnimation::default_instance(), 4, -1, true},
        {&ap::SpriteAnimation::default_instance(), 4, 1, true},
        {&ap::SpriteAnimation::default_instance(), 4, 2, false},
        {&so::NumericSoundEffect::default_instance(), 2, 19, true},
        {&so::NumericSoundEffect::default_instance(), 2, 20, false},
        {&so::NumericSoundEffect::default_instance(), 2, 25, false},
        {&so::MusicTemplate::default_instance(), 3, 3, true},
        {&so::MusicTemplate::default_instance(), 3, 4, false},
    };
    for (const ClosedEnumCase& c : cases) {
        const FieldDescriptor* field = c.prototype->GetDescriptor()->FindFieldByNumber(c.field);
        ASSERT_NE(field, nullptr);
        SCOPED_TRACE(field->full_name() + " = " + std::to_string(c.value));
        // The enum travels as a plain varint, so the message can carry a number that the generated
        // setter's enum type does not name.
        const auto message = parseAs(*c.prototype, WireMessage().int32(c.field, c.value).str());
        ASSERT_NE(message, nullptr);
        // The cases cover several message types, so the result is read through reflection instead
        // of generated accessors.
        const auto* reflection = message->GetReflection();
        const auto& unknown = reflection->GetUnknownFields(*message);
        if (c.declared) {
            EXPECT_TRUE(reflection->HasField(*message, field));
            EXPECT_EQ(reflection->GetEnumValue(*message, field), c.value);
            // A declared value must land in the field alone, without a second copy among the
            // unknown fields.
            EXPECT_EQ(unknown.field_count(), 0);
        } else {
            EXPECT_FALSE(reflection->HasField(*message, field));
            // Exactly one entry must exist before field(0) may be read.
            ASSERT_EQ(unknown.field_count(), 1);
            EXPECT_EQ(unknown.field(0).number(), c.field);
            // The type is asserted first because varint() may be called only on an entry of the
            // varint type.
            ASSERT_EQ(unknown.field(0).type(), UnknownField::TYPE_VARINT);
            // A negative enum value is sign-extended to 64 bits on the wire, so the cast goes
            // through int64_t. For -2 the stored varint is 0xFFFFFFFFFFFFFFFE, not 0xFFFFFFFE.
            EXPECT_EQ(unknown.field(0).varint(), static_cast<uint64_t>(static_cast<int64_t>(c.value)));
        }
    }
}

// Copies a repeated field into 64-bit numbers in list order, so that enum and integer lists can be
// compared with the same expected vector. The field must be repeated and either an enum or a
// uint32: reflection accessors are typed, and calling one for another type is a fatal error.
std::vector<uint64_t> repeatedValues(const Message& message, const FieldDescriptor* field)
{
    const auto* reflection = message.GetReflection();
    std::vector<uint64_t> values;
    for (int i = 0; i < reflection->FieldSize(message, field); ++i) {
        if (field->type() == FieldDescriptor::TYPE_ENUM)
            values.push_back(static_cast<uint64_t>(reflection->GetRepeatedEnumValue(message, field, i)));
        else
            values.push_back(reflection->GetRepeatedUInt32(message, field, i));
    }
    return values;
}

// One list as sent and as it should read back.
struct RepeatedScalarCase
{
    const Message* prototype;
    int field;
    // Must hold at least one element, since the mixed form takes the first one apart from the
    // rest.
    std::vector<uint64_t> onWire;
    // The same as onWire, unless the enum does not declare some elements; those are missing here
    // while the others keep their order.
    std::vector<uint64_t> kept;
};

// The lists are declared unpacked, yet a packed block, one key per element, or
// both mixed read as the same list; serialising writes one key per element.
TEST(GeneratedClassesTest, RepeatedScalarsReadPackedAndUnpackedAlike)
{
    const RepeatedScalarCase cases[] = {
        {&ap::SpriteInfo::default_instance(), 5, {1, 300, 70000, 0xFFFFFFFF}, {1, 300, 70000, 0xFFFFFFFF}},
        {&ap::AppearanceFlags::default_instance(), 62, {1, 2, 10}, {1, 2, 10}},
        {&ap::AppearanceFlagMarket::default_instance(), 5, {0, 5, 10}, {0, 5, 10}},
        {&so::AmbienceObjectStream::default_instance(), 2, {5, 6, 7}, {5, 6, 7}},
        {&so::RandomSoundEffect::default_instance(), 1, {5, 6, 7}, {5, 6, 7}},
        // Undeclared professions are dropped from the list and kept unknown.
        {&ap::AppearanceFlags::default_instance(), 62, {1, 6, 10}, {1, 10}},
        {&ap::AppearanceFlagMarket::default_instance(), 5, {9, 4}, {4}},
    };
    for (const RepeatedScalarCase& c : cases) {
        const FieldDescriptor* field = c.prototype->GetDescriptor()->FindFieldByNumber(c.field);
        ASSERT_NE(field, nullptr);
        SCOPED_TRACE(field->full_name());
        const std::vector<uint64_t>& all = c.onWire;
        // Serves both as input and, further down, as the expected output of serialization.
        const std::string unpacked = WireMessage().unpacked(c.field, c.onWire).str();
        // The first element in a packed block, the rest one by one.
        const std::string mixed = WireMessage().packed(c.field, {all.front()}).str() +
            WireMessage().unpacked(c.field, {all.begin() + 1, all.end()}).str();
        const auto fromUnpacked = parseAs(*c.prototype, unpacked);
        // A packed block is a single length-delimited field holding the elements back to back, so
        // its key differs from the declared one in the wire type.
        const auto fromPacked = parseAs(*c.prototype, WireMessage().packed(c.field, c.onWire).str());
        const auto fromMixed = parseAs(*c.prototype, mixed);
        ASSERT_TRUE(fromUnpacked && fromPacked && fromMixed);
        // Only the unpacked reading is checked against the expected list. The other two are then
        // compared with that message, which ties all three to the same values.
        EXPECT_EQ(repeatedValues(*fromUnpacked, field), c.kept);
        // The comparison includes unknown fields, so an undeclared element inside a packed block
        // must end up as the same separate varint that the unpacked form leaves.
        EXPECT_TRUE(sameMessage(*fromPacked, *fromUnpacked));
        EXPECT_TRUE(sameMessage(*fromMixed, *fromUnpacked));
        // Each dropped element counts as one unknown field: {1, 6, 10} keeps two of three, which
        // leaves 3 - 2 = 1.
        EXPECT_EQ(fromUnpacked->GetReflection()->GetUnknownFields(*fromUnpacked).field_count(),
                  static_cast<int>(all.size() - c.kept.size()));
        // With a dropped element the bytes come back in another order, because unknown fields
        // follow the known ones: {1, 6, 10} is written as 1, 10, 6. Only complete lists can match
        // the input exactly.
        if (all.size() == c.kept.size()) {
            EXPECT_EQ(fromPacked->SerializeAsString(), unpacked);
        }
    }
}

// Names a string field by message type and number, one or more from each schema.
struct StringCase
{
    const Message* prototype;
    int field;
};

// In a proto2 schema a string field accepts arbitrary bytes when parsing, so text in another
// encoding must not make a file fail to load.
TEST(GeneratedClassesTest, StringsAreKeptAsBytesWithoutUtf8Check)
{
    const StringCase cases[] = {
        {&ap::Appearance::default_instance(), 4},
        {&ap::AppearanceFlagNPC::default_instance(), 2},
        {&sd::Creature::default_instance(), 2},
        {&so::Sound::default_instance(), 2},
    };
    // Mixes bytes that never occur in UTF-8, a lead byte without its continuation and an encoded
    // surrogate. The explicit length carries the string past the zero byte; without it the string
    // would stop after seven bytes.
    const std::string invalid("\xff\xfe\xc3(\xed\xa0\x80\0end", 10);
    for (const StringCase& c : cases) {
        const FieldDescriptor* field = c.prototype->GetDescriptor()->FindFieldByNumber(c.field);
        SCOPED_TRACE(field->full_name());
        const std::string file = WireMessage().bytes(c.field, invalid).str();
        const auto message = parseAs(*c.prototype, file);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetReflection()->GetString(*message, field), invalid);
        // The message holds this field only, so its output must equal the input byte for byte.
        EXPECT_EQ(message->SerializeAsString(), file);
    }
}

// Parameter of the root tests: a root type and a builder for a valid file of it.
struct RootCase
{
    // Becomes the last part of the test name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    const Message* prototype;
    std::function<WireMessage()> file;
};

// Needs no set-up of its own; each test builds its messages from the parameter.
class RootTest : public testing::TestWithParam<RootCase>
{};

// Zero bytes are a valid message without fields, and parsing replaces the old content instead of
// merging into it.
TEST_P(RootTest, EmptyInputClearsTheRootAndSucceeds)
{
    std::unique_ptr<Message> root(GetParam().prototype->New());
    ASSERT_TRUE(parseInto(*root, GetParam().file().str()));
    // Proves that there was something to clear; otherwise the checks below would hold for a root
    // that was never filled.
    ASSERT_GT(presentFieldCount(*root), 0u);
    EXPECT_TRUE(parseInto(*root, ""));
    EXPECT_EQ(presentFieldCount(*root), 0u);
    EXPECT_EQ(root->GetReflection()->GetUnknownFields(*root).field_count(), 0);
}

// Compares messages, not bytes, so the builder need not write fields in the order the serializer
// uses.
TEST_P(RootTest, SerialisedRootParsesBackEqual)
{
    const auto parsed = parseAs(*GetParam().prototype, GetParam().file().str());
    ASSERT_NE(parsed, nullptr);
    const auto again = parseAs(*GetParam().prototype, parsed->SerializeAsString());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(sameMessage(*parsed, *again));
}

// Each prefix of a file parses exactly when it ends between two fields.
TEST_P(RootTest, FileCutInsideAFieldFails)
{
    const WireMessage file = GetParam().file();
    // One flag per prefix length, from 0 to the whole file, hence one more than its size.
    std::vector<bool> atFieldEnd(file.size() + 1, false);
    // The empty prefix ends between fields too, though no field end marks it.
    atFieldEnd[0] = true;
    for (size_t end : file.fieldEnds())
        atFieldEnd[end] = true;
    // Two fields of two bytes each would end at 2 and 4: lengths 0, 2 and 4 parse, 1 and 3 fail. A
    // cut between two fields of a nested message also fails, because the outer length then runs
    // past the input.
    for (size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " of " + std::to_string(file.size()) + " bytes");
        const bool parsed = parseAs(*GetParam().prototype, file.str().substr(0, length)) != nullptr;
        EXPECT_EQ(parsed, atFieldEnd[length]);
    }
}

TEST_P(RootTest, MalformedInputFails)
{
    // Most faults use field 15, which no root declares, so they must be caught while an unknown
    // field is skipped. A varint has at most ten bytes, so the eleventh is one too many. In the
    // nested case the inner length is 5 but only "a" follows inside the message. The two trailing
    // fields supply exactly the four missing bytes, so only the limit of the enclosing message can
    // reveal the fault.
    const std::pair<const char*, std::string> cases[] = {
        {"field number 0", WireMessage().varint(0, 1).str()},
        {"wire type 6", WireMessage().key(15, WireMessage::WireType(6)).raw("\x01").str()},
        {"wire type 7", WireMessage().key(15, WireMessage::WireType(7)).raw("\x01").str()},
        {"key cut short", "\x80"},
        {"varint cut short", WireMessage().key(15, WireMessage::Varint).raw("\xff\xff").str()},
        {"varint of eleven bytes",
         WireMessage().key(15, WireMessage::Varint).raw("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01").str()},
        {"length past the end",
         WireMessage().key(15, WireMessage::LengthDelimited).raw(WireMessage::varintBytes(5) + "ab").str()},
        // Field 1 of every root is a list of messages whose field 2 is length-delimited.
        {"length past the end of its message",
         WireMessage()
             .bytes(1, WireMessage().key(2, WireMessage::LengthDelimited).raw(WireMessage::varintBytes(5) + "a").str())
             .varint(15, 1)
             .varint(15, 1)
             .str()},
        {"fixed 32 bits with two bytes left", WireMessage().key(15, WireMessage::Fixed32).raw("\x01\x02").str()},
        {"fixed 64 bits with seven bytes left", WireMessage().key(15, WireMessage::Fixed64).raw("1234567").str()},
        {"group never closed", WireMessage().key(15, WireMessage::StartGroup).varint(1, 1).str()},
        {"group closed by another number",
         WireMessage().key(15, WireMessage::StartGroup).key(16, WireMessage::EndGroup).str()},
    };
    const std::string valid = GetParam().file().str();
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(parseAs(*GetParam().prototype, bytes), nullptr);
        // A good file followed by the fault fails as well.
        EXPECT_EQ(parseAs(*GetParam().prototype, valid + bytes), nullptr);
    }
}

// Field numbers the schema does not declare, and declared numbers met with
// another wire type, are kept as they came and written back after the known
// fields; they change no declared field.
TEST_P(RootTest, UnknownFieldsSurviveARoundTripAndChangeNothingElse)
{
    const std::string known = GetParam().file().str();
    // Six fields: a varint, a fixed32, a fixed64, a message, a group and field 1 with the wrong
    // wire type. The group's start, content and end come from separate calls but count as one
    // unknown field.
    const WireMessage unknownFields =
        WireMessage()
            .varint(99, 12345)
            .fixed32(100, 0xdeadbeef)
            .raw(WireMessage().key(101, WireMessage::Fixed64).str() + "ABCDEFGH")
            .message(6, WireMessage().varint(1, 9).bytes(2, "next")) // 6: after every root's last field
            .raw(WireMessage().key(103, WireMessage::StartGroup).varint(1, 7).str())
            .key(103, WireMessage::EndGroup)
            .varint(1, 4); // the root's field 1 is a list of messages
    const std::string& unknown = unknownFields.str();
    // The first unknown field comes before the known ones, the others after.
    const size_t split = unknownFields.fieldEnds().front();
    const auto plain = parseAs(*GetParam().prototype, known);
    const auto extended = parseAs(*GetParam().prototype, unknown.substr(0, split) + known + unknown.substr(split));
    ASSERT_TRUE(plain && extended);
    const auto* reflection = extended->GetReflection();
    EXPECT_EQ(reflection->GetUnknownFields(*extended).field_count(), 6);
    // Serialization moves field 99 behind the known fields while the unknown ones keep their own
    // order, so the two pieces join up again as the original string.
    EXPECT_EQ(extended->SerializeAsString(), plain->SerializeAsString() + unknown);

    const auto reparsed = parseAs(*GetParam().prototype, extended->SerializeAsString());
    ASSERT_NE(reparsed, nullptr);
    EXPECT_TRUE(sameMessage(*reparsed, *extended));
    // Without its unknown fields the message must equal the plain one, which also shows that the
    // stray field 1 added no list element. This changes extended, so it has to follow the
    // comparisons that need it whole.
    reflection->MutableUnknownFields(extended.get())->Clear();
    EXPECT_TRUE(sameMessage(*extended, *plain));
}

// Runs the five root tests for each of the three schemas, fifteen in total, and names them by root
// instead of by index.
INSTANTIATE_TEST_SUITE_P(AssetRoots, RootTest,
                         testing::Values(RootCase{"Appearances", &ap::Appearances::default_instance(), appearancesFile},
                                         RootCase{"Staticdata", &sd::Staticdata::default_instance(), staticdataFile},
                                         RootCase{"Sounds", &so::Sounds::default_instance(), soundsFile}),
                         [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

}
