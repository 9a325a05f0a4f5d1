#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/Size.h"

class BitmapFont;
class ZRMLNode;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// The game's constants: the tile size in pixels, the floor layout of the
// world, stack and elevation limits of a tile, animation and text timings,
// walking factors and the text fonts. Every value keeps its default until the
// client's start-up reads the setup document; after that only the fonts and
// the last supported version change.
class GameConfig
{
public:
    // Reads "/data/setup.zrml", then the font names of config.ini over it. A
    // failure keeps what was read before it and logs one error line.
    void loadConfig();
    // Resolves the five font names to fonts: a TrueType descriptor
    // ("file|size|stroke width|stroke colour") is loaded first and replaced
    // by the name the font manager registered; a name no font has gives the
    // default font. The widget font then becomes the default font.
    void loadFonts();
    // Lets go of the fonts.
    void terminate();

    uint8_t getSpriteSize() const { return m_spriteSize; }
    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }
    bool isDrawingTyping() const { return m_drawTyping; }
    const std::string& getTypingIcon() const { return m_typingIcon; }

    // The aware area is (width, height, width + 1, height + 1) squares around
    // the centre.
    Size getMapViewport() const { return m_mapViewport; }
    // The deepest floor: positions below it are off the map.
    uint8_t getMapMaxZ() const { return m_mapMaxZ; }
    uint8_t getMapSeaFloor() const { return m_mapSeaFloor; }
    uint8_t getMapUndergroundFloor() const { return m_mapUndergroundFloor; }
    uint8_t getMapAwareUndergroundFloorRange() const { return m_mapAwareUndergroundFloorRange; }
    bool isExtendedViewUI() const { return m_extendedViewUI; }

    uint8_t getTileMaxElevation() const { return m_tileMaxElevation; }
    uint8_t getTileMaxThings() const { return m_tileMaxThings; }
    uint8_t getTileTransparentFloorViewRange() const { return m_tileTransparentFloorViewRange; }

    bool isDrawingInformationByWidget() const { return m_drawInformationByWidget; }
    bool isForcingNewWalkingFormula() const { return m_forceNewWalkingFormula; }
    bool isAdjustCreatureInformationBasedCropSize() const { return m_adjustCreatureInformationBasedCropSize; }
    bool isUseCropSizeForUIDraw() const { return m_useCropSizeForUIDraw; }
    uint16_t getShieldBlinkTicks() const { return m_shieldBlinkTicks; }
    uint16_t getVolatileSquareDuration() const { return m_volatileSquareDuration; }
    double getCreatureDiagonalWalkSpeed() const { return m_creatureDiagonalWalkSpeed; }
    double getPlayerDiagonalWalkSpeed() const { return m_playerDiagonalWalkSpeed; }

    uint16_t getInvisibleTicksPerFrame() const { return m_invisibleTicksPerFrame; }
    uint16_t getItemTicksPerFrame() const { return m_itemTicksPerFrame; }
    uint16_t getEffectTicksPerFrame() const { return m_effectTicksPerFrame; }
    uint16_t getMissileTicksPerFrame() const { return m_missileTicksPerFrame; }
    uint16_t getAnimatedTextDuration() const { return m_animatedTextDuration; }
    uint16_t getStaticDurationPerCharacter() const { return m_staticDurationPerCharacter; }
    uint16_t getMinStaticTextDuration() const { return m_minStaticTextDuration; }

    // The configured font names; after loadFonts a loaded descriptor reads as
    // the font's registered name.
    const std::string& getCreatureTextFontSetting() const { return m_creatureTextFont; }
    const std::string& getAnimatedTextFontSetting() const { return m_animatedTextFont; }
    const std::string& getStaticTextFontSetting() const { return m_staticTextFont; }
    const std::string& getWidgetFontSetting() const { return m_widgetFont; }
    const std::string& getItemCountFontSetting() const { return m_itemCountFont; }
    // The fonts loadFonts resolved; none before it and after terminate. Any
    // thread: each call takes a copy while scripts may load the fonts again.
    BitmapFontPtr getCreatureNameFont() const { return fontOf(m_creatureTextFontHandle); }
    BitmapFontPtr getAnimatedTextFont() const { return fontOf(m_animatedTextFontHandle); }
    BitmapFontPtr getStaticTextFont() const { return fontOf(m_staticTextFontHandle); }
    BitmapFontPtr getItemCountFont() const { return fontOf(m_itemCountFontHandle); }
    // The names of the fonts held; empty while none is.
    std::string getCreatureNameFontName() const { return nameOf(m_creatureTextFontHandle); }
    std::string getAnimatedTextFontName() const { return nameOf(m_animatedTextFontHandle); }
    std::string getStaticTextFontName() const { return nameOf(m_staticTextFontHandle); }
    std::string getWidgetTextFontName() const { return nameOf(m_widgetFontHandle); }

