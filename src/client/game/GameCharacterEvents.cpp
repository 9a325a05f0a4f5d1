// The bestiary, bosstiary and character-sheet pages reach the scripts: each
// forwards its records to the event of its name, converted only when a
// handler is set.
#include "client/game/Game.h"

#include "client/game/BestiaryValueCasts.h"
#include "client/game/CyclopediaValueCasts.h"
#include "client/game/GameEvents.h"
#include "client/game/GameValueCasts.h"
#include "framework/lua/LuaContainerCasts.h"

// The event name is the method name with process replaced by on, a rule kept down to the last
// method. The string is written by hand, so renaming the method alone leaves scripts listening to
// the old event.
void Game::processParseBestiaryRaces(const std::vector<BestiaryRaceData>& classes)
{
    raiseGameEvent("onParseBestiaryRaces", classes);
}

// Handlers receive their arguments in the order written in the call: class name, monsters, then
// the number. Reordering them compiles here but breaks scripts.
void Game::processParseBestiaryOverview(const std::string& className,
                                        const std::vector<BestiaryOverviewMonster>& monsters, uint16_t value)
{
    raiseGameEvent("onParseBestiaryOverview", className, monsters, value);
}

void Game::processUpdateBestiaryMonsterData(const BestiaryMonsterData& page)
{
    raiseGameEvent("onUpdateBestiaryMonsterData", page);
}

void Game::processUpdateBestiaryCharmsData(const BestiaryCharmsData& charms)
{
    raiseGameEvent("onUpdateBestiaryCharmsData", charms);
}

// There is no test for an empty list, so the event is raised for one too and a handler must cope
// with no bosses.
void Game::processParseSendBosstiary(const std::vector<BosstiaryData>& bosses)
{
    raiseGameEvent("onParseSendBosstiary", bosses);
}

void Game::processParseBosstiarySlots(const BosstiarySlotsData& slots)
{
    raiseGameEvent("onParseBosstiarySlots", slots);
}

// Three separate arguments reach the handler, not one merged table; the pairs keep their order
// within the last.
void Game::processParseCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats,
                                                       const std::vector<SheetSkill>& skills,
                                                       const std::vector<std::tuple<uint8_t, uint16_t>>& pairs)
{
    raiseGameEvent("onParseCyclopediaCharacterGeneralStats", stats, skills, pairs);
}

// Seven arguments in a fixed order. specialSkills and extendedSkills have the same type, so
// swapping them goes unnoticed by the compiler. The two pair lists differ in the width of their
// first number: 8 bits in pairs, 16 in widePairs.
void Game::processParseCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double value,
                                                      const std::vector<NumberedSkill>& specialSkills,
                                                      const std::vector<NumberedSkill>& extendedSkills,
                                                      const std::vector<uint16_t>& values,
                                                      const std::vector<std::tuple<uint8_t, uint16_t>>& pairs,
                                                      const std::vector<std::tuple<uint16_t, uint16_t>>& widePairs)
{
    raiseGameEvent("onParseCyclopediaCharacterCombatStats", stats, value, specialSkills, extendedSkills, values, pairs,
                   widePairs);
}

// The list is passed on and not stored in Game, so a script that needs it later must keep its own
// copy.
void Game::processCyclopediaCharacterRecentDeaths(const std::vector<RecentDeathEntry>& deaths)
{
    raiseGameEvent("onCyclopediaCharacterRecentDeaths", deaths);
}

void Game::processCyclopediaCharacterRecentKills(const std::vector<RecentPvpKillEntry>& kills)
{
    raiseGameEvent("onCyclopediaCharacterRecentKills", kills);
}

void Game::processUpdateCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary)
{
    raiseGameEvent("onUpdateCyclopediaCharacterItemSummary", summary);
}

// Colours, outfits, mounts and familiars arrive in a single event, so a handler can build the page
// in one go without waiting for the rest.
void Game::processParseCyclopediaCharacterAppearances(const CyclopediaCharacterColors& colors,
                                                      const std::vector<CharacterOutfitEntry>& outfits,
                                                      const std::vector<CharacterMountEntry>& mounts,
                                                      const std::vector<CharacterFamiliarEntry>& familiars)
{
    raiseGameEvent("onParseCyclopediaCharacterAppearances", colors, outfits, mounts, familiars);
}

void Game::processParseCyclopediaCharacterInspection(const CharacterInspection& inspection)
{
    raiseGameEvent("onParseCyclopediaCharacterInspection", inspection);
}

// The three leading bytes share a type and are told apart only by position, both here and in the
// handler.
void Game::processParseCyclopediaCharacterBadges(uint8_t first, uint8_t second, uint8_t third,
                                                 const std::string& text,
                                                 const std::vector<std::tuple<uint32_t, std::string>>& badges)
{
    raiseGameEvent("onParseCyclopediaCharacterBadges", first, second, third, text, badges);
}

// Offence, defence and misc figures are three independent events. Nothing here ties them together
// or fixes their order, so a handler should not count on another having run.
void Game::processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats)
{
    raiseGameEvent("onCyclopediaCharacterOffenceStats", stats);
}

void Game::processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats)
{
    raiseGameEvent("onCyclopediaCharacterDefenceStats", stats);
}

void Game::processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats)
{
    raiseGameEvent("onCyclopediaCharacterMiscStats", stats);
}
