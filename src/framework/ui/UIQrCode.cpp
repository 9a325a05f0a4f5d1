/*
 * Turns a text into a QR code texture, which becomes the widget's image, and sizes the widget to
 * it where needed. Changes of text and of border both end in setCode, which rebuilds the image.
 */
#include "framework/ui/UIQrCode.h"

#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

UIQrCode::~UIQrCode() = default;

void UIQrCode::setCode(const std::string& code, int32_t border)
{
    if (code.empty()) {
        m_imageTexture = nullptr;
        m_code.clear();
        repaint();
        return;
    }
    m_code = code;
    // A negative border asks for an image too large to make: logged, no image.
    const ImagePtr image = Image::fromQRCode(code, static_cast<unsigned>(border));
    if (!image) {
        m_imageTexture = nullptr;
        repaint();
        return;
    }
    m_imageTexture = std::make_shared<Texture>(image);
    // Quads worked out for the previous texture no longer fit the new one.
    invalidateImageQuads();
    repaint();
    if (m_rect.isValid() && !isImageAutoResize())
        return;
    Size size = getSize();
    const Size textureSize = m_imageTexture->getSize();
    // Only a missing dimension is filled unless auto-resize is on: a widget 0 wide and 40 high
    // with a 29-pixel code becomes 29 by 40.
    if (size.width() < 1 || isImageAutoResize())
        size.setWidth(textureSize.width());
    if (size.height() < 1 || isImageAutoResize())
        size.setHeight(textureSize.height());
    setSize(size);
}

void UIQrCode::setCodeBorder(int32_t border)
{
    // Stored before the rebuild, so the style keys give the same image in either order.
    m_codeBorder = border;
    setCode(m_code, border);
}

void UIQrCode::parseCustomStyle(const ZRMLNodePtr& styleNode)
{
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->isNull())
            continue;
        const std::string tag = node->tag();
        if (tag == "code")
            setCode(node->value(), m_codeBorder);
        else if (tag == "code-border")
            setCodeBorder(node->valueAs<int>());
    }
}
