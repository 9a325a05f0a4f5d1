/*
 * Checks how packet records are parsed, named, written and replayed, including files that are
 * torn, missing, full or replaced by links. Parsing is tested on plain strings; most other tests
 * share a fixture that works inside a temporary current directory and moves the frame clock by
 * hand. Recorded times count from the recorder's creation and replay times from the replay's
 * start. A replay advances when a test moves the clock, then polls the dispatcher and then the
 * connection. A recorder leaves out the first message it is given, so tests that write records
 * directly feed it one to spare.
 */
#include "ProtocolTestSupport.h"

#include "framework/core/EventDispatcher.h"
#include "framework/net/PacketPlayer.h"
#include "framework/net/PacketRecordFile.h"
#include "framework/net/PacketRecorder.h"
#include "support/FrameClock.h"
#include "support/SplitLines.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace std::string_literals;

namespace {

// Uses the record format's own encoder, so an expected line can be built from message bytes: "ab"
// becomes "6162". The session test also spells two lines out as literal digits, which keeps the
// encoder itself under check.
std::string hexOf(std::string_view bytes)
{
    std::string hex;
    PacketRecordFile::appendHex(hex, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return hex;
}

std::string bytesOf(const PacketBytes& bytes)
{
    return std::string(bytes->begin(), bytes->end());
}

// Record files live in "records" of the current directory: each test runs in
// a fresh one, with the dispatcher that replays run on.
class PacketRecords : public ProtocolTest
{
protected:
    // Runs once for each suite rather than for each test. The parameterized classes derived from
    // this fixture are suites of their own and inherit it, so init() is called again for them
    // within one process.
    static void SetUpTestSuite() { g_dispatcher.init(); }

    void SetUp() override
    {
        ProtocolTest::SetUp();
        previous = std::filesystem::current_path();
        // Record paths are relative, so the directory has to change before a recorder or player is
        // made.
        std::filesystem::current_path(dir.path());
        // The clock is shared by the whole process and stands wherever the last test left it, so
        // each test starts a second beyond that.
        advanceFrameClockTo(g_clock.millis() + 1000);
    }

    void TearDown() override
    {
        // Runs what is already due while the fixture's player and the temporary directory still
        // exist.
        g_dispatcher.poll();
        ProtocolTest::TearDown();
        // Leaves the temporary directory before `dir` is destroyed, so the process does not stand
        // in a directory that is gone.
        std::filesystem::current_path(previous);
    }

    int mode(const std::string& relative) const
    {
        struct stat status = {};
        // lstat describes a link itself and not its target, so a link in place of a record cannot
        // pass with the target's mode. On failure the zeroed struct makes the result 0.
        EXPECT_EQ(::lstat((dir / relative).c_str(), &status), 0) << relative;
        // Keeps the permission bits and drops the file type: 0100600 for a regular file gives
        // 0600.
        return static_cast<int>(status.st_mode & 07777);
    }

    // Moves the frame clock, then runs what the dispatcher has due and what
    // the replay posted into the network.
    void stepTo(int64_t millis)
    {
        advanceFrameClockTo(millis);
        g_dispatcher.poll();
        Connection::poll();
    }

    // A protocol replaying the record from the frame clock's present moment.
    TestProtocolPtr replay(const std::string& fileName)
    {
        // Read before the replay starts, with no clock move in between, so a line timed 100 falls
        // due at start + 100.
        start = g_clock.millis();
        // The fixture holds its own reference, so a test can still ask the player for its counts
        // after the replay has ended.
        player = std::make_shared<PacketPlayer>(fileName);
        TestProtocolPtr protocol = makeProtocol();
        protocol->playRecord(player);
        return protocol;
    }

    TemporaryDirectory dir{"zrc-records"};
    std::filesystem::path previous;
    std::shared_ptr<PacketPlayer> player;
    int64_t start = 0;
};

// Reading

struct ParseCase
{
    const char* name;
    std::string text;
    std::vector<std::pair<int64_t, std::string>> received;
    // Sent lines are only counted; their times and bytes are not compared.
    size_t sent;
    // The text ends inside a line.
    bool torn = false;
};

// Hex is read two characters at a time: "abc" gives AB and then 0C from the lone c, and "zz1z"
// gives 00 for a pair without leading digits and 01 for "1z". An unknown kind costs only its own
// line, while an unreadable time ends the reading and keeps the lines before it. The s suffix
// keeps zero bytes at which a plain literal would be cut.
const ParseCase ParseCases[] = {
    {"OddWordDecodesItsLastCharacterAlone", "< 5 abc\n", {{5, "\xAB\x0C"s}}, 0},
    {"UpperAndLowerCaseAlike", "< 5 ABcd\n", {{5, "\xAB\xCD"s}}, 0},
    {"APieceReadsItsLeadingDigitsOnly", "< 5 zz1z\n", {{5, "\x00\x01"s}}, 0},
    {"CrLfLineEnds", "< 1 0a\r\n> 2 0b\r\n< 3 0c\r\n", {{1, "\x0A"}, {3, "\x0C"}}, 1},
    {"UnknownKindsAreSkipped", "? 1 0a\n< 2 0b\n", {{2, "\x0B"}}, 0},
    {"NegativeTimesRead", "< -7 ff\n", {{-7, "\xFF"}}, 0},
    {"ATimeThatIsNoNumberEndsTheReading", "< 1 0a\n< x 0b\n< 3 0c\n", {{1, "\x0A"}}, 0},
    {"ATimeBeyond64BitsEndsTheReading", "< 1 0a\n< 9223372036854775808 0b\n", {{1, "\x0A"}}, 0},
    {"TheLargestTimeStillReads", "< 9223372036854775807 0b\n", {{INT64_MAX, "\x0B"}}, 0},
    {"ALineWithoutBytesEndsTheReading", "< 1 0a\n< 2", {{1, "\x0A"}}, 0, true},
    {"NothingAtAll", "", {}, 0},
    {"BlanksAfterTheLastLineAreNoLine", "< 1 0a\n \r\n\t ", {{1, "\x0A"}}, 0},
    // A recording cut short, by a crash or a full disk, inside its last line.
    {"ATornLastMessageIsLeftOut", "< 1 0a\n> 2 0b\n< 3 0c0d0", {{1, "\x0A"}}, 1, true},
    {"ATornFirstLineLeavesNothing", "< 1 0a0b", {}, 0, true},
};

class RecordParsing : public testing::TestWithParam<ParseCase>
{};

// Received lines are compared by time, bytes and position. The torn flag is checked for each text
// too, so an end inside a line is told apart from mere blanks after the last one.
TEST_P(RecordParsing, KeepsTheLinesInFileOrder)
{
    const PacketRecordFile::Contents contents = PacketRecordFile::parse(GetParam().text);
    std::vector<std::pair<int64_t, std::string>> received;
    for (const PacketRecordFile::Entry& entry : contents.received)
        received.emplace_back(entry.time, bytesOf(entry.bytes));
    EXPECT_EQ(received, GetParam().received);
    EXPECT_EQ(contents.sent.size(), GetParam().sent);
    EXPECT_EQ(contents.tornEnd, GetParam().torn);
}

// GoogleTest takes the suffix from the name field, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, RecordParsing, testing::ValuesIn(ParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Names

struct NameCase
{
    const char* name;
    std::string fileName;
};

// Two dots in a row are refused even inside a name, as in "a..rec", while single dots pass. The
// last entry needs its s suffix: without it the string would end at "esc" and be an ordinary name.
const NameCase UnsafeNames[] = {
    {"Empty", ""},
    {"Dot", "."},
    {"DotDot", ".."},
    {"Parent", "../escape.rec"},
    {"Slash", "sub/escape.rec"},
    {"Absolute", "/tmp/escape.rec"},
    {"Backslash", "sub\\escape.rec"},
    {"DotsInside", "a..rec"},
    {"Nul", "esc\0ape.rec"s},
};

class UnsafeRecordName : public PacketRecords, public testing::WithParamInterface<NameCase>
{};

TEST_P(UnsafeRecordName, IsRefusedByTheRecorderAndThePlayer)
{
    const std::string& name = GetParam().fileName;
    EXPECT_FALSE(PacketRecordFile::isPlainFileName(name));
    {
        // Scoped so that the recorder is destroyed before the check that it left no directory
        // behind.
        PacketRecorder recorder(name);
        EXPECT_FALSE(recorder.isWriting());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "records")) << "nothing made for a refused name";

    // The refused recorder made no directory, so it is made here: "records/../escape.rec" only
    // resolves when "records" exists.
    dir.write("records/placeholder", "");
    // A readable record lies where "../escape.rec" would lead, so a player that followed the name
    // would count one received message instead of none.
    dir.write("escape.rec", "< 0 0a\n");
    PacketPlayer refused(name);
    EXPECT_EQ(refused.receivedCount(), 0u);
    // One refusal comes from the recorder and one from the player.
    EXPECT_EQ(log.count(Fw::LogError, "only a plain file name is accepted"), 2);
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeRecordName, testing::ValuesIn(UnsafeNames),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(RecordFileName, APlainNameWithDotsIsAccepted)
{
    EXPECT_TRUE(PacketRecordFile::isPlainFileName("session.2024-01-01.rec"));
    EXPECT_TRUE(PacketRecordFile::isPlainFileName(".hidden"));
}

// Recording

TEST_F(PacketRecords, ARecordedSessionHasOneLineAMessageTimedByTheFrameClock)
{
    version.set(1405);
    // Without XTEA the padding stays in the received messages, so the expected lines are built
    // from what the protocol handed on and not from "ab" and "cd" alone.
    const gamewire::WireFormat format = blockCountWire(false);
    ServerScript script;
    script.expectLine().wire(format).expectFrame().sendTogether({"ab", "cd"}).expectFrame();
    server.addScript(std::move(script));

    // Steps of whole seconds: the real time a loaded machine spends between
    // them cannot reach the next step, so each advance takes effect.
    const int64_t created = g_clock.millis();
    // The clock was read just before this, because recorded times count from here: a send at
    // created + 40000 is written as 40000.
    auto recorder = std::make_shared<PacketRecorder>("session.rec");
    ASSERT_TRUE(recorder->isWriting());
    const TestProtocolPtr protocol = makeProtocol();
    protocol->setPacketRecorder(recorder);
    protocol->connect("game.test", server.port());
    ASSERT_TRUE(pollUntil([&] { return protocol->connects == 1; }));

    advanceFrameClockTo(created + 40000);
    protocol->send(messageOf("login"));
    // The server may answer the login at once, but nothing is read before the next poll. The clock
    // has moved on by then, so both replies carry 75000.
    protocol->startReading();
    advanceFrameClockTo(created + 75000);
    ASSERT_TRUE(pollUntil([&] { return protocol->messages.size() == 2; }));
    advanceFrameClockTo(created + 90000);
    protocol->send(messageOf("\x14\xFF\x0A"));
    // Five steps: the line, the format, a frame, the joint send and the last frame.
    ASSERT_TRUE(serverDoneWith(5));

    // The world-name line is left out; the login comes first. Each line is
    // in the file under its name as soon as it is recorded.
    const std::vector<std::string> expected = {
        "> 40000 6c6f67696e",
        "< 75000 " + hexOf(protocol->messages[0]),
        "< 75000 " + hexOf(protocol->messages[1]),
        "> 90000 14ff0a",
    };
    EXPECT_EQ(splitLines(dir.read("records/session.rec")), expected);
    // The protocol shares the recorder, so both references must go before it is destroyed. Closing
    // the record must not change the file.
    protocol->setPacketRecorder(nullptr);
    recorder.reset();
    EXPECT_EQ(splitLines(dir.read("records/session.rec")), expected);
    EXPECT_NE(protocol->messages[0].find("ab"), std::string::npos);
    // Directory and file are open to their owner only.
    EXPECT_EQ(mode("records"), 0700);
    EXPECT_EQ(mode("records/session.rec"), 0600);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "records"), {}), 1) << "no other file";
}

