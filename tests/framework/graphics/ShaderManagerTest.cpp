// Named script shaders on the window's GL context: registration and ids,
// failures and their log lines, work posted from the logic thread, and the
// script table driving it all.
#include "PainterFixture.h"
#include "TextureTestSupport.h"

#include "../bindings/BindingsTestSupport.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/PngFixture.h"
#include "support/TemporaryDirectory.h"

#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace texture_test;

// Swaps red and blue of the texture.
constexpr std::string_view SwapShader = "varying mediump vec2 v_TexCoord;\nuniform sampler2D u_Tex0;\n"
                                        "void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord).bgra; }\n";
// Uses the uniforms the setup operations look up, so that they are active.
constexpr std::string_view ExtrasShader =
    "uniform float u_ItemId;\nuniform float u_OutfitId;\nuniform float u_MountId;\nuniform float u_MapZoom;\n"
    "uniform vec2 u_WalkOffset;\nuniform vec2 u_MapCenterCoord;\nuniform vec2 u_MapGlobalCoord;\n"
    "uniform vec2 u_Offset;\nuniform vec2 u_Center;\n"
    "void main() { gl_FragColor = vec4(u_ItemId + u_OutfitId + u_MountId + u_MapZoom, u_WalkOffset + u_MapCenterCoord"
    " + u_MapGlobalCoord + u_Offset + u_Center, 1.0); }\n";

// The virtual file system holds /mods with the swap shader (swap.frag), a
// script that creates it by a relative name without extension (init.lua), a
// broken shader (broken.frag) and 1 x 1 textures one.png ... four.png.
class ShaderManagerTest : public PainterFixture
{
protected:
    void SetUp() override
    {
        PainterFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it is tested again here
        // before Lua and the resources are started.
        if (IsSkipped())
            return;
        g_resources.init("test_shaders");
        dir.write("mods/swap.frag", SwapShader);
        dir.write("mods/broken.frag", "void main() { gl_FragColor = vec4(1.0) }\n");
        dir.write("mods/init.lua", "g_shaders.createFragmentShader('swap', 'swap', false)\n");
        for (const char* name : {"one", "two", "three", "four"})
            dir.write(std::string("mods/") + name + ".png", png_fixture::rgbaFile(1, 1, rgbaBytes({Blue})));
        dir.write("mods/support.lua", readScript("support.lua"));
        dir.write("mods/shaders.lua", readScript("shaders.lua"));
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_lua.init();
        registerFrameworkLuaFunctions();
        // The script runs on this thread, so work posted to the main dispatcher can only run
        // during it when the script polls by itself.
        g_lua.bindGlobalFunction("pollMainDispatcher", [] { g_mainDispatcher.poll(); });
        // The closure holds this fixture, so Lua has to be terminated in TearDown, before the log
        // and the counter it reads are destroyed.
        g_lua.setGlobalFunction("takeLog", [this](LuaInterface*) { return pushLogLinesSince(log, taken); });
    }

    void TearDown() override
    {
        // After a skip SetUp never got as far as Lua and the resources, so only the base is torn
        // down. Otherwise both end before the base fixture does, the reverse of the order they
        // were started in.
        if (!IsSkipped()) {
            g_lua.terminate();
            // A static member outlives the fixture: without the reset the value would carry over
            // into the next test of the process.
            LuaInterface::ownerThreadId = -1;
            g_resources.terminate();
        }
        PainterFixture::TearDown();
    }

