#pragma once

#include "framework/graphics/PainterShaderProgram.h"

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

// The named programs scripts create (g_shaders), each also known by a small id
// that things, creatures and widgets carry. Scripts call it on the logic
// thread; all GL work is posted to the main thread, which alone changes the
// registry. Lookups run on any thread.
class ShaderManager
{
public:
    void init();
    void terminate();
    // Main thread: no screen shader, no programs; ids start again at 1.
    void clear();

    // Posted to the main thread.
    void createShader(const std::string& name, bool useFramebuffer);
    void createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer);
    void createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer);
    void setupItemShader(const std::string& name);
    void setupOutfitShader(const std::string& name);
    void setupMountShader(const std::string& name);
    void setupMapShader(const std::string& name);
    void setupTextShader(const std::string& name);
    void setScreenShader(const std::string& name);
    void addMultiTexture(const std::string& name, const std::string& file);

    // Main thread: the first program under a name keeps it (and its id).
    void registerShader(const std::string& name, const PainterShaderProgramPtr& program);
    PainterShaderProgramPtr getShader(const std::string& name) const;
    // 1-based; 0 and ids past the list are no program.
    PainterShaderProgramPtr getShaderById(uint8_t id) const;
    size_t getShaderCount() const;

private:
    // The program of a script fragment shader on the built-in vertex shader;
    // null, logged, when it does not compile or link.
    static PainterShaderProgramPtr buildFragmentProgram(bool useFramebuffer, bool fromFile, const std::string& fragment,
                                                        const std::string& loadError, const std::string& linkError);
    void setupUniforms(const std::string& name, std::vector<std::pair<int, const char*>> uniforms);

    mutable std::shared_mutex m_mutex;
    absl::flat_hash_map<std::string, PainterShaderProgramPtr> m_shaders;
    std::vector<PainterShaderProgramPtr> m_shadersVector;
};

extern ShaderManager g_shaders;
