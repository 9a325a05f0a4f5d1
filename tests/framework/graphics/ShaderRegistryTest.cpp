// The shader registry read from other threads while the main thread registers
// and clears. No GL: the program names come from a stand-in for the driver,
// and with the graphics not started no deletion is posted. Runs again under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/ShaderManager.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts at 1 because GL returns 0 when it fails to create a program.
std::atomic<GLuint> g_nextProgram{1};

GLuint fakeCreateProgram()
{
    return g_nextProgram++;
}

class ShaderRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole function table is saved, so TearDown can put it back in one assignment.
        saved = g_gl;
        g_gl.createProgram = &fakeCreateProgram;
    }
    void TearDown() override
    {
        g_shaders.clear();
        g_gl = saved;
    }

    GLFunctions saved;
};

TEST_F(ShaderRegistry, LookupsFromOtherThreadsSeeWholeRegistrations)
{
    constexpr int Rounds = 40;
    // Below 256, and every round starts again at id 1, so ids do not wrap and a mismatch cannot
    // come from two programs sharing one.
    constexpr int Programs = 60;
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::atomic<int> mismatched{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                for (int id = 1; id <= Programs; ++id) {
                    const PainterShaderProgramPtr byId = g_shaders.getShaderById(static_cast<uint8_t>(id));
                    // Null is fine, as the main thread may be between rounds. A program that is
                    // found must already carry the id it was found by.
                    if (byId && byId->getId() != id)
                        ++mismatched;
                    // The names run from p0 to p59, so the remainder keeps them in range: id 60 of
                    // reader 0 asks for p0. The offset r makes the readers ask for different
                    // names.
                    const PainterShaderProgramPtr byName =
                        g_shaders.getShader("p" + std::to_string((id + r) % Programs));
                    found += byName != nullptr;
                }
            }
        });
    }
    for (int round = 0; round < Rounds; ++round) {
        for (int i = 0; i < Programs; ++i)
            g_shaders.registerShader("p" + std::to_string(i), std::make_shared<PainterShaderProgram>());
        EXPECT_EQ(g_shaders.getShaderCount(), static_cast<size_t>(Programs));
        g_shaders.clear();
    }
    // Set before the joins, since the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatched.load(), 0);
    EXPECT_EQ(g_shaders.getShaderCount(), 0u);
}

TEST_F(ShaderRegistry, TheFirstProgramUnderANameKeepsItAndIdsWrapAtEightBits)
{
    const auto first = std::make_shared<PainterShaderProgram>();
    g_shaders.registerShader("a", first);
    const auto second = std::make_shared<PainterShaderProgram>();
    g_shaders.registerShader("a", second);
    EXPECT_EQ(g_shaders.getShader("a"), first);
    EXPECT_EQ(first->getId(), 1);
    // The refused program is given no id and stays at 0.
    EXPECT_EQ(second->getId(), 0);

    // Starts at 2 because "a" holds id 1, so number and id agree up to s255.
    for (int i = 2; i <= 257; ++i)
        g_shaders.registerShader("s" + std::to_string(i), std::make_shared<PainterShaderProgram>());
    EXPECT_EQ(g_shaders.getShader("s256")->getId(), 0);
    EXPECT_EQ(g_shaders.getShader("s257")->getId(), 1);
    EXPECT_EQ(g_shaders.getShaderById(1), first);
    // Id 0 finds nothing, even though s256 is registered and carries it.
    EXPECT_EQ(g_shaders.getShaderById(0), nullptr);
}

}
