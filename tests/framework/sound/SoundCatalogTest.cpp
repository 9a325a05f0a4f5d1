/*
 * Loads catalogs of soundbanks and checks the tables of sound files, effects and object streams
 * that result. loadClientFiles reads catalog-sound.json and loads the banks it names in order,
 * later ones over earlier ones. Trouble is handled at three levels: an unreadable catalog changes
 * nothing, an unusable element ends the walk, and a failing bank is logged and skipped. Most tests
 * write real files into a temporary directory. The last ones hand bytes straight to a
 * SoundCatalog, where a bad bank shows up as an exception.
 */
#include "GameHookDouble.h"

#include "framework/core/stdext/Exception.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundCatalog.h"
#include "framework/sound/SoundManager.h"
#include "support/LogCapture.h"
#include "support/SoundCatalogWriter.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace sound_catalog_fixture;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Only the start of the warning; the reason that follows it is left open, so log lines are counted
// by this prefix.
constexpr const char* CatalogWarning = "Failed to load '/things/' (Sounds): ";

// A sound manager of its own (no device: the catalog needs none) with the
// game at client version 1300, and a directory "/things/" for catalogs.
class SoundCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The version matters for the log: at 1299 an unusable element ends the walk silently,
        // from 1300 with a warning.
        game.clientVersion = 1300;
        g_resources.init("test_sound");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    }
    void TearDown() override { g_resources.terminate(); }

    void putCatalog(const std::string& json) { dir.write("things/catalog-sound.json", json); }
    void putBank(const std::string& name, const std::string& bytes) { dir.write("things/" + name, bytes); }
    bool load() { return sounds.loadClientFiles("/things/"); }

    // A catalog of one bank holding one sound.
    bool loadOneSound(uint32_t id, const std::string& file)
    {
        // Overwrites the bank and the catalog of an earlier call, so only the latest sound is in
        // the files.
        putBank("one", Soundbank().sound(id, file).bytes());
        putCatalog(catalog({soundbankElement("one")}));
        return load();
    }

    TemporaryDirectory dir{"zrc-catalog"};
    // The order of these members matters: the game double is built on the manager, so it has to
    // come after it and be destroyed before it, and the log is already capturing when the manager
    // is created.
    LogCapture log;
    SoundManager sounds;
    GameHookDouble game{sounds};
};

TEST_F(SoundCatalogTest, ElementsOfAnotherTypeAreSkippedWithoutAMessage)
{
    putBank("bank", Soundbank().sound(1, "a.ogg").bytes());
    // The type has to be the exact string "sounds": another case, a number, a list, null or no
    // type at all makes the element foreign, and its file is then not looked at. "other" does not
    // exist, so trying to load it would show in the log.
    for (const std::string element : {
             R"({"type": "appearances", "file": "other"})",
             R"({"type": "Sounds", "file": "other"})",
             R"({"type": 5, "file": "other"})",
             R"({"type": ["sounds"], "file": "other"})",
             R"({"type": null, "file": "other"})",
             R"({"file": "other"})",
             R"({})",
         }) {
        SCOPED_TRACE(element);
        putCatalog(catalog({element, soundbankElement("bank")}));
        EXPECT_TRUE(load());
        EXPECT_EQ(sounds.getAudioFileNameById(1), "a.ogg") << "the walk went on";
    }
    EXPECT_THAT(log.texts(), IsEmpty());
}

