#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One OpenGL shader object, vertex or fragment. Made and compiled on the main
// thread; destroyed anywhere, the deletion of its GL object is posted there.
class Shader
{
public:
    // Makes every source with precision qualifiers compile on desktop OpenGL.
    static constexpr std::string_view SourceHeader = "#define lowp\n#define mediump\n#define highp\n";

    explicit Shader(uint32_t type);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    bool compileSourceCode(const std::string& sourceCode);
    // Through the virtual file system; a file that cannot be read is logged.
    bool compileSourceFile(const std::string& sourceFile);
    // The info log without its last character (normally a line feed).
    std::string log() const;

    uint32_t getShaderId() const { return m_shaderId; }
    uint32_t getShaderType() const { return m_shaderType; }

private:
    uint32_t m_shaderId;
    uint32_t m_shaderType;
};

using ShaderPtr = std::shared_ptr<Shader>;
