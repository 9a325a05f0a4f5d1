/*
 * Runs the client protocol against a scripted server and checks frames in both directions. Sending
 * tests look at the bytes the server received: size field, checksum or sequence number, padding
 * and encryption. Receiving tests script valid, damaged or compressed frames and compare the
 * messages handed on, the errors and the log. Where the client version matters it is set before
 * connecting, since it decides whether a world-name line opens the connection. Reading begins at
 * startReading(), and the tests then poll until the client or the script has got far enough.
 */
#include "ProtocolTestSupport.h"

#include "support/AllocationCounter.h"

#include <functional>

using namespace std::string_literals;
using gamewire::Compression;
using gamewire::Fault;
using Integrity = gamewire::WireFormat::Integrity;

namespace {

// Repeats a run of 23 byte values, so seed 'a' gives 'a' to 'w' and starts again. As 23 shares no
// factor with the 8-byte block, neighbouring blocks differ and a lost or swapped block shows up in
// a comparison.
std::string text(size_t size, char seed)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(seed + i % 23);
    return bytes;
}

// Takes a copy because the decryption works in place. The length has to be a multiple of XTEA's
// 8-byte block.
std::string decrypted(std::string bytes)
{
    gamewire::xteaDecrypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), TestKey);
    return bytes;
}

// What the client puts on the wire, byte by byte.
struct SentFrameCase
{
    const char* name;
    uint16_t version;
    gamewire::WireFormat format;
    std::string body;
    // The frame's first two bytes, low byte first. In the ByteCount layout they count bytes and
    // include the 4-byte checksum or sequence field: 4 + 8 gives 12. In the BlockCount layout they
    // count 8-byte blocks and leave that field out.
    std::string sizeField;
    // The bytes under XTEA, after decryption.
    std::string plain;
};

