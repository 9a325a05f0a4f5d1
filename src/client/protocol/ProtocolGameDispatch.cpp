#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Stats.h"
#include "framework/lua/LuaInterface.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr uint8_t OpcodeCreatureMark = 0x86;
constexpr uint8_t OpcodeTrappers = 0x87;
constexpr uint8_t OpcodeForgeResult = 0x8A;
// The same two opcodes from client 1281 on.
constexpr uint8_t OpcodeForgeData = OpcodeCreatureMark;
constexpr uint8_t OpcodeOpenForge = OpcodeTrappers;
constexpr uint8_t OpcodeRuleViolationRemove = 0xAF;
constexpr uint8_t OpcodeRuleViolationLock = 0xB1;
// From this client version on, these opcodes carry the forge's messages.
constexpr uint16_t OldOpcodesEndVersion = 1281;
// From these versions on, the rule-violation opcodes carry other messages:
// two dropped numbers and a page of the highscores.
constexpr uint16_t RuleViolationRemoveEndVersion = 1200;
constexpr uint16_t RuleViolationLockEndVersion = 1310;
constexpr int StatsCategoryOpcodes = 6;
constexpr int LastLoginPhaseOpcode = 50;

// Without a script state no handler can take an opcode, and the hook's call
// would find none; off the script thread that call warns, so it still runs.
bool scriptsMayHookOpcodes()
{
    return g_lua.hasState() || !LuaInterface::mayCallScripts();
}

// A counter read in a few nanoseconds: the processor's time-stamp counter,
// which current x86 processors run at a constant rate; elsewhere the steady
// clock itself.
uint64_t readTicks()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Where the counter is measured against the steady clock from: the first
// timed message.
struct TickOrigin
{
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();
    uint64_t ticks = readTicks();
};

const TickOrigin& tickOrigin()
{
    static const TickOrigin origin;
    return origin;
}

// Nanoseconds per tick since the origin: the estimate sharpens as the
// process runs.
double nanosPerTick()
{
    const TickOrigin& origin = tickOrigin();
    const uint64_t now = readTicks();
    const uint64_t ticks = now > origin.ticks ? now - origin.ticks : 0;
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin.time).count();
    return ticks > 0 && nanos > 0 ? static_cast<double>(nanos) / static_cast<double>(ticks) : 1.0;
}

// Times the opcodes of one message for the statistics, each under its own
// name. Every call is counted. Time comes from the cycle counter, but one
// read costs as much as two small opcodes, so not every opcode is timed:
// the first of each message, each one a script hook may take, and each one
// whose last timing was long are timed always, the others one time in
// sixteen at random, their time counted sixteen-fold. Each opcode's time is
// thus an unbiased estimate, exact for the costly ones, at a fraction of
// the cost. Calls and time reach the statistics once, in microseconds, when
// the message ends; what is left below a microsecond waits for the next
// message. A timed opcode slower than the slow-call limit is reported alone,
// as a slow call.
class OpcodeTimer
{
public:
    OpcodeTimer(std::array<ProtocolGame::OpcodeTime, 256>& times, uint32_t& random) : m_times(times), m_random(random)
    {
        tickOrigin();
    }
    ~OpcodeTimer()
    {
        end();
        const double tickNanos = nanosPerTick();
        const auto micros = [tickNanos](uint64_t ticks) {
            return static_cast<uint64_t>(static_cast<double>(ticks) * tickNanos / 1000.0);
        };
        for (const LongOne& one : m_longOnes) {
            if (micros(one.ticks) <= Stats::SlowCallThreshold)
                continue;
            ProtocolGame::OpcodeTime& time = m_times[one.opcode];
            --time.calls;
            time.ticks -= std::min(time.ticks, one.ticks * one.weight);
            auto call = std::make_unique<Stats::SlowCall>();
            call->time = micros(one.ticks);
            call->name = ProtocolGame::opcodeName(one.opcode);
            g_stats.add(StatsCategoryOpcodes, std::move(call));
        }
        for (int opcode = 0; opcode < 256; ++opcode) {
            ProtocolGame::OpcodeTime& time = m_times[static_cast<size_t>(opcode)];
            if (time.calls == 0)
                continue;
            const uint64_t counted = micros(time.ticks);
            g_stats.addCalls(StatsCategoryOpcodes, ProtocolGame::opcodeName(static_cast<uint8_t>(opcode)), time.calls,
                             counted);
            time.calls = 0;
            const auto countedTicks = static_cast<uint64_t>(static_cast<double>(counted) * 1000.0 / tickNanos);
            time.ticks -= std::min(time.ticks, countedTicks);
        }
    }
    OpcodeTimer(const OpcodeTimer&) = delete;
    OpcodeTimer& operator=(const OpcodeTimer&) = delete;