// The message is left out by position and not by content: the first one given is skipped, the
// empty one makes no line, and "walk" is written as 77616c6b. Its time is 0 because the clock does
// not move after the recorder is made.
TEST_F(PacketRecords, BelowVersion1200TheLoginIsTheMessageLeftOutAndEmptyMessagesAreSkipped)
{
    {
        auto recorder = std::make_shared<PacketRecorder>("old.rec");
        recorder->recordSent(*messageOf("login"));
        recorder->recordSent(*messageOf(""));
        recorder->recordSent(*messageOf("walk"));
    }
    EXPECT_EQ(dir.read("records/old.rec"), "> 0 77616c6b\n");
}

// A record stops growing where a replay would refuse it: the lines that fit
// are kept whole, and the file replays.
TEST_F(PacketRecords, RecordingStopsAtTheSizeAReplayReads)
{
    std::string body(60000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    const OutputMessagePtr message = messageOf(body);
    size_t lines = 0;
    {
        PacketRecorder recorder("large.rec");
        // Used up as the first message, which is left out, so it does not count in `lines`.
        recorder.recordSent(*message);
        while (recorder.isWriting()) {
            recorder.recordSent(*message);
            // The message that no longer fits ends the recording without leaving a line, so only
            // calls after which the recorder still writes are counted.
            lines += recorder.isWriting() ? 1 : 0;
            // A line takes more than twice the body's size, so a recorder that keeps to the limit
            // stays well below this bound; it is here to stop an endless loop.
            ASSERT_LE(lines, PacketRecordFile::MaxFileSize / body.size()) << "no end to the recording";
        }
        // A message after the stop must change neither the file nor the written size.
        recorder.recordSent(*message);
        EXPECT_EQ(recorder.getWrittenSize(), std::filesystem::file_size(dir / "records/large.rec"));
    }
    // 4 bytes for "> 0 ", 120000 hex digits and a line break make 120005. The prefix is the same
    // on each line because the clock stands still.
    const size_t lineSize = std::string("> 0 ").size() + 2 * body.size() + 1;
    const auto size = std::filesystem::file_size(dir / "records/large.rec");
    EXPECT_EQ(size, lines * lineSize);
    EXPECT_LE(size, PacketRecordFile::MaxFileSize);
    EXPECT_GT(size + lineSize, PacketRecordFile::MaxFileSize) << "stopped before it had to";
    EXPECT_EQ(log.count(Fw::LogWarning, "Packet record 'large.rec' reached the"), 1);

    const auto player = std::make_shared<PacketPlayer>("large.rec");
    EXPECT_EQ(player->sentCount(), lines);
}

// A record cut inside a line replays the lines before it.
TEST_F(PacketRecords, ARecordCutInsideALineReplaysTheWholeLines)
{
    // The last line holds one whole byte and half of another. The whole byte is dropped as well,
    // so no shortened message is replayed.
    dir.write("records/cut.rec", "< 0 0a\n< 0 0b\n< 0 0c0");
    const TestProtocolPtr protocol = replay("cut.rec");
    EXPECT_EQ(log.count(Fw::LogWarning, "Packet record 'cut.rec' ends inside a message"), 1);
    // A replay takes its first step 50 milliseconds after it starts.
    stepTo(start + 50);
    EXPECT_EQ(protocol->messages, (std::vector<std::string>{"\x0A", "\x0B"}));
}

TEST_F(PacketRecords, NoSymbolicLinkIsFollowed)
{
    TemporaryDirectory elsewhere{"zrc-elsewhere"};
    const auto target = elsewhere.write("target.rec", "kept");

    // A link in place of the file, symbolic or hard, is replaced, not written
    // through.
    std::filesystem::create_directory(dir / "records");
    std::filesystem::create_symlink(target, dir / "records/link.rec");
    // A hard link shares the target's contents, so writing in place would alter target.rec. It can
    // only be made when both temporary directories lie on one file system.
    std::filesystem::create_hard_link(target, dir / "records/hard.rec");
    for (const char* name : {"link.rec", "hard.rec"}) {
        PacketRecorder recorder(name);
        EXPECT_TRUE(recorder.isWriting()) << name;
        recorder.recordSent(*messageOf("login"));
        recorder.recordSent(*messageOf("walk"));
    }
    EXPECT_EQ(elsewhere.read("target.rec"), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "records/link.rec"));
    EXPECT_EQ(dir.read("records/link.rec"), "> 0 77616c6b\n");
    EXPECT_EQ(dir.read("records/hard.rec"), "> 0 77616c6b\n");
    std::filesystem::create_symlink(target, dir / "records/read.rec");
    EXPECT_EQ(PacketPlayer("read.rec").receivedCount(), 0u);

    // A link in place of the directory is not used at all.
    std::filesystem::remove_all(dir / "records");
    // The old directory had to go first to free the name. remove_all deletes links without
    // following them, so target.rec is untouched.
    std::filesystem::create_directory_symlink(elsewhere.path(), dir / "records");
    {
        PacketRecorder recorder("moved.rec");
        EXPECT_FALSE(recorder.isWriting());
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "moved.rec"));
}