// GoogleTest finds this overload by the argument's type and prints the name; without it a failure
// would dump the struct's raw bytes.
void PrintTo(const SentFrameCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProtocolSentFrame : public ProtocolTest, public testing::WithParamInterface<SentFrameCase>
{};

TEST_P(ProtocolSentFrame, HasTheLayoutOfItsClientVersion)
{
    const SentFrameCase& c = GetParam();
    version.set(c.version);
    ServerScript script = scriptFor(c.version);
    script.wire(c.format).expectFrame();
    // Counted before the script is moved into the server, after which it can no longer be relied
    // on.
    const size_t steps = script.steps().size();
    const TestProtocolPtr protocol = connectWith(std::move(script), c.format);

    protocol->send(messageOf(c.body));
    ASSERT_TRUE(serverDoneWith(steps));
    // The frame under test is the last item received: from version 1200 on the world-name line
    // comes before it.
    const ReceivedItem frame = server.record(0).received.back();
    ASSERT_EQ(frame.frame.problem, "");
    EXPECT_EQ(frame.frame.body, c.body);
    // Two bytes of size field, four of checksum or sequence number, and the encrypted part, whose
    // length XTEA does not change.
    EXPECT_EQ(frame.bytes.size(), 2 + 4 + c.plain.size());
    EXPECT_EQ(frame.bytes.substr(0, 2), c.sizeField);
    // Offset 6 passes the size field and the checksum or sequence number, which are not encrypted.
    EXPECT_EQ(decrypted(frame.bytes.substr(6)), c.plain);
    // The world-name line takes no sequence number, so the first framed message still carries 0.
    if (c.format.integrity == Integrity::Checksum)
        EXPECT_TRUE(frame.frame.checksumValid);
    else
        EXPECT_EQ(frame.frame.sequence, 0u);
}

// In the BlockCount layout the padding count takes a byte of its own. Seven body bytes fill one
// block with it, while eight make 9 and need 7 zero bytes to reach 16, hence a size field of 2.
// The literals are split after the count because the digits that follow would otherwise be read as
// part of the hex escape.
const SentFrameCase SentFrameCases[] = {
    // The inner length, 3 bytes and 3 zero bytes; the checksum covers the 8
    // encrypted bytes; the size field counts 12.
    {"ByteCountChecksumXtea", 1100, byteCountWire(Integrity::Checksum, true), "\x0A\x0B\x0C", "\x0C\x00"s,
     "\x03\x00\x0A\x0B\x0C\x00\x00\x00"s},
    // The padding count 4, 3 bytes and 4 zero bytes: one block.
    {"BlockCountSequenceXtea", 1405, blockCountWire(true), "\x0A\x0B\x0C", "\x01\x00"s,
     "\x04\x0A\x0B\x0C\x00\x00\x00\x00"s},
    // A body of 7 bytes fills its block: padding count 0, no zero bytes.
    {"BlockCountWithoutPadding", 1405, blockCountWire(true), "1234567", "\x01\x00"s,
     "\x00"s
     "1234567"},
    {"BlockCountFullPadding", 1405, blockCountWire(true), "12345678", "\x02\x00"s,
     "\x07"s
     "12345678"
     "\x00\x00\x00\x00\x00\x00\x00"s},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ProtocolSentFrame, testing::ValuesIn(SentFrameCases),
                         [](const testing::TestParamInfo<SentFrameCase>& info) { return info.param.name; });

// Raw messages go out as they are, and the recorder gets every message before
// it is framed.
class SentRecorder final : public PacketRecording
{
public:
    std::vector<std::string> sent;
    std::vector<std::string> received;

    void recordSent(const OutputMessage& message) override { sent.emplace_back(message.getBuffer()); }
    // Keeps only what is still unread, so header fields the protocol has already taken are absent.
    void recordReceived(const InputMessage& message) override { received.push_back(unreadBytes(message)); }
};

TEST_F(ProtocolTest, FramesAreNumberedFromZeroAndRawMessagesCarryNoNumber)
{
    version.set(1405);
    const gamewire::WireFormat format = blockCountWire(false);
    ServerScript script;
    // The raw message has no size field to go by, so the server is told to expect exactly its 3
    // bytes.
    script.expectLine().wire(format).expectFrame().expectBytes(3).expectFrames(2).send("in");
    auto recorder = std::make_shared<SentRecorder>();
    server.addScript(std::move(script));
    const TestProtocolPtr protocol = makeProtocol();
    protocol->setPacketRecorder(recorder);
    protocol->connect("game.test", server.port());
    ASSERT_TRUE(pollUntil([&] { return protocol->connects == 1; }));

    protocol->send(messageOf("first"));
    protocol->send(messageOf("raw"), true);
    protocol->send(messageOf("second"));
    protocol->send(messageOf("third"));
    protocol->startReading();
    // The wait covers seven steps because expectFrames(2) counts as two.
    ASSERT_TRUE(serverDoneWith(7));
    ASSERT_TRUE(pollUntil([&] { return protocol->messages.size() == 1; }));

    const ConnectionRecord record = server.record(0);
    EXPECT_EQ(record.received[0].bytes, "Meridian\n");
    EXPECT_EQ(record.received[1].frame.sequence, 0u);
    EXPECT_EQ(record.received[1].frame.body, "first");
    EXPECT_EQ(record.received[2].bytes, "raw");
    EXPECT_EQ(record.received[3].frame.sequence, 1u);
    EXPECT_EQ(record.received[4].frame.sequence, 2u);
    EXPECT_EQ(record.received[4].frame.body, "third");
    // The three framed messages took 0, 1 and 2; the raw one between them used no number.
    EXPECT_EQ(protocol->getFraming().getSendSequence(), 3u);
    // The world-name line reaches the recorder as well, so leaving it out of a record file is up
    // to PacketRecorder and not to the protocol.
    EXPECT_EQ(recorder->sent, (std::vector<std::string>{"Meridian\n", "first", "raw", "second", "third"}));
    // Received without XTEA in this layout, the message starts at its padding count.
    EXPECT_EQ(recorder->received, (std::vector<std::string>{"\x05in\0\0\0\0\0"s}));
}

// The world-name line comes first from client version 1200 on.
struct WorldNameCase
{
    uint16_t version;
    bool line;
};

class ProtocolWorldName : public ProtocolTest, public testing::WithParamInterface<WorldNameCase>
{};

TEST_P(ProtocolWorldName, OpensTheConnectionFromVersion1200)
{
    version.set(GetParam().version);
    ServerScript script;
    // Nine bytes are "Meridian" and its line break. Three are a size field and the one-byte body,
    // enough to tell which of the two came first.
    script.expectBytes(GetParam().line ? 9 : 3);
    const TestProtocolPtr protocol = connectWith(std::move(script));
    protocol->send(messageOf("x"));
    ASSERT_TRUE(serverDoneWith(1));
    const std::string first = server.record(0).received[0].bytes;
    if (GetParam().line) {
        EXPECT_EQ(first, "Meridian\n");
        // The line and sequenced framing come together: version 1200 has both and 1199 neither.
        EXPECT_TRUE(protocol->getFraming().isSequencedPackets());
    } else {
        // The size field counts 1 for the single byte "x", which follows it directly, with no
        // checksum or padding count.
        EXPECT_EQ(first.substr(0, 3), "\x01\x00x"s) << "a framed message comes first";
        EXPECT_FALSE(protocol->getFraming().isSequencedPackets());
    }
}

// 1199 and 1200 stand on either side of the change, so a limit that is off by one fails.
INSTANTIATE_TEST_SUITE_P(Versions, ProtocolWorldName,
                         testing::Values(WorldNameCase{1199, false}, WorldNameCase{1200, true},
                                         WorldNameCase{1405, true}),
                         [](const testing::TestParamInfo<WorldNameCase>& info) {
                             return std::to_string(info.param.version);
                         });

// Every layout the server can speak arrives as the bodies it sent.
struct ReceiveCase
{
    const char* name;
    uint16_t version;
    gamewire::WireFormat format;
};

void PrintTo(const ReceiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProtocolReceive : public ProtocolTest, public testing::WithParamInterface<ReceiveCase>
{};

TEST_P(ProtocolReceive, HandsOnTheBodiesTheServerSent)
{
    const ReceiveCase& c = GetParam();
    version.set(c.version);
    // The bodies range from 1 to 4096 bytes and go out alone, dripped and two at once. The client
    // therefore has to join a frame that arrives in parts and split frames that arrive together.
    const std::vector<std::string> bodies = {"\x01", "\x02\x03", text(7, 'a'), text(300, 'b'), text(4096, 'c')};
    ServerScript script = scriptFor(c.version);
    script.wire(c.format).send(bodies[0]).drip(bodies[1]).sendTogether({bodies[2], bodies[3]}).send(bodies[4]);
    // The script and the client get the same format; if they differed, the frames would not be
    // readable.
    const TestProtocolPtr protocol = connectWith(std::move(script), c.format);
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return protocol->messages.size() == bodies.size(); }));

    for (size_t i = 0; i < bodies.size(); ++i) {
        std::string expected = bodies[i];
        // Without XTEA nothing takes the padding away: the message starts at
        // its count and ends in the zero bytes.
        if (c.format.layout == gamewire::WireFormat::Layout::BlockCount && !c.format.xtea) {
            // The count byte, the body and the padding fill whole blocks: for 300 bytes, 300 % 8
            // is 4, so the padding is 3 and 1 + 300 + 3 makes 304. A body of 7 bytes needs none.
            const size_t padding = 7 - expected.size() % 8;
            expected = static_cast<char>(padding) + expected + std::string(padding, '\0');
        }
        EXPECT_EQ(protocol->messages[i], expected) << "message " << i;
    }
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// ByteCount appears with no integrity field, a checksum and a sequence number, each with and
// without XTEA. BlockCount appears with and without XTEA.
const ReceiveCase ReceiveCases[] = {
    {"ByteCountPlain", 1100, byteCountWire(Integrity::None, false)},
    {"ByteCountChecksum", 1100, byteCountWire(Integrity::Checksum, false)},
    {"ByteCountSequence", 1100, byteCountWire(Integrity::Sequence, false)},
    {"ByteCountXtea", 1100, byteCountWire(Integrity::None, true)},
    {"ByteCountChecksumXtea", 1100, byteCountWire(Integrity::Checksum, true)},
    {"ByteCountSequenceXtea", 1300, byteCountWire(Integrity::Sequence, true)},
    {"BlockCountSequence", 1405, blockCountWire(false)},
    {"BlockCountSequenceXtea", 1405, blockCountWire(true)},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ProtocolReceive, testing::ValuesIn(ReceiveCases),
                         [](const testing::TestParamInfo<ReceiveCase>& info) { return info.param.name; });