// An element ends the walk if it says "sounds" without a usable file name, or if it is no object
// at all. The result is then false, with or without a warning, but what the earlier banks brought
// stays loaded.
TEST_F(SoundCatalogTest, AnElementItCannotUseEndsTheWalkKeepingTheBanksBefore)
{
    putBank("before", Soundbank().sound(1, "before.ogg").bytes());
    putBank("after", Soundbank().sound(2, "after.ogg").bytes());
    const struct
    {
        std::string element;
        uint16_t clientVersion;
        int warnings;
    } cases[] = {
        {R"({"type": "sounds", "file": 7})", 1299, 0},
        {R"({"type": "sounds", "file": 7})", 1300, 1},
        {R"({"type": "sounds"})", 1300, 1},
        {R"({"type": "sounds", "file": null})", 1300, 1},
        {R"("sounds")", 1300, 1},
        {R"(7)", 1300, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element + " at client version " + std::to_string(c.clientVersion));
        // Each row needs its own manager: sound files outlast the loading of another catalog, so a
        // shared one could still know names from the row before.
        SoundManager fresh;
        GameHookDouble freshGame(fresh);
        freshGame.clientVersion = c.clientVersion;
        LogCapture caseLog;
        putCatalog(catalog({soundbankElement("before"), c.element, soundbankElement("after")}));

        EXPECT_FALSE(fresh.loadClientFiles("/things/"));
        EXPECT_EQ(fresh.getAudioFileNameById(1), "before.ogg");
        // The bank after the bad element is a good one, so its missing sound shows that the walk
        // stopped and did not merely skip the element.
        EXPECT_EQ(fresh.getAudioFileNameById(2), "") << "the walk ended before it";
        EXPECT_EQ(caseLog.count(Fw::LogWarning, CatalogWarning), c.warnings);
        EXPECT_EQ(caseLog.lines().size(), static_cast<size_t>(c.warnings));
    }
}

TEST_F(SoundCatalogTest, ACatalogThatCannotBeReadChangesNothing)
{
    // The effect is what the rows below rely on. Sound files survive even a successful new
    // catalog, but effects are replaced by it, so only effect 10 can show that nothing was
    // touched.
    putBank("bank", Soundbank().sound(1, "a.ogg").effect(Effect(10).simpleSound(1)).bytes());
    putCatalog(catalog({soundbankElement("bank")}));
    ASSERT_TRUE(load());

    // 100,000 lists inside one another, properly closed. A reader that calls itself for each level
    // without a limit could run out of stack here.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "sounds"},
        {"empty", ""},
        {"cut short", R"([{"type": "sounds", "file": "bank")"},
        {"a comment", "// sounds\n[]"},
        {"an object", R"({"type": "sounds", "file": "bank"})"},
        {"a string", R"("bank")"},
        {"not UTF-8", "[{\"type\": \"sounds\", \"file\": \"b\xff\"}]"},
        {"lists nested deep", deep},
        {"unbalanced nesting", std::string(100000, '[')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putCatalog(c.text);
        // The log goes on through all rows, so each row compares with the count before it and has
        // to add exactly one warning.
        const size_t warningsBefore = static_cast<size_t>(log.count(Fw::LogWarning, CatalogWarning));
        EXPECT_FALSE(load());
        EXPECT_EQ(static_cast<size_t>(log.count(Fw::LogWarning, CatalogWarning)), warningsBefore + 1);
        EXPECT_EQ(sounds.getAudioFileNameById(1), "a.ogg");
        EXPECT_THAT(sounds.getRandomSoundIds(10), ElementsAre(1u)) << "the effects were not cleared";
    }

    // A catalog file that does not exist is treated like an unreadable one: the load fails and the
    // old effects stay.
    std::filesystem::remove(dir / "things/catalog-sound.json");
    EXPECT_FALSE(load());
    EXPECT_THAT(sounds.getRandomSoundIds(10), ElementsAre(1u));
}

