/*
 * Wraps one GL shader object from its creation through compiling to its posted deletion; a failed
 * compile or read comes back as false, and a failed creation is logged as fatal.
 */
#include "framework/graphics/Shader.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Graphics.h"
#include "framework/resources/ResourceManager.h"

#include <exception>

Shader::Shader(uint32_t type) : m_shaderId(g_gl.createShader(type)), m_shaderType(type)
{
    if (m_shaderId == 0)
        g_logger.fatal("Unable to create GL shader");
}

Shader::~Shader()
{
    // Without an object, or with the graphics not ok, there is nothing to post.
    if (m_shaderId == 0 || !g_graphics.isOk())
        return;
    // The event takes the id by value, as this object may be gone by the time it runs.
    g_mainDispatcher.addEventEx("ShaderDelete", [id = m_shaderId] { g_gl.deleteShader(id); });
}

bool Shader::compileSourceCode(const std::string& sourceCode)
{
    // Being in front, the header moves everything down by three lines in what the compiler
    // reports.
    const std::string source = std::string(SourceHeader) + sourceCode;
    const char* text = source.c_str();
    g_gl.shaderSource(m_shaderId, 1, &text, nullptr);
    g_gl.compileShader(m_shaderId);
    GLint status = GL_FALSE;
    g_gl.getShaderiv(m_shaderId, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::compileSourceFile(const std::string& sourceFile)
{
    try {
        return compileSourceCode(g_resources.readFileContents(sourceFile));
    } catch (const std::exception& e) {
        g_logger.error("Unable to load shader source form file '{}': {}", sourceFile, e.what());
        return false;
    }
}

std::string Shader::log() const
{
    return readInfoLog(m_shaderId, g_gl.getShaderiv, g_gl.getShaderInfoLog);
}
