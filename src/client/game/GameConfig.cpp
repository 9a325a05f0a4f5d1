#include "client/game/GameConfig.h"

#include <string_view>

#include "framework/core/Logger.h"
#include "framework/markup/ConfigManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

GameConfig g_gameConfig;

namespace {

constexpr std::string_view SetupFile = "/data/setup";

// Integers are stored in their member's width, keeping the low bits.
template<typename T>
T narrowValue(const ZRMLNode& node)
{
    return static_cast<T>(node.value<int>());
}

}

void GameConfig::loadConfig()
{
    try {
        const ZRMLDocumentPtr doc = ZRMLDocument::parse(g_resources.guessFilePath(std::string(SetupFile), "zrml"), {});
        for (const ZRMLNodePtr& node : doc->getChildren()) {
            const std::string tag = node->tag();
            if (tag == "game")
                readGame(*node);
            else if (tag == "font")
                readFont(*node);
        }
    } catch (const std::exception& e) {
        g_logger.error("Failed to read config zrml '{}': {}'", SetupFile, e.what());
    }
    applyFontOverrides();
}

void GameConfig::readGame(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        if (tag == "sprite-size")
            m_spriteSize = narrowValue<uint8_t>(*child);
        else if (tag == "draw-typing")
            m_drawTyping = child->value<bool>();
        else if (tag == "typing-icon")
            m_typingIcon = child->value<std::string>();
        else if (tag == "map")
            readMap(*child);
        else if (tag == "tile")
            readTile(*child);
        else if (tag == "creature")
            readCreature(*child);
        else if (tag == "player")
            readPlayer(*child);
        else if (tag == "render")
            readRender(*child);
    }
}

void GameConfig::readMap(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        if (tag == "viewport")
            m_mapViewport = child->value<Size>();
        else if (tag == "max-z")
            m_mapMaxZ = narrowValue<uint8_t>(*child);
        else if (tag == "sea-floor")
            m_mapSeaFloor = narrowValue<uint8_t>(*child);
        else if (tag == "underground-floor")
            m_mapUndergroundFloor = narrowValue<uint8_t>(*child);
        else if (tag == "aware-underground-floor-range")
            m_mapAwareUndergroundFloorRange = narrowValue<uint8_t>(*child);
        else if (tag == "extended-view-ui")
            m_extendedViewUI = child->value<bool>();
    }
}

void GameConfig::readTile(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        if (tag == "max-elevation")
            m_tileMaxElevation = narrowValue<uint8_t>(*child);
        else if (tag == "max-things")
            m_tileMaxThings = narrowValue<uint8_t>(*child);
        else if (tag == "transparent-floor-view-range")
            m_tileTransparentFloorViewRange = narrowValue<uint8_t>(*child);
    }
}

void GameConfig::readCreature(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        if (tag == "draw-information-by-widget-beta")
            m_drawInformationByWidget = child->value<bool>();
        else if (tag == "force-new-walking-formula")
            m_forceNewWalkingFormula = child->value<bool>();
        else if (tag == "adjust-creature-information-based-crop-size")
            m_adjustCreatureInformationBasedCropSize = child->value<bool>();
        else if (tag == "use-crop-size-for-ui-draw")
            m_useCropSizeForUIDraw = child->value<bool>();
        else if (tag == "shield-blink-ticks")
            m_shieldBlinkTicks = narrowValue<uint16_t>(*child);
        else if (tag == "volatile-square-duration")
            m_volatileSquareDuration = narrowValue<uint16_t>(*child);
        else if (tag == "diagonal-walk-speed")
            m_creatureDiagonalWalkSpeed = child->value<double>();
    }
}

void GameConfig::readPlayer(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        if (child->tag() == "diagonal-walk-speed")
            m_playerDiagonalWalkSpeed = child->value<double>();
    }
}

void GameConfig::readRender(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        if (tag == "invisible-ticks-per-frame")
            m_invisibleTicksPerFrame = narrowValue<uint16_t>(*child);
        else if (tag == "item-ticks-per-frame")
            m_itemTicksPerFrame = narrowValue<uint16_t>(*child);
        else if (tag == "effect-ticks-per-frame")
            m_effectTicksPerFrame = narrowValue<uint16_t>(*child);
        else if (tag == "missile-ticks-per-frame")
            m_missileTicksPerFrame = narrowValue<uint16_t>(*child);
        else if (tag == "animated-text-duration")
            m_animatedTextDuration = narrowValue<uint16_t>(*child);
        else if (tag == "static-duration-per-character")
            m_staticDurationPerCharacter = narrowValue<uint16_t>(*child);
        else if (tag == "min-static-text-duration")
            m_minStaticTextDuration = narrowValue<uint16_t>(*child);
    }
}

void GameConfig::readFont(const ZRMLNode& node)
{
    for (const ZRMLNodePtr& child : node.getChildren()) {
        const std::string tag = child->tag();
        if (tag == "widget")
            m_widgetFont = child->value<std::string>();
        else if (tag == "static-text")
            m_staticTextFont = child->value<std::string>();
        else if (tag == "animated-text")
            m_animatedTextFont = child->value<std::string>();
        else if (tag == "creature-text")
            m_creatureTextFont = child->value<std::string>();
        else if (tag == "item-count")
            m_itemCountFont = child->value<std::string>();
    }
}

void GameConfig::applyFontOverrides()
{
    const ConfigManager::PublicConfig& config = g_configs.getPublicConfig();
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

void GameConfig::terminate()
{
    // Here: the font slots are emptied.
}
