/*
 * Keeps the registry of named shader programs and turns script requests into main thread events. A
 * create call posts an event that builds a program and registers it under its name and next id;
 * the setup calls post events that look the name up again and change the program found. The map
 * serves lookups by name and the vector lookups by id, both under one shared mutex. Since the work
 * is posted, a caller gets no result: failures are only logged, and unknown names are passed over
 * in silence.
 */
#include "framework/graphics/ShaderManager.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/PainterShaderSources.h"
#include "framework/resources/ResourceManager.h"

#include <mutex>
#include <utility>

ShaderManager g_shaders;

void ShaderManager::init()
{
    // Unbinds whatever program is recorded as current, so that the record and GL both start from
    // no program.
    ShaderProgram::release();
}

void ShaderManager::terminate()
{
    clear();
}

void ShaderManager::clear()
{
    // The draw pool lets go of its screen shader before the registry is emptied. This happens
    // outside the lock, which covers only the two containers.
    g_drawPool.setScreenShader(nullptr);
    // One exclusive lock spans both containers, so no lookup can find a program by id that is
    // already gone by name.
    std::unique_lock lock(m_mutex);
    m_shaders.clear();
    m_shadersVector.clear();
}

void ShaderManager::registerShader(const std::string& name, const PainterShaderProgramPtr& program)
{
    std::unique_lock lock(m_mutex);
    // A taken name leaves the vector untouched too: the new program gets no id and is dropped with
    // the caller's last pointer to it.
    if (!m_shaders.try_emplace(name, program).second)
        return;
    // The push comes before the id is taken from the size, so the first program gets 1 and 0 stays
    // free to mean none.
    m_shadersVector.push_back(program);
    // Eight bits: the 256th program gets 0, no shader, and the 257th 1 again.
    program->setId(static_cast<uint8_t>(m_shadersVector.size()));
}

PainterShaderProgramPtr ShaderManager::getShader(const std::string& name) const
{
    std::shared_lock lock(m_mutex);
    const auto it = m_shaders.find(name);
    return it != m_shaders.end() ? it->second : nullptr;
}

PainterShaderProgramPtr ShaderManager::getShaderById(uint8_t id) const
{
    std::shared_lock lock(m_mutex);
    // With three programs, id 3 reads index 2, while 0 and 4 give null. Without the test for 0 the
    // index would wrap below the start of the vector.
    if (id == 0 || id > m_shadersVector.size())
        return nullptr;
    return m_shadersVector[id - 1];
}

size_t ShaderManager::getShaderCount() const
{
    std::shared_lock lock(m_mutex);
    return m_shadersVector.size();
}

void ShaderManager::createShader(const std::string& name, bool useFramebuffer)
{
    // The event copies the name, since the caller's string may be gone when it runs. The program
    // is registered with no shaders attached and not linked.
    g_mainDispatcher.addEventEx("CreateShader", [this, name, useFramebuffer] {
        auto program = std::make_shared<PainterShaderProgram>();
        program->setUseFramebuffer(useFramebuffer);
        registerShader(name, program);
    });
}

// Both error texts come ready made from the caller, which knows the shader's name; here they are
// only logged. On failure the half-built program is destroyed on return, and its destructor posts
// the deletion of the GL object.
PainterShaderProgramPtr ShaderManager::buildFragmentProgram(bool useFramebuffer, bool fromFile,
                                                            const std::string& fragment, const std::string& loadError,
                                                            const std::string& linkError)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->setUseFramebuffer(useFramebuffer);
    // The built-in source compiles; were it not to, the link says so.
    program->addShaderFromSourceCode(GL_VERTEX_SHADER, PainterShaderSources::texturedVertex());
    // Either way the compiler's own log is written further down, when the shader does not compile;
    // the text logged below adds which script shader it was.
    const bool added = fromFile ? program->addShaderFromSourceFile(GL_FRAGMENT_SHADER, fragment)
                                : program->addShaderFromSourceCode(GL_FRAGMENT_SHADER, fragment);
    if (!added) {
        g_logger.error(loadError);
        return nullptr;
    }
    // Linked here rather than at the first bind, so that a bad shader is reported at creation and
    // is never registered.
    if (!program->link()) {
        g_logger.error(linkError);
        return nullptr;
    }
    return program;
}

