/*
 * Checks the ambience g_sounds derives from the items around the player: the count and nearest
 * item of each stream, the loop chosen, its loudness and its side. Tests edit the tiles and player
 * held by GameHookDouble, then report the change as a rebuild, a move or an invalidated tile, and
 * read the result from getAmbienceState. Editing the double alone changes nothing in g_sounds.
 * Single steps are counted at once, while changed tiles and jumps wait for pollNext. The final
 * test compares this incremental bookkeeping with a brute-force count over a random walk.
 */
#include "GameHookDouble.h"
#include "SoundTestSupport.h"

#include "framework/sound/SoundChannel.h"
#include "support/SoundCatalogWriter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace sound_catalog_fixture;

constexpr int AmbientChannel = 2;

// Item client ids: three that streams count and one that none does.
constexpr uint32_t Torch = 4000;
constexpr uint32_t Fountain = 4001;
constexpr uint32_t Fire = 4002;
constexpr uint32_t Stone = 9;

// Streams of the default catalog: torches within 8 squares play "a" from one
// item and "b" from five; fountains within 8 play "c" only from two; fires
// within 3 play "d".
constexpr uint32_t Torches = 1;
constexpr uint32_t Fountains = 2;
constexpr uint32_t Fires = 3;

using World = std::vector<std::pair<MapPosition, std::vector<uint32_t>>>;

// g_sounds on its device with a catalog of ambience streams whose loops are
// preloaded under the directory of protocol version 1320, and the local
// player at (100, 100, 7) in a world the test fills.
class AmbienceTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        game.player = Player;
        // The directory has to match the double's protocolVersion of 1320, since the expected loop
        // names are built from it.
        for (const char* name : {"a", "b", "c", "d"})
            preloaded(std::string("sounds/1320/") + name + ".ogg");
        Soundbank bank;
        bank.stream(Stream(Torches).counts({Torch}).loop(1, 1).loop(5, 2).reach(8))
            .stream(Stream(Fountains).counts({Fountain}).loop(2, 3).reach(8))
            .stream(Stream(Fires).counts({Fire}).loop(1, 4).reach(3));
        loadStreams(bank);
    }

    // Replaces the catalog; the ambience is rebuilt at the next poll.
    void loadStreams(Soundbank& bank)
    {
        // The four sounds are added here, so callers pass a bank holding only streams, whose loops
        // refer to sounds 1 to 4.
        bank.sound(1, "a.ogg").sound(2, "b.ogg").sound(3, "c.ogg").sound(4, "d.ogg");
        put("things/bank", bank.bytes());
        put("things/catalog-sound.json", catalog({soundbankElement("bank")}));
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
        pollNext();
    }

    // Only the double changes here, so a rebuild has to follow before g_sounds sees the new tiles.
    // A position listed twice keeps its later list, so items sharing a tile belong in one entry.
    void setWorld(const World& world)
    {
        game.tiles.clear();
        for (const auto& [position, items] : world)
            game.tiles[position] = items;
    }
    // The request only marks the rebuild as pending; the poll reads the tiles and the player's
    // position.
    void rebuild()
    {
        g_sounds.requestAmbienceRebuild();
        pollNext();
    }
    // The player walks, as the creature's position change tells.
    void walkTo(const MapPosition& to)
    {
        // The old position is read before it is overwritten, so a player must be set. The double
        // moves before g_sounds is told, so that a rebuild at the next poll centres on the new
        // square.
        const MapPosition from = *game.player;
        game.player = to;
        g_sounds.onLocalPlayerMoved(to, from);
    }
    // An item appears on a tile, as the map tells.
    void addItem(const MapPosition& position, uint32_t id)
    {
        // The tile is changed first because the invalidation carries only a position; the items
        // are read back through the hook. A square without a tile gets one.
        game.tiles[position].push_back(id);
        g_sounds.invalidateAmbienceAt(position);
    }

    // The pointer leads into the state g_sounds owns, so use it at once and look it up again after
    // an update.
    static const AmbienceStreamState* state(uint32_t streamId)
    {
        const auto& states = g_sounds.getAmbienceState().streamStates;
        const auto it = states.find(streamId);
        return it == states.end() ? nullptr : &it->second;
    }
    // Zero covers a stream without a state; a test that must tell the two apart asks state()
    // itself.
    static int count(uint32_t streamId)
    {
        const AmbienceStreamState* found = state(streamId);
        return found ? found->count : 0;
    }
    // Returns the source even when it has stopped, as long as its entry remains. Tests hold on to
    // the pointer to see whether a later update kept or replaced the source.
    static SoundSourcePtr loop(uint32_t streamId)
    {
        const auto& sounds = g_sounds.getAmbienceState().ambientSounds;
        const auto it = sounds.find(streamId);
        return it == sounds.end() ? nullptr : it->second.source;
    }
    // The file the stream's loop plays, empty when it plays none.
    static std::string loopFile(uint32_t streamId)
    {
        // An entry whose source was stopped counts as silent here, which is how a disabled channel
        // shows up.
        const SoundSourcePtr source = loop(streamId);
        return source && source->isPlaying() ? source->getName() : std::string();
    }

    static MapPosition at(int dx, int dy, int dz = 0)
    {
        // The floor sum is an int, hence the cast; a dz of -1 gives floor 6, one above the player.
        return {Player.x + dx, Player.y + dy, static_cast<uint8_t>(Player.z + dz)};
    }

    static constexpr MapPosition Player{100, 100, 7};
    GameHookDouble game;
};

