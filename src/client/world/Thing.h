#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/assets/ThingType.h"
#include "client/core/Light.h"
#include "client/map/Position.h"
#include "client/world/AttachableObject.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/core/stdext/Prefetch.h"

class Container;
class Tile;
class PainterShaderProgram;
using ContainerPtr = std::shared_ptr<Container>;
using TilePtr = std::shared_ptr<Tile>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;

// Everything that stands on the map: items, creatures, effects and missiles.
// It holds what they share (type id, position, stack position, patterns and
// the markers that change how it is drawn) and answers every attribute
// question through its thing type; a thing without a type answers false, 0 or
// an empty value.
class Thing : public AttachableObject
{
public:
    Thing();
    ~Thing() override;

    LuaObjectPtr asLuaObject() override { return shared_from_this(); }
    bool isThing() override { return true; }

    // Draws the thing with its bottom-right tile at dest; without drawThings
    // only its light reaches the light view.
    virtual void draw(const Point& /*dest*/, bool /*drawThings*/ = true, LightView* /*lightView*/ = nullptr) {}
    virtual void drawLight(const Point& /*dest*/, LightView* /*lightView*/) {}
    virtual void setId(uint32_t) {}
    virtual void setPosition(const Position& position);
    virtual uint32_t getId() const { return m_id; }
    virtual Position getPosition() const { return m_position; }

    // Answered without a virtual call: the map's draw asks for every thing.
    bool isItem() const { return m_kind == Kind::Item; }
    // Asks the processor for the fields the map's draw reads, ahead of it.
    void prefetchDrawFields() const { stdext::prefetchLine(&m_id); }
    // Everything of the thing that a plain draw on the map reads besides its
    // type's own data: things with equal keys draw alike. A tile's loops skip
    // anything but items, whatever it looks like.
    uint64_t plainDrawKey() const
    {
        if (m_kind != Kind::Item)
            return uint64_t{static_cast<uint8_t>(m_kind)} << 57;
        return uint64_t{lookChanges()} | uint64_t{m_id} << 16 | uint64_t{m_patternX} << 32 |
            uint64_t{m_patternY} << 40 | uint64_t{m_patternZ} << 48 | uint64_t{m_animate} << 56 |
            uint64_t{static_cast<uint8_t>(m_kind)} << 57;
    }
    virtual bool isEffect() const { return false; }
    virtual bool isMissile() const { return false; }
    bool isCreature() const { return m_kind == Kind::Creature; }
    virtual bool isNpc() const { return false; }
    virtual bool isMonster() const { return false; }
    virtual bool isPlayer() const { return false; }
    virtual bool isLocalPlayer() const { return false; }

