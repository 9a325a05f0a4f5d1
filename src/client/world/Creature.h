#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/world/Paperdoll.h"
#include "client/map/Direction.h"
#include "client/core/Outfit.h"
#include "client/world/Thing.h"
#include "framework/graphics/RenderedText.h"

class Creature;
class Event;
class LightView;
struct MapDrawInfo;
struct SquareWalkFacts;
class ScheduledEvent;
class StaticText;
class Texture;
class UIWidget;
using CreaturePtr = std::shared_ptr<Creature>;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
using StaticTextPtr = std::shared_ptr<StaticText>;
using TexturePtr = std::shared_ptr<Texture>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// A moving being the server shows: its look, marks, squares, texts,
// paperdolls and information widget, each change raised to scripts as an
// event on the creature, and its steps animated square by square
// (CreatureWalking.cpp). Player, Npc and Monster only answer their kind test;
// LocalPlayer is the user's own.
class Creature : public Thing
{
public:
    // A server icon as received: two bytes and a count.
    using Icon = std::tuple<uint8_t, uint8_t, uint16_t>;
    // An icon picture the scripts chose for a server icon.
    struct IconTexture
    {
        TexturePtr texture;
        Rect clip;
        uint16_t count = 0;
    };

    Creature();
    ~Creature() override;

    static CreaturePtr create() { return std::make_shared<Creature>(); }