    // A script error becomes a non-fatal failure with its message, so the caller goes on and its
    // own assertions can still tell what the script left undone.
    static void runScriptFile(const std::string& path)
    {
        try {
            g_lua.runScriptFile(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    LogCapture log;
    size_t taken = 0;
    TemporaryDirectory dir{"zrc-shaders"};
};

TEST_F(ShaderManagerTest, ScriptShaderFromARelativeFileDrawsATexturedQuad)
{
    // The script names the file just 'swap'. It has to resolve against the script's own directory
    // and gain the extension, giving /mods/swap.frag.
    runScriptFile("/mods/init.lua");
    const PainterShaderProgramPtr swap = g_shaders.getShader("swap");
    ASSERT_NE(swap, nullptr) << ::testing::PrintToString(log.texts());
    // Holds only when the global registry is empty at the start of the test.
    EXPECT_EQ(swap->getId(), 1);
    EXPECT_EQ(g_shaders.getShaderById(1), swap);

    const std::string bytes = rgbaBytes({Red, Green});
    auto texture = std::make_shared<Texture>(
        std::make_shared<Image>(Size(2, 1), 4, reinterpret_cast<const uint8_t*>(bytes.data())));
    texture->upload();
    // Everything outside the quad stays at zero, which the last pixel checked below relies on.
    clear({0, 0, 0, 0});
    g_painter->setShaderProgram(swap);
    g_painter->setTexture(texture);
    CoordsBuffer buffer;
    // The 2 x 1 source is stretched to 16 x 8, so each texel covers 8 x 8 pixels: red at x 0 to 7,
    // green at x 8 to 15.
    buffer.addRect(Rect(0, 0, 16, 8), Rect(0, 0, 2, 1));
    g_painter->drawCoords(buffer, GL_TRIANGLES);
    g_painter->resetShaderProgram();

    // The expected colours are the source's with red and blue exchanged, as .bgra does; alpha
    // stays in place.
    const Rgba swappedRed{Red.b, Red.g, Red.r, 255};
    const Rgba swappedGreen{Green.b, Green.g, Green.r, 255};
    // Column 7 is the last of the first texel and 8 the first of the second, so a blend across the
    // border would show. Column 16 is the first one past the quad.
    EXPECT_TRUE(pixelsMatch({{{0, 0}, swappedRed}, {{7, 7}, swappedRed}, {{8, 0}, swappedGreen}, {{16, 0}, {}}}));
}

TEST_F(ShaderManagerTest, FirstProgramKeepsItsNameAndIdsCountFromOne)
{
    g_shaders.createFragmentShaderFromCode("first", std::string(SwapShader), false);
    const PainterShaderProgramPtr first = g_shaders.getShader("first");
    ASSERT_NE(first, nullptr);
    // Differs from the first call in both source and framebuffer flag, so a replaced program or a
    // changed flag would be noticed below.
    g_shaders.createFragmentShaderFromCode("first", std::string(ExtrasShader), true);
    EXPECT_EQ(g_shaders.getShader("first"), first);
    EXPECT_FALSE(first->useFramebuffer());
    EXPECT_EQ(g_shaders.getShaderCount(), 1u);

    // A program without shaders links when first bound.
    g_shaders.createShader("bare", true);
    const PainterShaderProgramPtr bare = g_shaders.getShader("bare");
    ASSERT_NE(bare, nullptr);
    // Id 2 and not 3: the refused second "first" used up no id.
    EXPECT_EQ(bare->getId(), 2);
    EXPECT_TRUE(bare->useFramebuffer());
    EXPECT_FALSE(bare->isLinked());

    // The ids on either side of the range in use, 1 to 2, find nothing.
    EXPECT_EQ(g_shaders.getShaderById(0), nullptr);
    EXPECT_EQ(g_shaders.getShaderById(3), nullptr);
    EXPECT_EQ(g_shaders.getShaderById(2), bare);
}

TEST_F(ShaderManagerTest, IdsAreEightBitsWide)
{
    // The names carry the running number, so the wrap can be read off: s255 gets 255, s256 gets 0
    // and s257 gets 1 again.
    for (int i = 1; i <= 257; ++i)
        g_shaders.createShader("s" + std::to_string(i), false);
    EXPECT_EQ(g_shaders.getShader("s255")->getId(), 255);
    EXPECT_EQ(g_shaders.getShader("s256")->getId(), 0);
    EXPECT_EQ(g_shaders.getShader("s257")->getId(), 1);
    // Two programs now carry id 1, and the lookup by id gives the earlier one.
    EXPECT_EQ(g_shaders.getShaderById(1), g_shaders.getShader("s1"));
}

TEST_F(ShaderManagerTest, ClearForgetsEveryProgramAndTheScreenShader)
{
    g_shaders.createShader("a", false);
    g_shaders.createShader("b", false);
    g_shaders.setScreenShader("b");
    EXPECT_EQ(g_drawPool.getScreenShader(), g_shaders.getShader("b"));

    g_shaders.clear();
    EXPECT_EQ(g_shaders.getShader("a"), nullptr);
    // The draw pool keeps its own reference to the screen shader, so emptying the registry must
    // also reset it there.
    EXPECT_EQ(g_drawPool.getScreenShader(), nullptr);
    g_shaders.createShader("c", false);
    // Clearing starts the count again: "c" gets 1, where going on after "a" and "b" would give 3.
    EXPECT_EQ(g_shaders.getShader("c")->getId(), 1);
}

TEST_F(ShaderManagerTest, ScreenShaderByName)
{
    g_shaders.createShader("screen", false);
    // Each name that selects nothing comes after a row that sets the shader, so the empty and the
    // unknown name must really remove it, not merely find none set.
    const struct
    {
        const char* name;
        bool set;
    } cases[] = {{"screen", true}, {"", false}, {"screen", true}, {"unknown", false}};
    for (const auto& c : cases) {
        g_shaders.setScreenShader(c.name);
        EXPECT_EQ(g_drawPool.getScreenShader(), c.set ? g_shaders.getShader("screen") : nullptr) << c.name;
    }
}

TEST_F(ShaderManagerTest, FailuresLogTheirLinesAndRegisterNothing)
{
    struct Line
    {
        Fw::LogLevel level;
        // Only the start is compared, since the rest may be text from the driver. An empty start
        // accepts any line of the right level, as for the link warning.
        std::string start;
    };
    struct Case
    {
        const char* what;
        // Run inside the loop, so that the lines it logs fall between the two counts taken there.
        std::function<void()> create;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"missing file",
         [] { g_shaders.createFragmentShader("ghost", "/mods/ghost", false); },
         {{Fw::LogError, "Unable to load shader source form file '/mods/ghost.frag': "},
          {Fw::LogError, "Failed to compile shader: "},
          {Fw::LogError, "Unable to load fragment shader 'ghost' from source file '/mods/ghost.frag'"}}},
        {"compile error",
         [] { g_shaders.createFragmentShader("ghost", "/mods/broken.frag", false); },
         {{Fw::LogError, "Failed to compile shader: "},
          {Fw::LogError, "Unable to load fragment shader 'ghost' from source file '/mods/broken.frag'"}}},
        {"link error",
         [] {
             // The function is declared but not defined, which still compiles: the failure comes
             // only at the link step, so no compile line is expected.
             g_shaders.createFragmentShaderFromCode(
                 "ghost", "vec4 elsewhere();\nvoid main() { gl_FragColor = elsewhere(); }\n", false);
         },
         {{Fw::LogWarning, ""}, {Fw::LogError, "Unable to link shader 'ghost'"}}},
    };
    std::vector<std::string> compileLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture runs through all the cases, so a case's own lines are those from this index
        // on.
        const size_t before = log.lines().size();
        c.create();
        const auto lines = log.lines();
        // Has to be fatal: the loop below indexes by the expected count and would read past the
        // end if fewer lines had come.
        ASSERT_EQ(lines.size() - before, c.lines.size()) << ::testing::PrintToString(log.texts());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lines[before + i].level, c.lines[i].level) << i;
            EXPECT_TRUE(lines[before + i].text.starts_with(c.lines[i].start)) << lines[before + i].text;
            if (lines[before + i].text.starts_with("Failed to compile shader: "))
                compileLines.push_back(lines[before + i].text);
        }
        // All cases share one name, so a program left behind by any of them would be found here.
        EXPECT_EQ(g_shaders.getShader("ghost"), nullptr);
    }
    // A missing file has no compile log; a compile error carries the driver's.
    ASSERT_EQ(compileLines.size(), 2u);
    // The entries follow the order of the cases: 0 is the missing file, 1 the broken shader. The
    // link error adds none.
    EXPECT_EQ(compileLines[0], "Failed to compile shader: ");
    EXPECT_NE(compileLines[1], "Failed to compile shader: ");
    EXPECT_EQ(g_shaders.getShaderCount(), 0u);
}

