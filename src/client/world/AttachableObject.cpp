/*
 * Manages what hangs on an owner object: attached effects, particle effects and widgets, plus the
 * count of effects that hide the owner. An attach adds to a lazily made block and a detach takes
 * from it, and both then bring the look bits into line with the effect and particle lists, because
 * the quick checks and the draw passes ask the bits and not the block. Script handlers may change
 * the lists while a detach is under way, so entries are held by a copied pointer and looked up
 * again. The draw passes leave the lists alone and post the removal of spent effects to the
 * dispatcher.
 */
#include "client/world/AttachableObject.h"

#include "client/assets/ThingType.h"
#include "client/map/Map.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>

namespace {

// The key of the destroy callback that detaches a widget from its owner.
constexpr std::string_view WidgetDestroyKey = "attached-widget-destroy";

// The list getters return references, so an owner without a block needs empty lists that outlive
// the call.
const std::vector<AttachedEffectPtr> NoEffects;
const std::vector<ParticleEffectPtr> NoParticles;
const std::vector<UIWidgetPtr> NoWidgets;

// Set before dynamic initialization starts, so a source installed by another file's static
// initializer is not overwritten later.
constinit AttachedWidgetParentSource s_widgetParentSource = nullptr;

}

// The source is asked at each attach, so a new one affects only widgets attached afterwards. Null
// is allowed and leaves new widgets without a parent.
void installAttachedWidgetParentSource(AttachedWidgetParentSource source)
{
    s_widgetParentSource = source;
}

AttachableObject::~AttachableObject()
{
    // The hooks are the base's own by now, and there is no owner left to name
    // in script events.
    clearAttachedEffects(true);
    clearAttachedParticlesEffect();
    // False keeps "onDetached" out: its argument comes from asLuaObject(), which is pure virtual
    // in this class and must not be reached from its destructor.
    clearAttachedWidgets(false);
}

// The new block has its own vectors, but their entries are shared pointers: both objects then
// refer to the same effects, particles and widgets. m_stacked and the look bits kept by the owner
// are not taken over.
AttachableObject& AttachableObject::operator=(const AttachableObject& other)
{
    LuaObject::operator=(other);
    m_ownerHiddenCount = other.m_ownerHiddenCount;
    m_data = other.m_data ? std::make_shared<UData>(*other.m_data) : nullptr;
    // The bits are worked out from the copied lists and count, which also moves the look epoch if
    // a stacked object now looks different.
    refreshAttachedLook();
    return *this;
}

// A bit that already has the right value changes nothing, so a second effect on an owner that has
// one does not move the look epoch. The set bit also promises that m_data exists and its list has
// entries, which lets the methods below use m_data without a null check.
void AttachableObject::refreshAttachedLook()
{
    setLookChange(LookAttachedEffects, m_data && !m_data->attachedEffects.empty());
    setLookChange(LookAttachedParticles, m_data && !m_data->attachedParticles.empty());
    setLookChange(LookOwnerHidden, m_ownerHiddenCount > 0);
}

// Only for attaching, since it creates the block. Readers test m_data or the look bits instead, so
// that asking costs no allocation.
AttachableObject::UData& AttachableObject::getData()
{
    if (!m_data)
        m_data = std::make_shared<UData>();
    return *m_data;
}

// Effects

void AttachableObject::attachEffect(const AttachedEffectPtr& effect)
{
    if (!effect)
        return;
    // The hook runs before the count and the list change, so an override still sees the owner
    // without this effect.
    beforeAttachEffect(effect);
    // A count and not a flag: with two hiding effects it goes from 2 to 1 when the first leaves,
    // and the owner stays hidden until the second goes too.
    if (effect->isHidingOwner())
        ++m_ownerHiddenCount;
    const auto self = static_self_cast<AttachableObject>();
    if (effect->getDuration() > 0) {
        // The event holds both the owner and the effect alive until it is released. If the effect
        // has left earlier, detachEffect finds no entry and returns false.
        g_dispatcher.scheduleEvent([self, effect] { self->detachEffect(effect); }, effect->getDuration());
    }
    getData().attachedEffects.push_back(effect);
    refreshAttachedLook();
    // The hook and the script handler are posted, not called here, so the code that attaches the
    // effect can go on before they run.
    g_dispatcher.addEvent([self, effect] {
        self->afterAttachEffect(effect);
        effect->callLuaField("onAttach", self->asLuaObject());
    });
}

// The count and the bits change first, so the hook and the handler see the owner's new hidden
// state, while the effect itself is still in the list. The caller has to erase it afterwards and
// refresh the bits again.
void AttachableObject::onDetachEffect(const AttachedEffectPtr& effect, bool callEvent)
{
    if (effect->isHidingOwner() && m_ownerHiddenCount > 0)
        --m_ownerHiddenCount;
    refreshAttachedLook();
    beforeDetachEffect(effect);
    if (callEvent)
        effect->callLuaField("onDetach", asLuaObject());
}

