#pragma once

#include "client/map/Direction.h"
#include "client/world/AnimationStart.h"
#include "client/world/Hundredths.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/lua/LuaObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class LightView;
class Outfit;
class Paperdoll;
class PainterShaderProgram;
class ThingType;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;

// An extra look worn by a creature: a creature thing type drawn at its place,
// with its own colours, addon rows, per-direction placement over or under the
// body, mount handling, size, opacity and animation speed. Scripts register
// templates in g_paperdolls; the protocol attaches clones of them.
class Paperdoll : public LuaObject
{
public:
    // Where the paperdoll goes for one direction: over the body (on top) or
    // under it, moved up and left by the offset.
    struct Placement
    {
        bool onTop = true;
        Point offset;
    };

    static constexpr uint8_t DirectionCount = 4;

    Paperdoll(uint16_t id = 0, uint16_t thingId = 0);

    // Every field copied, the script fields and the shader shared; the clone
    // is not registered.
    PaperdollPtr clone() const;

    uint16_t getId() const { return m_id; }
    uint16_t getThingId() const { return m_thingId; }
    ThingType* getThingType() const { return m_thingType.get(); }
    // Held shared: a reload of the thing types leaves this one alive until
    // the template is resolved again.
    void setThingType(std::shared_ptr<ThingType> type) { m_thingType = std::move(type); }

    uint8_t getPriority() const { return m_priority; }
    void setPriority(uint8_t priority) { m_priority = priority; }

    // Speed and opacity are whole hundredths in one byte: the products are
    // truncated and held within 0..255.
    float getSpeed() const { return m_speed / 100.0f; }
    void setSpeed(float speed) { m_speed = toHundredths(speed); }
    float getOpacity() const { return m_opacity / 100.0f; }
    void setOpacity(float opacity) { m_opacity = toHundredths(opacity); }
    float getSizeFactor() const { return m_sizeFactor; }
    void setSizeFactor(float factor) { m_sizeFactor = factor; }

    // Placement. Calls naming a direction above 3 are ignored.
    void setOnTop(bool onTop);
    void setOnTopByDir(Zrc::Direction direction, bool onTop) { setPlacementOnTop(false, direction, onTop); }
    void setMountOnTopByDir(Zrc::Direction direction, bool onTop) { setPlacementOnTop(true, direction, onTop); }
    void setOffset(int16_t x, int16_t y) { setOffsets(false, x, y); }
    void setMountOffset(int16_t x, int16_t y) { setOffsets(true, x, y); }
    void setDirOffset(Zrc::Direction direction, int8_t x, int8_t y, bool onTop)
    {
        setPlacement(false, direction, x, y, onTop);
    }
    void setMountDirOffset(Zrc::Direction direction, int8_t x, int8_t y, bool onTop)
    {
        setPlacement(true, direction, x, y, onTop);
    }
    const Placement& getPlacement(bool mounted, uint8_t direction) const
    {
        return m_placements[mounted ? 1 : 0][direction & 3];
    }

    // The shader manager's program of that name; none for an unknown name.
    void setShader(const std::string& name);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }

    bool canDrawOnUI() const { return m_canDrawOnUI; }
    void setCanDrawOnUI(bool can) { m_canDrawOnUI = can; }
    void setOnlyAddon(bool only) { m_onlyAddon = only; }
    bool isOnlyAddon() const { return m_onlyAddon; }
    void setUseMountPattern(bool use) { m_useMountPattern = use; }
    void setShowOnMount(bool show) { m_showOnMount = show; }

    // Bit i - 1 draws pattern row i.
    uint32_t getAddons() const { return m_addons; }
    void setAddons(uint32_t addons) { m_addons = addons; }
    // 1 when every given bit is set, else 0: scripts receive a number.
    uint32_t hasAddon(uint32_t mask) const { return (m_addons & mask) == mask ? 1 : 0; }
    void setAddon(uint32_t mask) { m_addons |= mask; }
    void removeAddon(uint32_t mask) { m_addons &= ~mask; }

    // Colour indexes into the outfit palette.
    void setColor(uint8_t color);
    void setHeadColor(uint8_t color) { m_head = color; }
    void setBodyColor(uint8_t color) { m_body = color; }
    void setLegsColor(uint8_t color) { m_legs = color; }
    void setFeetColor(uint8_t color) { m_feet = color; }
    uint8_t getHeadColor() const { return m_head; }
    uint8_t getBodyColor() const { return m_body; }
    uint8_t getLegsColor() const { return m_legs; }
    uint8_t getFeetColor() const { return m_feet; }
    void setColorByOutfit(const Outfit& outfit);

    // Back to the default placement, rows and size; priority, colours, speed,
    // opacity, shader, the mount flags and the direction stay.
    void reset();

    // The owner's facing folded to 0..3; a larger value is ignored.
    void setDirection(uint8_t direction);
    uint8_t getDirection() const { return m_direction; }

    int getCurrentAnimationPhase();

    // One pass of the owner's draw: the under pass (onTop false), the over
    // pass (onTop true), or without drawThings only the type's light. Phase 0
    // means the paperdoll's own phase.
    void draw(const Point& dest, uint16_t phase, bool mounted, bool onTop, bool drawThings, const Color& color,
              LightView* lightView);
    void drawLight(const Point& dest, bool mounted, LightView* lightView);

private:
    Paperdoll(const Paperdoll&) = default;
    Paperdoll& operator=(const Paperdoll&) = default;
    void setPlacementOnTop(bool mounted, Zrc::Direction direction, bool onTop);
    void setOffsets(bool mounted, int16_t x, int16_t y);
    void setPlacement(bool mounted, Zrc::Direction direction, int8_t x, int8_t y, bool onTop);

    uint8_t m_priority = 1;
    uint8_t m_head = 0;
    uint8_t m_body = 0;
    uint8_t m_legs = 0;
    uint8_t m_feet = 0;
    uint8_t m_speed = 100;
    uint8_t m_opacity = 100;
    uint16_t m_id = 0;
    uint16_t m_thingId = 0;
    uint32_t m_addons = 0;
    bool m_onlyAddon = false;
    bool m_canDrawOnUI = true;
    bool m_useMountPattern = false;
    bool m_showOnMount = true;
    std::shared_ptr<ThingType> m_thingType;
    float m_sizeFactor = 1.0f;
    // Copied with its paperdoll; the light pass may restart it on a worker
    // while the map pass reads it.
    AnimationStart m_animationStart;
    uint8_t m_direction = 0;
    std::array<std::array<Placement, DirectionCount>, 2> m_placements{};
    PainterShaderProgramPtr m_shader;
};
