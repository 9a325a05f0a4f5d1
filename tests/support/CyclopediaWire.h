#pragma once

#include "support/CharacterWindowWire.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The character-sheet message a game server writes, page by page, from its
// format: the page byte, the error byte, then the page's body. Pages with
// many numbers are written from a counter: each number field in wire order
// gets the next value (1, 2, 3 ...), decimals with precision 0, so that a
// field read at the wrong place shows as the wrong number.
namespace cyclopediawire {

using worldwire::Bytes;
using worldwire::Profile;

// The header alone, with any bytes behind it.
std::string header(uint8_t kind, uint8_t error, const std::string& behind = {});

// Fields not named keep their counter values.
struct GeneralStats
{
    uint64_t experience = 0;
    // A u16 with feature 131 (in hundredths), else a u8.
    uint16_t levelPercent = 0;
    // (level, base, percent in hundredths) for each of the seven skills.
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> skills{};
    std::vector<std::pair<uint8_t, uint16_t>> pairs{};
};
std::string generalStats(const Profile& profile, const GeneralStats& stats);

// Special skills with feature 76 (10 and 12 with 109), extended ones with
// 126; every number from the counter.
std::string combatStats(const Profile& profile, const std::vector<std::pair<uint8_t, uint16_t>>& pairs,
                        const std::vector<std::pair<uint16_t, uint16_t>>& widePairs);

std::string recentDeaths(const std::vector<std::pair<uint32_t, std::string>>& deaths);
std::string recentKills(const std::vector<std::tuple<uint32_t, std::string, uint8_t>>& kills);

struct SummaryEntry
{
    uint16_t itemId = 0;
    // Written only when the test knows the item is classified.
    bool tiered = false;
    uint8_t tier = 0;
    uint32_t amount = 0;
};
std::string itemSummary(const std::vector<std::vector<SummaryEntry>>& lists);

struct SheetOutfit
{
    uint16_t id = 0;
    std::string name{};
    uint8_t addons = 0;
    uint8_t type = 0;
    uint32_t current = 0;
};
// Colours go after a non-empty outfit or mount list; addons only for outfits.
std::string appearances(const std::vector<SheetOutfit>& outfits, const std::vector<uint8_t>& colors,
                        const std::vector<SheetOutfit>& mounts, const std::vector<uint8_t>& mountColors,
                        const std::vector<SheetOutfit>& familiars);

struct StoreSummary
{
    uint32_t a = 0, b = 0;
    std::vector<std::pair<std::string, uint8_t>> named{};
    uint8_t c = 0, d = 0;
    // Feature 134.
    uint8_t e = 0;
    uint8_t f = 0, g = 0, h = 0;
    std::vector<uint8_t> values{};
    std::vector<uint8_t> dropped{};
    std::vector<std::tuple<uint16_t, std::string, uint8_t>> entries{};
};
std::string storeSummary(const Profile& profile, const StoreSummary& summary);

std::string badges(uint8_t first, uint8_t second, uint8_t third, const std::string& text,
                   const std::vector<std::pair<uint32_t, std::string>>& badges);
std::string description(const Profile& profile, const worldwire::ServerOutfit& outfit);
std::string titles(const std::vector<std::pair<std::string, std::string>>& titles);

// List sizes of the counter-written pages.
struct Lists
{
    uint8_t accuracy = 0;
    uint16_t targets = 0;
    uint8_t elements = 0, critElements = 0;
    uint8_t skillBonuses = 0;
    uint8_t pierce = 0;
};
std::string offenceStats(const Profile& profile, const Lists& lists);
// The resistance entries' markers; a marker of 4 is followed by an element
// and a value.
std::string defenceStats(const Profile& profile, const std::vector<uint8_t>& markers);
std::string miscStats(uint8_t concoctions, uint8_t foods, uint8_t augments);

}