TEST_F(SoundCatalogTest, ASoundbankThatFailsIsLoggedAndSkipped)
{
    // A valid bank, used for the row that cuts it: three bytes less end it inside its last record,
    // the effect.
    const std::string good = Soundbank().sound(2, "middle.ogg").effect(Effect(20).simpleSound(2)).bytes();
    const struct
    {
        const char* name;
        // No value means that the file is not there at all, while an empty string means a file of
        // zero bytes.
        std::optional<std::string> bytes;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"garbage", std::string("\xff\xff\xff\xff", 4)},
        {"cut inside a record", good.substr(0, good.size() - 3)},
    };
    putBank("first", Soundbank().sound(1, "first.ogg").effect(Effect(10).simpleSound(1)).bytes());
    putBank("last", Soundbank().sound(3, "last.ogg").bytes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundManager fresh;
        GameHookDouble freshGame(fresh);
        LogCapture caseLog;
        // Takes away the file of the row before, if there is one; std::filesystem::remove does not
        // treat a missing file as an error.
        std::filesystem::remove(dir / "things/middle");
        if (c.bytes)
            putBank("middle", *c.bytes);
        putCatalog(catalog({soundbankElement("first"), soundbankElement("middle"), soundbankElement("last")}));

        EXPECT_TRUE(fresh.loadClientFiles("/things/")) << "a failed soundbank does not fail the catalog";
        EXPECT_EQ(fresh.getAudioFileNameById(1), "first.ogg");
        // The cut bank still holds its sound record whole, yet sound 2 has to stay unknown: a bank
        // counts completely or not at all.
        EXPECT_EQ(fresh.getAudioFileNameById(2), "");
        EXPECT_EQ(fresh.getAudioFileNameById(3), "last.ogg");
        EXPECT_THAT(fresh.getRandomSoundIds(10), ElementsAre(1u)) << "the first bank's effects stay";
        EXPECT_THAT(fresh.getRandomSoundIds(20), IsEmpty());
        EXPECT_EQ(caseLog.count(Fw::LogError, "Failed to load soundbank 'middle': "), 1);
        // One line in total, so the failure is reported once and the good banks on either side add
        // nothing to the log.
        EXPECT_EQ(caseLog.lines().size(), 1u);
    }
}

// Soundbank names come from the catalog: one that leaves the search paths or
// hides a NUL byte is a bank that fails, logged, and the bank before it stays.
TEST_F(SoundCatalogTest, SoundbankNamesReachNoFileOutsideTheSearchPaths)
{
    TemporaryDirectory outside("zrc-catalog-outside");
    // A valid bank, so if one of the names did reach it, sound 9 would be found below.
    outside.write("bank", Soundbank().sound(9, "outside.ogg").bytes());
    putBank("first", Soundbank().sound(1, "first.ogg").bytes());
    // "mid" exists in the search path. A name cut off at its NUL byte would open this bank and
    // bring in sound 2.
    putBank("mid", Soundbank().sound(2, "mid.ogg").bytes());
    const std::string outsidePath = outside.path().string() + "/bank";
    // As the JSON text has it: the third is "mid", a NUL byte and ".ogg".
    const std::string names[] = {"../../" + outside.path().filename().string() + "/bank", outsidePath,
                                 R"(mid\u0000.ogg)"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SoundManager fresh;
        GameHookDouble freshGame(fresh);
        LogCapture caseLog;
        putCatalog("[" + soundbankElement("first") + R"(, {"type": "sounds", "file": ")" + name + R"("}])");

        EXPECT_TRUE(fresh.loadClientFiles("/things/"));
        EXPECT_EQ(fresh.getAudioFileNameById(1), "first.ogg");
        EXPECT_EQ(fresh.getAudioFileNameById(2), "");
        EXPECT_EQ(fresh.getAudioFileNameById(9), "");
        EXPECT_EQ(caseLog.count(Fw::LogError, "Failed to load soundbank '"), 1);
    }
}

