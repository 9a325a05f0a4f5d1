#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/PhaseAnimator.h"
#include "client/assets/ThingAttr.h"
#include "client/assets/ThingCategory.h"
#include "client/core/GameConfig.h"
#include "client/core/GameProfile.h"
#include "client/core/Light.h"
#include "framework/core/Clock.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/graphics/DrawPool.h"
#include "framework/lua/LuaObject.h"

class FileStream;
class Image;
class LightView;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

namespace talvuren::protobuf::appearances {
class Appearance;
class AppearanceFlags;
}

// An item's trade record.
struct MarketData
{
    std::string name;
    uint8_t category = 0;
    uint16_t requiredLevel = 0;
    // Vocation v sets bit v - 1.
    uint16_t restrictVocation = 0;
    uint16_t showAs = 0;
    uint16_t tradeAs = 0;
};

// One NPC that trades an item.
struct NpcSaleData
{
    std::string name;
    std::string location;
    uint32_t salePrice = 0;
    uint32_t buyPrice = 0;
    uint32_t currencyObjectTypeId = 0;
    std::string currencyQuestFlagDisplayName;
};

// Where one frame lies in a composed phase texture, in texture pixels.
struct ThingTextureFrame
{
    // The smallest rectangle holding the frame's pixels of non-zero alpha;
    // inverted (top-left at the frame's bottom-right) when there is none.
    Rect opaqueBounds;
    // The whole frame: width x height tiles.
    Rect frameRect;
    // The opaque bounds' top-left relative to the frame's.
    Point offset;
    // Where the opaque bounds land relative to the point a thing is drawn
    // at, unscaled, for the sprite size the texture was built with.
    Rect placed;
};

// One animation phase of a type as one texture. The frame records are written
// before the texture is published, so whoever sees the texture sees them whole.
struct ThingPhaseTexture
{
    std::atomic<TexturePtr> texture;
    std::vector<ThingTextureFrame> frames;
    // The same texture for the draws, which take it without counting a
    // reference: set after texture and marked ready last; only the maintenance
    // sweep clears it, and the sweep never runs while a preparation draws.
    TexturePtr drawn;
    // The sprite size the frames were placed for.
    uint8_t spriteSize = 0;
    std::atomic<bool> drawnReady{false};
    // Held while a thread composes the phase, so that two never compose it
    // at once. Only a running composition holds it, never a queued task.
    std::atomic<bool> building{false};
};

// Where a plain draw put its rectangle, for the draw to be replayed: relative
// to the point drawn at (placed) and in the pool's atlas layer (src). No layer
// when the texture is not in the atlas or the draw changes with time.
struct PlainDrawNote
{
    const Texture* layer = nullptr;
    Rect placed;
    Rect src;
};

// The static description of one kind of thing: an item, a creature outfit, an
// effect or a missile. It says how large the thing is in tiles, how its sprites
// are laid out (layers, three pattern axes, animation phases), which sprite ids
// draw it and which game attributes it has. The readers fill the record once;
// only the overrides change it afterwards.
class ThingType : public LuaObject
{
public:
    // A type holds at most this many sprite ids.
    static constexpr uint64_t MaxSprites = 4096;

    ThingType() = default;
    // Draws noted from the type go stale with it.
    ~ThingType() override;

    // Reads one type from a .dat file laid out for the profile's client
    // version and features; only the manager's loadDat calls it.
    // Throws stdext::exception on malformed or truncated data.
    void readDat(uint16_t clientId, ThingCategory category, FileStream& stream, const Zrc::GameProfile& profile);
    // Fills the type from a protobuf appearance; throws stdext::exception when
    // its frame groups call for more sprite ids than it has, or above 4096.
    void readAppearance(uint16_t clientId, ThingCategory category,
                        const talvuren::protobuf::appearances::Appearance& appearance, const Zrc::GameProfile& profile);
    // Adds the attributes and payloads of the flags; bits are never cleared.
    void applyAppearanceFlags(const talvuren::protobuf::appearances::AppearanceFlags& flags,
                              const Zrc::GameProfile& profile);

