#pragma once

// Text edits over a font of known metrics: every glyph from the blank up is
// 8 x 10 and advances 8, lines are 10 high with 2 between them, so glyph i
// of line k sits at (8 i, 12 k) from the text origin.

#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Texture.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/ui/UITextEdit.h"
#include "support/FrameClock.h"
#include "support/WidgetTest.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

inline BitmapFontPtr textEditFont()
{
    BitmapFont::Glyphs glyphs;
    for (int c = 32; c < BitmapFont::GlyphCount; ++c) {
        glyphs.sizes[c] = Size(8, 10);
        glyphs.advances[c] = 8;
        glyphs.textureCoords[c] = Rect((c % 16) * 8, (c / 16) * 10, 8, 10);
    }
    auto font = std::make_shared<BitmapFont>("edit");
    font->fill(std::make_shared<Texture>(), 10, 32, 0, Size(0, 2), glyphs);
    return font;
}

class TextEditTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_lua.registerClass<UITextEdit, UIWidget>();
        m_savedFont = g_fonts.getDefaultWidgetFont();
        g_fonts.setDefaultWidgetFont(textEditFont());
    }

    void TearDown() override
    {
        releaseModifiers();
        for (const UIWidgetPtr& widget : m_edits) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        m_edits.clear();
        g_fonts.setDefaultWidgetFont(m_savedFont);
        WidgetTest::TearDown();
    }

    // A text edit at (10, 20) of the given size, holding the text with the
    // cursor at its end.
    std::shared_ptr<UITextEdit> edit(const std::string& text = {}, Size size = {200, 40})
    {
        auto widget = std::make_shared<UITextEdit>();
        widget->setId("edit");
        m_edits.push_back(widget);
        widget->setRect(Rect(Point(10, 20), size));
        // The geometry is announced at the end of the poll, which lays the field out.
        poll();
        widget->setText(text);
        widget->setCursorPos(-1);
        return widget;
    }
    // A multi-line edit of the text with the cursor at its end.
    std::shared_ptr<UITextEdit> multiline(const std::string& text, Size size = {200, 100})
    {
        auto widget = edit({}, size);
        widget->setMultiline(true);
        widget->setText(text);
        widget->setCursorPos(-1);
        return widget;
    }
    UIWidgetPtr keep(UIWidgetPtr widget)
    {
        m_edits.push_back(widget);
        return widget;
    }

    static bool press(UITextEdit& widget, Fw::Key key, int modifiers = 0)
    {
        return widget.onKeyPress(key, modifiers, 0);
    }
    static bool ctrl(UITextEdit& widget, Fw::Key key) { return press(widget, key, 17); }
    static bool shift(UITextEdit& widget, Fw::Key key) { return press(widget, key, 4); }
    // Types each byte as its own key text.
    static void type(UITextEdit& widget, const std::string& text)
    {
        for (const char c : text)
            widget.onKeyText(std::string(1, c));
    }
    // A press of its own: the frame clock moves on first, so that no two
    // presses make a double click.
    static bool click(UITextEdit& widget, const Point& pos, Fw::MouseButton button = Fw::MouseLeftButton)
    {
        advanceFrameClockTo(g_clock.millis() + 1000);
        return widget.onMousePress(pos, button);
    }
    static std::string selection(const UITextEdit& widget)
    {
        return std::to_string(widget.getSelectionStart()) + "-" + std::to_string(widget.getSelectionEnd());
    }

    // The window's modifier word, as the real window keeps it from its key events.
    void holdShift()
    {
        window().processKey(true, XK_Shift_L, 0, {});
        m_shiftHeld = true;
    }
    void releaseModifiers()
    {
        if (m_shiftHeld)
            window().processKey(false, XK_Shift_L, ShiftMask, {});
        m_shiftHeld = false;
    }
    static X11Window& window() { return static_cast<X11Window&>(g_window); }

    // The screen point of the middle of glyph column i on line k of an edit
    // laid out from (10, 20) without scrolling.
    static Point glyphPoint(int column, int line = 0) { return {10 + column * 8 + 4, 20 + line * 12 + 5}; }

private:
    std::vector<UIWidgetPtr> m_edits;
    BitmapFontPtr m_savedFont;
    bool m_shiftHeld = false;
};