TEST_F(ProtocolTest, ABlockCountOfZeroReadsOnlyTheSequenceField)
{
    version.set(1405);
    ServerScript script;
    // A size field of 0 blocks still has 4 bytes of sequence number after it, which must be taken
    // off the stream or the next frame would be read out of step. The number 77 on a first frame
    // is accepted, so an unexpected value is no fault here.
    script.expectLine().wire(blockCountWire(false)).sendRaw(gamewire::u16(0) + gamewire::u32(77)).send("next");
    const TestProtocolPtr protocol = connectWith(std::move(script), blockCountWire(false));
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return protocol->messages.size() == 2; }));
    EXPECT_EQ(protocol->messages[0], "");
    // 1 count byte, 4 body bytes and 3 zero bytes make one block; the padding stays because the
    // format has no XTEA.
    EXPECT_EQ(protocol->messages[1], "\x03next\0\0\0"s);
}

// A frame that fails a check is logged once and dropped, and the connection
// ends with a "bad message" error: the stream is out of step and nothing after
// the frame can be read, so waiting for more would wait for ever.
struct ReceiveFaultCase
{
    const char* name;
    uint16_t version;
    gamewire::WireFormat format;
    // Adds the damaged frame to the script, between a good frame and one that must not be
    // delivered.
    std::function<void(ServerScript&)> misbehave;
    // Each fragment has to occur in exactly one error line, and the number of error lines must
    // equal the number of fragments, so an extra line fails the test too.
    std::vector<const char*> logged;
};

