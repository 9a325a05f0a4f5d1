/*
 * Reads the player's sound settings into plain numbers and flags, then answers from those how loud
 * a sound is and whether it is played at all. refresh() is the one step that touches the settings
 * document; the two queries work on the copies it left, so a changed setting has no effect here
 * until refresh() runs again. Both queries look at the sound's kind first and turn to its source
 * only for kinds that have no volume or switch of their own.
 */
#include "framework/sound/ProtocolSoundSettings.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/markup/ConfigManager.h"

#include <charconv>

std::string getSoundSettingText(const std::string& key)
{
    // The settings document may be absent; every key then reads as empty text, and the typed
    // readers below fall back to their defaults.
    const ConfigPtr& settings = g_configs.getSettings();
    return settings ? settings->getValue(key) : std::string();
}

int getSoundSettingInt(const std::string& key, int defaultValue)
{
    std::string text = getSoundSettingText(key);
    stdext::trim(text);
    int value = 0;
    // from_chars stops at the first character that is not part of the number, so "70%" gives 70.
    // Text with no leading number, a leading plus sign or a value too large for int sets an error
    // and gives the default.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : defaultValue;
}

bool getSoundSettingBool(const std::string& key, bool defaultValue)
{
    std::string text = getSoundSettingText(key);
    stdext::trim(text);
    // Lower-casing first lets the comparisons below accept "True" or "FALSE" as well. Any other
    // word, such as "yes", gives the default.
    stdext::toLowerInPlace(text);
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return defaultValue;
}

// Overwrites every volume and switch, so a key that has gone from the document returns to its
// default instead of keeping the value read before.
void ProtocolSoundSettings::refresh()
{
    // Values are stored as read: a setting of 150 stays 150, and a caller that needs a limited
    // range must clamp it.
    m_volumes.ownBattle = getSoundSettingInt("battleSoundOwnBattle", 100);
    m_volumes.otherPlayers = getSoundSettingInt("battleSoundOtherPlayers", 100);
    m_volumes.creature = getSoundSettingInt("battleSoundCreature", 100);
    m_volumes.ambience = getSoundSettingInt("soundAmbience", 100);
    m_volumes.items = getSoundSettingInt("soundItems", 100);
    m_volumes.event = getSoundSettingInt("soundEventVolume", 100);
    m_volumes.ui = getSoundSettingInt("soundUI", 100);

    // A key without an entry reads as on, so a changed spelling here would raise no error and
    // simply leave its sounds enabled.
    m_switches.ownAttack = getSoundSettingBool("battleSoundOwnBattleSubChannelsAttack", true);
    m_switches.ownHealing = getSoundSettingBool("battleSoundOwnBattleSoundSubChannelsHealing", true);
    m_switches.ownSupport = getSoundSettingBool("battleSoundOwnBattleSoundSubChannelsSupport", true);
    m_switches.ownWeapons = getSoundSettingBool("battleSoundOwnBattleSoundSubChannelsWeapons", true);
    m_switches.othersAttack = getSoundSettingBool("battleSoundOtherPlayersSubChannelsAttack", true);
    m_switches.othersHealing = getSoundSettingBool("battleSoundOtherPlayersSubChannelsHealing", true);
    m_switches.othersSupport = getSoundSettingBool("battleSoundOtherPlayersSubChannelsSupport", true);
    m_switches.othersWeapons = getSoundSettingBool("battleSoundOtherPlayersSubChannelsWeapons", true);
    m_switches.creatureNoises = getSoundSettingBool("battleSoundCreatureSubChannelsNoises", true);
    m_switches.creatureDeathNoises = getSoundSettingBool("battleSoundCreatureSubChannelsNoisesDeath", true);
    m_switches.creatureAttacksAndSpells = getSoundSettingBool("battleSoundCreatureSubChannelsAttacksAndSpells", true);
    m_switches.foodAndBeverages = getSoundSettingBool("soundFoodAndBeverages", true);
    m_switches.moveItem = getSoundSettingBool("soundMoveItem", true);
    m_switches.uiInteractions = getSoundSettingBool("soundUIsubChannelsInteractions", true);
    m_switches.vipLoginLogout = getSoundSettingBool("soundUIsubChannelsVipLoginLogout", true);
    // Console messages follow the switch of all interface notifications until
    // the player sets them apart.
    m_switches.consoleMessages = getSoundSettingBool("soundNotificationConsoleMessages",
                                                     getSoundSettingBool("soundNotificationUIInteractions", true));
    m_switches.privateMessages = getSoundSettingBool("soundNotificationsubChannelsPrivateMessages", true);
    m_switches.localChat = getSoundSettingBool("soundNotificationsubChannelsLocalChat", true);
    m_switches.party = getSoundSettingBool("soundNotificationsubChannelsParty", true);
    m_switches.raidAnnouncements = getSoundSettingBool("soundNotificationsubChannelsRaidAnnouncements", true);
    m_switches.systemAnnouncements = getSoundSettingBool("soundNotificationsubChannelsSystemAnnouncements", true);
}

