// The widget's fonts: bitmap fonts by name from a glyph sheet, TrueType
// fonts (Debian's DejaVu Sans, copied into the work directory) with and
// without outlines, and the font keys of a style. Font textures need the GL
// context, so this runs on a display; skipped without one.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIWidget.h"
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