    // The handling of the opcode starts; a hooked one may run a script.
    void begin(uint8_t opcode, bool hooked)
    {
        ProtocolGame::OpcodeTime& time = m_times[opcode];
        ++time.calls;
        m_current = &time;
        m_opcode = opcode;
        if (m_first || hooked || time.costly) {
            m_weight = 1;
        } else {
            // xorshift32: cheap, and blind to the order of the opcodes.
            m_random ^= m_random << 13;
            m_random ^= m_random >> 17;
            m_random ^= m_random << 5;
            m_weight = (m_random & (SampledOneIn - 1)) == 0 ? SampledOneIn : 0;
        }
        m_first = false;
        if (m_weight != 0 && !m_chained)
            m_start = readTicks();
    }

    // The handling of the opcode, if any, ended.
    void end()
    {
        if (!m_current)
            return;
        ProtocolGame::OpcodeTime& time = *m_current;
        m_current = nullptr;
        // The next opcode may start from this read.
        m_chained = m_weight != 0;
        if (m_weight == 0)
            return;
        const uint64_t now = readTicks();
        // A thread moved to a core whose counter lags counts nothing.
        const uint64_t ticks = now > m_start ? now - m_start : 0;
        m_start = now;
        time.ticks += ticks * m_weight;
        time.costly = ticks >= CostlyTicks;
        // Any opcode that may have taken the slow-call limit at the slowest
        // counter rate is weighed again once the rate is known.
        if (ticks > MaybeSlowTicks) [[unlikely]]
            m_longOnes.push_back({m_opcode, m_weight, ticks});
    }

private:
    static constexpr uint32_t SampledOneIn = 16;
    // Long enough for the two counter reads to cost a few percent at most.
    static constexpr uint64_t CostlyTicks = 2048;
    // The slow-call limit at half a billion ticks a second.
    static constexpr uint64_t MaybeSlowTicks = Stats::SlowCallThreshold * 500;

    struct LongOne
    {
        uint8_t opcode;
        uint32_t weight;
        uint64_t ticks;
    };

    std::array<ProtocolGame::OpcodeTime, 256>& m_times;
    uint32_t& m_random;
    std::vector<LongOne> m_longOnes;
    ProtocolGame::OpcodeTime* m_current = nullptr;
    uint64_t m_start = 0;
    uint32_t m_weight = 0;
    uint8_t m_opcode = 0;
    bool m_first = true;
    bool m_chained = false;
};

struct UntimedOpcodes
{
    void begin(uint8_t, bool) {}
    void end() {}
};

// The parser of each server opcode. Rows whose two variants a gate chooses
// name a parser that tests the gate; an empty row has no parser yet and is
// reported as unhandled.
using Table = std::array<ProtocolGame::Parser, 256>;

}