// A random list with entries wins outright: effect 1 has the simple sound 5, but only 7 and 9 are
// ever picked. An empty list falls back to the simple sound, and a simple sound of 0 counts as
// none.
TEST_F(SoundCatalogTest, AnEffectPlaysItsRandomListElseItsSimpleSound)
{
    const struct
    {
        const char* name;
        Effect effect;
        std::vector<uint32_t> ids;
        std::set<uint32_t> picks;
    } cases[] = {
        {"simple and random", Effect(1).simpleSound(5).randomSounds({7, 9}), {7, 9}, {7, 9}},
        {"simple alone", Effect(2).simpleSound(5), {5}, {5}},
        {"one random", Effect(3).randomSounds({4}), {4}, {4}},
        {"simple and an empty random list", Effect(4).simpleSound(6).randomSounds({}), {6}, {6}},
        {"simple sound 0", Effect(5).simpleSound(0), {}, {}},
        {"neither", Effect(6), {}, {}},
    };
    Soundbank bank;
    for (const auto& c : cases)
        bank.effect(c.effect);
    putBank("bank", bank.bytes());
    putCatalog(catalog({soundbankElement("bank")}));
    ASSERT_TRUE(load());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sounds.getRandomSoundIds(c.effect.id()), c.ids);
        // With two sounds at even odds, the chance that 1,000 picks miss one of them is about 1 in
        // 2^999. A pick without a value adds nothing, so an effect without sounds ends with an
        // empty set.
        std::set<uint32_t> picked;
        for (int i = 0; i < 1000; ++i)
            if (const std::optional<uint32_t> id = sounds.pickAudioFileId(c.effect.id()))
                picked.insert(*id);
        EXPECT_EQ(picked, c.picks) << "over 1,000 picks";
    }

    EXPECT_EQ(sounds.findSoundEffect(99), nullptr);
    EXPECT_THAT(sounds.getRandomSoundIds(99), IsEmpty());
    EXPECT_EQ(sounds.pickAudioFileId(99), std::nullopt);
}

// Unknown has three causes that look the same to a caller: the effect has no type, its type is
// outside the known kinds, or the effect does not exist.
TEST_F(SoundCatalogTest, EffectTypesAreTheirNumbersAndUnknownOtherwise)
{
    putBank("bank",
            Soundbank()
                .effect(Effect(1).type(12))
                .effect(Effect(2).type(19))
                .effect(Effect(3))
                // Outside the kinds: the schema keeps the field absent.
                .effect(Effect(4).type(25))
                .bytes());
    putCatalog(catalog({soundbankElement("bank")}));
    ASSERT_TRUE(load());
    EXPECT_EQ(sounds.getSoundEffectType(1), ClientSoundType::UI);
    EXPECT_EQ(sounds.getSoundEffectType(2), ClientSoundType::SpellGeneric);
    EXPECT_EQ(sounds.getSoundEffectType(3), ClientSoundType::Unknown);
    EXPECT_EQ(sounds.getSoundEffectType(4), ClientSoundType::Unknown);
    EXPECT_EQ(sounds.getSoundEffectType(5), ClientSoundType::Unknown);
}

// Inside one bank a repeated sound file overwrites the earlier one, but a repeated effect or
// stream is ignored. Between banks it is different: there the later record replaces the earlier
// for all three.
TEST_F(SoundCatalogTest, WithinOneBankTheFirstEffectAndStreamOfAnIdStayAndTheLastSoundFile)
{
    putBank("bank",
            Soundbank()
                .sound(1, "first.ogg")
                .sound(1, "last.ogg")
                .effect(Effect(10).simpleSound(1))
                .effect(Effect(10).simpleSound(2))
                .stream(Stream(30).counts({100, 101}).reach(5))
                .stream(Stream(30).counts({102}).reach(20))
                .bytes());
    putCatalog(catalog({soundbankElement("bank")}));
    ASSERT_TRUE(load());

    EXPECT_EQ(sounds.getAudioFileNameById(1), "last.ogg");
    EXPECT_THAT(sounds.getRandomSoundIds(10), ElementsAre(1u));
    // From here on this name hides the fixture's catalog function, so the catalog text has to be
    // built before it.
    const SoundCatalog& catalog = sounds.getCatalog();
    ASSERT_EQ(catalog.getObjectStreams().size(), 1u);
    EXPECT_THAT(catalog.getObjectStreams().at(30).countedAppearanceIds, ElementsAre(100u, 101u));
    // The repeat adds no rows: each appearance of the first definition names
    // the stream once, and the repeat's appearance none.
    EXPECT_THAT(catalog.getAppearanceStreams().at(100), ElementsAre(30u));
    EXPECT_THAT(catalog.getAppearanceStreams().at(101), ElementsAre(30u));
    EXPECT_FALSE(catalog.getAppearanceStreams().contains(102));
    // The ignored repeat had a reach of 20, which must not count towards the largest reach.
    EXPECT_EQ(catalog.getMaxStreamDistance(), 5u);
}

