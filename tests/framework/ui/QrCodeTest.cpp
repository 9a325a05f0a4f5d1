// A QR code as the widget image, checked by the format's finder patterns,
// not against the encoder. Textures take their size from the graphics card,
// so the suite runs on the real window.
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/UIQrCode.h"
#include "support/LogCapture.h"
#include "WindowWidgetTest.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

// Builds QR code widgets from plain text and reads their picture back pixel by pixel. A test gets
// its widget from qr(), which also keeps it for destruction in TearDown, sets a text and a border,
// and passes the picture from image() to expectCode(). That check walks the border, the three
// finders and one separator through dark(), where one pixel stands for one module. The style
// helper puts its body under a parent node, so the body's lines must come indented.
ZRMLNodePtr style(const std::string& body)
{
    std::istringstream in("S\n" + body);
    return ZRMLDocument::parse(in, "/ui/small.zrui", {})->getChildren().front();
}

class QrCodeTest : public WindowWidgetTest
{
protected:
    void SetUp() override
    {
        WindowWidgetTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the Lua class is registered.
        if (IsSkipped())
            return;
        g_lua.registerClass<UIQrCode, UIWidget>();
    }
    std::shared_ptr<UIQrCode> qr()
    {
        auto widget = std::make_shared<UIQrCode>();
        m_widgets.push_back(widget);
        return widget;
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            // The widgets go before the base class tears down what they were built on. After a
            // skip nothing was set up, so this part is left out.
            for (const auto& widget : m_widgets)
                widget->destroy();
            m_widgets.clear();
        }
        WindowWidgetTest::TearDown();
    }

    static ImagePtr image(const UIQrCode& widget)
    {
        const TexturePtr& texture = widget.getImageTexture();
        // Gives null when the widget has no texture, so a caller has to check before it
        // dereferences the result.
        return texture ? texture->getPendingImage() : nullptr;
    }
    static bool dark(const Image& picture, int x, int y)
    {
        // Rows follow each other without padding, four bytes to a pixel: in a picture 23 wide, (1,
        // 1) starts at byte (1 * 23 + 1) * 4 = 96. Nothing checks the bounds here, so x and y must
        // lie inside the picture.
        const uint8_t* pixel = picture.getPixelData() + (static_cast<size_t>(y) * picture.getSize().width() + x) * 4;
        EXPECT_EQ(pixel[3], 255) << "opaque at " << x << "," << y;
        EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2] && (pixel[0] == 0 || pixel[0] == 255));
        return pixel[0] == 0;
    }
    // The 7 x 7 finder pattern with its top-left module at (x, y): a dark
    // ring, a light ring, a dark 3 x 3 centre.
    static void expectFinder(const Image& picture, int x, int y)
    {
        for (int dy = 0; dy < 7; ++dy) {
            for (int dx = 0; dx < 7; ++dx) {
                // The larger of the two distances from the centre module (3, 3) numbers the square
                // rings: 3 is the outer edge, 2 the light ring, 1 and 0 the centre. Module (1, 4)
                // gives max(2, 1) = 2 and must be light.
                const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
                EXPECT_EQ(dark(picture, x + dx, y + dy), ring != 2) << "finder at " << x << "," << y << " module "
                                                                    << dx << "," << dy;
            }
        }
    }
    // The whole pattern: a quiet zone of border light modules around a code
    // of modules squared with its three finders.
    static void expectCode(const Image& picture, int modules, int border)
    {
        const int side = modules + 2 * border;
        // A wrong size leaves this function at once, which keeps the pixel reads below inside the
        // picture. It does not end the calling test.
        ASSERT_EQ(picture.getSize(), Size(side, side));
        for (int i = 0; i < side; ++i) {
            for (int b = 0; b < border; ++b) {
                EXPECT_FALSE(dark(picture, i, b));
                EXPECT_FALSE(dark(picture, b, i));
                EXPECT_FALSE(dark(picture, i, side - 1 - b));
                EXPECT_FALSE(dark(picture, side - 1 - b, i));
            }
        }
        // A finder is 7 modules wide, so the far ones start 7 before the code's end: with 21
        // modules and a border of 1 that is 15, covering 15 to 21 and leaving 22 to the border.
        expectFinder(picture, border, border);
        expectFinder(picture, border + modules - 7, border);
        expectFinder(picture, border, border + modules - 7);
        // The light separator between the top-left finder and the rest.
        for (int i = 0; i < 8; ++i) {
            EXPECT_FALSE(dark(picture, border + 7, border + i));
            EXPECT_FALSE(dark(picture, border + i, border + 7));
        }
    }

