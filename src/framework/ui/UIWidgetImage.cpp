/*
 * Loads, configures and draws a widget's image and icon. The image's setters store their value and
 * drop the kept quads, which drawImage builds again when the place on screen, the visible area or
 * the texture's size or atlas region changes. Icons keep no quads: their setters ask for a
 * repaint, and drawIcon works out the place at each draw. Loading an image may also resize the
 * widget and so set off HTML layout. Options such as smoothing are property flags of the widget,
 * reached through widget().
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/net/Crypt.h"
#include "framework/ui/UIImageQuads.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIStyleKeys.h"

#include <algorithm>
#include <optional>
#include <sstream>

void UIWidgetImage::setImageSource(const std::string& source, bool base64)
{
    // Done before the branches, so that clearing the image or failing to load it drops the old
    // quads as well.
    invalidateImageQuads();
    if (source.empty()) {
        m_imageTexture = nullptr;
        m_imageSource.clear();
        return;
    }
    if (base64) {
        // Invalid data decodes to nothing, which makes no texture.
        const std::string bytes = Crypt::base64Decode(source);
        if (bytes.empty()) {
            m_imageTexture = nullptr;
        } else {
            std::istringstream stream(bytes);
            m_imageTexture = g_textures.loadTexture(stream);
        }
    } else {
        m_imageSource = source;
        m_imageTexture = g_textures.getTexture(source, isImageSmooth());
    }
    // Without a texture the widget keeps its size and no animation is touched.
    if (!m_imageTexture)
        return;

    if (m_imageTexture->isAnimated()) {
        // With individual animation the widget starts its own timer at frame 0. Otherwise the
        // texture itself restarts, which also shows in other widgets drawing the same texture
        // object.
        if (isImageIndividualAnimation()) {
            m_imageAnimationTimer.restart();
            m_imageFrame = 0;
        } else {
            std::static_pointer_cast<AnimatedTexture>(m_imageTexture)->restart();
        }
    }

    UIWidget& self = widget();
    // A widget that already has a valid rectangle keeps it unless auto-resize is on.
    if (self.m_rect.isValid() && !isImageAutoResize())
        return;
    Size size = self.getSize();
    // The axes are filled separately: a 50 by 0 widget with a 32 by 16 texture becomes 50 by 16,
    // or 32 by 16 with auto-resize.
    const Size textureSize = m_imageTexture->getSize();
    if (size.width() <= 0 || isImageAutoResize())
        size.setWidth(textureSize.width());
    if (size.height() <= 0 || isImageAutoResize())
        size.setHeight(textureSize.height());
    // HTML layout is bothered only if the rectangle really changed. An absolutely positioned
    // widget leaves its flex parent alone, but auto-sized ancestors are still refreshed.
    if (self.setRect(Rect(self.getPosition(), size)) && self.isOnHtml()) {
        const UIWidgetPtr& parent = self.m_parent;
        if (parent && self.m_css.positionType != PositionType::Absolute &&
            (parent->m_css.display == DisplayType::Flex || parent->m_css.display == DisplayType::InlineFlex))
            parent->scheduleHtmlUpdate(PropHtmlSizeDirty);
        self.refreshAutoSizedAncestors(true);
        self.invalidateAutoHeightAncestors();
    }
}

void UIWidgetImage::setImageClip(const Rect& clip)
{
    m_imageClipRect = clip;
    // The kept quads were cut with the old clip. drawImage does not compare the clip, so a setter
    // that skipped this call would leave a stale picture; the same holds for the offset, size,
    // border and mode setters below.
    invalidateImageQuads();
}

void UIWidgetImage::setImageOffsetX(int32_t x)
{
    m_imageRect.setLeft(x);
    invalidateImageQuads();
}

void UIWidgetImage::setImageOffsetY(int32_t y)
{
    m_imageRect.setTop(y);
    invalidateImageQuads();
}

void UIWidgetImage::setImageOffset(const Point& pos)
{
    // The corner of this rectangle is an offset from the widget's corner, added to the screen
    // position in drawImage.
    m_imageRect.moveTopLeft(pos);
    invalidateImageQuads();
}

void UIWidgetImage::setImageWidth(int32_t width)
{
    // Width and height count only once the rectangle is valid; until then the image takes the
    // widget's size.
    m_imageRect.setWidth(width);
    invalidateImageQuads();
}

void UIWidgetImage::setImageHeight(int32_t height)
{
    m_imageRect.setHeight(height);
    invalidateImageQuads();
}

void UIWidgetImage::setImageSize(const Size& size)
{
    m_imageRect.setSize(size);
    invalidateImageQuads();
}

void UIWidgetImage::setImageRect(const Rect& rect)
{
    m_imageRect = rect;
    invalidateImageQuads();
}

void UIWidgetImage::setImageColor(const Color& color)
{
    m_imageColor = color;
    invalidateImageQuads();
}

void UIWidgetImage::setImageFixedRatio(bool fixedRatio)
{
    widget().setPropertyFlag(PropImageFixedRatio, fixedRatio);
    invalidateImageQuads();
}

void UIWidgetImage::setImageRepeated(bool repeated)
{
    widget().setPropertyFlag(PropImageRepeated, repeated);
    invalidateImageQuads();
}

void UIWidgetImage::setImageBorderTop(int32_t border)
{
    m_imageBorder.top = border;
    // Setting a border on one side turns the bordered mode on for the whole image, and a value of
    // 0 does so too.
    widget().setPropertyFlag(PropImageBordered, true);
    invalidateImageQuads();
}

void UIWidgetImage::setImageBorderRight(int32_t border)
{
    m_imageBorder.right = border;
    widget().setPropertyFlag(PropImageBordered, true);
    invalidateImageQuads();
}

void UIWidgetImage::setImageBorderBottom(int32_t border)
{
    m_imageBorder.bottom = border;
    widget().setPropertyFlag(PropImageBordered, true);
    invalidateImageQuads();
}

void UIWidgetImage::setImageBorderLeft(int32_t border)
{
    m_imageBorder.left = border;
    widget().setPropertyFlag(PropImageBordered, true);
    invalidateImageQuads();
}

void UIWidgetImage::setImageBorder(int32_t border)
{
    m_imageBorder = {border, border, border, border};
    widget().setPropertyFlag(PropImageBordered, true);
    invalidateImageQuads();
}

int32_t UIWidgetImage::getImageTextureWidth() const
{
    return m_imageTexture ? m_imageTexture->getSize().width() : 0;
}

int32_t UIWidgetImage::getImageTextureHeight() const
{
    return m_imageTexture ? m_imageTexture->getSize().height() : 0;
}

void UIWidgetImage::setIconColor(const Color& color)
{
    m_iconColor = color;
    // A repaint is enough for the icon setters, because drawIcon computes the icon's place from
    // these fields on each draw.
    widget().repaint();
}

void UIWidgetImage::setIconOffsetX(int32_t x)
{
    m_iconOffset.x = x;
    widget().repaint();
}

void UIWidgetImage::setIconOffsetY(int32_t y)
{
    m_iconOffset.y = y;
    widget().repaint();
}

void UIWidgetImage::setIconOffset(const Point& pos)
{
    m_iconOffset = pos;
    widget().repaint();
}

void UIWidgetImage::setIconWidth(int32_t width)
{
    // A valid icon rectangle takes over from the alignment and the clip's size in drawIcon.
    m_iconRect.setWidth(width);
    widget().repaint();
}

void UIWidgetImage::setIconHeight(int32_t height)
{
    m_iconRect.setHeight(height);
    widget().repaint();
}

void UIWidgetImage::setIconSize(const Size& size)
{
    m_iconRect.setSize(size);
    widget().repaint();
}

void UIWidgetImage::setIconRect(const Rect& rect)
{
    m_iconRect = rect;
    widget().repaint();
}

void UIWidgetImage::setIconClip(const Rect& rect)
{
    m_iconClip = rect;
    widget().repaint();
}

void UIWidgetImage::setIconAlign(Fw::AlignmentFlag align)
{
    // Has an effect only while the icon rectangle is not valid.
    m_iconAlign = align;
    widget().repaint();
}

void UIWidgetImage::setImageSmooth(bool smooth)
{
    // Read when setImageSource loads a file, so a texture already in place stays as it was loaded.
    widget().setPropertyFlag(PropImageSmooth, smooth);
}

void UIWidgetImage::setImageAutoResize(bool autoResize)
{
    // Takes effect at the next setImageSource; the widget is not resized here.
    widget().setPropertyFlag(PropImageAutoResize, autoResize);
}

void UIWidgetImage::setImageIndividualAnimation(bool individual)
{
    // drawImage reads this at each draw, while the timer and frame are reset only when a source is
    // set.
    widget().setPropertyFlag(PropImageIndividualAnimation, individual);
}

bool UIWidgetImage::isImageFixedRatio() const
{
    return widget().hasPropertyFlag(PropImageFixedRatio);
}

bool UIWidgetImage::isImageSmooth() const
{
    return widget().hasPropertyFlag(PropImageSmooth);
}

bool UIWidgetImage::isImageAutoResize() const
{
    return widget().hasPropertyFlag(PropImageAutoResize);
}

bool UIWidgetImage::isImageIndividualAnimation() const
{
    return widget().hasPropertyFlag(PropImageIndividualAnimation);
}

bool UIWidgetImage::isImageBordered() const
{
    return widget().hasPropertyFlag(PropImageBordered);
}

UIWidget& UIWidgetImage::widget()
{
    // The cast holds because UIWidget derives from this class. It requires that each UIWidgetImage
    // object is the base part of a UIWidget, so the class must not be instantiated on its own.
    return static_cast<UIWidget&>(*this);
}

const UIWidget& UIWidgetImage::widget() const
{
    return static_cast<const UIWidget&>(*this);
}

void UIWidget::parseImageStyle(const ZRMLNodePtr& styleNode)
{
    // Smoothing first: it acts when a source of the same node loads.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (!node->isNull() && node->tag() == "image-smooth")
            setImageSmooth(node->valueAs<bool>());
    }
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        if (tag == "image-source") {
            // "base64:DATA" passes DATA on to be decoded, while a value without a colon is taken
            // as a path. An empty value counts as "none", which clears the image.
            std::vector<std::string> parts = stdext::split(node->value(), ":");
            if (parts.empty())
                parts.emplace_back("none");
            const bool base64 = parts.size() >= 2 && parts[0] == "base64";
            const std::string& source = parts.size() >= 2 ? parts[1] : parts[0];
            if (source.empty() || source == "none")
                setImageSource({});
            else if (base64)
                setImageSource(source, true);
            else
                setImageSource(stdext::resolvePath(source, node->source()));
        } else if (const StyleKey* key = findStyleKey(tag); key && key->group == StyleKeyGroup::Image) {
            // Tags that are unknown or belong to another style group are passed over here.
            key->apply(*this, key->parse(*node));
        }
    }
}

std::optional<Rect> UIWidget::imageVisibleArea() const
{
    // A turned widget, or one inside a turned parent, may show any part of its
    // image; otherwise the pool's clipping and, in the interface's tree, the
    // root's rectangle bound what shows.
    const UIWidget* top = this;
    for (const UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
        if (widget->m_rotation != 0.0f)
            return std::nullopt;
        // After the loop this is the topmost ancestor, which tells whether the widget hangs in the
        // interface's tree.
        top = widget;
    }
    std::optional<Rect> area;
    if (const Rect clip = UIDrawTarget::get().getClipRect(); clip.isValid())
        area = clip;
    // With both bounds the area is their overlap, with one it is that one, and with neither the
    // result stays empty, meaning no limit.
    if (const UIWidgetPtr& root = g_ui.getRootWidget(); root && top == root.get() && root->getRect().isValid())
        area = area ? area->intersection(root->getRect()) : root->getRect();
    return area;
}

void UIWidget::drawImage(const Rect& screenCoords)
{
    if (!m_imageTexture || !screenCoords.isValid())
        return;
    UIDrawTarget& pool = UIDrawTarget::get();
    // Quads depend on where the texture lies in the atlas, so another region makes the kept ones
    // useless. The pointer is only compared here, never followed.
    if (const void* region = pool.getAtlasRegion(m_imageTexture); region != m_imageAtlasRegion) {
        m_imageAtlasRegion = region;
        invalidateImageQuads();
    }

    const std::optional<Rect> visibleArea = imageVisibleArea();
    // A reload may give the texture another size.
    const Size textureSize = m_imageTexture->getSize();
    // These three values can change without a setter being called, which is why they are compared
    // at each draw. The other inputs of the layout drop the quads through their setters.
    const bool unchanged = screenCoords == m_imageCachedScreenCoords && visibleArea == m_imageCachedVisibleArea &&
        textureSize == m_imageCachedTextureSize;
    if (!KeptPictures::reuse(KeptPictures::WidgetImageQuads, unchanged)) {
        // The compared values are stored along with the new quads, as the next draw judges the
        // quads by them.
        m_imageCachedScreenCoords = screenCoords;
        m_imageCachedVisibleArea = visibleArea;
        m_imageCachedTextureSize = textureSize;
        m_imageQuads.clear();

        ImageQuadLayout layout;
        layout.drawRect = screenCoords;
        // A widget at (100, 50) with an image rectangle at (4, 6) of size 32 by 32 draws its image
        // at (104, 56), 32 by 32. Without a valid image rectangle the widget's own size is kept.
        layout.drawRect.translate(m_imageRect.getTopLeft());
        if (m_imageRect.isValid())
            layout.drawRect.setSize(m_imageRect.getSize());
        layout.textureSize = textureSize;
        layout.clip = m_imageClipRect;
        layout.border = {m_imageBorder.top, m_imageBorder.right, m_imageBorder.bottom, m_imageBorder.left};
        layout.bordered = isImageBordered();
        layout.repeated = hasPropertyFlag(PropImageRepeated);
        layout.fixedRatio = isImageFixedRatio();
        layout.visibleArea = visibleArea;
        buildImageQuads(layout, m_imageQuads);
    }

    TexturePtr texture = m_imageTexture;
    // The frame is chosen after the quads, which serve all frames because only the texture is
    // swapped. A frame that is not available skips the drawing.
    if (texture->isAnimated() && isImageIndividualAnimation()) {
        texture = std::static_pointer_cast<AnimatedTexture>(m_imageTexture)->getFrameAt(m_imageFrame,
                                                                                        m_imageAnimationTimer);
        if (!texture)
            return;
    }
    pool.setDrawOrder(m_imageDrawOrder);
    pool.addTexturedQuads(texture, m_imageQuads, m_imageColor);
    // Resetting keeps the image's draw order from applying to whatever is drawn next.
    pool.resetDrawOrder();
}

void UIWidgetImage::setIcon(const std::string& path)
{
    const UIWidgetPtr self = widget().asWidgetPtr();
    if (!self)
        return;
    // The texture is loaded in a dispatcher event, so the old icon stays until that runs. The
    // event holds the widget alive, and a widget destroyed in the meantime is left alone.
    g_dispatcher.addEvent([self, path] {
        if (self->isDestroyed())
            return;
        self->m_iconTexture = path.empty() ? nullptr : g_textures.getTexture(path, false);
        // Without a valid clip the whole texture is shown; a valid clip set earlier is kept.
        // drawIcon also takes the icon's size from the clip when no icon rectangle is set.
        if (self->m_iconTexture && !self->m_iconClip.isValid())
            self->m_iconClip = Rect(Point(), self->m_iconTexture->getSize());
        self->repaint();
    });
}

void UIWidget::drawIcon(const Rect& screenCoords) const
{
    if (!m_iconTexture)
        return;
    Rect dest;
    // The icon rectangle is relative to the widget's corner and sets both place and size.
    if (m_iconRect.isValid()) {
        dest = Rect(screenCoords.getTopLeft() + m_iconRect.getTopLeft(), m_iconRect.getSize());
    } else {
        // Centres are the integer halves of the corners' sums, the same rule
        // for the icon as for the rectangle it is placed in.
        dest = Rect(Point(), m_iconClip.getSize());
        if (m_iconAlign == Fw::AlignNone)
            dest.moveCenter(screenCoords.getCenter());
        else
            dest.alignIn(screenCoords, m_iconAlign);
    }
    // Applied after either kind of placement, so the offset also shifts an icon that has its own
    // rectangle.
    dest.translate(m_iconOffset);
    UIDrawTarget& pool = UIDrawTarget::get();
    pool.setDrawOrder(m_iconDrawOrder);
    pool.addTexturedRect(dest, m_iconTexture, m_iconClip, m_iconColor);
    pool.resetDrawOrder();
}
