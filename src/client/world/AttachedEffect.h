#pragma once

#include "client/assets/ThingCategory.h"
#include "client/core/Light.h"
#include "client/core/Outfit.h"
#include "client/map/Direction.h"
#include "client/world/AnimationStart.h"
#include "client/world/Hundredths.h"
#include "framework/core/Point.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/lua/LuaObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AttachedEffect;
class LightView;
class Position;
class PainterShaderProgram;
class Texture;
class ThingType;
using AttachedEffectPtr = std::shared_ptr<AttachedEffect>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using TexturePtr = std::shared_ptr<Texture>;

// A small animated picture hung on a thing or a tile: a thing type, or an
// image file, drawn below or above its owner. It may be offset per direction,
// timed, looped, bounced, pulsed, faded and moved; it may carry effects of its
// own, drawn with it. Scripts register templates in g_attachedEffects and
// attach the clones it hands out.
class AttachedEffect : public LuaObject
{
public:
    // A triangle wave: from min up to min + height and back, one step every
    // speed / 100 ms. Inactive while height or speed is 0.
    struct Oscillation
    {
        uint8_t min = 0;
        uint8_t height = 0;
        uint16_t speed = 0;
        Timer timer;

        bool isActive() const { return height != 0 && speed != 0; }
        // At the pool's scale factor.
        int value(float scale) const;
    };

    struct DirectionSetting
    {
        bool onTop = false;
        Point offset;
    };

    static constexpr uint8_t DirectionCount = 8;

    AttachedEffect() = default;

    // A new effect of that thing type; null, logged, when the thing-type
    // manager has no such type.
    static AttachedEffectPtr create(uint16_t thingId, ThingCategory category);
    // Every setting copied, the script fields shared, the timers restarted and
    // an image fetched anew (an animated one from its first frame).
    AttachedEffectPtr clone() const;

    uint16_t getId() const { return m_id; }
    uint16_t getThingId() const { return m_thingId; }
    ThingCategory getThingCategory() const { return m_thingCategory; }
    const std::string& getName() const { return m_name; }
    const std::string& getTexturePath() const { return m_texturePath; }
    // Null for image effects and for a thing id of 0.
    ThingType* getThingType() const;

    // Speed and opacity are kept as whole hundredths in one byte: products
    // outside 0..255 are held at its ends.
    float getSpeed() const { return m_speed / 100.0f; }
    void setSpeed(float speed) { m_speed = toHundredths(speed); }
    float getOpacity() const { return m_opacity / 100.0f; }
    void setOpacity(float opacity) { m_opacity = toHundredths(opacity); }
    void setSize(const Size& size) { m_size = size; }
    const Size& getSize() const { return m_size; }

    void setHideOwner(bool hide) { m_hideOwner = hide; }
    bool isHidingOwner() const { return m_hideOwner; }
    void setTransform(bool transform) { m_transform = transform; }
    bool isTransform() const { return m_transform; }
    void setDisableWalkAnimation(bool disable) { m_disableWalkAnimation = disable; }
    bool isDisableWalkAnimation() const { return m_disableWalkAnimation; }
    void setPermanent(bool permanent) { m_permanent = permanent; }
    bool isPermanent() const { return m_permanent; }
    void setFollowOwner(bool follow) { m_followOwner = follow; }
    bool isFollowingOwner() const { return m_followOwner; }
    void setCanDrawOnUI(bool can) { m_canDrawOnUI = can; }
    bool canDrawOnUI() const { return m_canDrawOnUI; }

    void setDuration(uint16_t duration) { m_duration = duration; }
    uint16_t getDuration() const { return m_duration; }
    // Negative loops for ever; a count reaching 0 ends the effect.
    void setLoop(int8_t loop) { m_loop = loop; }
    int8_t getLoop() const { return m_loop; }
    void setDrawOrder(DrawOrder order) { m_drawOrder = order; }
    DrawOrder getDrawOrder() const { return m_drawOrder; }
    void setLight(const Light& light) { m_light = light; }
    const Light& getLight() const { return m_light; }

