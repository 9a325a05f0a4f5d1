#pragma once

#include "client/world/AttachedEffect.h"
#include "framework/core/Point.h"
#include "framework/lua/LuaObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AttachableObject;
class LightView;
class ParticleEffect;
class UIWidget;
using AttachableObjectPtr = std::shared_ptr<AttachableObject>;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// The widget that widgets attached to things and tiles are parented to: the
// game map widget, which the interface names through the source it installs;
// none without.
using AttachedWidgetParentSource = UIWidgetPtr (*)();
void installAttachedWidgetParentSource(AttachedWidgetParentSource source);

// The base of things and tiles: what the protocol and the scripts hang on
// them (attached effects, particle effects and widgets), kept for as long as
// the object lives. Attaching and detaching run on the logic thread; the draw
// passes only read the lists and post the changes they want.
class AttachableObject : public LuaObject
{
public:
    // The three lists, made by the first attach of any kind.
    struct UData
    {
        std::vector<AttachedEffectPtr> attachedEffects;
        std::vector<ParticleEffectPtr> attachedParticles;
        std::vector<UIWidgetPtr> attachedWidgets;
    };

    AttachableObject() = default;
    ~AttachableObject() override;

    // Changes after every change of the look bits, id, patterns or animation
    // of an item or creature, and with every new one: what was checked
    // against those before is to be checked again.
    static uint64_t lookEpoch() { return s_lookEpoch.load(std::memory_order_acquire); }

    virtual LuaObjectPtr asLuaObject() = 0;
    virtual bool isTile() { return false; }
    virtual bool isThing() { return false; }
    virtual void beforeAttachEffect(const AttachedEffectPtr&) {}
    virtual void afterAttachEffect(const AttachedEffectPtr&) {}
    virtual void beforeDetachEffect(const AttachedEffectPtr&) {}

    // A null effect is ignored; the same effect may be attached twice.
    void attachEffect(const AttachedEffectPtr& effect);
    bool detachEffect(const AttachedEffectPtr& effect);
    bool detachEffectById(uint16_t id);
    AttachedEffectPtr getAttachedEffectById(uint16_t id) const;
    const std::vector<AttachedEffectPtr>& getAttachedEffects() const;
    void clearAttachedEffects(bool ignoreLuaEvent = false);
    // Removes the effects that are not permanent, raising "onDetach" on each.
    void clearTemporaryAttachedEffects();
    // Effects drawn from creature or missile types turn with their owner.
    void setAttachedEffectDirection(Zrc::Direction direction);
    bool hasAttachedEffects() const { return (m_lookChanges & LookAttachedEffects) != 0; }
    bool isOwnerHidden() const { return (m_lookChanges & LookOwnerHidden) != 0; }

    void attachParticleEffect(const std::string& name);
    bool detachParticleEffectByName(const std::string& name);
    void clearAttachedParticlesEffect();
    bool hasAttachedParticles() const { return (m_lookChanges & LookAttachedParticles) != 0; }
    const std::vector<ParticleEffectPtr>& getAttachedParticles() const;

    void attachWidget(const UIWidgetPtr& widget);
    bool detachWidget(const UIWidgetPtr& widget);
    bool detachWidgetById(const std::string& id);
    UIWidgetPtr getAttachedWidgetById(const std::string& id) const;
    const std::vector<UIWidgetPtr>& getAttachedWidgets() const;
    void clearAttachedWidgets(bool callEvent = true);
    bool hasAttachedWidgets() const { return m_data && !m_data->attachedWidgets.empty(); }
    bool hasAttachedWidget(const UIWidgetPtr& widget) const;

    // The draw passes of the owners: effects under the owner (onTop false),
    // then over it (onTop true), then the particles. animatedDest is dest
    // moved by the owner's own animation offsets.
    void drawAttachedEffect(const Point& dest, const Point& animatedDest, LightView* lightView, bool onTop);
    void drawAttachedLightEffect(const Point& dest, LightView* lightView);
    void drawAttachedParticlesEffect(const Point& dest);

protected:
    // What makes the owner look other than its type drawn alone, one bit per
    // cause, each kept by whatever changes it: the map's draw asks the whole
    // set at once for every thing. The attachments' bits are kept here, the
    // others by the owner.
    enum LookChange : uint16_t {
        LookAttachedEffects = 1 << 0,
        LookAttachedParticles = 1 << 1,
        LookOwnerHidden = 1 << 2,
        LookDrawDisabled = 1 << 3,
        LookNoId = 1 << 4,
        LookShader = 1 << 5,
        LookMarked = 1 << 6,
        LookHighlighted = 1 << 7,
        // Not drawn white: invisible, or tinted.
        LookColored = 1 << 8,
    };
    void setLookChange(LookChange change, bool on)
    {
        const auto changes = static_cast<uint16_t>(on ? m_lookChanges | change : m_lookChanges & ~change);
        if (changes == m_lookChanges)
            return;
        m_lookChanges = changes;
        touchStackedLook();
    }
    // After the change it marks is made: a reader that sees the new epoch
    // sees the change.
    static void touchLookEpoch() { s_lookEpoch.fetch_add(1, std::memory_order_release); }
    // By the owners a tile's stack may hold (items, creatures) when made:
    // only their looks move the epoch, not those of effects or missiles.
    void markStacked()
    {
        m_stacked = true;
        touchLookEpoch();
    }
    void touchStackedLook() const
    {
        if (m_stacked)
            touchLookEpoch();
    }
    uint16_t lookChanges() const { return m_lookChanges; }

    // Copies the script fields, the hidden count and the three lists, into a
    // block of the copy's own: no two objects share a block.
    AttachableObject& operator=(const AttachableObject& other);

private:
    UData& getData();
    // What every removal of an effect does before it leaves the list.
    void onDetachEffect(const AttachedEffectPtr& effect, bool callEvent = true);
    // Sets the attachments' look bits from the lists and the hidden count:
    // the last step of everything that changes them.
    void refreshAttachedLook();

    static inline std::atomic<uint64_t> s_lookEpoch{0};

    std::shared_ptr<UData> m_data;
    uint8_t m_ownerHiddenCount = 0;
    bool m_stacked = false;
    uint16_t m_lookChanges = 0;
};
