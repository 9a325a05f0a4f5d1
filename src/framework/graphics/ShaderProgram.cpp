/*
 * Builds, links and binds one GL program. Shaders are compiled and attached first, link joins
 * them, and bind makes the program current, linking it if that has not been done. One static id
 * records the program in use, so every switch must go through bind or release to keep it true.
 */
#include "framework/graphics/ShaderProgram.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Texture.h"

uint32_t ShaderProgram::s_currentProgram = 0;

ShaderProgram::ShaderProgram() : m_programId(g_gl.createProgram())
{
    // Location -1 is the one GL silently ignores when a uniform is set, so slots never looked up
    // do no harm.
    m_uniformLocations.fill(-1);
    if (m_programId == 0)
        g_logger.fatal("Unable to create GL shader program");
}

ShaderProgram::~ShaderProgram()
{
    if (m_programId == 0 || !g_graphics.isOk())
        return;
    g_mainDispatcher.addEventEx("ShaderProgramDelete", [id = m_programId] { g_gl.deleteProgram(id); });
}

bool ShaderProgram::addShader(const ShaderPtr& shader)
{
    g_gl.attachShader(m_programId, shader->getShaderId());
    // A program already linked does not include the new shader, so the next link or bind has to
    // link again.
    m_linked = false;
    m_shaders.push_back(shader);
    m_hash = Texture::identityHash(m_programId);
    return true;
}

bool ShaderProgram::addShaderFromSourceCode(uint32_t shaderType, const std::string& sourceCode)
{
    auto shader = std::make_shared<Shader>(shaderType);
    return addCompiledShader(shader, shader->compileSourceCode(sourceCode));
}

bool ShaderProgram::addShaderFromSourceFile(uint32_t shaderType, const std::string& sourceFile)
{
    auto shader = std::make_shared<Shader>(shaderType);
    return addCompiledShader(shader, shader->compileSourceFile(sourceFile));
}

bool ShaderProgram::addCompiledShader(const ShaderPtr& shader, bool compiled)
{
    if (!compiled) {
        g_logger.error("Failed to compile shader: {}", shader->log());
        return false;
    }
    // Only a compiled shader is attached; a failed one is destroyed when the caller returns.
    return addShader(shader);
}

bool ShaderProgram::link()
{
    // Linking again would reset the uniforms' values, so a linked program is left as it is.
    if (m_linked)
        return true;
    g_gl.linkProgram(m_programId);
    GLint status = 0;
    g_gl.getProgramiv(m_programId, GL_LINK_STATUS, &status);
    m_linked = status != 0;
    if (!m_linked)
        g_logger.traceWarning(log());
    return m_linked;
}

std::string ShaderProgram::log() const
{
    return readInfoLog(m_programId, g_gl.getProgramiv, g_gl.getProgramInfoLog);
}

bool ShaderProgram::bind()
{
    // True means that the program was really switched; false covers both this case and a failed
    // link, so it is no error sign by itself.
    if (s_currentProgram == m_programId)
        return false;
    if (!m_linked && !link())
        return false;
    g_gl.useProgram(m_programId);
    s_currentProgram = m_programId;
    return true;
}

void ShaderProgram::release()
{
    if (s_currentProgram == 0)
        return;
    g_gl.useProgram(0);
    s_currentProgram = 0;
}

void ShaderProgram::bindAttributeLocation(int location, const char* name)
{
    // GL applies this at the next link, so it has to come before link.
    g_gl.bindAttribLocation(m_programId, static_cast<GLuint>(location), name);
}

void ShaderProgram::bindUniformLocation(int slot, const char* name)
{
    // Needs a linked program; a uniform the linker dropped or does not know gives -1.
    m_uniformLocations[slot] = g_gl.getUniformLocation(m_programId, name);
}