// Replaying

TEST_F(PacketRecords, DueMessagesGoInOneStepInFileOrderAndTheEmptyQueueEndsTheReplay)
{
    dir.write("records/replay.rec",
              "< 100 0a\r\n< 100 0b\r\n> 120 ff\r\n< 90 0c\r\n< 300 0d\r\n< 301 0e\r\n< 400 0f\r\n");
    const TestProtocolPtr protocol = replay("replay.rec");
    EXPECT_EQ(player->sentCount(), 1u);

    // The replay's first step falls here, with no message due yet; it has to wait for the first
    // time in the file.
    stepTo(start + 50);
    stepTo(start + 99);
    EXPECT_TRUE(protocol->messages.empty());
    // Equal times in one step, and the earlier time right after its predecessor.
    stepTo(start + 100);
    EXPECT_EQ(protocol->messages, (std::vector<std::string>{"\x0A", "\x0B", "\x0C"}));
    stepTo(start + 299);
    EXPECT_EQ(protocol->messages.size(), 3u);
    // A message due within a millisecond goes with the step.
    stepTo(start + 300);
    EXPECT_EQ(protocol->messages, (std::vector<std::string>{"\x0A", "\x0B", "\x0C", "\x0D", "\x0E"}));
    stepTo(start + 399);
    EXPECT_TRUE(protocol->errors.empty());

    stepTo(start + 400);
    EXPECT_EQ(protocol->messages.back(), "\x0F");
    // The last message and the end arrive in the same step, since the queue is found empty right
    // after 0F.
    ASSERT_EQ(protocol->errors.size(), 1u);
    EXPECT_EQ(protocol->errors[0].value(), 2);
    EXPECT_EQ(protocol->errors[0].message(), "End of file");
    EXPECT_FALSE(protocol->isConnected());
}

