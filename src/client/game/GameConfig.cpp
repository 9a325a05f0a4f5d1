/*
 * Holds the client's basic settings and fills them from a setup document. loadConfig describes the
 * known keys in tables that pair a tag with a member, and readSection walks the document and
 * stores what matches. Two steps follow in fixed order: resetUnusableValues replaces certain
 * values that cannot work, then applyFontOverrides lets the public configuration replace font
 * names. The font getters at the end look the resulting names up in the font manager on each call.
 */
#include "client/game/GameConfig.h"

#include <string_view>
#include <type_traits>
#include <variant>

#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"
#include "framework/markup/ConfigManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

GameConfig g_gameConfig;

namespace {

// Carries no extension; guessFilePath is given zrml separately when the document is opened.
constexpr std::string_view SetupFile = "/data/setup";

// Integers are read as int and stored in their member's width, keeping the
// low bits.
template<typename T>
void storeValue(const ZRMLNode& node, T& member)
{
    // For example, 300 stored in a uint8_t member becomes 44, and -1 becomes 255. No range check
    // reports this.
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>)
        member = static_cast<T>(node.value<int>());
    else
        member = node.value<T>();
}

}

// A key of the setup document and the member it sets.
struct GameConfig::SetupKey
{
    using Member = std::variant<uint8_t GameConfig::*, uint16_t GameConfig::*, bool GameConfig::*, double GameConfig::*,
                                Size GameConfig::*, std::string GameConfig::*>;
    // Only a view: the tables below fill it with string literals, which live as long as the
    // program.
    std::string_view tag;
    // A pointer to a member, not to a value, so one static table serves whichever GameConfig is
    // being read. A setting of a new type needs another alternative in the variant.
    Member member;
};

void GameConfig::loadConfig()
{
    static const SetupKey gameKeys[] = {
        {"sprite-size", &GameConfig::m_spriteSize},
        {"draw-typing", &GameConfig::m_drawTyping},
        {"typing-icon", &GameConfig::m_typingIcon},
    };
    static const SetupKey mapKeys[] = {
        {"viewport", &GameConfig::m_mapViewport},
        {"max-z", &GameConfig::m_mapMaxZ},
        {"sea-floor", &GameConfig::m_mapSeaFloor},
        {"underground-floor", &GameConfig::m_mapUndergroundFloor},
        {"aware-underground-floor-range", &GameConfig::m_mapAwareUndergroundFloorRange},
        {"extended-view-ui", &GameConfig::m_extendedViewUI},
    };
    static const SetupKey tileKeys[] = {
        {"max-elevation", &GameConfig::m_tileMaxElevation},
        {"max-things", &GameConfig::m_tileMaxThings},
        {"transparent-floor-view-range", &GameConfig::m_tileTransparentFloorViewRange},
    };
    static const SetupKey creatureKeys[] = {
        {"draw-information-by-widget-beta", &GameConfig::m_drawInformationByWidget},
        {"force-new-walking-formula", &GameConfig::m_forceNewWalkingFormula},
        {"adjust-creature-information-based-crop-size", &GameConfig::m_adjustCreatureInformationBasedCropSize},
        {"use-crop-size-for-ui-draw", &GameConfig::m_useCropSizeForUIDraw},
        {"shield-blink-ticks", &GameConfig::m_shieldBlinkTicks},
        {"volatile-square-duration", &GameConfig::m_volatileSquareDuration},
        {"diagonal-walk-speed", &GameConfig::m_creatureDiagonalWalkSpeed},
    };
    // The same tag also stands in creatureKeys. The section around it decides which member is set,
    // so the two speeds stay separate.
    static const SetupKey playerKeys[] = {
        {"diagonal-walk-speed", &GameConfig::m_playerDiagonalWalkSpeed},
    };
    static const SetupKey renderKeys[] = {
        {"invisible-ticks-per-frame", &GameConfig::m_invisibleTicksPerFrame},
        {"item-ticks-per-frame", &GameConfig::m_itemTicksPerFrame},
        {"effect-ticks-per-frame", &GameConfig::m_effectTicksPerFrame},
        {"missile-ticks-per-frame", &GameConfig::m_missileTicksPerFrame},
        {"animated-text-duration", &GameConfig::m_animatedTextDuration},
        {"static-duration-per-character", &GameConfig::m_staticDurationPerCharacter},
        {"min-static-text-duration", &GameConfig::m_minStaticTextDuration},
    };
    static const SetupKey fontKeys[] = {
        {"widget", &GameConfig::m_widgetFont},
        {"static-text", &GameConfig::m_staticTextFont},
        {"animated-text", &GameConfig::m_animatedTextFont},
        {"creature-text", &GameConfig::m_creatureTextFont},
        {"item-count", &GameConfig::m_itemCountFont},
    };
    static const SetupSection gameSections[] = {
        {"map", mapKeys},       {"tile", tileKeys},     {"creature", creatureKeys},
        {"player", playerKeys}, {"render", renderKeys},
    };

    // A throw leaves the values stored so far in place and the remaining members as they were. It
    // is logged, and the two steps after the block still run.
    try {
        const ZRMLDocumentPtr doc = ZRMLDocument::parse(g_resources.guessFilePath(std::string(SetupFile), "zrml"), {});
        for (const ZRMLNodePtr& node : doc->getChildren()) {
            const std::string tag = node->tag();
            if (tag == "game")
                readSection(*node, gameKeys, gameSections);
            else if (tag == "font")
                readSection(*node, fontKeys, {});
        }
    } catch (const std::exception& e) {
        g_logger.error("Failed to read config zrml '{}': {}'", SetupFile, e.what());
    }
    resetUnusableValues();
    applyFontOverrides();
}