    bool isNull() const { return m_null; }
    uint16_t getId() const { return m_id; }
    uint8_t getCategory() const { return m_category; }
    bool isCreature() const { return m_category == ThingCategoryCreature; }
    bool isEffect() const { return m_category == ThingCategoryEffect; }
    bool isMissile() const { return m_category == ThingCategoryMissile; }
    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }

    Size getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint8_t getRealSize() const { return m_realSize; }
    Point getDisplacement() const { return m_displacement; }
    int getDisplacementX() const { return m_displacement.x; }
    int getDisplacementY() const { return m_displacement.y; }
    uint8_t getLayers() const { return m_layers; }
    uint8_t getNumPatternX() const { return m_numPatternX; }
    uint8_t getNumPatternY() const { return m_numPatternY; }
    uint8_t getNumPatternZ() const { return m_numPatternZ; }
    // The moving animator's phase count when there is one, else every phase.
    int getAnimationPhases() const;
    int getIdleAnimationPhases() const;
    PhaseAnimator* getIdleAnimator() const { return m_idleAnimator.get(); }
    PhaseAnimator* getMovingAnimator() const { return m_movingAnimator.get(); }
    const std::vector<uint32_t>& getSprites() const { return m_sprites; }

    // Where the sprite of one cell of one frame sits in the sprite list. With
    // w and h both -1 each frame has one sprite (appearance types). The phase
    // is taken modulo the phase count.
    int getSpriteIndex(int w, int h, int layer, int xPattern, int yPattern, int zPattern, int phase) const;
    // Where one (layer, pattern) frame sits in a phase texture.
    int getTextureIndex(int layer, int xPattern, int yPattern, int zPattern) const
    {
        return ((layer * m_numPatternZ + zPattern) * m_numPatternY + yPattern) * m_numPatternX + xPattern;
    }

    uint16_t getGroundSpeed() const { return m_groundSpeed; }
    uint16_t getMaxTextLength() const { return m_maxTextLength; }
    uint16_t getClassification() const { return m_classification; }
    Light getLight() const { return m_light; }
    uint8_t getMinimapColor() const { return m_minimapColor; }
    uint8_t getLensHelp() const { return m_lensHelp; }
    uint8_t getElevation() const { return m_elevation; }
    uint8_t getClothSlot() const { return m_clothSlot; }
    uint8_t getDefaultAction() const { return m_defaultAction; }
    const MarketData& getMarketData() const { return m_market; }
    const std::vector<NpcSaleData>& getNpcSaleData() const { return m_npcSaleData; }
    // What the item is worth: fixed for the three currencies, else the mean of
    // the NPCs' buy prices (0 without NPCs).
    uint32_t getMeanPrice() const { return meanPrice(m_id, m_npcSaleData); }
    static uint32_t meanPrice(uint16_t id, const std::vector<NpcSaleData>& sales);
    const std::vector<uint32_t>& getRestrictVocation() const { return m_restrictVocation; }
    uint32_t getCyclopediaType() const { return m_cyclopediaType; }
    uint32_t getProficiencyId() const { return m_proficiencyId; }
    uint32_t getWeaponType() const { return m_weaponType; }
    uint32_t getMinimumLevel() const { return m_minimumLevel; }
    uint32_t getImbueSlots() const { return m_imbuementSlots; }
    uint32_t getSkillWheelGemQualityId() const { return m_skillWheelGemQualityId; }
    uint32_t getSkillWheelGemVocationId() const { return m_skillWheelGemVocationId; }
    float getOpacity() const { return m_opacity; }
    const std::string& getCustomImage() const { return m_customImage; }
    // -1 unknown, 0 has transparent pixels, 1 fully opaque.
    bool isOpaque() const { return m_opaque == 1; }

    // The attribute mask.
    bool hasAttribute(uint8_t attr) const { return (m_attributes & thingAttrToFlag(attr)) != 0; }
    bool hasFlag(ThingFlag flag) const { return (m_attributes >> flag & 1) != 0; }
    uint64_t getAttributes() const { return m_attributes; }
    // True clears the not-pathable bit, false sets it.
    void setPathable(bool pathable);

    bool isGround() const { return hasFlag(ThingFlagGround); }
    bool isGroundBorder() const { return hasFlag(ThingFlagGroundBorder); }
    bool isOnBottom() const { return hasFlag(ThingFlagOnBottom); }
    bool isOnTop() const { return hasFlag(ThingFlagOnTop); }
    // Ground, border, bottom or top: drawn by a tile apart from its common
    // things. One test for the tile's loop over them.
    bool isStackedApart() const
    {
        constexpr uint64_t apart = uint64_t{1} << ThingFlagGround | uint64_t{1} << ThingFlagGroundBorder |
            uint64_t{1} << ThingFlagOnBottom | uint64_t{1} << ThingFlagOnTop;
        return (m_attributes & apart) != 0;
    }
    bool isContainer() const { return hasFlag(ThingFlagContainer); }
    bool isStackable() const { return hasFlag(ThingFlagStackable); }
    bool isForceUse() const { return hasFlag(ThingFlagForceUse); }
    bool isMultiUse() const { return hasFlag(ThingFlagMultiUse); }
    bool isWritable() const { return hasFlag(ThingFlagWritable); }
    bool isChargeable() const { return hasFlag(ThingFlagChargeable); }
    bool isWritableOnce() const { return hasFlag(ThingFlagWritableOnce); }
    bool isFluidContainer() const { return hasFlag(ThingFlagFluidContainer); }
    bool isSplash() const { return hasFlag(ThingFlagSplash); }
    bool isNotWalkable() const { return hasFlag(ThingFlagNotWalkable); }
    bool isNotMoveable() const { return hasFlag(ThingFlagNotMoveable); }
    bool blockProjectile() const { return hasFlag(ThingFlagBlockProjectile); }
    bool isNotPathable() const { return hasFlag(ThingFlagNotPathable); }
    bool isPickupable() const { return hasFlag(ThingFlagPickupable); }
    bool isHangable() const { return hasFlag(ThingFlagHangable); }
    bool isHookSouth() const { return hasFlag(ThingFlagHookSouth); }
    bool isHookEast() const { return hasFlag(ThingFlagHookEast); }
    bool isRotateable() const { return hasFlag(ThingFlagRotateable); }
    bool hasLight() const { return hasFlag(ThingFlagLight); }
    bool isDontHide() const { return hasFlag(ThingFlagDontHide); }
    bool isTranslucent() const { return hasFlag(ThingFlagTranslucent); }
    bool hasDisplacement() const { return hasFlag(ThingFlagDisplacement); }
    bool hasElevation() const { return hasFlag(ThingFlagElevation); }
    bool isLyingCorpse() const { return hasFlag(ThingFlagLyingCorpse); }
    bool isAnimateAlways() const { return hasFlag(ThingFlagAnimateAlways); }
    bool hasMiniMapColor() const { return hasFlag(ThingFlagMinimapColor); }
    bool hasLensHelp() const { return hasFlag(ThingFlagLensHelp); }
    bool isFullGround() const { return hasFlag(ThingFlagFullGround); }
    bool isIgnoreLook() const { return hasFlag(ThingFlagIgnoreLook); }
    bool isCloth() const { return hasFlag(ThingFlagCloth); }
    bool isMarketable() const { return hasFlag(ThingFlagMarket); }
    bool isUsable() const { return hasFlag(ThingFlagUsable); }
    bool isWrapable() const { return hasFlag(ThingFlagWrapable); }
    bool isUnwrapable() const { return hasFlag(ThingFlagUnwrapable); }
    bool hasWearOut() const { return hasFlag(ThingFlagWearOut); }
    bool hasClockExpire() const { return hasFlag(ThingFlagClockExpire); }
    bool hasExpire() const { return hasFlag(ThingFlagExpire); }
    bool hasExpireStop() const { return hasFlag(ThingFlagExpireStop); }
    bool isPodium() const { return hasFlag(ThingFlagPodium); }
    bool isTopEffect() const { return hasFlag(ThingFlagTopEffect); }
    bool isDecoKit() const { return hasFlag(ThingFlagDecoKit); }
    bool isAmmo() const { return hasFlag(ThingFlagAmmo); }
    bool hasFloorChange() const { return hasFlag(ThingFlagFloorChange); }
    bool isDualWield() const { return hasFlag(ThingFlagDualWield); }
    bool hasSkillWheelGem() const { return hasFlag(ThingFlagSkillWheelGem); }

    bool isSingleDimension() const { return m_size.width() * m_size.height() == 1; }
    bool isSingleGround() const { return isGround() && isSingleDimension(); }
    bool isSingleGroundBorder() const { return isGroundBorder() && isSingleDimension(); }
    bool isTallGround() const { return isGround() && m_size.width() + m_size.height() == 4; }
    bool isTallGroundBorder() const { return isGroundBorder() && m_size.width() + m_size.height() == 4; }

    // The overrides of a thing-type override document.
    void setOpacity(float opacity)
    {
        m_opacity = opacity;
        refreshPlainDraw();
    }
    // Draws one image in place of the sprites: one phase, no animators.
    void setCustomImage(std::string image);
    // True clears the full-ground bit, false sets it.
    void setFullGroundOverride(bool value);

    // Textures (ThingTypeTexture.cpp). Each animation phase is composed into
    // one texture on first use, here or on the worker pool, and dropped again
    // by the maintenance sweep once unused for a minute.

    // The phase's texture (the phase taken modulo the phase count), or none
    // while it is not built; restarts the use timer. A pass that builds at
    // once composes the phase here and then; the others queue one pool task
    // that composes every phase, and draw nothing until it lands.
    TexturePtr getTexture(int phase);
    // Draws one frame into the current draw pool, with the type's light when
    // a light view is given.
    void draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int phase, const Color& color,
              bool drawThings = true, LightView* lightView = nullptr);
    // The common draw of layer 0, inline for the map's loop over things: a
    // built phase, the type opaque, no light view; the caller has seen that
    // the pool draws unscaled and without a shader in its state, and hands
    // the sprite size and the frame clock's millisecond. It records what
    // draw would. False, with nothing done, when draw must be called.
    // With a note, it also tells where the rectangle went, for the draw to
    // be replayed.
    [[gnu::always_inline]] bool drawPlainly(DrawPool& pool, const Point& dest, int xPattern, int yPattern, int zPattern,
                                            int phase, const Color& color, uint8_t spriteSize, int64_t now,
                                            PlainDrawNote* note = nullptr) const
    {
        const ThingPhaseTexture* entry = nullptr;
        const ThingTextureFrame* frame = plainFrame(xPattern, yPattern, zPattern, phase, spriteSize, entry);
        if (!frame)
            return false;
        m_textureLastUse.store(now, std::memory_order_relaxed);
        if (note)
            notePlainDraw(pool, *entry, *frame, *note);
        if (!pool.addPlacedToRun(color, *entry->drawn, dest, frame->placed, frame->opaqueBounds)) {
            Rect destRect = frame->placed;
            destRect.translate(dest);
            pool.addTexturedRect(color, entry->drawn, destRect, frame->opaqueBounds);
        }
        return true;
    }
    // A replayed draw keeps the type's textures in use, as drawing does.
    void keepInUse(int64_t now) const { m_textureLastUse.store(now, std::memory_order_relaxed); }
    // Changes whenever a plain draw of any type may come out otherwise (its
    // phases, opacity or textures change, or a type goes): draws noted from
    // types before are stale then.
    static uint64_t plainDrawEpoch() { return s_plainDrawEpoch.load(std::memory_order_acquire); }
    // What draw with drawing off does for a built phase that drawPlainly
    // may take: only the texture counts as used. False, with nothing done,
    // when draw must be called (it builds a missing phase).
    [[gnu::always_inline]] bool keepPlainlyInUse(int phase, int64_t now) const
    {
        if (static_cast<unsigned>(phase) >= m_plainPhases ||
            !m_phaseTextures[static_cast<size_t>(phase)].drawnReady.load(std::memory_order_acquire))
            return false;
        m_textureLastUse.store(now, std::memory_order_relaxed);
        return true;
    }
    // More than one phase to choose from: inline for the map's draw, which
    // asks for every thing.
    bool isAnimated() const { return m_animated; }
    // The larger visible side of the frame, 0 while its texture is missing.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int phase = 0);
    // The visible height of frame 0 of phase 0, kept once known.
    uint8_t getExactHeight();
    bool hasTexture() const;
    // A texture build of this type is queued or runs now, here or on the
    // worker pool; what the build finds out (the type's opacity) is not known
    // yet.
    bool isLoading() const
    {
        return m_textureTaskPending.load(std::memory_order_acquire) ||
            m_phasesBuilding.load(std::memory_order_acquire) > 0;
    }
    Timer getTextureUseTimer() const;
    void unloadTextures();
    // The frames of a phase once its texture was built.
    const std::vector<ThingTextureFrame>* getTextureFrames(int phase) const;

    // The texture grid, in cells of one tile, that holds n frames of w x h
    // tiles: powers of two per side, at most the sprite size per side, the
    // smallest area (then the smallest sum) that fits. None fits: (0, 0).
    static Size getBestTextureDimension(int w, int h, int n);
    // How a composition ended.
    enum class PhaseBuild : uint8_t { Built, SourceBusy, Failed };
    // Composes a phase whose texture does not exist yet: Built when the texture
    // is there, SourceBusy when a sprite source was in use by another thread
    // (asking again later builds it), Failed otherwise (a missing sheet sprite
    // or image, no layout). getTexture composes a phase under its claim only.
    PhaseBuild composePhaseTexture(int phase);

