#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/ui/UIConst.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UIWidgetBox.h"

class Texture;
class UIWidget;
using TexturePtr = std::shared_ptr<Texture>;

// The pictures of a widget: its image, with the placement, clip, colour and
// nine-slice borders its quads are built from, and its icon. A base of
// UIWidget: these are the widget's own methods, and scripts reach them on the
// widget.
class UIWidgetImage
{
public:
    // The image (UIWidgetImage.cpp). Its setters rebuild the quads at the next
    // draw; smoothing and auto-resize act at the next setImageSource.
    void setImageSource(const std::string& source, bool base64 = false);
    const std::string& getImageSource() const { return m_imageSource; }
    void setImageClip(const Rect& clip);
    void setImageOffsetX(int32_t x);
    void setImageOffsetY(int32_t y);
    void setImageOffset(const Point& pos);
    void setImageWidth(int32_t width);
    void setImageHeight(int32_t height);
    void setImageSize(const Size& size);
    void setImageRect(const Rect& rect);
    void setImageColor(const Color& color);
    void setImageFixedRatio(bool fixedRatio);
    void setImageRepeated(bool repeated);
    void setImageSmooth(bool smooth);
    void setImageAutoResize(bool autoResize);
    void setImageIndividualAnimation(bool individual);
    // Each border setter also makes the image nine slices; none undoes that.
    void setImageBorderTop(int32_t border);
    void setImageBorderRight(int32_t border);
    void setImageBorderBottom(int32_t border);
    void setImageBorderLeft(int32_t border);
    void setImageBorder(int32_t border);
    const Rect& getImageClip() const { return m_imageClipRect; }
    int32_t getImageOffsetX() const { return m_imageRect.x1; }
    int32_t getImageOffsetY() const { return m_imageRect.y1; }
    Point getImageOffset() const { return m_imageRect.getTopLeft(); }
    int32_t getImageWidth() const { return m_imageRect.getWidth(); }
    int32_t getImageHeight() const { return m_imageRect.getHeight(); }
    Size getImageSize() const { return m_imageRect.getSize(); }
    const Rect& getImageRect() const { return m_imageRect; }
    const Color& getImageColor() const { return m_imageColor; }
    bool isImageFixedRatio() const;
    bool isImageSmooth() const;
    bool isImageAutoResize() const;
    bool isImageIndividualAnimation() const;
    bool isImageBordered() const;
    int32_t getImageBorderTop() const { return m_imageBorder.top; }
    int32_t getImageBorderRight() const { return m_imageBorder.right; }
    int32_t getImageBorderBottom() const { return m_imageBorder.bottom; }
    int32_t getImageBorderLeft() const { return m_imageBorder.left; }
    int32_t getImageTextureWidth() const;
    int32_t getImageTextureHeight() const;
    const TexturePtr& getImageTexture() const { return m_imageTexture; }
    // The quads of the last image draw.
    const std::vector<TexturedQuad>& getImageQuads() const { return m_imageQuads; }

    // The icon, drawn over the image. Loads at the next poll; the last path
    // given before it wins.
    void setIcon(const std::string& path);
    const TexturePtr& getIconTexture() const { return m_iconTexture; }
    void setIconColor(const Color& color);
    void setIconOffsetX(int32_t x);
    void setIconOffsetY(int32_t y);
    void setIconOffset(const Point& pos);
    void setIconWidth(int32_t width);
    void setIconHeight(int32_t height);
    void setIconSize(const Size& size);
    void setIconRect(const Rect& rect);
    void setIconClip(const Rect& rect);
    void setIconAlign(Fw::AlignmentFlag align);
    const Color& getIconColor() const { return m_iconColor; }
    int32_t getIconOffsetX() const { return m_iconOffset.x; }
    int32_t getIconOffsetY() const { return m_iconOffset.y; }
    const Point& getIconOffset() const { return m_iconOffset; }
    int32_t getIconWidth() const { return m_iconRect.getWidth(); }
    int32_t getIconHeight() const { return m_iconRect.getHeight(); }
    Size getIconSize() const { return m_iconRect.getSize(); }
    const Rect& getIconRect() const { return m_iconRect; }
    const Rect& getIconClip() const { return m_iconClip; }
    Fw::AlignmentFlag getIconAlign() const { return m_iconAlign; }

protected:
    UIWidgetImage() = default;
    ~UIWidgetImage() = default;
    UIWidgetImage(const UIWidgetImage&) = delete;
    UIWidgetImage& operator=(const UIWidgetImage&) = delete;

    void invalidateImageQuads() { m_imageCachedScreenCoords = Rect(); }

    // Valid while the screen rectangle, the visible area and the texture's size
    // are those they were built for; the setters invalidate them.
    std::vector<TexturedQuad> m_imageQuads;
    Rect m_imageCachedScreenCoords;
    // The part of the screen the quads were built for; none: all of it.
    std::optional<Rect> m_imageCachedVisibleArea;
    Size m_imageCachedTextureSize;
    std::string m_imageSource;
    TexturePtr m_imageTexture;
    Rect m_imageClipRect;
    Rect m_imageRect;
    Color m_imageColor = Color::white;
    Timer m_imageAnimationTimer;
    uint32_t m_imageFrame = 0;
    UIWidgetBox::Edges m_imageBorder;
    const void* m_imageAtlasRegion = nullptr;
    TexturePtr m_iconTexture;
    Color m_iconColor = Color::white;
    Rect m_iconRect;
    Rect m_iconClip;
    Point m_iconOffset;
    Fw::AlignmentFlag m_iconAlign = Fw::AlignNone;

private:
    // The widget these pictures are part of.
    UIWidget& widget();
    const UIWidget& widget() const;
};
