#include "framework/modules/Module.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/core/stdext/Time.h"
#include "framework/lua/LuaInterface.h"
#include "framework/modules/ModuleManager.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace {

// A name without the extension of its last path component. A leading "." of
// the component starts no extension, so "." and ".." keep theirs.
std::string removeExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= componentStart)
        return path;
    return path.substr(0, dot);
}

// The values of a list key's children, in document order. A key written with a
// value of its own but without children gives nothing.
std::vector<std::string> listValues(const ZRMLNodePtr& moduleNode, std::string_view key)
{
    std::vector<std::string> values;
    if (const ZRMLNodePtr node = moduleNode->findChild(key)) {
        for (const ZRMLNodePtr& child : node->getChildren())
            values.push_back(child->valueAs<std::string>());
    }
    return values;
}

// Runs module code in its environment (the sandbox when sandboxed, else the
// globals) and afterwards puts back whatever environment the running thread had
// before. A load nested in another module's scripts (a script that loads a
// module) therefore neither runs in the caller's sandbox nor leaves its own
// installed for the caller's remaining scripts.
class ModuleCodeScope
{
public:
    ModuleCodeScope(bool sandboxed, int sandboxRef)
    {
        g_lua.pushThread();
        g_lua.getEnv();
        m_previousRef = g_lua.ref();
        g_lua.pop();
        if (sandboxed)
            g_lua.setThreadEnvironment(sandboxRef);
        else
            g_lua.restoreGlobalEnvironment();
    }
    ~ModuleCodeScope()
    {
        g_lua.setThreadEnvironment(m_previousRef);
        g_lua.unref(m_previousRef);
    }
    ModuleCodeScope(const ModuleCodeScope&) = delete;
    ModuleCodeScope& operator=(const ModuleCodeScope&) = delete;

private:
    int m_previousRef = -1;
};

} // namespace

int Module::s_nestedLoads = 0;

Module::Module(std::string_view name) : m_name(name)
{
    if (g_lua.hasState()) {
        m_sandboxEnv = g_lua.createSandboxTable();
        m_sandboxStateGeneration = g_lua.stateGeneration();
    }
}

Module::~Module()
{
    g_lua.releaseObjectRef(m_sandboxEnv, m_sandboxStateGeneration);
}

int Module::getSandbox(LuaInterface* lua)
{
    lua->getRef(m_sandboxEnv);
    return 1;
}

// ---------------------------------------------------------------------------
// Descriptor

void Module::readDescriptor(const ZRMLNodePtr& moduleNode)
{
    m_description = moduleNode->valueAt("description", "none");
    m_author = moduleNode->valueAt("author", "none");
    m_website = moduleNode->valueAt("website", "none");
    m_version = moduleNode->valueAt("version", "none");
    m_enabled = moduleNode->valueAt<bool>("enabled", true);
    m_autoLoad = moduleNode->valueAt<bool>("autoload", false);
    m_reloadable = moduleNode->valueAt<bool>("reloadable", true);
    m_sandboxed = moduleNode->valueAt<bool>("sandboxed", false);
    m_autoLoadPriority = moduleNode->valueAt<int>("autoload-priority", 9999);

    // Each list is replaced as a whole: reading a descriptor again (a second
    // discovery pass) must not pile the new entries on top of the old ones.
    m_devices.clear();
    for (const std::string& value : listValues(moduleNode, "devices")) {
        const std::vector<std::string> parts = stdext::split(value, ":");
        if (parts.empty())
            continue;
        const int32_t device = Platform::getDeviceTypeByName(parts[0]);
        const int32_t os = parts.size() > 1 ? Platform::getOsByName(parts[1]) : 0;
        m_devices.emplace_back(device, os);
    }

    m_dependencies = listValues(moduleNode, "dependencies");

    m_scripts.clear();
    if (const ZRMLNodePtr scriptsNode = moduleNode->findChild("scripts")) {
        for (const ZRMLNodePtr& child : scriptsNode->getChildren()) {
            std::string script = removeExtension(stdext::resolvePath(child->valueAs<std::string>(), scriptsNode->source()));
            if (!script.ends_with('*')) {
                m_scripts.push_back(std::move(script));
                continue;
            }
            script.pop_back();
            if (script.ends_with('/'))
                script.pop_back();
            for (const std::string& file : g_resources.listDirectoryFiles(script, true, false, true)) {
                if (!g_resources.isFileType(file, "lua"))
                    continue;
                std::string name = removeExtension(file);
                if (std::find(m_scripts.begin(), m_scripts.end(), name) == m_scripts.end())
                    m_scripts.push_back(std::move(name));
            }
        }
    }

    m_loadLaterModules = listValues(moduleNode, "load-later");

    // Code missing from the descriptor is empty, also on a re-read: a module
    // whose descriptor dropped its on-unload code must not keep running it.
    for (auto& [tag, code] : {std::pair<std::string_view, CodeChunk*>{"@onLoad", &m_onLoadFunc},
                              std::pair<std::string_view, CodeChunk*>{"@onUnload", &m_onUnloadFunc}}) {
        if (const ZRMLNodePtr node = moduleNode->findChild(tag))
            *code = {node->valueAs<std::string>(), "@" + node->source() + ":[" + node->tag() + "]"};
        else
            *code = {};
    }
}