TEST_F(AmbienceTest, TheItemsInReachChooseTheLoop)
{
    struct Case
    {
        const char* name;
        World world;
        uint32_t stream;
        int count;
        std::string loop;
        size_t talliedTiles;
    };
    // The ambience reads a circle of 8 squares, wider than the fires' reach of 3. A fire 4 squares
    // away therefore has its tile tallied but is not counted, while a torch at (6, 6) is outside
    // altogether, since 36 + 36 exceeds 64. Tiles are tallied by square, so two torches on one
    // tile give a count of 2 and one tally.
    const Case cases[] = {
        {"three torches", {{at(1, 0), {Torch}}, {at(2, 0), {Torch}}, {at(0, 3), {Torch}}}, Torches, 3,
         "/sounds/1320/a.ogg", 3},
        {"five torches",
         {{at(1, 0), {Torch}}, {at(2, 0), {Torch}}, {at(3, 0), {Torch}}, {at(-1, 0), {Torch}}, {at(0, -1), {Torch}}},
         Torches, 5, "/sounds/1320/b.ogg", 5},
        {"one fountain where two are needed", {{at(1, 1), {Fountain}}}, Fountains, 1, "", 1},
        {"two torches on one tile", {{at(1, 0), {Stone, Torch, Torch}}}, Torches, 2, "/sounds/1320/a.ogg", 1},
        {"a fire beyond its reach keeps its tile", {{at(4, 0), {Fire}}}, Fires, 0, "", 1},
        {"a fire at its reach", {{at(3, 0), {Fire}}}, Fires, 1, "/sounds/1320/d.ogg", 1},
        {"a torch beyond the ambience's reach", {{at(6, 6), {Torch}}}, Torches, 0, "", 0},
        {"a torch on another floor", {{at(1, 0, -1), {Torch}}}, Torches, 0, "", 0},
        {"items no stream counts", {{at(1, 0), {Stone, Stone}}}, Torches, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWorld(c.world);
        rebuild();
        EXPECT_EQ(count(c.stream), c.count);
        // One fountain has a state although it is too few for a loop, so state and loop are
        // checked separately.
        EXPECT_EQ(state(c.stream) != nullptr, c.count != 0) << "a state only while the stream counts items";
        EXPECT_EQ(loopFile(c.stream), c.loop);
        EXPECT_EQ(g_sounds.getAmbienceState().tileTallies.size(), c.talliedTiles);
        if (const SoundSourcePtr source = loop(c.stream)) {
            // A stream below its lowest threshold has no source, so these properties are checked
            // only where a loop exists.
            EXPECT_EQ(source->getChannelId(), AmbientChannel);
            EXPECT_TRUE(source->isLooping());
            EXPECT_TRUE(source->isRelative());
        }
    }
}

TEST_F(AmbienceTest, TheNearestItemSetsLoudnessAndSide)
{
    struct Case
    {
        const char* name;
        World world;
        float channelGain;
        float gain;
        Point place;
    };
    // The gains fit 1 - distance / reach, times the channel's gain: 4 of 8 squares gives 0.5, and
    // 0.25 on a channel at half gain. At the full reach the formula would give 0, but 0.1 is
    // expected, so the loop stays audible. The place shifts only for an item 8 squares east or
    // west; 4 squares east or 8 south leaves it at the centre.
    const Case cases[] = {
        {"under the player", {{at(0, 0), {Torch}}}, 1.0f, 1.0f, {0, 0}},
        {"halfway", {{at(4, 0), {Torch}}}, 1.0f, 0.5f, {0, 0}},
        {"the full reach east", {{at(8, 0), {Torch}}}, 1.0f, 0.1f, {1, 0}},
        {"the full reach west", {{at(-8, 0), {Torch}}}, 1.0f, 0.1f, {-1, 0}},
        {"the full reach south", {{at(0, 8), {Torch}}}, 1.0f, 0.1f, {0, 0}},
        {"the nearer of two", {{at(6, 0), {Torch}}, {at(-2, 0), {Torch}}}, 1.0f, 0.75f, {0, 0}},
        {"a quieter channel", {{at(4, 0), {Torch}}}, 0.5f, 0.25f, {0, 0}},
        {"a silent channel", {{at(0, 0), {Torch}}}, 0.0f, 0.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the rebuild, because a loop takes its channel's gain when the ambience is
        // updated. Setting it in each case also undoes the previous one.
        g_sounds.getChannel(AmbientChannel)->setGain(c.channelGain);
        setWorld(c.world);
        rebuild();
        const SoundSourcePtr source = loop(Torches);
        // A silent channel still keeps its source, at a gain of 0.
        ASSERT_NE(source, nullptr);
        EXPECT_FLOAT_EQ(source->getGain(), c.gain);
        EXPECT_EQ(source->getPosition(), c.place);
    }
}

TEST_F(AmbienceTest, APlayingLoopIsOnlyAdjustedAndAnEndedOneStartsAgain)
{
    setWorld({{at(4, 0), {Torch}}});
    rebuild();
    const SoundSourcePtr first = loop(Torches);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getGain(), 0.5f);

    // The torch is now 3 squares away, so the gain becomes 1 - 3/8 = 0.625 on the same source.
    walkTo(at(1, 0));
    EXPECT_EQ(loop(Torches), first);
    EXPECT_FLOAT_EQ(first->getGain(), 0.625f);
    EXPECT_TRUE(first->isPlaying());

    // The loudness follows the ambience's updates, not every poll.
    g_sounds.getChannel(AmbientChannel)->setGain(0.5f);
    pollNext();
    EXPECT_FLOAT_EQ(first->getGain(), 0.625f);

    // Stopping the source by hand stands for a loop that ended; the next update has to notice and
    // start a new one.
    first->stop();
    walkTo(at(0, 0));
    const SoundSourcePtr second = loop(Torches);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isPlaying());
    // Four squares away gives 0.5, halved by the channel gain set above, which this update is the
    // first to apply.
    EXPECT_FLOAT_EQ(second->getGain(), 0.25f);

    // A stream that changes its loop changes its source.
    for (const MapPosition& position : {at(1, 1), at(2, 2), at(-1, -1), at(-2, -2)})
        addItem(position, Torch);
    // The four added torches make five with the one at (4, 0), which reaches the threshold of the
    // second loop. They are counted only at this poll.
    pollNext();
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(loopFile(Torches), "/sounds/1320/b.ogg");
}