void GameConfig::resetUnusableValues()
{
    // A fresh object supplies the built-in values, so they need not be repeated here.
    const GameConfig defaults;
    // A tile size of 0 divides by zero wherever squares become pixels.
    if (m_spriteSize == 0) {
        g_logger.error("Failed to read config zrml '{}': {}'", SetupFile, "sprite-size 0 is no size");
        m_spriteSize = defaults.m_spriteSize;
    }
    // Floors below the deepest one lie off the map.
    if (m_mapSeaFloor > m_mapMaxZ) {
        // A sea floor equal to max-z is kept: with max-z 15, 15 passes and 16 is reset.
        g_logger.error("Failed to read config zrml '{}': sea-floor {} is below max-z {}'", SetupFile, m_mapSeaFloor,
                       m_mapMaxZ);
        m_mapSeaFloor = defaults.m_mapSeaFloor;
    }
    if (m_mapUndergroundFloor > m_mapMaxZ) {
        g_logger.error("Failed to read config zrml '{}': underground-floor {} is below max-z {}'", SetupFile,
                       m_mapUndergroundFloor, m_mapMaxZ);
        m_mapUndergroundFloor = defaults.m_mapUndergroundFloor;
    }
}

// Children in document order: a key's value is stored, a section is read with
// its own keys, anything else is passed over. A key given twice is stored
// twice; a value that does not convert throws and ends the whole read.
void GameConfig::readSection(const ZRMLNode& node, std::span<const SetupKey> keys,
                             std::span<const SetupSection> sections)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        for (const SetupKey& key : keys) {
            // The visit yields the member pointer with its real type, and that type selects how
            // storeValue reads the node. The loop does not stop at a match.
            if (key.tag == tag)
                std::visit([&](auto member) { storeValue(*child, this->*member); }, key.member);
        }
        for (const SetupSection& section : sections) {
            // The empty section list ends the nesting here: a section within a section is passed
            // over.
            if (section.tag == tag)
                readSection(*child, section.keys, {});
        }
    }
}

void GameConfig::applyFontOverrides()
{
    const ConfigManager::PublicConfig& config = g_configs.getPublicConfig();
    // An empty replacement means no choice was made, so the name from the setup document, or the
    // built-in one, stays.
    const auto override = [](std::string& name, const std::string& replacement) {
        if (!replacement.empty())
            name = replacement;
    };
    override(m_widgetFont, config.widgetFontName);
    override(m_staticTextFont, config.staticTextFontName);
    override(m_animatedTextFont, config.animatedTextFontName);
    override(m_creatureTextFont, config.creatureTextFontName);
    override(m_itemCountFont, config.itemCountFontName);
}

void GameConfig::loadFonts()
{
    // Here: the font manager resolves the five names into the font slots: a
    // TrueType descriptor ("file|size|stroke width|stroke colour") is loaded
    // first and replaced by the registered name, and the widget font becomes
    // the manager's default. Until then no slot holds a font.
}

namespace {

// Asks fontExists first, so an unknown or misspelt name gives the default font instead of a failed
// lookup.
BitmapFontPtr loadedFontOrDefault(const std::string& name)
{
    return g_fonts.fontExists(name) ? g_fonts.getFont(name) : g_fonts.getDefaultFont();
}

}

BitmapFontPtr GameConfig::getCreatureNameFont() const
{
    return loadedFontOrDefault(m_creatureTextFont);
}

BitmapFontPtr GameConfig::getStaticTextFont() const
{
    return loadedFontOrDefault(m_staticTextFont);
}

BitmapFontPtr GameConfig::getAnimatedTextFont() const
{
    return loadedFontOrDefault(m_animatedTextFont);
}

BitmapFontPtr GameConfig::getItemCountFont() const
{
    // Unlike the other getters this one gives null for an unregistered name, so the caller must
    // check before drawing.
    return g_fonts.fontExists(m_itemCountFont) ? g_fonts.getFont(m_itemCountFont) : nullptr;
}

void GameConfig::terminate()
{
    // Here: the font slots are emptied.
}
