#pragma once

// The thing widgets under the interface's root over the drawn test world:
// every sprite an opaque 32 x 32 square, a stackable coin of 4 x 2 stack
// patterns, a lamp displaced 8 up and left, a missile of 3 x 3 direction
// patterns, and the fixed-advance widget font (6 x 10 a glyph). frame() runs
// the steps before the frame and records what the widget draws; texts()
// reads the glyphs drawn back into words.
#include "../map/MapDrawFixture.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/FixedAdvanceFont.h"

#include <sstream>

class ThingWidgetFixture : public MapDrawFixture
{
protected:
    static constexpr uint16_t Coin = 120;
    static constexpr uint16_t Lamp = 121;
    static constexpr uint16_t Arrow = 1;

    void describe(WorldTypes& world) override
    {
        MapDrawFixture::describe(world);
        world.item(Coin, {{dat_code::Stackable}}, WorldTypes::patterns(4, 2))
            .item(Lamp, {{dat_code::Displacement, {8, 8}}})
            .missile(Arrow, WorldTypes::patterns(3, 3));
    }
    void SetUp() override
    {
        MapDrawFixture::SetUp();
        // Texts come as one buffer each: texts() reads their glyphs.
        recorder.listBufferQuads = true;
        font = fixedAdvanceFont();
        g_fonts.setDefaultWidgetFont(font);
        UIDrawTarget::install(&target);
        g_ui.init();
    }
    void TearDown() override
    {
        for (const UIWidgetPtr& widget : made)
            if (!widget->isDestroyed())
                widget->destroy();
        made.clear();
        g_ui.terminate();
        UIDrawTarget::install(nullptr);
        g_fonts.setDefaultWidgetFont(nullptr);
        if (glow) {
            glow = nullptr;
            g_shaders.clear();
            g_gl = savedGl;
        }
        MapDrawFixture::TearDown();
    }

    // A widget of the class placed at the rect under the root.
    template<typename Widget>
    std::shared_ptr<Widget> make(const Rect& rect = Rect(10, 10, 40, 40))
    {
        auto widget = std::make_shared<Widget>();
        g_ui.getRootWidget()->addChild(widget);
        widget->setRect(rect);
        made.push_back(widget);
        return widget;
    }

    // One frame of the widget alone: the steps before the frame, then its own drawing.
    std::vector<RecordedDraw> frame(const UIWidgetPtr& widget)
    {
        g_ui.runPreDrawSteps();
        return drawIn(FOREGROUND_UI, [&] { widget->drawSelf(FOREGROUND_UI); });
    }

    // The shader program "glow", made without GL.
    void addGlowShader()
    {
        savedGl = g_gl;
        g_gl.createProgram = [](void) -> GLuint { return 7; };
        g_gl.deleteProgram = [](GLuint) {};
        glow = std::make_shared<PainterShaderProgram>();
        g_shaders.registerShader("glow", glow);
    }

    // A style of the given key lines ("  key: value", one a line).
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/things.zrui", {})->getChildren().front();
    }

    struct DrawnText
    {
        std::string text;
        Rect box;
        Color color;
    };
    // Runs of glyphs of the widget font in one colour, as words with their boxes.
    std::vector<DrawnText> texts(const std::vector<RecordedDraw>& draws) const
    {
        std::vector<DrawnText> found;
        bool inRun = false;
        Rect last;
        for (const RecordedDraw& draw : draws) {
            if (draw.texture != font->getTexture().get()) {
                inRun = false;
                continue;
            }
            const char glyph = static_cast<char>(draw.src.getTop() / 10 * 16 + draw.src.getLeft() / 6);
            // A glyph that does not follow the last one on its line starts a word.
            if (!inRun || found.back().color != draw.color || draw.dest.getTop() != last.getTop() ||
                draw.dest.getLeft() != last.getRight() + 1)
                found.push_back({"", draw.dest, draw.color});
            last = draw.dest;
            found.back().text += glyph;
            found.back().box = found.back().box.united(draw.dest);
            inRun = true;
        }
        return found;
    }

    BitmapFontPtr font;
    PainterShaderProgramPtr glow;
    GLFunctions savedGl;
    UIPoolDrawTarget target;
    std::vector<UIWidgetPtr> made;
};
