#pragma once

#include "framework/graphics/Shader.h"
#include "framework/lua/LuaObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One OpenGL program made of shaders, linked on first need. Binding goes
// through one record of the current program, so binding the bound program
// costs no GL call. GL work on the main thread; the deletion of a program
// destroyed elsewhere is posted there.
class ShaderProgram : public LuaObject
{
public:
    static constexpr int MaxUniformLocations = 30;

    ShaderProgram();
    ~ShaderProgram() override;

    bool addShader(const ShaderPtr& shader);
    bool addShaderFromSourceCode(uint32_t shaderType, const std::string& sourceCode);
    bool addShaderFromSourceFile(uint32_t shaderType, const std::string& sourceFile);
    virtual bool link();
    std::string log() const;

    // False when already current, or when it does not link.
    bool bind();
    static void release();

    void bindAttributeLocation(int location, const char* name);
    void bindUniformLocation(int slot, const char* name);

    uint32_t getProgramId() const { return m_programId; }
    uint64_t getHash() const { return m_hash; }
    bool isLinked() const { return m_linked; }
    int getUniformLocation(int slot) const { return m_uniformLocations[slot]; }
    static uint32_t getCurrentProgram() { return s_currentProgram; }

private:
    bool addCompiledShader(const ShaderPtr& shader, bool compiled);

    bool m_linked = false;
    uint32_t m_programId;
    uint64_t m_hash = 0;
    std::vector<ShaderPtr> m_shaders;
    std::array<int, MaxUniformLocations> m_uniformLocations;

    // Main thread.
    static uint32_t s_currentProgram;
};

using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;