TEST_F(AmbienceTest, TheAmbientChannelOffStopsTheLoopsUntilTheNextUpdate)
{
    setWorld({{at(2, 0), {Torch}}});
    rebuild();
    ASSERT_NE(loopFile(Torches), "");

    g_sounds.getChannel(AmbientChannel)->disable();
    // Disabling stops the source at once, without waiting for a poll.
    EXPECT_EQ(loopFile(Torches), "");
    g_sounds.getChannel(AmbientChannel)->enable();
    pollNext();
    EXPECT_EQ(loopFile(Torches), "") << "back only at the next update";
    // The square holds no tile, but lies within reach (25 + 25 is at most 64). Marking it dirty is
    // enough to cause an update, which restarts the loop though no count changed.
    g_sounds.invalidateAmbienceAt(at(5, 5));
    pollNext();
    EXPECT_EQ(loopFile(Torches), "/sounds/1320/a.ogg");

    // An update while the channel is off forgets the loops.
    g_sounds.getChannel(AmbientChannel)->disable();
    // A single step updates the ambience at once, here with the channel off: the loop's entry
    // goes, but the counting carries on.
    walkTo(at(1, 0));
    EXPECT_TRUE(g_sounds.getAmbienceState().ambientSounds.empty());
    EXPECT_EQ(count(Torches), 1);
}