struct ProtocolGameParsers
{
    static Table make()
    {
        Table table{};
        table[0x0A] = &ProtocolGame::parseLoginOrPendingGame;
        table[0x0B] = &ProtocolGame::parseGMActions;
        table[0x0F] = &ProtocolGame::parseEnterGame;
        table[0x11] = &ProtocolGame::parseUpdateNeeded;
        table[0x14] = &ProtocolGame::parseLoginError;
        table[0x15] = &ProtocolGame::parseLoginAdvice;
        table[0x16] = &ProtocolGame::parseLoginWait;
        table[0x17] = &ProtocolGame::parseLogin;
        table[0x18] = &ProtocolGame::parseSessionEnd;
        table[0x19] = &ProtocolGame::parseTwoBytes;
        table[0x1A] = &ProtocolGame::parseBugReport;
        table[0x1B] = &ProtocolGame::parseOfflineTrainingDialog;
        table[0x1C] = &ProtocolGame::parseNpcChatWindow;
        table[0x1D] = &ProtocolGame::parseServerPingOpcode;
        table[0x1E] = &ProtocolGame::parsePingAnswerOpcode;
        table[0x1F] = &ProtocolGame::parseChallenge;
        table[0x28] = &ProtocolGame::parseDeath;
        table[0x29] = &ProtocolGame::parseSupplyStash;
        table[0x2A] = &ProtocolGame::parseSupplyStashAvailable;
        table[0x2B] = &ProtocolGame::parsePartyAnalyzer;
        table[0x32] = &ProtocolGame::parseExtendedOpcode;
        table[0x33] = &ProtocolGame::parseMapChangeAwareRange;
        table[0x34] = &ProtocolGame::parseAttachedEffect;
        table[0x35] = &ProtocolGame::parseDetachEffect;
        table[0x36] = &ProtocolGame::parseCreatureShader;
        table[0x37] = &ProtocolGame::parseMapShader;
        table[0x38] = &ProtocolGame::parseCreatureTyping;
        table[0x3C] = &ProtocolGame::parseAttachPaperdoll;
        table[0x3D] = &ProtocolGame::parseDetachPaperdoll;
        table[0x43] = &ProtocolGame::parseFeatureList;
        table[0x4B] = &ProtocolGame::parseFloorDescription;
        table[0x5B] = &ProtocolGame::parseTaskBoardData;
        table[0x5C] = &ProtocolGame::parseWeaponProficiencyExperience;
        table[0x5D] = &ProtocolGame::parseImbuementTracker;
        table[0x5E] = &ProtocolGame::parsePassiveData;
        table[0x5F] = &ProtocolGame::parseOpenWheelWindow;
        table[0x63] = &ProtocolGame::parseByteList;
        table[0x61] = &ProtocolGame::parseBosstiaryData;
        table[0x62] = &ProtocolGame::parseBosstiarySlots;
        table[0x64] = &ProtocolGame::parseMapDescription;
        table[0x65] = &ProtocolGame::parseMapMoveNorth;
        table[0x66] = &ProtocolGame::parseMapMoveEast;
        table[0x67] = &ProtocolGame::parseMapMoveSouth;
        table[0x68] = &ProtocolGame::parseMapMoveWest;
        table[0x69] = &ProtocolGame::parseUpdateTile;
        table[0x6A] = &ProtocolGame::parseTileAddThing;
        table[0x6B] = &ProtocolGame::parseTileTransformThing;
        table[0x6C] = &ProtocolGame::parseTileRemoveThing;
        table[0x6D] = &ProtocolGame::parseCreatureMove;
        table[0x6E] = &ProtocolGame::parseOpenContainer;
        table[0x6F] = &ProtocolGame::parseCloseContainer;
        table[0x70] = &ProtocolGame::parseContainerAddItem;
        table[0x71] = &ProtocolGame::parseContainerUpdateItem;
        table[0x72] = &ProtocolGame::parseContainerRemoveItem;
        table[0x73] = &ProtocolGame::parseSendBosstiary;
        table[0x75] = &ProtocolGame::parseClientEvent;
        table[0x76] = &ProtocolGame::parseInspection;
        table[0x77] = &ProtocolGame::parseInspectionState;
        table[0x78] = &ProtocolGame::parseAddInventoryItem;
        table[0x79] = &ProtocolGame::parseRemoveInventoryItem;
        table[0x7A] = &ProtocolGame::parseOpenNpcTrade;
        table[0x7B] = &ProtocolGame::parsePlayerGoods;
        table[0x7C] = &ProtocolGame::parseCloseNpcTrade;
        table[0x7D] = &ProtocolGame::parseOwnTrade;
        table[0x7E] = &ProtocolGame::parseCounterTrade;
        table[0x7F] = &ProtocolGame::parseCloseTrade;
        table[0x82] = &ProtocolGame::parseWorldLight;
        table[0x83] = &ProtocolGame::parseMagicEffect;
        table[0x84] = &ProtocolGame::parseRemoveEffectOrText;
        table[0x85] = &ProtocolGame::parseMissileGate;
        table[OpcodeCreatureMark] = &ProtocolGame::parseCreatureMark;
        table[OpcodeTrappers] = &ProtocolGame::parseTrappers;
        table[0x88] = &ProtocolGame::parseForgeHistory;
        table[0x89] = &ProtocolGame::parseCloseForgeWindows;
        table[OpcodeForgeResult] = &ProtocolGame::parseForgeResultGate;
        table[0x8B] = &ProtocolGame::parseCreatureData;
        table[0x8C] = &ProtocolGame::parseCreatureHealth;
        table[0x8D] = &ProtocolGame::parseCreatureLight;
        table[0x8E] = &ProtocolGame::parseCreatureOutfit;
        table[0x8F] = &ProtocolGame::parseCreatureSpeed;
        table[0x90] = &ProtocolGame::parseCreatureSkulls;
        table[0x91] = &ProtocolGame::parseCreatureShields;
        table[0x92] = &ProtocolGame::parseCreatureUnpass;
        table[0x93] = &ProtocolGame::parseCreaturesMark;
        table[0x94] = &ProtocolGame::parsePlayerHelpers;
        table[0x95] = &ProtocolGame::parseCreatureType;
        table[0x96] = &ProtocolGame::parseEditText;
        table[0x97] = &ProtocolGame::parseEditList;
        table[0x98] = &ProtocolGame::parseU32U8;
        table[0x9A] = &ProtocolGame::parseNothing;
        table[0x9B] = &ProtocolGame::parseBlessDialog;
        table[0x9C] = &ProtocolGame::parseBlessings;
        table[0x9D] = &ProtocolGame::parseU32;
        table[0x9E] = &ProtocolGame::parseUnusedByteList;
        table[0x9F] = &ProtocolGame::parsePlayerDataBasic;
        table[0xA0] = &ProtocolGame::parsePlayerStats;
        table[0xA1] = &ProtocolGame::parsePlayerSkills;
        table[0xA2] = &ProtocolGame::parsePlayerState;
        table[0xA3] = &ProtocolGame::parsePlayerCancelAttack;
        table[0xA4] = &ProtocolGame::parseSpellCooldown;
        table[0xA5] = &ProtocolGame::parseSpellGroupCooldown;
        table[0xA6] = &ProtocolGame::parseMultiUseCooldown;
        table[0xA7] = &ProtocolGame::parsePlayerModes;
        table[0xA8] = &ProtocolGame::parseU8;
        table[0xA9] = &ProtocolGame::parseRestingAreaState;
        table[0xAA] = &ProtocolGame::parseTalk;
        table[0xAB] = &ProtocolGame::parseChannelList;
        table[0xAC] = &ProtocolGame::parseOpenChannel;
        table[0xAD] = &ProtocolGame::parseOpenPrivateChannel;
        table[0xAE] = &ProtocolGame::parseRuleViolationChannel;
        table[OpcodeRuleViolationRemove] = &ProtocolGame::parseRuleViolationRemove;
        table[0xB0] = &ProtocolGame::parseRuleViolationCancel;
        table[OpcodeRuleViolationLock] = &ProtocolGame::parseRuleViolationLock;
        table[0xB2] = &ProtocolGame::parseOpenOwnPrivateChannel;
        table[0xB3] = &ProtocolGame::parseCloseChannel;
        table[0xB4] = &ProtocolGame::parseTextMessage;
        table[0xB5] = &ProtocolGame::parseCancelWalk;
        table[0xB6] = &ProtocolGame::parseWalkWait;
        table[0xB7] = &ProtocolGame::parseUnjustifiedPoints;
        table[0xB8] = &ProtocolGame::parseOpenPvpSituations;
        table[0xB9] = &ProtocolGame::parseCyclopediaTracker;
        table[0xBA] = &ProtocolGame::parseSoulsealsData;
        table[0xBB] = &ProtocolGame::parseSkippedBB;
        table[0xBE] = &ProtocolGame::parseFloorChangeUp;
        table[0xBF] = &ProtocolGame::parseFloorChangeDown;
        table[0xC0] = &ProtocolGame::parseQuickLootContainers;
        table[0xC1] = &ProtocolGame::parseHarmonyData;
        table[0xC3] = &ProtocolGame::parseSkippedC3;
        table[0xC4] = &ProtocolGame::parseWeaponProficiency;
        table[0xC6] = &ProtocolGame::parseSkippedC6;
        table[0xC7] = &ProtocolGame::parseSkippedC7;
        table[0xCC] = &ProtocolGame::parseImpactTracker;
        table[0xCD] = &ProtocolGame::parseItemPrices;
        table[0xCE] = &ProtocolGame::parseSupplyTracker;
        table[0xCF] = &ProtocolGame::parseLootStats;
        table[0xD9] = &ProtocolGame::parseTwoBytes;
        table[0xE1] = &ProtocolGame::parseU32U8;
        table[0xEA] = &ProtocolGame::parseStoreOfferDescriptions;
        table[0xDE] = &ProtocolGame::parseDailyRewardCollectionState;
        table[0xDF] = &ProtocolGame::parseCoinBalance;
        table[0xE0] = &ProtocolGame::parseStoreError;
        table[0xE2] = &ProtocolGame::parseOpenRewardWall;
        table[0xE4] = &ProtocolGame::parseDailyReward;
        table[0xE5] = &ProtocolGame::parseRewardHistory;
        table[0xE6] = &ProtocolGame::parsePreyFreeRerollsGate;
        table[0xE7] = &ProtocolGame::parsePreyTimeLeft;
        table[0xE8] = &ProtocolGame::parsePreyData;
        table[0xE9] = &ProtocolGame::parsePreyRerollPrice;
        table[0xEB] = &ProtocolGame::parseImbuementWindow;
        table[0xEC] = &ProtocolGame::parseCloseImbuementWindow;
        table[0xEE] = &ProtocolGame::parseResourceBalance;
        table[0xEF] = &ProtocolGame::parseWorldTime;
        table[0xF2] = &ProtocolGame::parseStoreCoins;
        table[0xBD] = &ProtocolGame::parseBossCooldown;
        table[0xC8] = &ProtocolGame::parseOpenOutfitWindow;
        table[0xCA] = &ProtocolGame::parseExivaOptions;
        table[0xD0] = &ProtocolGame::parseQuestTracker;
        table[0xD1] = &ProtocolGame::parseKillTracker;
        table[0xD2] = &ProtocolGame::parseAddVip;
        table[0xD3] = &ProtocolGame::parseVipState;
        table[0xD4] = &ProtocolGame::parseVipGroupData;
        table[0xD5] = &ProtocolGame::parseBestiaryRaces;
        table[0xD6] = &ProtocolGame::parseBestiaryOverview;
        table[0xD7] = &ProtocolGame::parseBestiaryMonsterData;
        table[0xD8] = &ProtocolGame::parseBestiaryCharmsData;
        table[0xDA] = &ProtocolGame::parseCyclopediaCharacterInfo;
        table[0xDC] = &ProtocolGame::parseTutorialHint;
        table[0xDD] = &ProtocolGame::parseAutomapFlag;
        table[0xED] = &ProtocolGame::parseServerError;
        table[0xF0] = &ProtocolGame::parseQuestLog;
        table[0xF1] = &ProtocolGame::parseQuestLine;
        table[0xF3] = &ProtocolGame::parseChannelEvent;
        table[0xF4] = &ProtocolGame::parseItemInfo;
        table[0xF5] = &ProtocolGame::parsePlayerInventory;
        table[0xF6] = &ProtocolGame::parseMarketEnterGate;
        table[0xF8] = &ProtocolGame::parseMarketDetail;
        table[0xF9] = &ProtocolGame::parseMarketBrowse;
        table[0xFA] = &ProtocolGame::parseModalDialog;
        table[0xFB] = &ProtocolGame::parseStoreCategories;
        table[0xFC] = &ProtocolGame::parseStoreOffers;
        table[0xFD] = &ProtocolGame::parseStoreHistory;
        table[0xFE] = &ProtocolGame::parseStorePurchaseStatus;
        return table;
    }
};

