/*
 * Fills the global game settings in two stages. loadConfig matches the tags of the setup document
 * against tables of member pointers, puts unusable numbers back to their defaults and lets the
 * public config replace font names. loadFonts must come after it, since it turns those names into
 * font handles. The handles are shared with drawing threads, so reading, replacing and releasing
 * them goes through one mutex.
 */
#include "client/core/GameConfig.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/LeadingInt.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/markup/ConfigManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

GameConfig g_gameConfig;

namespace {

constexpr std::string_view SetupFile = "/data/setup";

// Integers are read as int and stored in their member's width, keeping the
// low bits.
template<typename T>
void storeValue(const ZRMLNode& node, T& member)
{
    // A value past the member's range wraps: 300 stored in a uint8_t becomes 44, and 256 becomes
    // 0, which resetUnusableValues then catches for sprite-size.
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
    std::string_view tag;
    // Names a field of the class, not of one object, so readSection applies it to the instance
    // being loaded. The alternative held picks the storeValue conversion, and a setting of a new
    // type needs its own alternative here.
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

    // A throw leaves the remaining nodes unread, but execution goes on below, so values stored
    // before it are still checked and the fonts still overridden.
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
    // Runs last so that a font name from the config wins over one from the setup document.
    applyFontOverrides();
}

void GameConfig::resetUnusableValues()
{
    // A fresh object carries the initialisers of the class, so the fallback values are written
    // down in one place only.
    const GameConfig defaults;
    // A tile size of 0 divides by zero wherever squares become pixels.
    if (m_spriteSize == 0) {
        g_logger.error("Failed to read config zrml '{}': {}'", SetupFile, "sprite-size 0 is no size");
        m_spriteSize = defaults.m_spriteSize;
    }
    // Floors below the deepest one lie off the map.
    if (m_mapSeaFloor > m_mapMaxZ) {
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
            if (key.tag == tag)
                std::visit([&](auto member) { storeValue(*child, this->*member); }, key.member);
        }
        for (const SetupSection& section : sections) {
            // No sections are passed on, so nesting ends here: a section inside "map" or "tile" is
            // passed over like an unknown tag.
            if (section.tag == tag)
                readSection(*child, section.keys, {});
        }
    }
}

void GameConfig::applyFontOverrides()
{
    const ConfigManager::PublicConfig& config = g_configs.getPublicConfig();
    const auto override = [](std::string& name, const std::string& replacement) {
        if (!replacement.empty())
            name = replacement;
    };
    // The replacements may be TrueType descriptors too, since nothing is loaded until loadFonts.
    override(m_widgetFont, config.widgetFontName);
    override(m_staticTextFont, config.staticTextFontName);
    override(m_animatedTextFont, config.animatedTextFontName);
    override(m_creatureTextFont, config.creatureTextFontName);
    override(m_itemCountFont, config.itemCountFontName);
}

namespace {

// A TrueType descriptor "file|size|stroke width|stroke colour" loads its font
// and is replaced by the name the font manager gave it; any other name, or a
// descriptor that loads nothing, stays as it is.
void loadDescriptor(std::string& name)
{
    if (name.find('|') == std::string::npos)
        return;
    // Split at every "|": an empty part keeps its place.
    std::vector<std::string> parts;
    // The text "a.ttf|12|1" gives the parts "a.ttf", "12" and "1". A bar at the very end gives a
    // last empty part, since substr accepts a start equal to the length.
    for (size_t start = 0;;) {
        const size_t bar = name.find('|', start);
        parts.push_back(name.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Index 1 exists because a bar was found above, which makes at least two parts.
    const std::optional<int> size = stdext::leadingInt(parts[1]);
    if (!size) {
        g_logger.debug("Invalid TTF size in font descriptor: {}", name);
        return;
    }
    if (*size < 1) {
        g_logger.debug("TTF size must be > 0 in font descriptor: {}", name);
        return;
    }
    // The width is optional: a missing, non-numeric or negative one counts as 0, so "a.ttf|12|-3"
    // gives width 0 and keeps the black stroke colour.
    const int strokeWidth = parts.size() > 2 ? std::max(stdext::leadingInt(parts[2]).value_or(0), 0) : 0;
    Color strokeColor = Color::black;
    if (parts.size() > 3 && !stdext::tryCast(parts[3], strokeColor)) {
        g_logger.debug("Invalid stroke color in font descriptor: {}", name);
        strokeColor = Color::black;
    }
    std::string loaded = g_fonts.loadTTFFont(parts[0], *size, strokeWidth, strokeColor);
    // With the new name in place, getFont can find the font, and a further loadFonts looks it up
    // instead of loading the file again, as long as that name has no bar.
    if (!loaded.empty())
        name = std::move(loaded);
}

}

void GameConfig::loadFonts()
{
    // This order fixes the indexes used below: 0 creature, 1 animated, 2 static, 3 widget, 4 item
    // count. Change both together, or a handle gets the font of another text.
    std::string* const names[] = {&m_creatureTextFont, &m_animatedTextFont, &m_staticTextFont, &m_widgetFont,
                                  &m_itemCountFont};
    for (std::string* name : names)
        loadDescriptor(*name);
    // Looked up before the lock: a missing font logs.
    BitmapFontPtr fonts[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        fonts[i] = g_fonts.getFont(*names[i]);
    {
        // The five handles change under one lock, but a reader locks for one handle at a time, so
        // two getter calls in a row can return fonts of different loads.
        std::lock_guard lock(m_fontHandlesMutex);
        m_creatureTextFontHandle = fonts[0];
        m_animatedTextFontHandle = fonts[1];
        m_staticTextFontHandle = fonts[2];
        m_widgetFontHandle = fonts[3];
        m_itemCountFontHandle = fonts[4];
    }
    // Uses the local copy, so the lock is already released while the font manager runs. Without a
    // widget font the earlier default stays.
    if (fonts[3])
        g_fonts.setDefaultFont(fonts[3]);
}

BitmapFontPtr GameConfig::fontOf(const BitmapFontPtr& handle) const
{
    // The parameter refers to the member itself, so the shared pointer is first read here, under
    // the lock. Taking it by value would copy it in the getter, before the lock, and race with
    // loadFonts.
    std::lock_guard lock(m_fontHandlesMutex);
    return handle;
}

std::string GameConfig::nameOf(const BitmapFontPtr& handle) const
{
    // fontOf does the locking, and the mutex is not recursive, so this method must not hold it
    // too. The local copy keeps the font alive while its name is read.
    const BitmapFontPtr font = fontOf(handle);
    return font ? font->getName() : std::string();
}

void GameConfig::terminate()
{
    // Drops only the shares held here: a font that a caller still holds lives until that copy
    // goes. The names stay, so loadFonts can fill the handles again.
    std::lock_guard lock(m_fontHandlesMutex);
    m_creatureTextFontHandle.reset();
    m_animatedTextFontHandle.reset();
    m_staticTextFontHandle.reset();
    m_widgetFontHandle.reset();
    m_itemCountFontHandle.reset();
}