// ---------------------------------------------------------------------------
// Dependencies and platform

bool Module::matchesPlatform() const
{
    const Platform::Device current = g_platform.getDevice();
    return std::any_of(m_devices.begin(), m_devices.end(), [&](const DeviceEntry& entry) {
        return (entry.first == 0 || entry.first == current.type) && (entry.second == 0 || entry.second == current.os);
    });
}

bool Module::dependsOn(std::string_view name, bool recursive) const
{
    if (!recursive)
        return std::find(m_dependencies.begin(), m_dependencies.end(), name) != m_dependencies.end();
    // A walk with a list of its own rather than recursion, so that a long
    // chain of dependencies never exhausts the stack; each module once, so a
    // cycle that does not pass through this one (A -> B -> C -> B) ends too.
    std::unordered_set<const Module*> visited{this};
    std::vector<const Module*> pending{this};
    while (!pending.empty()) {
        const Module* module = pending.back();
        pending.pop_back();
        if (std::find(module->m_dependencies.begin(), module->m_dependencies.end(), name) != module->m_dependencies.end())
            return true;
        for (const std::string& dependencyName : module->m_dependencies) {
            const ModulePtr dependency = g_modules.getModule(dependencyName);
            if (dependency && visited.insert(dependency.get()).second)
                pending.push_back(dependency.get());
        }
    }
    return false;
}