TEST_F(ShaderManagerTest, WorkPostedFromTheLogicThreadWaitsForTheMainPoll)
{
    // Starts as a program, so that the null expected later proves the lookup on the thread ran and
    // found nothing.
    PainterShaderProgramPtr seen = std::make_shared<PainterShaderProgram>();
    std::thread logic([&] {
        g_shaders.createShader("later", false);
        seen = g_shaders.getShader("later");
    });
    // Joining also makes the thread's write to seen visible here, so it needs no lock.
    logic.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(g_shaders.getShader("later"), nullptr);
    g_mainDispatcher.poll();
    const PainterShaderProgramPtr later = g_shaders.getShader("later");
    ASSERT_NE(later, nullptr);

    // A program's own extra texture, asked for off the main thread, is loaded there.
    std::thread([&] { later->addMultiTexture("/mods/one"); }).join();
    // The thread has already ended, so the count of 0 shows that the load was posted and not done
    // on it.
    EXPECT_EQ(later->getMultiTextureCount(), 0u);
    g_mainDispatcher.poll();
    EXPECT_EQ(later->getMultiTextureCount(), 1u);
}

TEST_F(ShaderManagerTest, SetupLooksUpTheExtraUniformsOfItsKind)
{
    g_shaders.createFragmentShaderFromCode("extras", std::string(ExtrasShader), false);
    const PainterShaderProgramPtr program = g_shaders.getShader("extras");
    ASSERT_NE(program, nullptr);
    // Steps through the slots by number, which needs the enumerators from the first to the last to
    // be consecutive. Until a setup call has looked a uniform up, its slot gives -1.
    for (int slot = PainterShaderProgram::OUTFIT_ID_UNIFORM; slot <= PainterShaderProgram::TEXT_CENTER; ++slot)
        EXPECT_EQ(program->getUniformLocation(slot), -1) << slot;

    using P = PainterShaderProgram;
    const struct
    {
        void (ShaderManager::*setup)(const std::string&);
        std::vector<int> slots;
    } cases[] = {
        {&ShaderManager::setupItemShader, {P::ITEM_ID_UNIFORM}},
        {&ShaderManager::setupOutfitShader, {P::OUTFIT_ID_UNIFORM}},
        {&ShaderManager::setupMountShader, {P::MOUNT_ID_UNIFORM}},
        {&ShaderManager::setupMapShader, {P::MAP_CENTER_COORD, P::MAP_GLOBAL_COORD, P::MAP_WALKOFFSET, P::MAP_ZOOM}},
        {&ShaderManager::setupTextShader, {P::TEXT_OFFSET, P::TEXT_CENTER}},
    };
    // Each setup runs first with a name that is not registered, which must do nothing, and then
    // with the real program.
    for (const auto& c : cases) {
        (g_shaders.*c.setup)("nothing");
        (g_shaders.*c.setup)("extras");
        for (const int slot : c.slots)
            EXPECT_NE(program->getUniformLocation(slot), -1) << slot;
    }
    // Distinct uniforms at distinct places.
    std::set<int> locations;
    for (int slot = P::OUTFIT_ID_UNIFORM; slot <= P::TEXT_CENTER; ++slot)
        locations.insert(program->getUniformLocation(slot));
    // One item, one outfit, one mount, four map and two text uniforms make nine. Two slots sharing
    // a location, or one left at -1 beside another, would give fewer.
    EXPECT_EQ(locations.size(), 9u);
    EXPECT_EQ(log.count(Fw::LogWarning) + log.count(Fw::LogError), 0) << "an unknown name is silent";
}

