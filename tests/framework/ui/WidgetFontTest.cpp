// The widget's fonts: bitmap fonts by name from a glyph sheet, TrueType
// fonts (Debian's DejaVu Sans, copied into the work directory) with and
// without outlines, the font keys of a style, and text and images drawn on
// screen. Font textures need the GL context, so this runs on a display;
// skipped without one.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIQrCode.h"
#include "framework/ui/UITextEdit.h"
#include "framework/ui/UIWidget.h"
#include "support/GlDrawTarget.h"
#include "support/GlyphSheet.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <fstream>
#include <sstream>

namespace {

// Keeps the font texts onFontChange was given.
class FontWatcher : public UIWidget
{
public:
    void onFontChange(const std::string& font) override { changes.push_back(font); }
    std::vector<std::string> changes;
};
using Changes = std::vector<std::string>;

class WidgetFontTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_widget_fonts");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        glyph_sheet::Sheet sheet;
        sheet.columns = 16;
        sheet.rows = 14;
        dir.write("fonts/mono.png", glyph_sheet::png(sheet));
        dir.write("fonts/mono.zrfont", glyph_sheet::document({{"name", "mono"},
                                                              {"texture", "mono.png"},
                                                              {"glyph-size", "8 10"},
                                                              {"height", "10"},
                                                              {"space-width", "6"},
                                                              {"fixed-glyph-width", "6"}}));
        ASSERT_TRUE(g_fonts.importFont("/fonts/mono"));
        g_fonts.setDefaultWidgetFont(g_fonts.getFont("mono"));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            for (const UIWidgetPtr& widget : made)
                widget->destroy();
            made.clear();
            g_dispatcher.poll();
            g_fonts.setDefaultWidgetFont(nullptr);
            g_fonts.clearFonts();
            g_textures.clearCache();
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    std::shared_ptr<FontWatcher> make()
    {
        auto widget = std::make_shared<FontWatcher>();
        made.push_back(widget);
        return widget;
    }
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/keys.zrui", {})->getChildren().front();
    }
    // DejaVu Sans as "sans.ttf" of the search path; false without it.
    bool addTrueTypeFace()
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            return false;
        dir.write("sans.ttf", bytes);
        return true;
    }

    TemporaryDirectory dir{"zrc-widget-fonts"};
    std::vector<UIWidgetPtr> made;
};

}

TEST_F(WidgetFontTest, FontsByNameAndTrueTypeFontsWithOutlines)
{
    LogCapture log;
    const auto widget = make();
    EXPECT_EQ(widget->getFont(), "mono");
    widget->setFont("missing");
    EXPECT_EQ(widget->getFont(), "mono");
    EXPECT_EQ(log.count(Fw::LogError, "Font 'missing' not found"), 1);
    EXPECT_EQ(widget->changes, (Changes{"missing"}));

    // A bitmap font whose name holds no size only stores the outline.
    widget->setStroke(2, Color::red);
    EXPECT_EQ(widget->getFont(), "mono");
    EXPECT_EQ(widget->getStrokeWidth(), 2);
    EXPECT_EQ(widget->getStrokeColor(), Color::red);

    widget->setTTFFont("/missing.ttf", 12, 0, Color::black);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to load TTF font: /missing.ttf"), 2)
        << "the loader and the widget each say so";
    EXPECT_EQ(widget->getFont(), "mono");
    EXPECT_TRUE(widget->getTTFFontFile().empty());

    if (!addTrueTypeFace())
        GTEST_SKIP() << "no DejaVu Sans";
    widget->changes.clear();
    widget->setTTFFont("/sans.ttf", 12, 0, Color::black);
    EXPECT_EQ(widget->getFont(), "sans_12");
    EXPECT_EQ(widget->getTTFFontName(), "sans");
    EXPECT_EQ(widget->getTTFFontSize(), 12);
    EXPECT_EQ(widget->changes, (Changes{"/sans.ttf"}));
    widget->setStroke(2, Color::black);
    EXPECT_EQ(widget->getFont(), "sans_12_s2_000000ff");

    // Only the font's name tells the size to a widget that was handed the font.
    const UIWidgetPtr other = make();
    other->setFont("sans_12");
    EXPECT_TRUE(other->getTTFFontFile().empty());
    other->setStroke(1, Color(255, 0, 0, 128));
    EXPECT_EQ(other->getFont(), "sans_12_s1_ff000080");

    // The TrueType keys of a style, and "font" passed over beside them.
    const UIWidgetPtr styled = make();
    styled->applyStyle(style("  font: mono\n  ttf-font: /sans.ttf\n  ttf-font-size: 14\n  stroke: 1 red\n"));
    EXPECT_EQ(styled->getFont(), "sans_14_s1_ff0000ff");
    styled->applyStyle(style("  font: mono\n"));
    EXPECT_EQ(styled->getFont(), "mono");
    EXPECT_TRUE(styled->getTTFFontFile().empty());
    EXPECT_EQ(styled->getStrokeWidth(), 1) << "a bitmap font keeps the outline settings";
}