private:
    struct SetupKey;
    struct SetupSection
    {
        std::string_view tag;
        std::span<const SetupKey> keys;
    };
    void readSection(const ZRMLNode& node, std::span<const SetupKey> keys, std::span<const SetupSection> sections);
    void applyFontOverrides();
    BitmapFontPtr fontOf(const BitmapFontPtr& handle) const;
    std::string nameOf(const BitmapFontPtr& handle) const;
    // Values the rest of the client cannot work with go back to their
    // defaults, each with the loader's error line.
    void resetUnusableValues();

    uint8_t m_spriteSize = 32;
    uint16_t m_lastSupportedVersion = 740;
    bool m_drawTyping = false;
    std::string m_typingIcon = "/images/game/console/typing";

    Size m_mapViewport{8, 6};
    uint8_t m_mapMaxZ = 15;
    uint8_t m_mapSeaFloor = 7;
    uint8_t m_mapUndergroundFloor = 8;
    uint8_t m_mapAwareUndergroundFloorRange = 2;
    bool m_extendedViewUI = false;

    uint8_t m_tileMaxElevation = 24;
    uint8_t m_tileMaxThings = 10;
    uint8_t m_tileTransparentFloorViewRange = 2;

    bool m_drawInformationByWidget = false;
    bool m_forceNewWalkingFormula = true;
    bool m_adjustCreatureInformationBasedCropSize = false;
    bool m_useCropSizeForUIDraw = true;
    uint16_t m_shieldBlinkTicks = 500;
    uint16_t m_volatileSquareDuration = 1000;
    double m_creatureDiagonalWalkSpeed = 3.0;
    double m_playerDiagonalWalkSpeed = 3.0;

    uint16_t m_invisibleTicksPerFrame = 500;
    uint16_t m_itemTicksPerFrame = 500;
    uint16_t m_effectTicksPerFrame = 75;
    uint16_t m_missileTicksPerFrame = 75;
    uint16_t m_animatedTextDuration = 1000;
    uint16_t m_staticDurationPerCharacter = 60;
    uint16_t m_minStaticTextDuration = 3000;

    std::string m_creatureTextFont = "sans-11px-rounded";
    std::string m_animatedTextFont = "sans-11px-rounded";
    std::string m_staticTextFont = "sans-11px-rounded";
    std::string m_widgetFont = "sans-11px-antialised";
    std::string m_itemCountFont = "sans-8px-rounded";
    // Written by loadFonts and terminate on the thread that runs scripts,
    // read by the draws of every pool.
    mutable std::mutex m_fontHandlesMutex;
    BitmapFontPtr m_creatureTextFontHandle;
    BitmapFontPtr m_animatedTextFontHandle;
    BitmapFontPtr m_staticTextFontHandle;
    BitmapFontPtr m_widgetFontHandle;
    BitmapFontPtr m_itemCountFontHandle;
};

extern GameConfig g_gameConfig;