void PrintTo(const ReceiveFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProtocolReceiveFault : public ProtocolTest, public testing::WithParamInterface<ReceiveFaultCase>
{};

TEST_P(ProtocolReceiveFault, DropsTheFrameAndEndsTheConnectionWithAnError)
{
    const ReceiveFaultCase& c = GetParam();
    version.set(c.version);
    ServerScript script = scriptFor(c.version);
    // A good frame goes first to show that both sides agree on the format, so the error can be
    // laid to the damaged frame after it.
    script.wire(c.format).send("good");
    c.misbehave(script);
    script.send("never read");
    const TestProtocolPtr protocol = connectWith(std::move(script), c.format);
    protocol->startReading();

    ASSERT_TRUE(pollUntil([&] { return !protocol->errors.empty(); }));
    // The server notices the close later than the client reports its error, so this is waited for
    // separately.
    ASSERT_TRUE(pollUntil([&] { return server.record(0).peerClosed; })) << "the client closes its side";

    EXPECT_EQ(protocol->messages, std::vector<std::string>{"good"});
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{std::make_error_code(std::errc::bad_message)});
    EXPECT_FALSE(protocol->isConnected());
    for (const char* line : c.logged)
        EXPECT_EQ(log.count(Fw::LogError, line), 1) << line;
    EXPECT_EQ(log.count(Fw::LogError), static_cast<int>(c.logged.size()));
}

// The limits follow from the layouts: 8192 blocks of 8 bytes and the 4-byte sequence field make
// 65540. A failed decryption logs two lines, the cause and the failure itself. Both BlockCount
// formats here use XTEA, which takes the padding away, so the frame before the fault arrives as
// plain "good".
const ReceiveFaultCase ReceiveFaultCases[] = {
    {"BadChecksum",
     1100,
     byteCountWire(Integrity::Checksum, false),
     [](ServerScript& s) { s.sendFault(Fault::BadChecksum); },
     {"got a network message with invalid checksum, header: "}},
    {"SizeZero",
     1100,
     byteCountWire(Integrity::None, false),
     [](ServerScript& s) { s.sendFault(Fault::SizeZero); },
     {"invalid packet size = 0"}},
    {"BlockCount8192",
     1405,
     blockCountWire(true),
     [](ServerScript& s) { s.sendFault(Fault::BlockCount8192); },
     {"invalid packet size = 65540"}},
    {"OddEncryptedLength",
     1100,
     byteCountWire(Integrity::Checksum, true),
     [](ServerScript& s) { s.sendFault(Fault::OddEncryptedLength); },
     {"invalid encrypted network message", "failed to decrypt message"}},
    {"OversizePadding",
     1405,
     blockCountWire(true),
     [](ServerScript& s) { s.sendFault(Fault::OversizePadding); },
     {"invalid decrypted network message", "failed to decrypt message"}},
    {"OversizeInnerLength",
     1100,
     byteCountWire(Integrity::None, true),
     [](ServerScript& s) { s.sendFault(Fault::OversizeInnerLength); },
     {"invalid decrypted network message", "failed to decrypt message"}},
    {"WrappingInnerLength",
     1100,
     byteCountWire(Integrity::Checksum, true),
     [](ServerScript& s) { s.sendFault(Fault::WrappingInnerLength); },
     {"invalid decrypted network message", "failed to decrypt message"}},
    // Too short for its sequence field: the message's own read fails.
    {"TooShortForItsFields",
     1100,
     byteCountWire(Integrity::Sequence, false),
     [](ServerScript& s) { s.sendRaw(gamewire::u16(2) + "ab"); },
     {"network message dropped: InputMessage eof reached"}},
    // Nothing left to decrypt, so no padding count to read.
    {"NothingToDecrypt",
     1405,
     blockCountWire(true),
     [](ServerScript& s) { s.sendRaw(gamewire::u16(0) + gamewire::u32(1)); },
     {"network message dropped: InputMessage eof reached"}},
};