TEST_F(ShaderManagerTest, AtMostThreeExtraTexturesBoundToUnitsOneToThree)
{
    g_shaders.createShader("multi", false);
    const PainterShaderProgramPtr program = g_shaders.getShader("multi");
    g_shaders.addMultiTexture("multi", "/mods/one");
    g_shaders.addMultiTexture("unknown", "/mods/two");
    program->addMultiTexture("/mods/missing");
    // Only "one" counts: the unknown name reaches no program, and a file that cannot be loaded
    // takes up no place.
    EXPECT_EQ(program->getMultiTextureCount(), 1u);
    program->addMultiTexture("/mods/two");
    program->addMultiTexture("/mods/three");
    // The third texture is still accepted; only the fourth logs the error and leaves the count at
    // 3.
    EXPECT_EQ(log.count(Fw::LogError, "Cannot add more multi textures"), 0);
    program->addMultiTexture("/mods/four");
    EXPECT_EQ(program->getMultiTextureCount(), 3u);
    EXPECT_EQ(log.count(Fw::LogError, "Cannot add more multi textures to shader, the max is 3"), 1);

    program->bindMultiTextures();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Binding has to leave unit 0 active again, or a later texture bind would land on an extra
    // unit.
    EXPECT_EQ(active, GL_TEXTURE0);
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3}) {
        // The binding query answers for the active unit only, so each unit is selected before it
        // is asked.
        glActiveTexture(unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_NE(bound, 0) << unit;
    }
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(ShaderManagerTest, ScriptGroup)
{
    // Both scripts run in the same Lua state, so globals set by the first are there for the
    // second.
    runScriptFile("/mods/support.lua");
    runScriptFile("/mods/shaders.lua");
}

}