bool Module::isRequiredByLoadedModule() const
{
    for (const ModulePtr& module : g_modules.getModules()) {
        if (module->isLoaded() && module->dependsOn(m_name, false))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Loading and unloading

void Module::publishSandbox(bool published)
{
    g_lua.getGlobalField("package", "loaded");
    if (published)
        g_lua.getRef(m_sandboxEnv);
    else
        g_lua.pushNil();
    g_lua.setField(m_name);
    g_lua.pop();
}

void Module::clearSandbox()
{
    g_lua.getRef(m_sandboxEnv);
    if (g_lua.isTable())
        g_lua.clearTable();
    g_lua.pop();
}

void Module::loadDependencies()
{
    for (const std::string& dependencyName : m_dependencies) {
        if (dependencyName == m_name)
            throw stdext::exception("cannot depend on itself");
        const ModulePtr dependency = g_modules.getModule(dependencyName);
        if (!dependency)
            throw stdext::exception("dependency '{}' was not found", dependencyName);
        if (g_modules.dependOnEachOther(*this, *dependency))
            throw stdext::exception("dependency '{}' is recursively depending on itself", dependencyName);
        if (!dependency->isLoaded() && !dependency->load())
            throw stdext::exception("dependency '{}' has failed to load", dependencyName);
    }
}

void Module::runScripts()
{
    for (const std::string& script : m_scripts) {
        g_lua.loadScriptFile(script);
        g_lua.protectedCall(0, 0);
    }
}

void Module::runCode(const CodeChunk& code)
{
    if (code.first.empty())
        return;
    g_lua.loadBuffer(code.first, code.second);
    if (m_sandboxed) {
        g_lua.getRef(m_sandboxEnv);
        g_lua.setEnv();
    }
    g_lua.protectedCall(0, 0);
}

bool Module::load()
{
    // A load under way counts as done: a script that loads its own module, or
    // a load-later list that leads back to a module still loading its
    // dependencies, would otherwise run the scripts again or never end.
    if (m_loaded || m_loading || !m_enabled || (!m_devices.empty() && !matchesPlatform()))
        return true;
    // Each dependency and load-later module loads inside this call: a chain
    // of thousands would exhaust the stack.
    if (s_nestedLoads >= MaxNestedLoads) {
        g_logger.error("Unable to load module '{}': modules nest deeper than {} loads", m_name, MaxNestedLoads);
        return false;
    }
    m_loading = true;
    ++s_nestedLoads;
    struct LoadingDone
    {
        bool& loading;
        ~LoadingDone()
        {
            loading = false;
            --s_nestedLoads;
        }
    } loadingDone{m_loading};

    const int64_t startTime = stdext::steadyMillis();
    const ModulePtr self = static_self_cast<Module>();
    // Loads nest (dependencies, load-later modules, scripts that load modules);
    // each one hands the current module back to the load it interrupted.
    const ModulePtr previousModule = g_modules.getCurrentModule();
    g_modules.setCurrentModule(self);
    const int stackSize = g_lua.stackSize();

    try {
        publishSandbox(true);
        loadDependencies();
        {
            const ModuleCodeScope scope(m_sandboxed, m_sandboxEnv);
            runScripts();
            runCode(m_onLoadFunc);
        }
        m_loaded = true;
        g_logger.debug("Loaded module '{}' ({:.2f}s)", m_name, static_cast<double>(stdext::steadyMillis() - startTime) / 1000.0);
    } catch (const std::exception& e) {
        if (g_lua.stackSize() > stackSize)
            g_lua.pop(g_lua.stackSize() - stackSize);
        publishSandbox(false);
        // A failed load leaves an empty environment, so a later attempt starts
        // from the state a fresh module would have.
        clearSandbox();
        g_logger.error("Unable to load module '{}': {}", m_name, e.what());
        g_modules.setCurrentModule(previousModule);
        return false;
    }

    g_modules.refreshLoadOrder(self);

    for (const std::string& laterName : m_loadLaterModules) {
        if (const ModulePtr later = g_modules.getModule(laterName)) {
            if (!later->isLoaded())
                later->load();
        } else {
            g_logger.error("Unable to find module '{}' required by '{}'", laterName, m_name);
        }
    }

    g_modules.setCurrentModule(previousModule);
    return true;
}

void Module::unload()
{
    // On-unload code that unloads its own module must not start over.
    if (!m_loaded || m_unloading)
        return;
    m_unloading = true;

    const int stackSize = g_lua.stackSize();
    try {
        const ModuleCodeScope scope(m_sandboxed, m_sandboxEnv);
        runCode(m_onUnloadFunc);
    } catch (const std::exception& e) {
        if (g_lua.stackSize() > stackSize)
            g_lua.pop(g_lua.stackSize() - stackSize);
        g_logger.error("Unable to unload module '{}': {}", m_name, e.what());
    }

    clearSandbox();
    publishSandbox(false);
    m_loaded = false;
    m_unloading = false;
    g_modules.refreshLoadOrder(static_self_cast<Module>());
}

bool Module::reload()
{
    unload();
    return load();
}