INSTANTIATE_TEST_SUITE_P(Faults, ProtocolReceiveFault, testing::ValuesIn(ReceiveFaultCases),
                         [](const testing::TestParamInfo<ReceiveFaultCase>& info) { return info.param.name; });

TEST_F(ProtocolTest, TheChecksumLineShowsTheHeaderBytes)
{
    ServerScript script;
    script.wire(byteCountWire(Integrity::Checksum, false)).sendFault(Fault::BadChecksum, "abc");
    const TestProtocolPtr protocol = connectWith(std::move(script), byteCountWire(Integrity::Checksum, false));
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return log.count(Fw::LogError) == 1; }));
    // Rebuilds the damaged checksum the server sent: Adler-32 of "abc" is 0x024D0127, and with one
    // bit flipped it is 0x024C0127.
    const std::string checksum = gamewire::u32(gamewire::adler32("abc") ^ 0x00010000);
    // The size field counts 7, for 4 checksum bytes and 3 body bytes. With its own 2 bytes the
    // frame comes to the 9 shown at the end of the line.
    std::string header = "07 00 ";
    // The cast keeps bytes above 7F from being formatted as negative numbers where char is signed.
    for (const char byte : checksum)
        header += fmt::format("{:02X} ", static_cast<uint8_t>(byte));
    EXPECT_EQ(log.count(Fw::LogError, "invalid checksum, header: " + header + ", size: 9"), 1);
}

// Compressed bodies: the first one decides how all of them are inflated.
TEST_F(ProtocolTest, AWholeStreamFirstMakesEveryBodyAStreamOfItsOwn)
{
    version.set(1405);
    const std::string a = text(2000, 'a'), b = text(50, 'b'), c = text(70, 'c');
    ServerScript script;
    script.expectLine().wire(blockCountWire(true)).send(a, Compression::WholeStream).send(b, Compression::WholeStream);
    // The uncompressed body passes without changing the choice made by the first compressed one.
    // The piece after it has no stream end, so it fails when read as a stream of its own, and the
    // last frame is not reached.
    script.send("plain").send(c, Compression::SyncPiece).send("never read");
    const TestProtocolPtr protocol = connectWith(std::move(script), blockCountWire(true));
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return log.count(Fw::LogError) > 0; }));
    // Gives the connection error, and any message delivered wrongly after the failure, time to
    // arrive before the checks.
    pollSome();

    EXPECT_EQ(protocol->messages, (std::vector<std::string>{a, b, "plain"}));
    EXPECT_EQ(protocol->getInflateMode(), MessageInflater::PerMessage);
    EXPECT_EQ(log.count(Fw::LogError, "failed to decompress message - "), 1);
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{std::make_error_code(std::errc::bad_message)});
}

class ProtocolStreamPieces : public ProtocolTest, public testing::WithParamInterface<Compression>
{};