// The kind outranks the source: a ChatMessage from source 2 gets the interface volume, not the one
// for other players. Spells, weapons, creature sounds and unknown kinds leave the first switch and
// are judged by source.
int ProtocolSoundSettings::getKindVolume(uint8_t soundSource, ClientSoundType kind) const
{
    switch (kind) {
        case ClientSoundType::AmbienceStream: return m_volumes.ambience;
        case ClientSoundType::FoodAndDrink:
        case ClientSoundType::ItemMovement: return m_volumes.items;
        case ClientSoundType::Event: return m_volumes.event;
        case ClientSoundType::UI:
        case ClientSoundType::WhisperWithoutOpenChat:
        case ClientSoundType::ChatMessage:
        case ClientSoundType::Party:
        case ClientSoundType::VipList:
        case ClientSoundType::RaidAnnouncement:
        case ClientSoundType::ServerMessage: return m_volumes.ui;
        default: break;
    }
    switch (soundSource) {
        // Source 0 shares the volume of the player's own battle, although isBattleKindEnabled
        // gives it no switches.
        case 0:
        case 1: return m_volumes.ownBattle;
        case 2: return m_volumes.otherPlayers;
        case 3: return m_volumes.creature;
        default: return 100;
    }
}

bool ProtocolSoundSettings::isKindEnabled(uint8_t soundSource, ClientSoundType kind) const
{
    switch (kind) {
        case ClientSoundType::FoodAndDrink: return m_switches.foodAndBeverages;
        case ClientSoundType::ItemMovement: return m_switches.moveItem;
        case ClientSoundType::UI: return m_switches.uiInteractions;
        case ClientSoundType::VipList: return m_switches.vipLoginLogout;
        // Message kinds need two switches on: their own and the shared consoleMessages. With
        // localChat on and consoleMessages off, a ChatMessage is silent.
        case ClientSoundType::WhisperWithoutOpenChat: return m_switches.privateMessages && m_switches.consoleMessages;
        case ClientSoundType::ChatMessage: return m_switches.localChat && m_switches.consoleMessages;
        case ClientSoundType::Party: return m_switches.party && m_switches.consoleMessages;
        case ClientSoundType::RaidAnnouncement: return m_switches.raidAnnouncements && m_switches.consoleMessages;
        case ClientSoundType::ServerMessage: return m_switches.systemAnnouncements && m_switches.consoleMessages;
        case ClientSoundType::SpellAttack:
        case ClientSoundType::SpellHealing:
        case ClientSoundType::SpellSupport:
        case ClientSoundType::WeaponAttack:
        case ClientSoundType::CreatureNoise:
        case ClientSoundType::CreatureDeath:
        // These seven kinds are the only ones whose switch depends on who made the sound.
        case ClientSoundType::CreatureAttack: return isBattleKindEnabled(soundSource, kind);
        default:
            // The unknown kind, ambience, events, generic spells and any number
            // past the known kinds.
            return true;
    }
}

// Reached only through isKindEnabled, so just its seven battle kinds arrive here. That decides
// what the inner defaults below stand for.
bool ProtocolSoundSettings::isBattleKindEnabled(uint8_t soundSource, ClientSoundType kind) const
{
    const Switches& s = m_switches;
    switch (soundSource) {
        case 1:
            switch (kind) {
                case ClientSoundType::SpellAttack: return s.ownAttack;
                case ClientSoundType::SpellHealing: return s.ownHealing;
                case ClientSoundType::SpellSupport: return s.ownSupport;
                case ClientSoundType::WeaponAttack:
                // A creature attack from the player's own side counts as a weapon sound.
                case ClientSoundType::CreatureAttack: return s.ownWeapons;
                // What remains for the player's own side is creature noise and creature death,
                // which have no switch here.
                default: return true;
            }
        case 2:
            switch (kind) {
                case ClientSoundType::SpellAttack: return s.othersAttack;
                case ClientSoundType::SpellHealing: return s.othersHealing;
                case ClientSoundType::SpellSupport: return s.othersSupport;
                case ClientSoundType::WeaponAttack:
                case ClientSoundType::CreatureAttack: return s.othersWeapons;
                // Noises and deaths from source 2 follow the same two switches as those of
                // creatures, not a switch for other players.
                case ClientSoundType::CreatureNoise: return s.creatureNoises;
                case ClientSoundType::CreatureDeath: return s.creatureDeathNoises;
                default: return true;
            }
        case 3:
            switch (kind) {
                case ClientSoundType::CreatureNoise: return s.creatureNoises;
                case ClientSoundType::CreatureDeath: return s.creatureDeathNoises;
                // The other five kinds, the three spell kinds and both attacks, share one switch
                // when a creature makes them.
                default: return s.creatureAttacksAndSpells;
            }
        default:
            // Source 0 has no switches, nor has any source past the creatures.
            return true;
    }
}