// Removes one entry per call: an effect attached twice needs two calls. False means that it was
// not attached.
bool AttachableObject::detachEffect(const AttachedEffectPtr& effect)
{
    if (!hasAttachedEffects())
        return false;
    auto& effects = m_data->attachedEffects;
    const auto it = std::find(effects.begin(), effects.end(), effect);
    if (it == effects.end())
        return false;
    // The script handler may change the list: keep the entry alive and look
    // it up again.
    const AttachedEffectPtr held = *it;
    onDetachEffect(held);
    const auto again = std::find(effects.begin(), effects.end(), held);
    if (again != effects.end())
        effects.erase(again);
    refreshAttachedLook();
    return true;
}

bool AttachableObject::detachEffectById(uint16_t id)
{
    if (!hasAttachedEffects())
        return false;
    const auto& effects = m_data->attachedEffects;
    const auto it = std::find_if(effects.begin(), effects.end(), [id](const auto& e) { return e->getId() == id; });
    if (it == effects.end())
        return false;
    // This passes a reference into the list itself, which works because detachEffect copies the
    // pointer before any handler runs and does not use its parameter after that.
    return detachEffect(*it);
}

AttachedEffectPtr AttachableObject::getAttachedEffectById(uint16_t id) const
{
    for (const AttachedEffectPtr& effect : getAttachedEffects()) {
        if (effect->getId() == id)
            return effect;
    }
    return nullptr;
}

const std::vector<AttachedEffectPtr>& AttachableObject::getAttachedEffects() const
{
    return m_data ? m_data->attachedEffects : NoEffects;
}

void AttachableObject::clearAttachedEffects(bool ignoreLuaEvent)
{
    if (!hasAttachedEffects())
        return;
    // Handlers run on a copy: what they attach meanwhile is cleared with it.
    const std::vector<AttachedEffectPtr> effects = m_data->attachedEffects;
    for (const AttachedEffectPtr& effect : effects)
        onDetachEffect(effect, !ignoreLuaEvent);
    m_data->attachedEffects.clear();
    refreshAttachedLook();
}

// Walks a copy because each round erases from the live list. Erasing by lookup also copes with
// entries that a handler has moved or already removed.
void AttachableObject::clearTemporaryAttachedEffects()
{
    if (!hasAttachedEffects())
        return;
    const std::vector<AttachedEffectPtr> effects = m_data->attachedEffects;
    for (const AttachedEffectPtr& effect : effects) {
        if (effect->isPermanent())
            continue;
        onDetachEffect(effect);
        auto& list = m_data->attachedEffects;
        const auto it = std::find(list.begin(), list.end(), effect);
        if (it != list.end())
            list.erase(it);
    }
    refreshAttachedLook();
}

// Effects with an image only have no thing type and keep their direction.
void AttachableObject::setAttachedEffectDirection(Zrc::Direction direction)
{
    for (const AttachedEffectPtr& effect : getAttachedEffects()) {
        const ThingType* type = effect->getThingType();
        if (type && (type->isCreature() || type->isMissile()))
            effect->setDirection(direction);
    }
}

// Particles

void AttachableObject::attachParticleEffect(const std::string& name)
{
    // When no effect is created for the name, nothing is attached and no block is made.
    if (ParticleEffectPtr effect = g_particles.createEffect(name)) {
        getData().attachedParticles.push_back(std::move(effect));
        refreshAttachedLook();
    }
}

// Removes the first match only, so a name attached twice stays once. No script event is raised for
// particles.
bool AttachableObject::detachParticleEffectByName(const std::string& name)
{
    if (!hasAttachedParticles())
        return false;
    auto& particles = m_data->attachedParticles;
    const auto it = std::find_if(particles.begin(), particles.end(), [&name](const ParticleEffectPtr& effect) {
        return effect->getEffectType() && effect->getEffectType()->getName() == name;
    });
    if (it == particles.end())
        return false;
    particles.erase(it);
    refreshAttachedLook();
    return true;
}

void AttachableObject::clearAttachedParticlesEffect()
{
    if (m_data)
        m_data->attachedParticles.clear();
    refreshAttachedLook();
}

const std::vector<ParticleEffectPtr>& AttachableObject::getAttachedParticles() const
{
    return m_data ? m_data->attachedParticles : NoParticles;
}

// Widgets

void AttachableObject::attachWidget(const UIWidgetPtr& widget)
{
    // A widget belongs to one owner at a time: a repeat on this owner is ignored silently, one
    // registered with the map for another owner is refused with an error.
    if (!widget || hasAttachedWidget(widget))
        return;
    if (g_map.isWidgetAttached(widget)) {
        g_logger.error("Failed to attach widget {}, this widget is already attached to map.", widget->getId());
        return;
    }
    widget->setDraggable(false);
    widget->setParent(s_widgetParentSource ? s_widgetParentSource() : nullptr);
    getData().attachedWidgets.push_back(widget);
    const auto self = static_self_cast<AttachableObject>();
    g_map.registerAttachedWidget(widget, self);
    widget->callLuaField("onAttached", asLuaObject());
    // Weak: the widget must not keep its owner alive, and a dying owner has
    // nothing left to detach.
    const std::weak_ptr<AttachableObject> weakSelf = self;
    widget->addOnDestroyCallback(std::string(WidgetDestroyKey), [weakSelf, weakWidget = std::weak_ptr(widget)] {
        const auto owner = weakSelf.lock();
        const auto destroyed = weakWidget.lock();
        if (owner && destroyed)
            owner->detachWidget(destroyed);
    });
}