    virtual Point getDisplacement() const;
    virtual int getDisplacementX() const { return getDisplacement().x; }
    virtual int getDisplacementY() const { return getDisplacement().y; }
    // The visible size in pixels of one frame of the thing's type; 0 without
    // a type or a texture for the frame.
    virtual int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int phase = 0)
    {
        ThingType* type = getThingType();
        return type ? type->getExactSize(layer, xPattern, yPattern, zPattern, phase) : 0;
    }
    virtual Light getLight() const;
    virtual bool hasLight() const { return typeFlag(&ThingType::hasLight); }
    virtual bool isContainer() const { return typeFlag(&ThingType::isContainer); }

    virtual void onPositionChange(const Position&, const Position&) {}
    virtual void onAppear() {}
    virtual void onDisappear() {}
    virtual ThingType* getThingType() const = 0;

    TilePtr getTile() const;
    int getStackPos() const;
    void setStackPos(int8_t stackPos) { m_stackPos = stackPos; }
    int getStackPriority() const;
    bool isCommon() const;
    ContainerPtr getParentContainer() const;
    // Below this alpha nothing would show.
    static constexpr float MinDrawableAlpha = 0.003f;
    bool isDrawable(const Color& color) const;
    // The same, of a type already looked up (the thing's own). Inline: every
    // thing on the map asks it at every draw.
    bool isDrawable(const ThingType* type, const Color& color) const
    {
        return type && m_drawEnabled && m_id != 0 && color.getAlphaF() > MinDrawableAlpha &&
            type->getOpacity() > MinDrawableAlpha;
    }

    // White is unmarked; a marker pulses between alphas 0.1 and 0.6 once a second.
    void setMarkedColor(const Color& color);
    void setHighlightColor(const Color& color);
    Color getMarkedColor();
    Color getHighlightColor();
    bool isMarked() const { return (lookChanges() & LookMarked) != 0; }
    bool isHighlighted() const { return (lookChanges() & LookHighlighted) != 0; }
    void setMarked(const std::string& color);
    void setHighlight(const std::string& color);

    // Grows from nothing to the scale over the duration.
    void setScaleFactor(float scale, uint16_t durationMs);
    float getScaleFactor() const;

    void setShader(const std::string& name);
    PainterShaderProgramPtr getShader() const;
    bool hasShader() const { return (lookChanges() & LookShader) != 0; }

    void setDrawEnabled(bool enabled)
    {
        m_drawEnabled = enabled;
        setLookChange(LookDrawDisabled, !enabled);
    }
    bool isDrawEnabled() const { return m_drawEnabled; }
    void setAnimate(bool animate)
    {
        if (animate == m_animate)
            return;
        m_animate = animate;
        touchStackedLook();
    }
    bool canAnimate() const { return m_animate; }

    uint8_t getPatternX() const { return m_patternX; }
    uint8_t getPatternY() const { return m_patternY; }
    uint8_t getPatternZ() const { return m_patternZ; }

    Size getSize() const;
    int getRealSize() const { return typeValue(&ThingType::getRealSize); }
    int getAnimationPhases() const { return typeValue(&ThingType::getAnimationPhases); }
    bool hasAnimationPhases() const { return getAnimationPhases() > 1; }
    int getPatternXCount() const { return typeValue(&ThingType::getNumPatternX); }
    int getPatternYCount() const { return typeValue(&ThingType::getNumPatternY); }
    int getPatternZCount() const { return typeValue(&ThingType::getNumPatternZ); }
    PhaseAnimator* getAnimator() const;

    // Flags that creatures never have.
    bool isGround() const { return !isCreature() && typeFlag(&ThingType::isGround); }
    bool isGroundBorder() const { return !isCreature() && typeFlag(&ThingType::isGroundBorder); }
    bool isOnBottom() const { return !isCreature() && typeFlag(&ThingType::isOnBottom); }
    bool isOnTop() const { return !isCreature() && typeFlag(&ThingType::isOnTop); }
    bool isOneTileGroundBorder() const { return !isCreature() && typeFlag(&ThingType::isSingleGroundBorder); }
    bool isOneTileGround() const { return !isCreature() && typeFlag(&ThingType::isSingleGround); }
    bool isTwoByTwoGroundBorder() const { return !isCreature() && typeFlag(&ThingType::isTallGroundBorder); }
    bool isTwoByTwoGround() const { return !isCreature() && typeFlag(&ThingType::isTallGround); }

    bool isStackable() const { return typeFlag(&ThingType::isStackable); }
    bool isForceUse() const { return typeFlag(&ThingType::isForceUse); }
    bool isMultiUse() const { return typeFlag(&ThingType::isMultiUse); }
    bool isChargeable() const { return typeFlag(&ThingType::isChargeable); }
    bool isFluidContainer() const { return typeFlag(&ThingType::isFluidContainer); }
    bool isSplash() const { return typeFlag(&ThingType::isSplash); }
    bool isNotWalkable() const { return typeFlag(&ThingType::isNotWalkable); }
    bool isNotMoveable() const { return typeFlag(&ThingType::isNotMoveable); }
    bool blockProjectile() const { return typeFlag(&ThingType::blockProjectile); }
    bool isNotPathable() const { return typeFlag(&ThingType::isNotPathable); }
    bool isPickupable() const { return typeFlag(&ThingType::isPickupable); }
    bool isHangable() const { return typeFlag(&ThingType::isHangable); }
    bool isHookSouth() const { return typeFlag(&ThingType::isHookSouth); }
    bool isHookEast() const { return typeFlag(&ThingType::isHookEast); }
    bool isRotateable() const { return typeFlag(&ThingType::isRotateable); }
    bool isDontHide() const { return typeFlag(&ThingType::isDontHide); }
    bool isTranslucent() const { return typeFlag(&ThingType::isTranslucent); }
    bool hasDisplacement() const { return typeFlag(&ThingType::hasDisplacement); }
    bool hasElevation() const { return typeFlag(&ThingType::hasElevation); }
    bool hasFloorChange() const { return typeFlag(&ThingType::hasFloorChange); }
    bool isLyingCorpse() const { return typeFlag(&ThingType::isLyingCorpse); }
    bool hasLensHelp() const { return typeFlag(&ThingType::hasLensHelp); }
    bool isFullGround() const { return typeFlag(&ThingType::isFullGround); }
    bool isIgnoreLook() const { return typeFlag(&ThingType::isIgnoreLook); }
    bool isMarketable() const { return typeFlag(&ThingType::isMarketable); }
    bool isUsable() const { return typeFlag(&ThingType::isUsable); }
    bool isWrapable() const { return typeFlag(&ThingType::isWrapable); }
    bool isUnwrapable() const { return typeFlag(&ThingType::isUnwrapable); }
    bool hasWearOut() const { return typeFlag(&ThingType::hasWearOut); }
    bool hasClockExpire() const { return typeFlag(&ThingType::hasClockExpire); }
    bool hasExpire() const { return typeFlag(&ThingType::hasExpire); }
    bool hasExpireStop() const { return typeFlag(&ThingType::hasExpireStop); }
    bool isPodium() const { return typeFlag(&ThingType::isPodium); }
    bool isTopEffect() const { return typeFlag(&ThingType::isTopEffect); }
    bool isAmmo() const { return typeFlag(&ThingType::isAmmo); }
    bool isDualWield() const { return typeFlag(&ThingType::isDualWield); }
    bool isDecoKit() const { return typeFlag(&ThingType::isDecoKit); }
    // The type's texture build runs now.
    bool isLoadingTexture() const { return typeFlag(&ThingType::isLoading); }

    int getElevation() const { return typeValue(&ThingType::getElevation); }
    int getMinimapColor() const { return typeValue(&ThingType::getMinimapColor); }
    int getGroundSpeed() const { return typeValue(&ThingType::getGroundSpeed); }
    int getWidth() const { return typeValue(&ThingType::getWidth); }
    int getHeight() const { return typeValue(&ThingType::getHeight); }
    int getClassification() const { return typeValue(&ThingType::getClassification); }
    int getDefaultAction() const { return typeValue(&ThingType::getDefaultAction); }
    uint32_t getCyclopediaType() const { return typeValue(&ThingType::getCyclopediaType); }
    uint32_t getProficiencyId() const { return typeValue(&ThingType::getProficiencyId); }
    uint32_t getWeaponType() const { return typeValue(&ThingType::getWeaponType); }
    uint32_t getMinimumLevel() const { return typeValue(&ThingType::getMinimumLevel); }
    uint32_t getImbueSlots() const { return typeValue(&ThingType::getImbueSlots); }
    uint32_t getMeanPrice() const { return typeValue(&ThingType::getMeanPrice); }
    std::vector<uint32_t> getRestrictVocation() const;
    const MarketData& getMarketData() const;
    const std::vector<NpcSaleData>& getNpcSaleData() const;

