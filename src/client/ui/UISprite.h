#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/UIWidget.h"

class Texture;
class UISprite;
using TexturePtr = std::shared_ptr<Texture>;
using UISpritePtr = std::shared_ptr<UISprite>;

// One raw sprite of the sprite file as a texture stretched into the padding
// rect, in a colour.
class UISprite : public UIWidget
{
public:
    UISprite();
    ~UISprite() override;

    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;

    // Ignored while no sprites are loaded; 0 drops the texture, an id without
    // image leaves none.
    void setSpriteId(int id);
    void clearSprite() { setSpriteId(0); }
    int getSpriteId() const { return m_spriteId; }
    void setSpriteColor(const Color& color) { m_spriteColor = color; }
    const Color& getSpriteColor() const { return m_spriteColor; }
    bool hasSprite() const { return m_spriteTexture != nullptr; }
    const TexturePtr& getSpriteTexture() const { return m_spriteTexture; }
    bool isSpriteVisible() const { return m_spriteVisible; }

private:
    TexturePtr m_spriteTexture;
    uint16_t m_spriteId = 0;
    Color m_spriteColor = Color::white;
    bool m_spriteVisible = true;
};