    // Directions above 7 are stored as 7.
    void setDirection(Zrc::Direction direction);
    Zrc::Direction getDirection() const { return m_direction; }
    void setOnTop(bool onTop);
    void setOffset(int16_t x, int16_t y);
    // Calls naming a direction above 7 are ignored.
    void setOnTopByDir(Zrc::Direction direction, bool onTop);
    void setDirOffset(Zrc::Direction direction, int8_t x, int8_t y, bool onTop);
    const DirectionSetting& getDirectionSetting(Zrc::Direction direction) const { return m_directions[direction & 7]; }

    void setBounce(uint8_t min, uint8_t height, uint16_t speed) { setOscillation(m_bounce, min, height, speed); }
    void setPulse(uint8_t min, uint8_t height, uint16_t speed) { setOscillation(m_pulse, min, height, speed); }
    void setFade(uint8_t min, uint8_t height, uint16_t speed) { setOscillation(m_fade, min, height, speed); }
    const Oscillation& getBounce() const { return m_bounce; }

    // The shader manager's program of that name; none for an unknown name.
    void setShader(const std::string& name);
    const PainterShaderProgramPtr& getShader() const { return m_shader; }

    // Nested effects are drawn after this one at the same point; a null one is
    // ignored.
    void attachEffect(const AttachedEffectPtr& effect);
    const std::vector<AttachedEffectPtr>& getNestedEffects() const { return m_nestedEffects; }

    // Glides from its place by the distance between the two positions, in
    // pixels, over the duration.
    void move(const Position& from, const Position& to);
    const Point& getMoveOffset() const { return m_moveOffset; }

    // The transformed outfit's predecessor, kept for a creature owner.
    const Outfit& getPreviousOutfit() const { return m_previousOutfit; }
    void setPreviousOutfit(const Outfit& outfit) { m_previousOutfit = outfit; }

    const TexturePtr& getTexture() const { return m_texture; }
    int getCurrentAnimationPhase();

    // Draws this effect (when its direction's on-top setting matches onTop)
    // and its nested effects; with drawThing false only the lights are added.
    void draw(const Point& dest, bool onTop, LightView* lightView, bool drawThing = true);
    // The lights of this effect and its nested ones, for the light pass on a
    // worker while the map pass draws them: it only reads.
    void drawLight(const Point& dest, LightView* lightView);

private:
    friend class AttachedEffectManager;

    AttachedEffect& operator=(const AttachedEffect&) = default;

    static void setOscillation(Oscillation& oscillation, uint8_t min, uint8_t height, uint16_t speed);
    // The frame of an animated image at its own timer, or the still image.
    TexturePtr currentImageFrame();
    // The thing type's phase now; past the last phase the animation starts
    // over, kept only when asked (the map pass).
    int thingPhase(const ThingType& type, bool keepRestart);
    // Where the picture goes for that point: its offset, glide and bounce.
    Point placedAt(const Point& dest, float scale) const;

    uint16_t m_id = 0;
    uint16_t m_thingId = 0;
    ThingCategory m_thingCategory = ThingCategoryInvalid;
    std::string m_name;
    std::string m_texturePath;
    bool m_smooth = true;
    TexturePtr m_texture;
    uint32_t m_currentFrame = 0;
    PainterShaderProgramPtr m_shader;
    uint8_t m_speed = 100;
    uint8_t m_opacity = 100;
    int8_t m_loop = -1;
    uint8_t m_lastAnimationPhase = 0;
    DrawOrder m_drawOrder = 2;
    uint16_t m_duration = 0;
    bool m_hideOwner = false;
    bool m_transform = false;
    bool m_canDrawOnUI = true;
    bool m_disableWalkAnimation = false;
    bool m_permanent = false;
    bool m_followOwner = false;
    Outfit m_previousOutfit;
    Light m_light;
    Size m_size;
    AnimationStart m_animationStart;
    Zrc::Direction m_direction = Zrc::North;
    std::array<DirectionSetting, DirectionCount> m_directions{};
    Oscillation m_bounce;
    Oscillation m_pulse;
    Oscillation m_fade;
    std::vector<AttachedEffectPtr> m_nestedEffects;
    Point m_moveOffset;
};
