// The placeholder of an empty text edit, drawn with the font marked as the
// default one, which only a font document can give: the font is imported
// from a glyph sheet on the real window.
#include "GlyphRecorder.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UITextEdit.h"
#include "support/GlyphSheet.h"
#include "support/TemporaryDirectory.h"
#include "WindowWidgetTest.h"

namespace {

// A test gets one glyph-sheet font that is also the default widget font, a field it creates
// itself, and a recorder that turns what the field draws into text lines. The font, texture and
// resource managers are globals, so whatever SetUp() loads into them TearDown() has to take out
// again.
class TextEditPlaceholderTest : public WindowWidgetTest
{
protected:
    void SetUp() override
    {
        // A skip in the base SetUp() only returns from that function, so it is asked for here
        // before the resources and fonts are touched.
        WindowWidgetTest::SetUp();
        if (IsSkipped())
            return;
        g_lua.registerClass<UITextEdit, UIWidget>();
        g_resources.init("test_placeholder");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        // Glyphs 8 wide and 9 high, the blank cells included.
        dir.write("fonts/sheet.png", glyph_sheet::png({}));
        dir.write("fonts/sheet.zrfont", glyph_sheet::document({{"name", "sheet"}, {"texture", "sheet"},
                                                               {"glyph-size", "8 10"}, {"height", "9"}}));
        ASSERT_TRUE(g_fonts.importFont("/fonts/sheet"));
        g_fonts.setDefaultWidgetFont(g_fonts.getDefaultFont());
    }
    void TearDown() override
    {
        // TearDown() also runs after a skip, when none of this was set up. The field goes first,
        // while the font it draws with is still loaded, then the fonts, the textures and the
        // files.
        if (!IsSkipped()) {
            if (field)
                field->destroy();
            field.reset();
            g_fonts.clearFonts();
            g_textures.clearCache();
            g_resources.terminate();
        }
        WindowWidgetTest::TearDown();
    }

    Strings draw()
    {
        // Dropping the earlier draws makes the result cover this one call.
        recorder.draws.clear();
        field->drawSelf(FOREGROUND_UI);
        return recorder.drawTexts();
    }

    TemporaryDirectory dir{"zrc-placeholder"};
    std::shared_ptr<UITextEdit> field;
    GlyphRecorder recorder;
};

}

TEST_F(TextEditPlaceholderTest, AnEmptyFieldDrawsItsPlaceholderInTheTextArea)
{
    field = std::make_shared<UITextEdit>();
    ASSERT_EQ(field->getPlaceholderFont(), g_fonts.getFont("sheet"));
    field->setRect(Rect(10, 20, 100, 20));
    g_dispatcher.poll();
    field->setPlaceholder("ab");
    // Left and vertically centred: (20 - 9) / 2 below the top.
    EXPECT_EQ(draw(), (Strings{"glyph 10,25 8x9 ffa0a0a0", "glyph 18,25 8x9 ffa0a0a0"}));

    field->setPlaceholderAlign(Fw::AlignTopRight);
    field->setPlaceholderColor(Color(255, 0, 0, 255));
    // Two glyphs of 8 end at 10 + 100, so they start at 94 and 102, and the top is the field's own
    // 20. The colour prints as alpha, blue, green, red, hence ff0000ff for opaque red.
    EXPECT_EQ(draw(), (Strings{"glyph 94,20 8x9 ff0000ff", "glyph 102,20 8x9 ff0000ff"}));

    field->setPlaceholderColor(Color(0, 0, 0, 0));
    EXPECT_TRUE(draw().empty()) << "a placeholder colour packed as 0 is not drawn";
    field->setPlaceholderColor(Color(255, 0, 0, 255));
    field->setText("x");
    EXPECT_EQ(draw(), (Strings{"glyph 10,20 8x9 ffffffff"})) << "a text hides the placeholder";
}