protected:
    // Set by the item and creature constructors.
    enum class Kind : uint8_t { Other, Item, Creature };

    // Copies what a clone shares with its source (every field but the
    // script identity).
    void copyThingFields(const Thing& other);
    // Every id given goes through here: no id, no look.
    void setKnownId(uint16_t id)
    {
        m_id = id;
        setLookChange(LookNoId, id == 0);
        touchStackedLook();
    }
    // Nothing but the type and its patterns decides how the thing looks:
    // drawn enabled, with an id, no shader, marker, highlight, attachment
    // or hiding effect. The owner adds the causes of its own.
    bool looksAsItsType() const { return lookChanges() == 0; }

    bool typeFlag(bool (ThingType::*flag)() const) const
    {
        const ThingType* type = getThingType();
        return type && (type->*flag)();
    }
    template<typename Value>
    Value typeValue(Value (ThingType::*value)() const) const
    {
        const ThingType* type = getThingType();
        return type ? (type->*value)() : Value{};
    }

    // What the map's draw reads of every thing comes first, beside the look
    // bits of the base: one cache line per thing instead of three.
    uint16_t m_id = 0;
    int8_t m_stackPos = -1;
    uint8_t m_patternX = 0;
    uint8_t m_patternY = 0;
    uint8_t m_patternZ = 0;
    uint8_t m_shaderId = 0;
    bool m_drawEnabled = true;
    bool m_animate = true;
    Kind m_kind = Kind::Other;
    Position m_position;
    Color m_markedColor = Color::white;
    Color m_highlightColor = Color::white;
    Timer m_scaleTimer;
    uint16_t m_scaleDuration = 0;
    uint16_t m_scalePercent = 100;
};

using ThingPtr = std::shared_ptr<Thing>;
