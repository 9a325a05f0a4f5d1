#pragma once

#include <cstddef>
#include <cstdint>

namespace Zrc {

// The numbers of the game feature set, each named for what it switches on.
// Scripts set features by number, so every number here is fixed: a name may
// change, its number never. One number often gates several fields of the same
// protocol generation; the comment lists them.
enum GameFeature : uint8_t {
    // Packets carry a checksum.
    GameFeatureChecksum = 1,
    // The login sends an account name instead of a number.
    GameFeatureAccountNames = 2,
    // The login waits for the server's challenge.
    GameFeatureChallenge = 3,
    // A plain death carries its penalty.
    GameFeaturePenalityOnDeath = 4,
    // The NPC trade window carries the NPC's name.
    GameFeatureNpcTradeName = 5,
    // Free capacity is 32-bit.
    GameFeatureU32FreeCapacity = 6,
    // Experience is 64-bit.
    GameFeatureU64Experience = 7,
    // Player stats carry the total capacity.
    GameFeatureTotalCapacity = 8,
    // Player stats carry base magic level and base speed.
    GameFeatureBaseLevels = 9,
    // Player stats carry the regeneration time.
    GameFeatureRegenerationTime = 10,
    // An opened private channel lists its joined and invited players.
    GameFeatureChannelPlayerLists = 11,
    // Outfits carry a mount and the mount status.
    GameFeatureMounts = 12,
    // Tile descriptions start with an environment effect.
    GameFeatureEnvironmentEffect = 13,
    // Unknown-creature records carry an emblem.
    GameFeatureEmblems = 14,
    // Animated items carry their phase.
    GameFeatureItemAnimationPhase = 15,
    // Magic effect ids are 16-bit.
    GameFeatureMagicEffectU16 = 16,
    // Sprite ids and the sprite count are 32-bit.
    GameFeatureExtendedSprites = 18,
    // Player stats carry the offline training time.
    GameFeatureOfflineTraining = 20,
    // Character names are shown with capitals.
    GameFeatureCapitalizedNames = 22,
    // The server pings and the client answers.
    GameFeatureServerPing = 24,
    // The client measures the ping with its own packets.
    GameFeatureExtendedPing = 25,
    // Health and mana are 32-bit.
    GameFeatureU32Health = 28,
    // Skill levels are 16-bit.
    GameFeatureU16SkillLevels = 29,
    // The client sends its map aware range.
    GameFeatureMapAwareRange = 30,
    // Map moves carry the new central position.
    GameFeatureMapMovePosition = 31,
    // Attack and follow carry a sequence number.
    GameFeatureAttackSequence = 32,
    // NPCs at full health are named in light blue.
    GameFeatureNpcInformationColor = 33,
    // Animated texts drift on a parabola.
    GameFeatureAnimatedTextParabola = 34,
    // The game start waits for the pending-game stage; VIP entries carry a status.
    GameFeaturePendingGame = 35,
    // The game start carries the speed law and walking uses it.
    GameFeatureSpeedLaw = 36,
    // Automap marks carry a remove flag.
    GameFeatureAutomapRemove = 38,
    // NPC trade amounts are 16-bit.
    GameFeatureWideAmounts = 39,
    // Containers open and are browsed in pages.
    GameFeatureContainerPages = 40,
    // Items carry a mark and creatures a body type.
    GameFeatureThingMarks = 41,
    // Outfit look types are 16-bit.
    GameFeatureWideLookType = 42,
    // Player stats carry stamina.
    GameFeatureStamina = 43,
    // Outfits carry addons.
    GameFeatureAddons = 44,
    // Talk messages carry a statement id.
    GameFeatureTalkStatementId = 45,
    // Talk messages carry the speaker's level.
    GameFeatureTalkLevel = 46,
    // Fluids map their subtype through the colour table.
    GameFeatureFluidColors = 47,
    // Player states are 16-bit.
    GameFeatureU16States = 48,
    // The outfit window carries a list of outfits.
    GameFeatureOutfitList = 49,
    // Fight modes carry the PvP mode.
    GameFeaturePvpMode = 50,
    // The edit-text window carries a third text.
    GameFeatureEditTextThirdText = 51,
    // VIP entries carry description, icon and notify, and can be edited.
    GameFeatureVipDetails = 52,
    // Base skills are 16-bit.
    GameFeatureU16BaseSkills = 53,
    // Creature records carry an icon.
    GameFeatureCreatureIcons = 54,
    // Sprite pixels carry alpha (4 bytes).
    GameFeatureAlphaSprites = 56,
    // The player's basic data carry the premium expiry.
    GameFeaturePremiumExpiry = 57,
    // The client may ask to browse a field.
    GameFeatureBrowseField = 58,
    // Thing types carry animation blocks; effect durations and walk steps follow them.
    GameFeatureAnimationBlocks = 59,
    // Messages carry their own size.
    GameFeatureMessageSize = 61,
    // The login packet is padded.
    GameFeatureLoginPadding = 62,
    // The session is encrypted.
    GameFeatureXtea = 63,
    // The login sends the client version.
    GameFeatureClientVersion = 64,
    // The login sends the content revision.
    GameFeatureContentRevision = 65,
    // Player stats carry the experience rates.
    GameFeatureExperienceRates = 66,
    // The login carries an authenticator token.
    GameFeatureAuthenticator = 67,
    // Unjustified kill points are tracked.
    GameFeatureUnjustifiedPoints = 68,
    // The login sends a session key.
    GameFeatureSessionKey = 69,
    // A death carries its type.
    GameFeatureDeathType = 70,
    // Creature outfits carry frame groups.
    GameFeatureIdleAnimations = 71,
    // Tiles outside the aware area stay stored.
    GameFeatureKeepUnawareTiles = 72,
    // The game start carries the store's address.
    GameFeatureStore = 73,
    // Store offers carry their state.
    GameFeatureStoreStates = 74,
    // Store requests carry a category.
    GameFeatureStoreCategory = 75,
    // Skill records carry the special skills.
    GameFeatureSpecialSkills = 76,
    // Missile ids are 16-bit.
    GameFeatureDistanceEffectU16 = 77,
    // The player level is 16-bit.
    GameFeatureU16Level = 78,
    // Player stats carry soul points.
    GameFeatureSoul = 79,
    // Effect patterns wrap negative offsets.
    GameFeatureSignedEffectPatterns = 80,
    // Lying corpses do not link neighbouring tiles.
    GameFeatureLyingCorpsesUnlinked = 81,
    // The player's basic data carry a second vocation byte.
    GameFeatureVocationByte = 82,
    // Items carry quick-loot flags; corpses show the quick-loot cursor.
    GameFeatureQuickLoot = 83,
    // Quivers carry their flags.
    GameFeatureQuiverFlags = 84,
    // Podiums carry the outfit they show.
    GameFeaturePodiums = 85,
    // Classified items carry their tier.
    GameFeatureItemTiers = 86,
    // Wearing-out items carry their charges.
    GameFeatureWearOut = 87,
    // Expiring items carry their duration, counted down in a slot.
    GameFeatureItemDurations = 88,
    // Podiums without an outfit carry a look item.
    GameFeaturePodiumLookItem = 89,
    // Packets carry a sequence number.
    GameFeatureSequencedPackets = 90,
    // Spell ids are 16-bit.
    GameFeatureU16SpellIds = 91,
    // Character records, the exiva options and the store's fourth coin balance carry extra fields.
    GameFeatureCharacterExtras = 92,
    // The forge window carries grades.
    GameFeatureForgeGrades = 93,
    // Skill records end with a trailer.
    GameFeatureSkillsTrailer = 94,
    // Missiles arrive in the notice form.
    GameFeatureMissileNotice = 95,
    // VIP entries carry groups.
    GameFeatureVipGroups = 96,
    // Prey free rerolls arrive in the form that is read past.
    GameFeaturePreyRerollsIgnored = 97,
    // Money is 64-bit.
    GameFeatureMoneyU64 = 98,
    // Sprites come from a sprite file while types come from appearances.
    GameFeatureAssetHybridMode = 100,
    // Items carry a shader; the edit-text window carries an item record.
    GameFeatureItemShader = 101,
    // Creatures carry a shader.
    GameFeatureCreatureShader = 102,
    // Creatures carry attached effects.
    GameFeatureCreatureAttachedEffects = 103,
    // Item counts are 16-bit.
    GameFeatureWideCounts = 104,
    // Effect-list ids are 16-bit.
    GameFeatureEffectListU16 = 105,
    // Containers carry their kind.
    GameFeatureContainerKinds = 106,
    // Player states end with a trailer.
    GameFeatureStatesTrailer = 108,
    // Special skills carry every kind.
    GameFeatureAllSpecialSkills = 109,
    // Market descriptions carry a sixteenth field.
    GameFeatureSixteenthDescription = 110,
    // The game start carries no bug-report switch.
    GameFeatureNoBugReports = 111,
    // Decoration kits carry the item they make.
    GameFeatureDecoKit = 112,
    // Containers carry filters; container seeks carry a flag.
    GameFeatureContainerFilters = 113,
    // Walking interpolates the elevation between tiles.
    GameFeatureInterpolatedElevation = 115,
    // Thing displacements are signed; creature information ignores displacement.
    GameFeatureSignedDisplacement = 116,
    // Items carry a tooltip.
    GameFeatureItemTooltip = 117,
    // Outfits carry wings, aura, effects and shader, reset on change.
    GameFeatureOutfitExtras = 118,
    // The forge window carries convergence.
    GameFeatureConvergence = 119,
    // Outfits carry a familiar.
    GameFeatureFamiliars = 123,
    // Tile updates carry a stack position.
    GameFeatureUpdateTileStackPos = 124,
    // Tiles are trimmed with an aware area four times as large.
    GameFeatureLargeAwareArea = 125,
    // Skill records carry extended skills.
    GameFeatureExtendedSkills = 126,
    // Player stats carry combat details.
    GameFeatureCombatDetails = 127,
    // Creatures carry paperdolls.
    GameFeaturePaperdolls = 128,
    // The harmony bar shows; combat stats carry a third defense; the wheel window a flag byte.
    GameFeatureHarmony = 130,
    // The level percent is 16-bit, in hundredths.
    GameFeatureHundredthLevelPercent = 131,
    // Effects carry a transparency slot.
    GameFeatureEffectAlphaSlots = 132,
    // Soulseals, prey reroll prices, store summaries and wheel gems change their layout.
    GameFeatureSoulseals = 134,
    // Item types carry proficiencies.
    GameFeatureProficiencies = 135,
    // Player modes travel without the fight mode, with the PvP mode.
    GameFeatureNoFightMode = 136,
};

// Feature numbers run from 0 to one below this.
inline constexpr std::size_t GameFeatureCount = 138;

}