const Table s_parsers = ProtocolGameParsers::make();

// The opcodes whose parser depends on the client version: every other one is
// read straight from the table, without the version checks.
constexpr std::array<bool, 256> s_versionGated = [] {
    std::array<bool, 256> gated{};
    for (const uint8_t opcode : {OpcodeRuleViolationRemove, OpcodeRuleViolationLock, OpcodeForgeResult,
                                 OpcodeForgeData, OpcodeOpenForge})
        gated[opcode] = true;
    return gated;
}();

ProtocolGame::Parser ProtocolGame::parserFor(uint8_t opcode)
{
    if (opcode == OpcodeRuleViolationRemove && g_game.getClientVersion() >= RuleViolationRemoveEndVersion) [[unlikely]]
        return &ProtocolGame::parseTwoSignedLongs;
    if (opcode == OpcodeRuleViolationLock && g_game.getClientVersion() >= RuleViolationLockEndVersion) [[unlikely]]
        return &ProtocolGame::parseHighscores;
    if ((opcode == OpcodeForgeResult || opcode == OpcodeForgeData || opcode == OpcodeOpenForge) &&
        g_game.getClientVersion() >= OldOpcodesEndVersion) [[unlikely]] {
        if (opcode == OpcodeForgeData)
            return &ProtocolGame::parseForgeData;
        if (opcode == OpcodeOpenForge)
            return &ProtocolGame::parseOpenForge;
        return &ProtocolGame::parseForgeResult;
    }
    return s_parsers[opcode];
}