TEST_F(AmbienceTest, AStepRecountsAtOnceAndAJumpAtTheNextPoll)
{
    // The torch lies exactly at its reach of 8 and both fountains just beyond theirs. The torch on
    // the floor above matters only at the end.
    setWorld({{at(8, 0), {Torch}}, {at(9, 1), {Fountain}}, {at(10, 1), {Fountain}}, {at(0, 0, -1), {Torch}}});
    rebuild();
    EXPECT_EQ(count(Torches), 1);
    EXPECT_EQ(count(Fountains), 0);

    walkTo(at(-1, 0));
    EXPECT_EQ(count(Torches), 0) << "nine squares away";
    EXPECT_EQ(loopFile(Torches), "");
    walkTo(at(0, 0));
    EXPECT_EQ(loopFile(Torches), "/sounds/1320/a.ogg");

    // A diagonal step brings the first fountain within 8 squares, the next
    // step the second.
    walkTo(at(1, 1));
    // From (1, 1) the fountains are 8 and 9 squares away, from (2, 1) they are 7 and 8, so each
    // step brings in one more.
    EXPECT_EQ(count(Fountains), 1);
    walkTo(at(2, 1));
    EXPECT_EQ(count(Fountains), 2);
    walkTo(at(3, 1));
    EXPECT_EQ(count(Fountains), 2);
    EXPECT_EQ(loopFile(Fountains), "/sounds/1320/c.ogg");
    // From (3, 1) the fountains are 6 and 7 squares away. The nearest distance has to follow every
    // step, even when the count stays at 2.
    EXPECT_DOUBLE_EQ(state(Fountains)->nearestDistance, 6.0);
    EXPECT_EQ(state(Fountains)->nearestPosition, at(9, 1));

    // Two squares: nothing changes until the poll rebuilds.
    walkTo(at(5, 1));
    EXPECT_TRUE(g_sounds.isAmbienceRefreshPending());
    // The state still describes the old centre at (3, 1); the poll brings the distance down to 4.
    EXPECT_DOUBLE_EQ(state(Fountains)->nearestDistance, 6.0);
    pollNext();
    EXPECT_EQ(g_sounds.getAmbienceCenter(), at(5, 1));
    EXPECT_DOUBLE_EQ(state(Fountains)->nearestDistance, 4.0);

    // Down a floor: only that floor's items count.
    walkTo(at(0, 0, -1));
    EXPECT_TRUE(g_sounds.isAmbienceRefreshPending());
    pollNext();
    EXPECT_EQ(count(Torches), 1);
    EXPECT_EQ(count(Fountains), 0);
    EXPECT_EQ(state(Torches)->nearestPosition, at(0, 0, -1));
}