// A stream that gives no reach and one that gives 0 are treated alike: both get 8. A reach of 3 is
// kept, so 8 is a default and not a minimum.
TEST_F(SoundCatalogTest, StreamsReachEightSquaresUnlessTheyNameTheirReach)
{
    putBank("bank",
            Soundbank()
                .stream(Stream(1).counts({100}).loop(1, 50).loop(5, 51))
                .stream(Stream(2).counts({100}).reach(0))
                .stream(Stream(3).counts({101}).reach(3))
                .bytes());
    putCatalog(catalog({soundbankElement("bank")}));
    ASSERT_TRUE(load());

    const auto& streams = sounds.getCatalog().getObjectStreams();
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams.at(1).maxSoundDistance, 8u);
    EXPECT_EQ(streams.at(2).maxSoundDistance, 8u);
    EXPECT_EQ(streams.at(3).maxSoundDistance, 3u);
    ASSERT_EQ(streams.at(1).soundEffects.size(), 2u);
    EXPECT_EQ(streams.at(1).soundEffects[1].soundId, 51u);
    // The first argument of loop is the count from which the sound applies and the second is the
    // sound id: loop(5, 51) gives threshold 5 and sound 51.
    EXPECT_EQ(streams.at(1).soundEffects[1].countThreshold, 5u);
    EXPECT_EQ(sounds.getCatalog().getMaxStreamDistance(), 8u);
    EXPECT_THAT(sounds.getCatalog().getAppearanceStreams().at(100), UnorderedElementsAre(1u, 2u));
}

TEST_F(SoundCatalogTest, LaterBanksReplaceTheRecordsTheyShareAndKeepTheOthers)
{
    putBank("a",
            Soundbank()
                .sound(1, "a1.ogg")
                .sound(2, "a2.ogg")
                .effect(Effect(10).type(1).simpleSound(1))
                .effect(Effect(11).simpleSound(2))
                .stream(Stream(20).counts({100}).reach(12))
                .stream(Stream(21).counts({101}))
                .bytes());
    putBank("b",
            Soundbank()
                .sound(1, "b1.ogg")
                .effect(Effect(10).type(4).simpleSound(3))
                .stream(Stream(20).counts({102}).reach(3))
                .bytes());
    putCatalog(catalog({soundbankElement("a"), soundbankElement("b")}));
    ASSERT_TRUE(load());

    EXPECT_EQ(sounds.getAudioFileNameById(1), "b1.ogg");
    EXPECT_EQ(sounds.getAudioFileNameById(2), "a2.ogg");
    // Neither bank has a sound file 3. The ids of an effect are taken over without checking that
    // their files are known.
    EXPECT_THAT(sounds.getRandomSoundIds(10), ElementsAre(3u));
    EXPECT_EQ(sounds.getSoundEffectType(10), ClientSoundType::WeaponAttack);
    EXPECT_THAT(sounds.getRandomSoundIds(11), ElementsAre(2u)) << "only the first bank has it";
    // This reference stays in use across the next load, so the last checks see the manager's
    // tables as they are then.
    const SoundCatalog& tables = sounds.getCatalog();
    EXPECT_THAT(tables.getObjectStreams().at(20).countedAppearanceIds, ElementsAre(102u));
    EXPECT_TRUE(tables.getObjectStreams().contains(21));
    EXPECT_FALSE(tables.getAppearanceStreams().contains(100)) << "the replaced stream's rows are gone";
    EXPECT_THAT(tables.getAppearanceStreams().at(102), ElementsAre(20u));
    EXPECT_THAT(tables.getAppearanceStreams().at(101), ElementsAre(21u));
    // Stream 20 went from a reach of 12 to 3, and stream 21 has the default of 8. The largest
    // reach therefore has to be worked out from the streams that remain; a maximum that only grows
    // would still say 12.
    EXPECT_EQ(tables.getMaxStreamDistance(), 8u) << "the reach of 12 was replaced";

    // The next catalog starts the effects and streams afresh; sound files stay.
    putBank("c", Soundbank().effect(Effect(12).simpleSound(1)).bytes());
    putCatalog(catalog({soundbankElement("c")}));
    ASSERT_TRUE(load());
    EXPECT_EQ(sounds.findSoundEffect(10), nullptr);
    EXPECT_EQ(sounds.findSoundEffect(11), nullptr);
    EXPECT_THAT(sounds.getRandomSoundIds(12), ElementsAre(1u));
    EXPECT_EQ(sounds.getAudioFileNameById(2), "a2.ogg");
    EXPECT_TRUE(tables.getObjectStreams().empty());
    EXPECT_TRUE(tables.getAppearanceStreams().empty());
    // With no streams left the largest reach goes back to 0 and not to the default of 8.
    EXPECT_EQ(tables.getMaxStreamDistance(), 0u);
}