// What the widgets draw, read back from a real GL context: a TrueType label,
// wrapped coloured text with an underlined span, and a nine-sliced panel with
// an icon.
TEST_F(WidgetFontTest, TextAndImagesOnScreen)
{
    if (!addTrueTypeFace())
        GTEST_SKIP() << "no DejaVu Sans";
    constexpr Size Viewport{160, 120};
    setViewport(Viewport);
    clear({0, 0, 0, 255});

    // A 30 x 30 frame: a 10-pixel red border around a blue centre; an 8 x 8
    // green icon.
    std::string frame(30 * 30 * 4, '\0');
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool border = x < 10 || x >= 20 || y < 10 || y >= 20;
            frame.replace(static_cast<size_t>(y * 30 + x) * 4, 4, border ? "\xC0\x20\x20\xFF" : "\x20\x20\xC0\xFF");
        }
    }
    dir.write("frame.png", png_fixture::rgbaFile(30, 30, frame));
    dir.write("icon.png", png_fixture::rgbaFile(8, 8, [] {
                  std::string pixels;
                  for (int i = 0; i < 64; ++i)
                      pixels += "\x20\xE0\x20\xFF";
                  return pixels;
              }()));

    const auto label = make();
    label->setRect({4, 4, 150, 22});
    label->setTextAlign(Fw::AlignLeftCenter);
    label->setTTFFont("/sans.ttf", 16, 0, Color::black);
    label->setText("Talvuren 1.0");

    const auto wrapped = make();
    wrapped->setRect({4, 30, 110, 40});
    wrapped->setTextAlign(Fw::AlignTopLeft);
    wrapped->setTTFFont("/sans.ttf", 12, 0, Color::black);
    wrapped->setEventListener(EVENT_TEXT_CLICK);
    wrapped->setTextWrap(true);
    wrapped->setColoredText("{Red words, #ff4040} and [text-event]a link[/text-event] {in green, #40ff40}");

    const auto panel = make();
    panel->applyStyle(style("  image-source: /frame.png\n  image-border: 10\n  icon: /icon.png\n"
                            "  icon-align: center\n"));
    panel->setRect({10, 76, 100, 40});
    g_dispatcher.poll(); // the icon loads at the next poll

    {
        const GlDrawTarget target;
        for (const auto& widget : {label, wrapped, panel})
            widget->draw(Rect(Point(0, 0), Viewport), FOREGROUND_UI);
    }
    EXPECT_EQ(wrapped->getTextEventAreas().size(), 2u) << "the span wraps: an area a line";
    EXPECT_FALSE(wrapped->getUnderlineRects().empty());
    const Frame shot = readFrame();
    EXPECT_EQ(shot.at(12, 80), (Rgba{0xC0, 0x20, 0x20, 0xFF})) << "the panel's corner";
    EXPECT_EQ(shot.at(30, 96), (Rgba{0x20, 0x20, 0xC0, 0xFF})) << "the panel's centre";
    EXPECT_EQ(shot.at(60, 96), (Rgba{0x20, 0xE0, 0x20, 0xFF})) << "the icon";
    EXPECT_TRUE(frameMatches("widget-text-and-images"));
}

// A text edit with a selection and its cursor, an empty one showing its
// placeholder, and a QR code, drawn in a real GL context.
TEST_F(WidgetFontTest, TextEditsAndAQrCodeOnScreen)
{
    if (!addTrueTypeFace())
        GTEST_SKIP() << "no DejaVu Sans";
    constexpr Size Viewport{160, 120};
    setViewport(Viewport);
    clear({0, 0, 0, 255});

    const auto field = std::make_shared<UITextEdit>();
    made.push_back(field);
    field->applyStyle(style("  ttf-font: /sans.ttf\n  ttf-font-size: 14\n  padding: 3\n  color: white\n"
                            "  background-color: #203040\n  selection-color: black\n"
                            "  selection-background-color: #ffd060\n"));
    field->setRect({4, 4, 150, 24});
    field->setText("Talvuren");
    // As the focused field of the active window: it draws its cursor.
    field->setState(Fw::ActiveState, true);
    field->setSelection(1, 3);
    field->setCursorPos(6);

    const auto empty = std::make_shared<UITextEdit>();
    made.push_back(empty);
    empty->applyStyle(style("  placeholder: Name\n  placeholder-font: sans_14\n  placeholder-color: #a0a0a0\n"
                            "  background-color: #203040\n"));
    empty->setRect({4, 34, 150, 24});

    const auto code = std::make_shared<UIQrCode>();
    made.push_back(code);
    code->setRect({4, 64, 50, 50});
    code->setCode("Talvuren", 2);
    g_dispatcher.poll(); // the new rectangles are announced: the fields lay out
    EXPECT_TRUE(field->isCursorInRange());

    field->blinkCursor();
    {
        const GlDrawTarget target;
        for (const UIWidgetPtr& widget : {UIWidgetPtr(field), UIWidgetPtr(empty), UIWidgetPtr(code)})
            widget->draw(Rect(Point(0, 0), Viewport), FOREGROUND_UI);
    }
    const Frame shot = readFrame();
    EXPECT_EQ(shot.at(5, 5), (Rgba{0x20, 0x30, 0x40, 0xFF})) << "the field's background";
    EXPECT_EQ(shot.at(6, 66), (Rgba{0xFF, 0xFF, 0xFF, 0xFF})) << "the code's quiet zone";
    EXPECT_TRUE(frameMatches("text-edits-and-qr-code"));
}