TEST_F(AmbienceTest, LeavingTheMapResetsUntilARebuildCountsAgain)
{
    setWorld({{at(2, 0), {Torch}}});
    rebuild();
    const SoundSourcePtr source = loop(Torches);
    ASSERT_NE(source, nullptr);

    // Leaving the map takes effect at once, without a poll: the loop stops, and counts and tallies
    // are dropped.
    walkTo({65535, 100, 7});
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(g_sounds.getAmbienceState().streamStates.empty());
    EXPECT_TRUE(g_sounds.getAmbienceState().tileTallies.empty());
    // The torch is in the world from now on, but with no centre there is nothing to recount, so no
    // dirty tile is recorded.
    addItem(at(1, 0), Torch);
    EXPECT_EQ(g_sounds.getDirtyAmbienceTileCount(), 0u);

    // Back on the map: the centre is not where the player was, so it rebuilds.
    walkTo(Player);
    EXPECT_TRUE(g_sounds.isAmbienceRefreshPending());
    // Items added meanwhile wait for that rebuild.
    addItem(at(-1, 0), Torch);
    EXPECT_EQ(g_sounds.getDirtyAmbienceTileCount(), 0u);
    pollNext();
    // The rebuild reads the tiles afresh and so finds the first torch and the two added while
    // nothing was being recorded.
    EXPECT_EQ(count(Torches), 3);
    EXPECT_EQ(loopFile(Torches), "/sounds/1320/a.ogg");

    // Without a local player a rebuild ends the loops.
    game.player.reset();
    rebuild();
    EXPECT_TRUE(g_sounds.getAmbienceState().ambientSounds.empty());
    EXPECT_EQ(g_sounds.getAmbienceCenter(), std::nullopt);
}

TEST_F(AmbienceTest, StopsResetTheAmbience)
{
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"stopAll", [] { g_sounds.stopAll(); }},
        {"stopAllExceptChannel", [] { g_sounds.stopAllExceptChannel(1); }},
        {"audio off", [] { g_sounds.setAudioEnabled(false); }},
        {"resetAmbience", [] { g_sounds.resetAmbience(); }},
    };
    setWorld({{at(2, 0), {Torch}}});
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        // The audio-off entry leaves the audio disabled, and without this the entry after it could
        // not start a loop.
        g_sounds.setAudioEnabled(true);
        // The previous stop dropped the centre and the counts, so each entry needs a rebuild to
        // have a playing loop to stop. The world itself stays as it was set.
        rebuild();
        const SoundSourcePtr source = loop(Torches);
        ASSERT_NE(source, nullptr);
        stop();
        EXPECT_FALSE(source->isPlaying());
        EXPECT_TRUE(g_sounds.getAmbienceState().ambientSounds.empty());
        EXPECT_TRUE(g_sounds.getAmbienceState().streamStates.empty());
        EXPECT_EQ(g_sounds.getAmbienceCenter(), std::nullopt);
    }
}