    void setId(uint32_t id) override { m_creatureId = id; }
    uint32_t getId() const override { return m_creatureId; }
    ThingType* getThingType() const override;
    Light getLight() const override;
    bool hasLight() const override { return Thing::hasLight() || getLight().intensity > 0; }
    Point getDisplacement() const override;
    int getDisplacementX() const override;
    int getDisplacementY() const override;
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int phase = 0) override;
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    void onAppear() override;
    void onDisappear() override;
    void beforeAttachEffect(const AttachedEffectPtr& effect) override;
    void afterAttachEffect(const AttachedEffectPtr& effect) override;
    void beforeDetachEffect(const AttachedEffectPtr& effect) override;

    // ---- State and events ----
    void setName(std::string_view name);
    const std::string& getName() const { return m_nameText.getText(); }
    void setHealthPercent(uint8_t percent);
    uint8_t getHealthPercent() const { return m_healthPercent; }
    void setManaPercent(uint8_t percent) { m_manaPercent = percent; }
    uint8_t getManaPercent() const { return m_manaPercent; }
    void setSkull(uint8_t skull);
    void setShield(uint8_t shield);
    void setEmblem(uint8_t emblem);
    void setIcon(uint8_t icon);
    void setType(uint8_t type);
    uint8_t getSkull() const { return m_skull; }
    uint8_t getShield() const { return m_shield; }
    uint8_t getEmblem() const { return m_emblem; }
    uint8_t getIcon() const { return m_icon; }
    uint8_t getType() const { return m_type; }
    void setIcons(const std::vector<Icon>& icons);
    std::vector<Icon> getIcons() const;
    const std::vector<IconTexture>* getIconTextures() const { return m_icons ? &m_icons->textures : nullptr; }
    void setBaseSpeed(uint16_t speed);
    uint16_t getBaseSpeed() const { return m_baseSpeed; }
    void setSpeed(uint16_t speed);
    uint16_t getSpeed() const { return m_speed; }
    void setVocation(uint8_t vocation) { m_vocation = vocation; }
    uint8_t getVocation() const { return m_vocation; }
    void setMasterId(uint32_t id) { m_masterId = id; }
    uint32_t getMasterId() const { return m_masterId; }
    void setLight(const Light& light) { m_light = light; }
    void setPassable(bool passable) { m_passable = passable; }
    bool isPassable() const { return m_passable; }
    void allowAppearWalk() { m_allowAppearWalk = true; }
    void setCameraFollowing(bool following) { m_cameraFollowing = following; }
    bool isCameraFollowing() const { return m_cameraFollowing; }
    void setDrawOutfitColor(bool draw) { m_drawOutfitColor = draw; }
    bool isDrawingOutfitColor() const { return m_drawOutfitColor; }
    // A counter: true adds one, false takes one off (to no less than 0).
    void setDisableWalkAnimation(bool disable);
    bool isDisabledWalkAnimation() const { return m_disableWalkAnimation > 0; }
    void setNameShader(const std::string& name) { m_nameShader = name; }
    const std::string& getNameShader() const { return m_nameShader; }
    void onCreate();

    // An outfit that resolves to no thing type is refused with an error line.
    void setOutfit(const Outfit& outfit, bool raiseEvent = false);
    const Outfit& getOutfit() const { return m_outfit; }
    ThingType* getMountType() const;
    int getLayers() const;

    bool isRemoved() const { return m_removed; }
    // Invisible: the look is effect 13. Players are seen even then.
    bool isInvisible() const;
    bool canBeSeen() const { return !isInvisible() || isPlayer(); }
    bool isDead() const { return m_healthPercent == 0; }
    bool isFullHealth() const { return m_healthPercent == 100; }
    bool isCovered() const { return m_covered; }
    bool hidesInformation() const;
    bool canShoot(int distance) const;
    const Color& getInformationColor() const { return m_informationColor; }

    // ---- Marks and squares ----
    void setSkullTexture(const std::string& path);
    void setShieldTexture(const std::string& path, bool blink);
    void setEmblemTexture(const std::string& path);
    void setTypeTexture(const std::string& path);
    void setIconTexture(const std::string& path);
    void setTypingIconTexture(const std::string& path);
    void setIconsTexture(const std::string& path, const Rect& clip, uint16_t count);
    bool isShieldShown() const { return m_shieldShown; }
    void setMountShader(std::string_view name);
    uint8_t getMountShaderId() const { return m_mountShaderId; }

    // The timed square ends after the configured time, unless a later square
    // replaced it first.
    void addTimedSquare(uint8_t color);
    void hideTimedSquare() { m_timedSquareVisible = false; }
    bool isTimedSquareVisible() const { return m_timedSquareVisible; }
    const Color& getTimedSquareColor() const { return m_timedSquareColor; }
    void showStaticSquare(const Color& color);
    void hideStaticSquare() { m_staticSquareVisible = false; }
    bool isStaticSquareVisible() const { return m_staticSquareVisible; }
    const Color& getStaticSquareColor() const { return m_staticSquareColor; }

    // The speech text shown above the creature, made on first use.
    void setText(const std::string& text, const Color& color);
    std::string getText() const;
    void clearText() { setText("", Color::white); }
    const StaticTextPtr& getStaticText() const { return m_text; }

    void setTyping(bool typing) { m_typing = typing; }
    bool getTyping() const { return m_typing; }
    void sendTyping();

    // The widget shown as this creature's information, kept by the map.
    void setWidgetInformation(const UIWidgetPtr& widget);
    const UIWidgetPtr& getWidgetInformation() const { return m_widgetInformation; }

    // ---- Paperdolls, in priority order ----
    void attachPaperdoll(const PaperdollPtr& paperdoll);
    bool detachPaperdollById(uint16_t id);
    bool detachPaperdollsByPriority(uint8_t priority);
    bool hasPaperdoll(uint16_t id) const { return getPaperdollById(id) != nullptr; }
    PaperdollPtr getPaperdollById(uint16_t id) const;
    const std::vector<PaperdollPtr>& getPaperdolls() const { return m_paperdolls; }
    void clearPaperdolls();

    // ---- Drawing (CreatureDraw.cpp) ----
    // Draw flags of the map passes, handed to tiles and creatures.
    enum DrawFlag : uint32_t {
        DrawThings = 1,
        DrawLights = 2,
        DrawBars = 4,
        DrawNames = 8,
        DrawManaBar = 0x10,
        DrawHarmony = 0x20,
    };
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;
    void drawLight(const Point& dest, LightView* lightView) override;
    // The body in one colour: white draws it as it is, any other colour as
    // a silhouette of that colour.
    void internalDraw(Point dest, const Color& color);
    uint16_t getCurrentAnimationPhase(bool mount = false);
    // Name, bars and marks above the creature, in the information pool.
    void drawOverheadInfo(const MapDrawInfo& info, const Point& dest, uint32_t flags);
    // The creature's picture for widgets, centred on its visible part or not;
    // a size above 0 gives the picture that side.
    void drawUIOutfit(const Rect& destRect, uint8_t size = 0, bool center = false);

    // ---- Walking (CreatureWalking.cpp) ----
    virtual void walk(const Position& oldPosition, const Position& newPosition);
    virtual void stopWalking();
    virtual void terminateWalk();
    virtual void onWalkUpdate() {}

    uint16_t getStepDuration(bool ignoreDiagonal = false, Zrc::Direction direction = Zrc::InvalidDirection);
    void advanceWalk();
    void setDirection(Zrc::Direction direction);
    Zrc::Direction getDirection() const { return m_direction; }
    // The pattern column of a facing: diagonals show their side.
    static uint8_t getSidePattern(Zrc::Direction direction);
    void turn(Zrc::Direction direction);
    void setStaticWalking(uint16_t speed);
    void jump(int height, int duration);
    void setBounce(uint8_t minHeight, uint8_t height, uint16_t speed);
    bool isWalking() const { return m_walking; }
    int64_t getWalkTicksElapsed() const { return m_walkTimer.elapsedTicks(); }
    float getStepProgress() const;
    float getStepTicksLeft() const;
    const Point& getWalkOffset() const { return m_walkOffset; }
    const Position& getWalkOrigin() const { return m_walkOrigin; }
    const Position& getWalkDestination() const { return m_walkDestination; }
    const TilePtr& getWalkingTile() const { return m_walkingTile; }
    uint8_t getWalkAnimationPhase() const { return m_walkAnimationPhase; }
    int getDisplayElevation() const;
    Point getDrawOffset() const;
    const PointF& getJumpOffset() const { return m_jumpOffset; }
    Zrc::Direction getLastStepDirection() const { return m_lastStepDirection; }

    // The three parameters of the speed law, global to the game: read from
    // the login message with feature 36; 0 until then.
    static inline double speedA = 0;
    static inline double speedB = 0;
    static inline double speedC = 0;