void ProtocolGame::parseMessage(const InputMessagePtr& message)
{
    // Paused statistics leave no trace in the loop.
    if (g_stats.isPaused()) {
        UntimedOpcodes untimed;
        parseOpcodes(message, untimed);
        return;
    }
    OpcodeTimer timer(m_opcodeTimes, m_sampleRandom);
    parseOpcodes(message, timer);
}

template <class Timer>
void ProtocolGame::parseOpcodes(const InputMessagePtr& message, Timer& timer)
{
    int opcode = -1;
    int previousOpcode = -1;
    try {
        while (!message->eof() && !isGivenUp()) {
            timer.end();
            opcode = message->getU8();
            bool hooked = hasOpcodeHook() && scriptsMayHookOpcodes();
            timer.begin(static_cast<uint8_t>(opcode), hooked);

            if (!m_gameInitialized && opcode > LastLoginPhaseOpcode &&
                !g_game.getProfile().has(Zrc::GameFeaturePendingGame)) {
                m_gameInitialized = true;
                g_game.processGameStart();
                if (isGivenUp())
                    break;
                // A game-start handler may have given the protocol a hook.
                hooked = hasOpcodeHook() && scriptsMayHookOpcodes();
            }

            if (hooked) {
                const size_t position = message->getReadPos();
                if (callOpcodeHook(opcode, message))
                    continue;
                if (isGivenUp())
                    break;
                message->setReadPos(position);
            }

            const Parser parser =
                s_versionGated[opcode] ? parserFor(static_cast<uint8_t>(opcode)) : s_parsers[opcode];
            if (parser) [[likely]] {
                (this->*parser)(message);
            } else {
                logUnhandledOpcode(message, opcode, previousOpcode);
                message->skipBytes(static_cast<uint16_t>(std::max(message->getUnreadSize(), 0)));
            }
            previousOpcode = opcode;
        }
        timer.end();
    } catch (const std::exception& e) {
        timer.end();
        logParseFailure(message, opcode, previousOpcode, e.what());
    }
}
