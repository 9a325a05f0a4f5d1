// Running effects drawn into a GL frame and read back: filled particles,
// textured ones with their composition mode, all at the host's origin.
#include "framework/core/Clock.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/particles/ParticleDrawTarget.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/GraphicsTest.h"
#include "support/PngFixture.h"
#include "support/TemporaryDirectory.h"

#include <GL/glew.h>

#include <vector>

namespace {

class ParticleDrawTest : public GraphicsTest
{
protected:
    // Draws what particles record straight into the GL frame: filled
    // rectangles in their colour, textures replacing what is under them.
    class GlParticles : public ParticleDrawTarget
    {
    public:
        // Whole pixels are written, alpha included, whatever mask the painter keeps.
        GlParticles()
        {
            glGetBooleanv(GL_COLOR_WRITEMASK, savedMask);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            install(this);
        }
        ~GlParticles() override
        {
            install(nullptr);
            glColorMask(savedMask[0], savedMask[1], savedMask[2], savedMask[3]);
        }
        GlParticles(const GlParticles&) = delete;
        GlParticles& operator=(const GlParticles&) = delete;

        void setCompositionModeOnce(Painter::CompositionMode mode) override { modes.push_back(mode); }
        void addFilledRect(const Rect& rect, const Color& color) override
        {
            glDisable(GL_BLEND);
            glColor4ub(static_cast<GLubyte>(color.getRed()), static_cast<GLubyte>(color.getGreen()),
                       static_cast<GLubyte>(color.getBlue()), static_cast<GLubyte>(color.getAlpha()));
            glRecti(rect.x1, rect.y1, rect.x2 + 1, rect.y2 + 1);
        }
        void addTexture(const Rect& rect, const TexturePtr& texture, const Color&) override
        {
            texture->upload();
            drawTexture(texture->getId(), rect);
        }

        std::vector<Painter::CompositionMode> modes;
        GLboolean savedMask[4]{};
    };

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_particle_draw");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_particles.terminate();
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    // Makes the effect, runs its first steps (20 ms each) and draws it into a
    // cleared frame; returns the composition modes its draws asked for.
    std::vector<Painter::CompositionMode> drawAfterSteps(const std::string& effectName, int steps = 1)
    {
        const ParticleEffectPtr effect = g_particles.createEffect(effectName);
        EXPECT_NE(effect, nullptr);
        if (!effect)
            return {};
        for (int step = 0; step < steps; ++step) {
            advanceFrameClockTo(g_clock.millis() + 20);
            g_particles.poll();
        }
        GlParticles target;
        clear({0, 0, 0, 0});
        effect->draw();
        return target.modes;
    }

    TemporaryDirectory dir{"zrc-particle-draw"};
};

TEST_F(ParticleDrawTest, AnEffectDrawsItsParticlesWhereTheyAre)
{
    std::string green;
    for (int i = 0; i < 4; ++i)
        green += std::string("\x14\xc8\x3c\xff", 4);
    dir.write("leaf.png", png_fixture::rgbaFile(2, 2, green));
    // Still particles: no speed, no spread, long lives.
    const std::string still = "  velocity: 0\n  acceleration: 0\n  position-radius: 0\n  duration: 100\n";
    dir.write("fx.zrps",
              "Particle\n  name: red\n  colors: #dc1e14\n  size: 6 6\n" + still +
                  "Particle\n  name: leaf\n  texture: /leaf\n  composition-mode: addition\n  size: 8 4\n" + still +
                  "Effect\n  name: both\n"
                  "  System\n    Emitter\n      position: 8 8\n      burst-count: 1\n"
                  "      particle-type: red\n"
                  "  System\n    Emitter\n      position: 20 24\n      burst-count: 1\n"
                  "      particle-type: leaf\n");
    ASSERT_TRUE(g_particles.importParticle("fx"));
    const TexturePtr leaf = g_particles.getParticleType("leaf")->texture;
    ASSERT_NE(leaf, nullptr);
    EXPECT_NE(leaf->getId(), 0u) << "prepared on the main thread at import";
    EXPECT_TRUE(leaf->isSmooth());
    EXPECT_TRUE(leaf->hasFlag(Texture::HasMipmaps));

    // A minute ahead of real time, so that however slow the machine the step
    // sees exactly 20 ms: a second would bring the emitters' next burst.
    advanceFrameClockTo(g_clock.millis() + 60000);
    EXPECT_EQ(drawAfterSteps("both"), std::vector{Painter::CompositionMode_Addition})
        << "set once, before the textured particle";
    const Rgba red{220, 30, 20, 255};
    const Rgba leafGreen{20, 200, 60, 255};
    const Rgba none{0, 0, 0, 0};
    // The red square spans 5..10, the leaf 16..23 by 22..25: each centred on its emitter.
    EXPECT_TRUE(pixelsMatch({{{5, 5}, red},
                             {{10, 10}, red},
                             {{4, 8}, none},
                             {{11, 8}, none},
                             {{16, 22}, leafGreen},
                             {{23, 25}, leafGreen},
                             {{15, 23}, none},
                             {{20, 26}, none}},
                            2));
}

TEST_F(ParticleDrawTest, AParticleAdvancesItsAnimatedTexture)
{
    // Two frames of 10 ms each, red then blue, looping.
    std::vector<png_fixture::AnimationFrame> frames;
    for (const char* pixel : {"\xdc\x1e\x14\xff", "\x1e\x28\xe6\xff"}) {
        png_fixture::FrameControl control;
        control.width = 2;
        control.height = 2;
        control.delayNumerator = 1;
        control.delayDenominator = 100;
        std::string pixels;
        for (int i = 0; i < 4; ++i)
            pixels += std::string(pixel, 4);
        frames.push_back({control, pixels});
    }
    dir.write("spin.png", png_fixture::rgbaAnimation(2, 2, frames));
    dir.write("spin.zrps",
              "Particle\n  name: spin\n  texture: /spin\n  size: 4 4\n  velocity: 0\n"
              "  acceleration: 0\n  position-radius: 0\n  duration: 100\n"
              "Effect\n  name: spinner\n"
              "  System\n    Emitter\n      position: 8 8\n      burst-count: 1\n"
              "      particle-type: spin\n");
    ASSERT_TRUE(g_particles.importParticle("spin"));
    ASSERT_NE(g_particles.getParticleType("spin")->animatedTexture, nullptr);
    // No texture poll runs here: only the particle's update moves the frame on.
    // The particle is born in the first step and updated in the second; ahead
    // of real time, no lag adds steps.
    advanceFrameClockTo(g_clock.millis() + 60000);
    drawAfterSteps("spinner", 2);
    EXPECT_TRUE(pixelsMatch({{{7, 7}, Rgba{30, 40, 230, 255}}}, 2));
}

}