bool AttachableObject::detachWidget(const UIWidgetPtr& widget)
{
    if (!hasAttachedWidgets())
        return false;
    auto& widgets = m_data->attachedWidgets;
    const auto it = std::find(widgets.begin(), widgets.end(), widget);
    if (it == widgets.end())
        return false;
    const UIWidgetPtr held = *it;
    // Taken off before the script handler runs, so a handler that destroys the widget does not
    // come back into detachWidget through the callback.
    held->removeOnDestroyCallback(std::string(WidgetDestroyKey));
    held->callLuaField("onDetached", asLuaObject());
    g_map.unregisterAttachedWidget(held);
    const auto again = std::find(widgets.begin(), widgets.end(), held);
    if (again != widgets.end())
        widgets.erase(again);
    return true;
}

bool AttachableObject::detachWidgetById(const std::string& id)
{
    if (!hasAttachedWidgets())
        return false;
    auto& widgets = m_data->attachedWidgets;
    const auto it = std::find_if(widgets.begin(), widgets.end(), [&id](const auto& w) { return w->getId() == id; });
    if (it == widgets.end())
        return false;
    // Copied before the erase, which may drop the list's reference. Unlike in detachWidget, the
    // widget has already left the list and the map's register when "onDetached" runs.
    const UIWidgetPtr widget = *it;
    widgets.erase(it);
    g_map.unregisterAttachedWidget(widget);
    widget->removeOnDestroyCallback(std::string(WidgetDestroyKey));
    widget->callLuaField("onDetached", asLuaObject());
    return true;
}

UIWidgetPtr AttachableObject::getAttachedWidgetById(const std::string& id) const
{
    for (const UIWidgetPtr& widget : getAttachedWidgets()) {
        if (widget->getId() == id)
            return widget;
    }
    return nullptr;
}

const std::vector<UIWidgetPtr>& AttachableObject::getAttachedWidgets() const
{
    return m_data ? m_data->attachedWidgets : NoWidgets;
}

bool AttachableObject::hasAttachedWidget(const UIWidgetPtr& widget) const
{
    const auto& widgets = getAttachedWidgets();
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

// Passing false drops the widgets without telling the scripts, as the destructor does.
void AttachableObject::clearAttachedWidgets(bool callEvent)
{
    if (!hasAttachedWidgets())
        return;
    // The list is empty before the widgets die, so the destroy callbacks they
    // run find nothing to detach.
    const std::vector<UIWidgetPtr> widgets = std::move(m_data->attachedWidgets);
    m_data->attachedWidgets.clear();
    for (const UIWidgetPtr& widget : widgets) {
        g_map.unregisterAttachedWidget(widget);
        widget->removeOnDestroyCallback(std::string(WidgetDestroyKey));
        if (callEvent)
            widget->callLuaField("onDetached", asLuaObject());
    }
}

// Drawing

void AttachableObject::drawAttachedEffect(const Point& dest, const Point& animatedDest, LightView* lightView, bool onTop)
{
    if (!hasAttachedEffects())
        return;
    for (const AttachedEffectPtr& effect : m_data->attachedEffects) {
        // An effect that follows its owner moves with the owner's animation offsets, while the
        // others stay at the unmoved point.
        effect->draw(effect->isFollowingOwner() ? animatedDest : dest, onTop, lightView);
        if (effect->getLoop() == 0) {
            // The draw only reads the list: the spent effect leaves on the
            // logic thread, perhaps asked for more than once.
            g_dispatcher.addEvent([self = static_self_cast<AttachableObject>(), effect] { self->detachEffect(effect); });
        }
    }
}

// May run on a worker beside the map pass, so it only reads the list and takes no part in removing
// spent effects.
void AttachableObject::drawAttachedLightEffect(const Point& dest, LightView* lightView)
{
    if (!hasAttachedEffects())
        return;
    for (const AttachedEffectPtr& effect : m_data->attachedEffects)
        effect->drawLight(dest, lightView);
}

void AttachableObject::drawAttachedParticlesEffect(const Point& dest)
{
    if (!hasAttachedParticles())
        return;
    // The particle effects take no position when drawn, so the whole coordinate system is moved to
    // the owner and put back afterwards.
    g_drawPool.pushTransformMatrix();
    g_drawPool.translate(dest);
    for (const ParticleEffectPtr& effect : m_data->attachedParticles)
        effect->draw();
    g_drawPool.popTransformMatrix();
}