TEST_P(ProtocolStreamPieces, ArePiecesOfOneStreamFromTheFirstPieceOn)
{
    version.set(1405);
    // The second body repeats the first, so its piece can refer back to bytes already sent.
    // Inflating it needs the history kept from the first piece.
    const std::string a = text(2000, 'a'), b = text(2000, 'a') + "b", c = text(100, 'c');
    ServerScript script;
    // The uncompressed body between the pieces checks that it does not disturb the shared stream;
    // the piece after it must still inflate.
    script.expectLine().wire(blockCountWire(true)).send(a, GetParam()).send(b, GetParam()).send("plain");
    script.send(c, GetParam());
    const TestProtocolPtr protocol = connectWith(std::move(script), blockCountWire(true));
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return protocol->messages.size() == 4; }));
    EXPECT_EQ(protocol->messages, (std::vector<std::string>{a, b, "plain", c}));
    EXPECT_EQ(protocol->getInflateMode(), MessageInflater::WholeConnection);
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

INSTANTIATE_TEST_SUITE_P(Trailers, ProtocolStreamPieces,
                         testing::Values(Compression::SyncPiece, Compression::SyncPieceWithoutTrailer),
                         [](const testing::TestParamInfo<Compression>& info) {
                             return info.param == Compression::SyncPiece ? "WithTrailer" : "WithoutTrailer";
                         });

TEST_F(ProtocolTest, ABodyThatInflatesPastTheAreaIsDroppedAndDecidesNothing)
{
    version.set(1405);
    ServerScript script;
    // 70000 bytes exceed the 65536 allowed after inflating, while one repeated byte packs so small
    // that the frame itself passes the size checks.
    script.expectLine().wire(blockCountWire(true)).send(std::string(70000, 'z'), Compression::WholeStream);
    const TestProtocolPtr protocol = connectWith(std::move(script), blockCountWire(true));
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return log.count(Fw::LogError) > 0; }));
    EXPECT_EQ(log.count(Fw::LogError, "failed to decompress message - inflates to more than 65536 bytes"), 1);
    // A body that fails settles nothing, although a whole stream that inflates would have set
    // PerMessage.
    EXPECT_EQ(protocol->getInflateMode(), MessageInflater::Undecided);
    EXPECT_TRUE(protocol->messages.empty());
}

TEST_F(ProtocolTest, ReceivingAFrameAllocatesNothing)
{
    version.set(1405);
    const std::string body = text(600, 'm');
    // Plain frames and pieces of one deflate stream, in two batches: the
    // first warms up what is kept for reuse, the second is counted.
    const auto frames = [&body](int count) {
        // The count is copied because the step runs after this call has returned. The body is only
        // referred to, so it has to outlive the server's steps.
        return [&body, count](ServerSession& session) {
            std::string bytes;
            for (int i = 0; i < count; ++i)
                bytes += session.writer.frame(session.format, body, i % 2 ? Compression::SyncPiece : Compression::None);
            session.writeAll(bytes);
        };
    };
    ServerScript script;
    script.expectLine().wire(blockCountWire(true)).step(frames(20)).awaitCue().step(frames(40));
    const TestProtocolPtr protocol = connectWith(std::move(script), blockCountWire(true));
    // Arriving bodies are compared with this one and counted; storing each of them as a string
    // would itself allocate.
    protocol->expectedBody = body;
    protocol->startReading();
    ASSERT_TRUE(pollUntil([&] { return protocol->matchingBodies == 20; }));
    // The second batch is written while nothing here polls, so that all of
    // it is received inside the counted polls.
    server.cue();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The five steps are the line, the format, the first batch, the cue and the second batch. An
    // uncompressed frame takes 2 + 4 + 608 bytes, so 40 frames stay below 25 KB; they must fit the
    // socket buffers, because the client is not reading while the server writes.
    while (server.record(0).stepsDone < 5 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Still 20, so the whole second batch falls into the counted polls below.
    ASSERT_EQ(protocol->matchingBodies, 20);

    // Counts this thread only, which leaves out what the server allocates on its own.
    const size_t before = allocationCountOnThisThread();
    // Stops at the first wrong body too, so that a mismatch fails the checks below instead of
    // looping for ever.
    while (protocol->matchingBodies < 60 && protocol->otherBodies == 0)
        Connection::poll();
    EXPECT_EQ(allocationCountOnThisThread(), before);
    EXPECT_EQ(protocol->matchingBodies, 60);
    EXPECT_EQ(protocol->otherBodies, 0);
}

}
