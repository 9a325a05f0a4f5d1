/*
 * Holds one optional missile and paints it between the widget's image and its border. The missile
 * comes from an id, from a caller's pointer or from style tags, and the drawing, direction and
 * shader code all test for its absence first. The shader name is stored apart from the missile, so
 * it outlives a change of id.
 */
#include "client/ui/UIMissile.h"

#include "client/ui/ThingFrameDraw.h"
#include "framework/markup/ZRMLNode.h"

namespace {


}

UIMissile::UIMissile()
{
    setPropertyFlag(PropDraggable, true, false);
}

UIMissile::~UIMissile() = default;

void UIMissile::setMissileId(int id)
{
    if (id == 0) {
        m_missile = nullptr;
        return;
    }
    // An existing missile is reused and changed in place, so whoever shares the pointer sees the
    // new id and direction too.
    if (!m_missile)
        m_missile = std::make_shared<Missile>();
    m_missile->setId(static_cast<uint32_t>(id));
    m_missile->applyDirectionPattern(Zrc::South);
    m_missile->setShader(m_shaderName);
}

void UIMissile::setDirection(Zrc::Direction direction)
{
    if (m_missile)
        m_missile->applyDirectionPattern(direction);
}

void UIMissile::setShader(const std::string& name)
{
    // Kept even without a missile: setMissileId hands the stored name to the missile it sets up
    // later.
    m_shaderName = name;
    if (m_missile)
        m_missile->setShader(name);
}

bool UIMissile::hasShader() const
{
    // A stored name alone does not count; the missile must exist and have a shader.
    return m_missile && m_missile->getShader() != nullptr;
}

void UIMissile::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    if (getBackgroundColor().getAlphaF() > MinBackgroundAlpha)
        drawBackground(m_rect);
    drawImage(m_rect);
    if (m_missileVisible && m_missile)
        drawThingInFrameBuffer(*m_missile, m_missile->getExactSize(0, 0, 0, 0, 0), getPaddingRect(), 0);
    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UIMissile::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    // Tags take effect in the order written, so "direction" belongs after "missile-id", which
    // creates the missile and turns it south.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "missile-id")
            setMissileId(node->valueAs<int>());
        else if (tag == "missile-visible")
            setMissileVisible(node->valueAs<bool>());
        else if (tag == "direction")
            setDirection(static_cast<Zrc::Direction>(node->valueAs<int>()));
        else if (tag == "virtual")
            setVirtual(node->valueAs<bool>());
        else if (tag == "show-id")
            m_showId = node->valueAs<bool>();
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