void ShaderManager::createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer)
{
    // The path is resolved during the call, on the caller's thread; only the guess of the
    // extension waits for the event.
    const std::string path = g_resources.resolvePath(file);
    g_mainDispatcher.addEventEx("CreateFragmentShader", [this, name, path, useFramebuffer] {
        const std::string fragmentFile = g_resources.guessFilePath(path, "frag");
        auto program = buildFragmentProgram(
            useFramebuffer, true, fragmentFile,
            fmt::format("Unable to load fragment shader '{}' from source file '{}'", name, fragmentFile),
            fmt::format("Unable to link shader '{}' from file '{}'", name, fragmentFile));
        // A failed build leaves the name free, so a later call can still register a program under
        // it.
        if (program)
            registerShader(name, program);
    });
}

void ShaderManager::createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer)
{
    g_mainDispatcher.addEventEx("CreateFragmentShaderFromCode", [this, name, code, useFramebuffer] {
        auto program =
            buildFragmentProgram(useFramebuffer, false, code, fmt::format("Unable to load fragment shader '{}'", name),
                                 fmt::format("Unable to link shader '{}'", name));
        if (program)
            registerShader(name, program);
    });
}

// The uniform names are carried as bare pointers into the event, so they must outlive it; the
// string literals passed by the setup methods do. Each slot must be below
// ShaderProgram::MaxUniformLocations, as it indexes an array unchecked.
void ShaderManager::setupUniforms(const std::string& name, std::vector<std::pair<int, const char*>> uniforms)
{
    g_mainDispatcher.addEventEx("SetupShader", [this, name, uniforms = std::move(uniforms)] {
        // Looked up when the event runs, not at the call, so that a program whose creation was
        // itself posted can be found.
        const PainterShaderProgramPtr program = getShader(name);
        if (!program)
            return;
        for (const auto& [slot, uniform] : uniforms)
            program->bindUniformLocation(slot, uniform);
    });
}

void ShaderManager::setupItemShader(const std::string& name)
{
    setupUniforms(name, {{PainterShaderProgram::ITEM_ID_UNIFORM, "u_ItemId"}});
}

void ShaderManager::setupOutfitShader(const std::string& name)
{
    setupUniforms(name, {{PainterShaderProgram::OUTFIT_ID_UNIFORM, "u_OutfitId"}});
}

void ShaderManager::setupMountShader(const std::string& name)
{
    setupUniforms(name, {{PainterShaderProgram::MOUNT_ID_UNIFORM, "u_MountId"}});
}

void ShaderManager::setupMapShader(const std::string& name)
{
    setupUniforms(name,
                  {{PainterShaderProgram::MAP_CENTER_COORD, "u_MapCenterCoord"},
                   {PainterShaderProgram::MAP_GLOBAL_COORD, "u_MapGlobalCoord"},
                   {PainterShaderProgram::MAP_WALKOFFSET, "u_WalkOffset"},
                   {PainterShaderProgram::MAP_ZOOM, "u_MapZoom"}});
}

void ShaderManager::setupTextShader(const std::string& name)
{
    setupUniforms(name,
                  {{PainterShaderProgram::TEXT_OFFSET, "u_Offset"}, {PainterShaderProgram::TEXT_CENTER, "u_Center"}});
}

void ShaderManager::setScreenShader(const std::string& name)
{
    // An empty name turns the screen shader off. An unknown name does the same, because getShader
    // then gives null.
    g_mainDispatcher.addEventEx("SetScreenShader",
                                [this, name] { g_drawPool.setScreenShader(name.empty() ? nullptr : getShader(name)); });
}

void ShaderManager::addMultiTexture(const std::string& name, const std::string& file)
{
    // Resolved at the call, as in createFragmentShader; the program is looked up later, in the
    // event.
    const std::string path = g_resources.resolvePath(file);
    g_mainDispatcher.addEventEx("AddMultiTexture", [this, name, path] {
        if (const PainterShaderProgramPtr program = getShader(name))
            program->addMultiTexture(path);
    });
}