TEST_F(SoundCatalogTest, NegativeSoundIdsAreUnknown)
{
    // 4294967295 has the same 32 bits as -1, so a plain cast of the argument would find this file.
    // A negative id has to be turned away before it is converted.
    ASSERT_TRUE(loadOneSound(4294967295u, "largest.ogg"));
    EXPECT_EQ(sounds.getAudioFileNameById(-1), "");
    EXPECT_EQ(sounds.getAudioFileNameById(0), "");
}

TEST_F(SoundCatalogTest, CatalogFilesPlayFromTheDirectoryOfTheProtocolVersion)
{
    // Version 0 means that there is no directory, and the file name comes back unchanged. The
    // return to 1320 at the end shows that the path follows the current version and does not stick
    // to an earlier one.
    const struct
    {
        uint16_t protocolVersion;
        const char* path;
    } cases[] = {
        {1320, "/sounds/1320/a.ogg"}, {1310, "/sounds/1310/a.ogg"}, {0, "a.ogg"}, {1320, "/sounds/1320/a.ogg"}};
    for (const auto& c : cases) {
        // No refresh is called here: getSoundFilePath has to notice the changed version by itself.
        game.protocolVersion = c.protocolVersion;
        EXPECT_EQ(sounds.getSoundFilePath("a.ogg"), c.path) << c.protocolVersion;
    }
}

// The tables themselves, without files.

TEST(SoundCatalogTables, TheReleaseDropsStreamsAndDirectoryAndKeepsSoundsAndEffects)
{
    SoundCatalog catalog;
    catalog.loadSoundbank(Soundbank()
                              .sound(1, "a.ogg")
                              .effect(Effect(10).simpleSound(1))
                              .stream(Stream(20).counts({100}).reach(9))
                              .bytes());
    catalog.refreshSoundsDirectory(1320);
    ASSERT_EQ(catalog.getSoundsDirectory(), "/sounds/1320/");

    // Removes the streams together with what is derived from them, the rows by appearance and the
    // largest reach, so that no row is left naming a stream that is gone.
    catalog.releaseStreams();
    EXPECT_TRUE(catalog.getObjectStreams().empty());
    EXPECT_TRUE(catalog.getAppearanceStreams().empty());
    EXPECT_EQ(catalog.getMaxStreamDistance(), 0u);
    EXPECT_EQ(catalog.getSoundsDirectory(), "");
    ASSERT_NE(catalog.findSoundFile(1), nullptr);
    EXPECT_NE(catalog.findSoundEffect(10), nullptr);
    // The version is forgotten with it: the same version builds it again.
    EXPECT_EQ(catalog.getSoundFilePath("a.ogg", 1320), "/sounds/1320/a.ogg");
}

