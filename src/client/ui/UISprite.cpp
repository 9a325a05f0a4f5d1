/*
 * Turns a sprite id into a texture once, when the id is set, and draws that texture over the
 * padding rect on each foreground pass. The colour is applied at drawing time, so changing it
 * needs no new texture.
 */
#include "client/ui/UISprite.h"

#include "client/assets/SpriteManager.h"
#include "client/ui/ThingFrameDraw.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Texture.h"
#include "framework/markup/ZRMLNode.h"

namespace {


}

UISprite::UISprite() = default;

UISprite::~UISprite() = default;

void UISprite::setSpriteId(int id)
{
    // Without loaded sprites the earlier id and texture both stay as they were.
    if (!g_sprites.isLoaded())
        return;
    m_spriteId = static_cast<uint16_t>(id);
    // The old texture goes before the lookup, so an id without image shows nothing rather than the
    // previous sprite. The id is still kept; hasSprite() tells the difference.
    m_spriteTexture = nullptr;
    if (m_spriteId == 0)
        return;
    // The texture takes its filters when the main thread uploads it.
    if (const ImagePtr image = g_sprites.getSpriteImage(m_spriteId))
        m_spriteTexture = std::make_shared<Texture>(image);
}

void UISprite::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != FOREGROUND_UI)
        return;
    if (getBackgroundColor().getAlphaF() > MinBackgroundAlpha)
        drawBackground(m_rect);
    drawImage(m_rect);
    if (m_spriteVisible && m_spriteTexture)
        g_drawPool.addTexture(getPaddingRect(), m_spriteTexture, m_spriteColor);
    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UISprite::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // The "sprite-visible" tag is the one place that changes m_spriteVisible.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "sprite-id")
            setSpriteId(node->valueAs<int>());
        else if (tag == "sprite-visible")
            m_spriteVisible = node->valueAs<bool>();
        else if (tag == "sprite-color")
            setSpriteColor(node->valueAs<Color>());
    }
}