struct EndCase
{
    const char* name;
    std::string fileName;
    std::string contents;
};

// Empty contents mean that no file is written, so a missing record is expected to end just like
// one with only sent lines.
const EndCase EmptyReplays[] = {
    {"OnlySentLines", "sent.rec", "> 10 0a\n> 20 0b\n"},
    {"MissingFile", "missing.rec", ""},
};

class EmptyReplay : public PacketRecords, public testing::WithParamInterface<EndCase>
{};

TEST_P(EmptyReplay, EndsAtItsFirstStepAfter50Milliseconds)
{
    if (!GetParam().contents.empty())
        dir.write("records/" + GetParam().fileName, GetParam().contents);
    const TestProtocolPtr protocol = replay(GetParam().fileName);
    stepTo(start + 49);
    EXPECT_TRUE(protocol->errors.empty());
    stepTo(start + 50);
    ASSERT_EQ(protocol->errors.size(), 1u);
    EXPECT_EQ(protocol->errors[0].message(), "End of file");
    EXPECT_TRUE(protocol->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyReplay, testing::ValuesIn(EmptyReplays),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(PacketRecords, ALogoutEndsTheReplayAtOnceAndOtherClientMessagesChangeNothing)
{
    dir.write("records/logout.rec", "< 0 0a\n< 100 0b\n");
    const TestProtocolPtr protocol = replay("logout.rec");
    stepTo(start + 50);
    EXPECT_EQ(protocol->messages, std::vector<std::string>{"\x0A"});

    // Holds 0x14 in second place: the value marks a logout only as the first byte.
    protocol->send(messageOf("\x65\x14"));
    Connection::poll();
    EXPECT_TRUE(protocol->errors.empty());

    protocol->send(messageOf("\x14"));
    // The end comes through the network queue, so a connection poll delivers it without a clock
    // move.
    Connection::poll();
    ASSERT_EQ(protocol->errors.size(), 1u);
    EXPECT_EQ(protocol->errors[0].message(), "End of file");
    // Goes past 100, when 0B would have been due; it stays in the queue and is still counted.
    stepTo(start + 500);
    EXPECT_EQ(protocol->messages.size(), 1u) << "the queue is left";
    EXPECT_EQ(player->receivedCount(), 1u);
}

TEST_F(PacketRecords, APlayerGoneBeforeItsStepSchedulesNothing)
{
    dir.write("records/gone.rec", "< 0 0a\n");
    int calls = 0;
    auto gone = std::make_shared<PacketPlayer>("gone.rec");
    gone->start([&](const PacketBytes&) { ++calls; }, [&](const std::error_code&) { ++calls; });
    // Drops the test's only reference while the first step is pending. The clock then passes that
    // step's time of 50 milliseconds, where a step that still owned the player would hand on the
    // message and raise the count.
    gone.reset();
    stepTo(g_clock.millis() + 100);
    EXPECT_EQ(calls, 0);
}

}