private:
    void setFlag(ThingFlag flag) { m_attributes |= uint64_t{1} << flag; }
    void clearFlag(ThingFlag flag) { m_attributes &= ~(uint64_t{1} << flag); }
    // The .dat reader's steps.
    void readDatAttributes(FileStream& stream, const Zrc::GameProfile& profile);
    void readDatAttributePayload(uint8_t attr, FileStream& stream, const Zrc::GameProfile& profile);
    struct FrameGroupLayout;
    void normaliseFrameGroups(const std::vector<FrameGroupLayout>& groups);
    struct AppearanceGroup;
    void mergeAppearanceGroups(const std::vector<AppearanceGroup>& groups);
    // One phase texture per animation phase; the readers' last step. The
    // entries stay when an override lowers the phase count afterwards.
    void makePhaseTextures();
    int phaseTextureCount() const { return m_phaseTextureCount; }
    // The frame drawPlainly draws (entry: its phase), null when it may not.
    [[gnu::always_inline]] const ThingTextureFrame* plainFrame(int xPattern, int yPattern, int zPattern, int phase,
                                                               uint8_t spriteSize,
                                                               const ThingPhaseTexture*& entry) const
    {
        if (static_cast<unsigned>(phase) >= m_plainPhases)
            return nullptr;
        entry = &m_phaseTextures[static_cast<size_t>(phase)];
        if (!entry->drawnReady.load(std::memory_order_acquire) || entry->spriteSize != spriteSize)
            return nullptr;
        // Bounded in bytes: the element count would take a division. A
        // negative index turns into one far past the end. Most things show
        // their first pattern: its index needs no multiplication.
        const int index = (xPattern | yPattern | zPattern) == 0 ? 0 : getTextureIndex(0, xPattern, yPattern, zPattern);
        const size_t offset = size_t{static_cast<uint32_t>(index)} * sizeof(ThingTextureFrame);
        const auto* first = reinterpret_cast<const char*>(entry->frames.data());
        if (offset >= static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(entry->frames.cend())) - first))
            return nullptr;
        const auto* frame = reinterpret_cast<const ThingTextureFrame*>(first + offset);
        return frame->opaqueBounds.isEmpty() ? nullptr : frame;
    }
    static void touchPlainDrawEpoch() { s_plainDrawEpoch.fetch_add(1, std::memory_order_acq_rel); }
    static void notePlainDraw(const DrawPool& pool, const ThingPhaseTexture& entry, const ThingTextureFrame& frame,
                              PlainDrawNote& note);
    // Sets what drawPlainly and isAnimated read from the type's phases,
    // animators, opacity and null mark: after whatever changes them.
    void refreshPlainDraw();
    // The texture layers: 5 for creatures with colour masks, else 1.
    int textureLayers() const;
    PhaseBuild placeSprites(Image& image, const Rect& frame, int layer, bool mask, int x, int y, int z, int phase);
    // A pass that builds at once: the phase composed on the calling thread.
    TexturePtr buildAtOnce(int phase);
    // A pass that leaves it to the worker pool: one task for every phase.
    void queueBuild();
    void drawWithFrameBuffer(const TexturePtr& texture, const Rect& dest, const Rect& src, const Color& color);

    uint8_t m_category = ThingCategoryInvalid;
    bool m_null = true;
    std::atomic<int8_t> m_opaque{-1};
    Size m_size;
    Point m_displacement;
    PhaseAnimatorPtr m_movingAnimator;
    PhaseAnimatorPtr m_idleAnimator;
    uint8_t m_animationPhases = 0;
    uint8_t m_realSize = 0;
    uint8_t m_numPatternX = 0;
    uint8_t m_numPatternY = 0;
    uint8_t m_numPatternZ = 0;
    uint8_t m_layers = 0;
    uint8_t m_minimapColor = 0;
    uint8_t m_clothSlot = 0;
    uint8_t m_lensHelp = 0;
    uint8_t m_elevation = 0;
    uint8_t m_defaultAction = 0;
    uint16_t m_id = 0;
    uint16_t m_groundSpeed = 0;
    uint16_t m_maxTextLength = 0;
    uint16_t m_classification = 0;
    uint32_t m_cyclopediaType = 0;
    uint32_t m_proficiencyId = 0;
    uint32_t m_weaponType = 0;
    uint32_t m_minimumLevel = 0;
    uint32_t m_imbuementSlots = 0;
    std::vector<uint32_t> m_restrictVocation;
    uint64_t m_attributes = 0;
    MarketData m_market;
    std::vector<NpcSaleData> m_npcSaleData;
    Light m_light;
    float m_opacity = 1.0f;
    std::string m_customImage;
    std::vector<uint32_t> m_sprites;
    std::string m_name;
    std::string m_description;
    uint32_t m_skillWheelGemQualityId = 0;
    uint32_t m_skillWheelGemVocationId = 0;

    std::unique_ptr<ThingPhaseTexture[]> m_phaseTextures;
    int m_phaseTextureCount = 0;
    // The phases drawPlainly may draw: none for a null or translucent type,
    // else those with a texture entry.
    uint8_t m_plainPhases = 0;
    bool m_animated = false;
    // The pool task that builds every phase is queued or runs: no second one
    // is queued meanwhile.
    std::atomic<bool> m_textureTaskPending{false};
    // The phases whose claim is held (ThingPhaseTexture::building).
    std::atomic<int> m_phasesBuilding{0};
    // Frame-clock millisecond of the last texture request.
    mutable std::atomic<int64_t> m_textureLastUse{0};
    static inline std::atomic<uint64_t> s_plainDrawEpoch{0};
    std::atomic<uint8_t> m_exactHeight{0};
    // One error line per type whose frames cannot be laid out.
    std::atomic<bool> m_textureLayoutReported{false};
    // One error line per type with a sprite no sheet holds; it is asked for
    // again every frame.
    std::atomic<bool> m_spriteFetchReported{false};
};

using ThingTypePtr = std::shared_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;