TEST_F(AmbienceTest, TheReachIsTheFarthestStreamsAtLeastEightAndAtMost256Squares)
{
    struct Case
    {
        const char* name;
        uint32_t farReach;
        MapPosition player;
        // Squares within this many of the player (and within the map) are read.
        int radius;
        // Towards the map's inside.
        int sign;
    };
    // The radius is the larger stream reach, capped at 256. The sign points the items inwards: at
    // x = 65500, 256 squares further east would leave the map, so they are placed to the west.
    const Case cases[] = {
        {"reaches 12 and 8", 12, {100, 100, 7}, 12, 1},
        {"reaches 3 and 8", 3, {100, 100, 7}, 8, 1},
        {"a reach of 4,000,000,000 near the map's corner", 4000000000u, {10, 20, 7}, 256, 1},
        {"a reach of 4,000,000,000 near the far edge", 4000000000u, {65500, 65530, 7}, 256, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Soundbank bank;
        bank.stream(Stream(1).counts({Torch}).loop(1, 1).reach(c.farReach))
            .stream(Stream(2).counts({Fountain}).loop(1, 2).reach(8));
        loadStreams(bank);
        // The player is moved without telling g_sounds, because the rebuild below takes the
        // position from the hook.
        game.player = c.player;
        const int r = c.radius;
        const MapPosition p = c.player;
        const int d = c.sign;
        // One torch lies exactly at the radius and the other one square past it, so a count of 1
        // shows that the edge is included and nothing beyond it.
        setWorld({{{p.x + d * r, p.y, p.z}, {Torch}},
                   {{p.x, p.y + d * (r + 1), p.z}, {Torch}},
                   {{p.x, p.y + d * 8, p.z}, {Fountain}}});
        // Loading the streams has already polled and read tiles; from here only the rebuild's
        // reads are counted.
        game.tileReads = 0;
        rebuild();

        // Counts the squares of the circle that lie on the map, whose last coordinate is 65534.
        // The equality below demands one read for each of them and none outside.
        size_t within = 0;
        for (int64_t x = std::max(0, p.x - r); x <= std::min(65534, p.x + r); ++x)
            for (int64_t y = std::max(0, p.y - r); y <= std::min(65534, p.y + r); ++y)
                within += (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= int64_t{r} * r;
        EXPECT_EQ(game.tileReads, within);
        // With a reach of 3 the torch at 8 squares is read but not counted; otherwise the stream
        // reaches the radius.
        EXPECT_EQ(count(1), c.farReach >= static_cast<uint32_t>(r) ? 1 : 0) << "the item at the radius";
        EXPECT_EQ(count(2), 1);
        if (c.farReach > 256) {
            ASSERT_NE(loop(1), nullptr);
            // 256 of 4,000,000,000 squares is next to nothing, so the gain stays near 1. Measured
            // against the capped radius, the torch would be at the full reach and far quieter.
            EXPECT_NEAR(loop(1)->getGain(), 1.0f, 1e-6) << "the stream's own reach sets the gain";
        }
    }
}

// A small world that changes at random while the player walks about: after
// every poll, the counts, nearest distances and loops the ambience keeps
// must be those a brute-force count of the world gives, and those of a fresh
// rebuild.
TEST_F(AmbienceTest, RandomWalksKeepTheCountsOfAFreshCount)
{
    struct StreamRule
    {
        uint32_t id;
        std::vector<uint32_t> items;
        uint32_t reach;
        std::vector<std::pair<uint32_t, uint32_t>> loops; // threshold, sound
    };
    // The rules overlap on purpose: a torch counts for streams 1 and 3, a fountain for 2 and 4.
    // Stream 3 has two loops at threshold 3, which tests the choice between equals, and its reach
    // of 12 sets the ambience's radius.
    const std::vector<StreamRule> rules = {
        {1, {Torch}, 8, {{1, 1}, {4, 2}}},
        {2, {Fountain}, 3, {{2, 3}}},
        {3, {Fire, Torch}, 12, {{1, 4}, {3, 1}, {3, 2}}},
        {4, {Fountain, Fire}, 5, {{1, 3}}},
    };
    Soundbank bank;
    for (const StreamRule& rule : rules) {
        Stream stream(rule.id);
        stream.counts(rule.items).reach(rule.reach);
        for (const auto& [threshold, sound] : rule.loops)
            stream.loop(threshold, sound);
        bank.stream(stream);
    }
    loadStreams(bank);

    // The fixed seed makes a failing walk repeat in the same build. Adding or removing a roll
    // changes everything after it.
    std::mt19937 random(4711);
    const auto roll = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const uint32_t kinds[] = {Torch, Fountain, Fire, Stone};
    game.tiles.clear();
    // The items are spread over 51 by 51 squares on two floors, and those that land on the same
    // square pile up on one tile.
    for (int i = 0; i < 500; ++i) {
        const MapPosition position{roll(75, 125), roll(75, 125), static_cast<uint8_t>(roll(6, 7))};
        game.tiles[position].push_back(kinds[roll(0, 3)]);
    }
    rebuild();

    // Recounts the whole world around the player for each rule, sharing none of the ambience's
    // bookkeeping. Call it only after a poll, since changed tiles are not counted before.
    const auto check = [&](const char* when, int step) {
        SCOPED_TRACE(testing::Message() << when << " at step " << step);
        const MapPosition centre = *game.player;
        for (const StreamRule& rule : rules) {
            SCOPED_TRACE(rule.id);
            int total = 0;
            double nearest = AmbienceStreamState::UnknownDistance;
            for (const auto& [position, items] : game.tiles) {
                const double distance = centre.distance(position);
                if (position.z != centre.z || distance > rule.reach)
                    continue;
                const auto counted = std::count_if(items.begin(), items.end(), [&](uint32_t id) {
                    return std::find(rule.items.begin(), rule.items.end(), id) != rule.items.end();
                });
                total += static_cast<int>(counted);
                if (counted)
                    nearest = std::min(nearest, distance);
            }
            uint32_t sound = 0;
            uint32_t best = 0;
            // Picks the highest threshold the count meets, and the later loop among equals: a
            // count of 3 for stream 3 passes sounds 4 and 1 and ends at 2. Sound 0 means that no
            // loop is due.
            for (const auto& [threshold, soundId] : rule.loops)
                if (static_cast<int>(threshold) <= total && threshold >= best) {
                    best = threshold;
                    sound = soundId;
                }

            // A failure here leaves only the lambda, so the walk has to check for it itself.
            ASSERT_EQ(count(rule.id), total);
            // A stream that counts nothing has no state to read a distance from.
            if (total) {
                EXPECT_DOUBLE_EQ(state(rule.id)->nearestDistance, nearest);
            }
            const auto& sounds = g_sounds.getAmbienceState().ambientSounds;
            const auto entry = sounds.find(rule.id);
            EXPECT_EQ(entry == sounds.end() ? 0u : static_cast<uint32_t>(entry->second.loopingSoundId), sound);
        }
    };

    for (int step = 0; step < 400; ++step) {
        const int action = roll(0, 99);
        const MapPosition from = *game.player;
        // Of 100 rolls, 55 are steps, which may stay in place, 5 are jumps, 3 change floor and 37
        // change an item.
        if (action < 55) {
            walkTo({from.x + roll(-1, 1), from.y + roll(-1, 1), from.z});
        } else if (action < 60) {
            // The y offset is at least 2, so this is always too far for a step and forces a
            // rebuild.
            walkTo({from.x + roll(-3, 3), from.y + roll(2, 3), from.z});
        } else if (action < 63) {
            walkTo({from.x, from.y, static_cast<uint8_t>(from.z == 7 ? 6 : 7)});
        } else {
            // An offset of 13 goes one past the farthest reach, so some changes fall where the
            // ambience should ignore them.
            const MapPosition position{from.x + roll(-13, 13), from.y + roll(-13, 13), from.z};
            // Creates an empty tile where there was none. The reference must be used before
            // another tile is added, because the map may move its entries when it grows.
            std::vector<uint32_t>& items = game.tiles[position];
            if (!items.empty() && roll(0, 1) == 0)
                items.erase(items.begin() + roll(0, static_cast<int>(items.size()) - 1));
            else
                items.insert(items.begin() + roll(0, static_cast<int>(items.size())), kinds[roll(0, 3)]);
            g_sounds.invalidateAmbienceAt(position);
        }
        // Some changes wait for the poll across several moves.
        if (roll(0, 2) == 0 || g_sounds.isAmbienceRefreshPending()) {
            pollNext();
            check("incremental", step);
        }
        // Every fiftieth step the same check runs on a full rebuild, so a difference between the
        // two ways of counting shows which one went wrong.
        if (step % 50 == 49) {
            rebuild();
            check("rebuilt", step);
        }
        // Ends the walk at the first wrong count, since the steps after it would only repeat the
        // failure.
        if (HasFatalFailure())
            return;
    }
}

}