// Every cut of a soundbank either parses, where a record ends, or fails and
// leaves the tables as they were.
TEST(SoundCatalogTables, ACutSoundbankLoadsWholeRecordsOrNothing)
{
    const Soundbank bank = Soundbank()
                               .sound(1, "one.ogg")
                               .effect(Effect(10).type(3).simpleSound(1).randomSounds({1, 2}))
                               .stream(Stream(20).counts({100, 101}).loop(2, 1).reach(4))
                               .sound(2, "two.ogg");
    const std::string& bytes = bank.bytes();
    const std::vector<size_t>& ends = bank.recordEnds();
    // Tries all lengths from one byte to one short of the whole, so the cuts fall inside tags,
    // lengths and contents as well as between records.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        SoundCatalog catalog;
        catalog.loadSoundbank(Soundbank().sound(9, "kept.ogg").effect(Effect(90).simpleSound(9)).bytes());
        // Starting a catalog does not clear the effects by itself. They go only when a bank has
        // been read successfully, which is why effect 90 is gone after a good cut but still there
        // after a bad one.
        catalog.beginCatalog();
        const bool atRecordEnd = std::find(ends.begin(), ends.end(), cut) != ends.end();
        if (atRecordEnd) {
            EXPECT_NO_THROW(catalog.loadSoundbank(bytes.substr(0, cut)));
            EXPECT_EQ(catalog.findSoundEffect(90), nullptr) << "a new catalog replaced the effects";
        } else {
            EXPECT_THROW(catalog.loadSoundbank(bytes.substr(0, cut)), stdext::exception);
            EXPECT_NE(catalog.findSoundEffect(90), nullptr);
            // Even when the cut comes after the complete first record, its sound must not be in
            // the tables: the bank has to be read to its end before anything is taken over.
            EXPECT_EQ(catalog.findSoundFile(1), nullptr);
        }
    }
}

TEST(SoundCatalogTables, OversizedAndMalformedSoundbanksFailCleanly)
{
    // 100,000 groups are opened and none is closed. Skipping unknown groups by recursion without a
    // limit could exhaust the stack before the missing end is noticed.
    std::string nestedGroups;
    for (int i = 0; i < 100000; ++i)
        nestedGroups += WireMessage().key(9, WireMessage::StartGroup).str();
    // The first row claims 2,147,483,647 bytes where three follow, so the length has to be
    // compared with what is left. The second claims 2^40, whose low 32 bits are zero: cut to that
    // width, it would pass for a length of 0. A varint has at most ten bytes, so the eleven of the
    // third are too many.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a record longer than the file",
         WireMessage().key(1, WireMessage::LengthDelimited).raw(WireMessage::varintBytes(0x7fffffff)).raw("abc").str()},
        {"a length past 32 bits",
         WireMessage().key(1, WireMessage::LengthDelimited).raw(WireMessage::varintBytes(1ull << 40)).raw("abc").str()},
        {"a varint of eleven bytes",
         WireMessage().key(9, WireMessage::Varint).raw(std::string(10, '\xff')).raw("\x01").str()},
        {"unknown groups nested deep", nestedGroups},
        {"an end-group tag alone", WireMessage().key(9, WireMessage::EndGroup).str()},
        {"wire type 7", std::string("\x0f\x00", 2)},
        {"field number 0", std::string("\x00\x00", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundCatalog catalog;
        EXPECT_THROW(catalog.loadSoundbank(c.bytes), stdext::exception);
    }
}

}