protected:
    // Cancels and drops a pending event, if any.
    template<typename E>
    static void cancelEvent(std::shared_ptr<E>& event)
    {
        if (event)
            event->cancel();
        event = nullptr;
    }
    // The callback of an event the creature keeps: it holds the creature
    // weakly, so that a creature and its pending event never keep each other
    // alive once nothing else holds the creature (a dispatcher that ends with
    // the event still queued would otherwise leave both behind).
    template<typename Self = Creature, typename Action>
    std::function<void()> whileAlive(Action action)
    {
        const std::weak_ptr<Self> weak = std::static_pointer_cast<Self>(asLuaObject());
        return [weak, action = std::move(action)] {
            if (const std::shared_ptr<Self> self = weak.lock())
                action(*self);
        };
    }
    // The duration of the last step's kind, from the cache.
    uint16_t getCachedStepDuration() const;
    void refreshWalkTile();
    void nextWalkUpdate();

    Timer m_walkTimer;

private:
    struct Icons
    {
        std::vector<Icon> icons;
        std::vector<IconTexture> textures;
        RenderedText numberText;
    };
    struct StepCache
    {
        uint16_t speed = 0;
        uint16_t groundSpeed = 0;
        uint16_t duration = 0;
        uint16_t walkInterval = 0;
        uint16_t diagonalDuration = 0;
        // The square last asked about, and where its walk facts were found in
        // that version of the map's sectors (null: no sector held it).
        Position square;
        uint32_t sectorsVersion = 0;
        const SquareWalkFacts* facts = nullptr;
    };

    void drawOutfitLayers(const Point& dest, ThingType* type, uint16_t phase, const Color& color, bool replace,
                          bool frameBuffer);
    void drawSilhouette(const Point& dest);
    void computeWalkOffset(uint8_t walkedPixels);
    void stepWalkAnimation();
    void updateJump();
    void updateShield();
    void onDeath();

    bool m_walking = false;
    Point m_walkOffset;
    Zrc::Direction m_direction = Zrc::South;
    std::vector<PaperdollPtr> m_paperdolls;
    UIWidgetPtr m_widgetInformation;
    TilePtr m_walkingTile;
    std::unique_ptr<Icons> m_icons;
    TexturePtr m_skullTexture;
    TexturePtr m_shieldTexture;
    TexturePtr m_emblemTexture;
    TexturePtr m_typeTexture;
    TexturePtr m_iconTexture;
    // Null: the configured typing icon, loaded when first drawn rather than
    // for every creature made.
    TexturePtr m_typingIconTexture;
    std::shared_ptr<Event> m_walkUpdateEvent;
    ScheduledEventPtr m_walkFinishEvent;
    std::shared_ptr<Event> m_disappearEvent;
    ScheduledEventPtr m_timedSquareEvent;
    ScheduledEventPtr m_shieldEvent;
    RenderedText m_nameText;
    std::string m_nameShader;
    StepCache m_stepCache;
    Position m_walkDestination;
    Position m_walkOrigin;
    Position m_oldPosition;
    Timer m_walkAnimationTimer;
    Outfit m_outfit;
    Light m_light{0, 215};
    Color m_timedSquareColor = Color::white;
    Color m_staticSquareColor = Color::white;
    Color m_informationColor = Color::white;
    struct Bounce
    {
        uint8_t minHeight = 0;
        uint8_t height = 0;
        uint16_t speed = 0;
        Timer timer;
    } m_bounce;
    Timer m_jumpTimer;
    PointF m_jumpOffset;
    float m_jumpHeight = 0;
    float m_jumpDuration = 0;
    uint32_t m_creatureId = 0;
    uint32_t m_masterId = 0;
    uint16_t m_speedFormulaDivisor = 0;
    uint16_t m_speed = 0;
    uint16_t m_baseSpeed = 0;
    uint16_t m_staticWalkSpeed = 0;
    uint8_t m_type = 255;
    uint8_t m_healthPercent = 101;
    uint8_t m_manaPercent = 101;
    uint8_t m_skull = 0;
    uint8_t m_icon = 0;
    uint8_t m_shield = 0;
    uint8_t m_emblem = 0;
    uint8_t m_walkAnimationPhase = 0;
    uint8_t m_walkedPixels = 0;
    uint8_t m_exactSize = 0;
    uint8_t m_disableWalkAnimation = 0;
    uint8_t m_mountShaderId = 0;
    Zrc::Direction m_turnDirection = Zrc::InvalidDirection;
    Zrc::Direction m_lastStepDirection = Zrc::InvalidDirection;
    bool m_shieldBlink = false;
    bool m_passable = false;
    bool m_allowAppearWalk = false;
    bool m_timedSquareVisible = false;
    bool m_staticSquareVisible = false;
    bool m_cameraFollowing = false;
    bool m_removed = true;
    bool m_drawOutfitColor = true;
    bool m_shieldShown = true;
    bool m_typing = false;
    bool m_covered = false;
    StaticTextPtr m_text;
    uint8_t m_vocation = 0;
};

class Player : public Creature
{
public:
    bool isPlayer() const override { return true; }
    // The vocation of the player's own data; only the local player sets it.
    uint8_t getVocation() const { return m_playerVocation; }

protected:
    uint8_t m_playerVocation = 0;
};

class Npc : public Creature
{
public:
    bool isNpc() const override { return true; }
};

class Monster : public Creature
{
public:
    bool isMonster() const override { return true; }
};
