#pragma once

#include "framework/sound/SoundCatalog.h"

#include <cstdint>
#include <string>

// Readers of the player's settings document. A key that is absent, or whose
// text does not read as the type, gives the default.
std::string getSoundSettingText(const std::string& key);
// Decimal, white space around it cut; a leading number counts, the rest of
// the text is ignored.
int getSoundSettingInt(const std::string& key, int defaultValue);
// "true" or "1", "false" or "0", in any case, white space around it cut.
bool getSoundSettingBool(const std::string& key, bool defaultValue);

// The player's volumes and switches of the sounds the game server announces,
// by the sound's kind and by whose sound it is (its sound source: 1 the
// player's own battle, 2 other players, 3 creatures). Every volume is 100 and
// every switch on until the settings are read.
class ProtocolSoundSettings
{
public:
    // Reads them again from the settings document.
    void refresh();

    // 0 to 100 as the player set it (unclamped); a source above 3 is at 100.
    int getKindVolume(uint8_t soundSource, ClientSoundType kind) const;
    bool isKindEnabled(uint8_t soundSource, ClientSoundType kind) const;

private:
    struct Volumes
    {
        int ownBattle = 100;
        int otherPlayers = 100;
        int creature = 100;
        int ambience = 100;
        int items = 100;
        int event = 100;
        int ui = 100;
    };

    struct Switches
    {
        bool ownAttack = true;
        bool ownHealing = true;
        bool ownSupport = true;
        bool ownWeapons = true;
        bool othersAttack = true;
        bool othersHealing = true;
        bool othersSupport = true;
        bool othersWeapons = true;
        bool creatureNoises = true;
        bool creatureDeathNoises = true;
        bool creatureAttacksAndSpells = true;
        bool foodAndBeverages = true;
        bool moveItem = true;
        bool uiInteractions = true;
        bool vipLoginLogout = true;
        bool consoleMessages = true;
        bool privateMessages = true;
        bool localChat = true;
        bool party = true;
        bool raidAnnouncements = true;
        bool systemAnnouncements = true;
    };

    // The switch of kinds 1 to 7, which depends on the sound source.
    bool isBattleKindEnabled(uint8_t soundSource, ClientSoundType kind) const;

    Volumes m_volumes;
    Switches m_switches;
};
