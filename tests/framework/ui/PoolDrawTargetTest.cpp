// The widget tree drawing into the draw pools through the installed pool
// target: what a widget records into the interface's pool, the pool state the
// tree sets, and the calls made while no pool is selected. The pools run
// without atlases; textures and shaders need the GL context, so this runs on
// a display and skips without one.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/Texture.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "framework/ui/UIWidget.h"
#include "support/DrawRecorder.h"
#include "support/FixedAdvanceFont.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <optional>

namespace {

// A widget given an image without a file.
class PictureWidget : public UIWidget
{
public:
    void giveImage(const TexturePtr& texture) { m_imageTexture = texture; }
};

class PoolDrawTargetTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        recorder.emplace();
        UIDrawTarget::install(&target);
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            for (const UIWidgetPtr& widget : made)
                widget->destroy();
            made.clear();
            // Posted work holds widgets until it ran.
            g_dispatcher.poll();
            g_fonts.setDefaultWidgetFont(nullptr);
            g_shaders.clear();
            UIDrawTarget::install(nullptr);
            recorder.reset();
        }
        GraphicsTest::TearDown();
    }

    std::shared_ptr<PictureWidget> makeWidget(const Rect& rect)
    {
        auto widget = std::make_shared<PictureWidget>();
        widget->setRect(rect);
        made.push_back(widget);
        return widget;
    }
    void render(const UIWidgetPtr& widget)
    {
        g_drawPool.preDraw(FOREGROUND_UI, [&] { widget->draw(widget->getRect(), FOREGROUND_UI); });
    }

    UIPoolDrawTarget target;
    std::optional<DrawRecorder> recorder;
    std::vector<UIWidgetPtr> made;
};

TEST_F(PoolDrawTargetTest, AWidgetRecordsItsBackgroundImageTextAndBorderIntoTheInterfacePool)
{
    const auto widget = makeWidget(Rect(10, 20, 40, 30));
    widget->setBackgroundColor(Color(10, 20, 30, 255));
    const auto picture = std::make_shared<Texture>(std::make_shared<Image>(Size(8, 8)));
    widget->giveImage(picture);
    widget->setText("ab");
    widget->setBorderWidth(1);
    widget->setBorderColor(Color::red);
    render(widget);

    const std::vector<RecordedDraw> draws = recorder->draws();
    ASSERT_EQ(draws.size(), 1u + 1u + 1u + 4u);
    for (const RecordedDraw& draw : draws)
        EXPECT_EQ(draw.pool, FOREGROUND_UI);
    EXPECT_EQ(draws[0].kind, DrawMethodType::RECT);
    EXPECT_EQ(draws[0].dest, Rect(10, 20, 40, 30));
    EXPECT_EQ(draws[0].texture, nullptr);
    EXPECT_EQ(draws[0].color, Color(10, 20, 30, 255));
    EXPECT_EQ(draws[1].texture, picture.get());
    EXPECT_EQ(draws[2].texture, widget->getFontPtr()->getTexture().get());
    for (size_t i = 3; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].texture, nullptr) << i;
        EXPECT_EQ(draws[i].color, Color::red) << i;
    }
}

TEST_F(PoolDrawTargetTest, TheTreeStateReachesThePoolAndIsRestored)
{
    const auto shader = std::make_shared<PainterShaderProgram>();
    g_shaders.registerShader("glow", shader);
    EXPECT_EQ(target.getShader("glow"), shader);
    EXPECT_EQ(target.getShader("none"), nullptr);

    const auto parent = makeWidget(Rect(0, 0, 100, 100));
    const auto child = makeWidget(Rect(10, 10, 20, 20));
    parent->addChild(child);
    parent->setClipping(true);
    child->setOpacity(0.5f);
    child->setBackgroundColor(Color::blue);
    child->setBackgroundDrawOrder(2);
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        target.setShaderProgram(shader);
        parent->draw(Rect(0, 0, 50, 50), FOREGROUND_UI);
        target.resetShaderProgram();
        EXPECT_EQ(target.getClipRect(), Rect());
        EXPECT_FLOAT_EQ(target.getOpacity(), 1.0f);
    });

    const std::vector<RecordedDraw> draws = recorder->draws(FOREGROUND_UI);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, Rect(10, 10, 20, 20));
    EXPECT_EQ(draws[0].order, 2);
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.5f);
    EXPECT_EQ(draws[0].shader, shader.get());
}

TEST_F(PoolDrawTargetTest, PreparedQuadsRecordAsOneDrawAndNothingIsRecordedOutsideAPool)
{
    const auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16)));
    const std::vector<TexturedQuad> quads = {{Rect(0, 0, 4, 4), Rect(2, 2, 4, 4)}, {Rect(4, 0, 4, 4), Rect(6, 2, 4, 4)}};
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        EXPECT_EQ(target.getAtlasRegion(texture), nullptr);
        target.addTexturedQuads(texture, quads, Color::white);
        target.addTexturedQuads(texture, {}, Color::white);
        target.addTexturedRect(Rect(), texture, Rect(0, 0, 4, 4), Color::white);
    });
    ASSERT_EQ(recorder->draws().size(), 1u);
    EXPECT_EQ(recorder->draws()[0].texture, texture.get());

    // Off the preparing thread's selection every call is a no-op.
    recorder->clear();
    target.addFilledRect(Rect(0, 0, 4, 4), Color::white);
    target.setClipRect(Rect(0, 0, 4, 4));
    target.pushTransformMatrix();
    target.popTransformMatrix();
    EXPECT_EQ(target.getClipRect(), Rect());
    EXPECT_TRUE(recorder->draws().empty());
}

}