private:
    std::vector<UIWidgetPtr> m_widgets;
};

}

TEST_F(QrCodeTest, AWidgetWithoutRectangleTakesTheImageSize)
{
    const auto code = qr();
    code->setCode("hello", 1);
    EXPECT_EQ(code->getSize(), Size(23, 23)) << "21 modules and a border of 1";
    ASSERT_NE(image(*code), nullptr);
    expectCode(*image(*code), 21, 1);
    EXPECT_EQ(code->getCode(), "hello");
}

TEST_F(QrCodeTest, ASizedWidgetKeepsItsSizeUnlessImagesResizeIt)
{
    const auto code = qr();
    code->resize(100, 100);
    code->setCode("hello", 1);
    EXPECT_EQ(code->getSize(), Size(100, 100));
    // The text stays the same and only the border grows, so the new size of 21 + 2 * 2 = 25 shows
    // that the widget now follows its image.
    code->setImageAutoResize(true);
    code->setCode("hello", 2);
    EXPECT_EQ(code->getSize(), Size(25, 25));
    expectCode(*image(*code), 21, 2);
}

TEST_F(QrCodeTest, TheBorderArgumentIsNotStored)
{
    const auto code = qr();
    code->setCode("hello", 4);
    EXPECT_EQ(code->getCodeBorder(), 1);
    expectCode(*image(*code), 21, 4);
    // Unlike the argument of setCode, this value is stored, and it rebuilds the picture from the
    // stored text without another setCode.
    code->setCodeBorder(0);
    EXPECT_EQ(code->getCodeBorder(), 0);
    expectCode(*image(*code), 21, 0);
}

TEST_F(QrCodeTest, AnEmptyCodeClearsTheImageAndTheCode)
{
    const auto code = qr();
    code->setCode("hello", 1);
    code->setCode("", 1);
    EXPECT_EQ(code->getImageTexture(), nullptr);
    EXPECT_EQ(code->getCode(), "");
    code->setCodeBorder(3);
    EXPECT_EQ(code->getImageTexture(), nullptr) << "nothing to build";
    EXPECT_EQ(code->getCodeBorder(), 3);
}

TEST_F(QrCodeTest, ATextTooLongForACodeLeavesNoImage)
{
    // The capture has to exist before setCode, or the error would be logged unseen.
    LogCapture log;
    const auto code = qr();
    code->setCode(std::string(2400, 'x'), 1);
    EXPECT_EQ(code->getImageTexture(), nullptr);
    EXPECT_EQ(code->getCode(), std::string(2400, 'x')) << "stored all the same";
    EXPECT_EQ(log.count(Fw::LogError, "Failed to encode qr-code"), 1);
    code->setCodeBorder(-1);
    EXPECT_EQ(code->getImageTexture(), nullptr) << "a negative border makes no image";
}

TEST_F(QrCodeTest, StyleKeysBuildTheCodeTwiceWithTheNewBorder)
{
    const auto code = qr();
    code->applyStyle(style("  code: a longer text that needs a larger version\n  code-border: 2\n"));
    EXPECT_EQ(code->getCodeBorder(), 2);
    const ImagePtr picture = image(*code);
    ASSERT_NE(picture, nullptr);
    // The encoder picks the version, so the module count is taken from the picture: its width less
    // the border of 2 on both sides. A picture 29 wide would mean 25 modules, and (25 - 17) % 4 is
    // 0.
    const int modules = picture->getSize().width() - 4;
    EXPECT_GT(modules, 21);
    EXPECT_EQ((modules - 17) % 4, 0) << "a side of 17 + 4 v modules";
    expectCode(*picture, modules, 2);
}

