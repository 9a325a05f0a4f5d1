#include "framework/modules/ModuleManager.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/WorkerPool.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <exception>

ModuleManager g_modules;

namespace {

// Between two file checks of live reload, in milliseconds.
constexpr int AutoReloadCheckInterval = 500;

// Set while a live-reload check runs on the worker pool: one check at a time.
std::atomic<bool> g_checkingModuleFiles{false};

} // namespace

// ---------------------------------------------------------------------------
// Discovery

void ModuleManager::discoverModules()
{
    m_autoLoadModules.clear();
    for (const std::string& entry : g_resources.listDirectoryFiles("/")) {
        const std::string directory = "/" + entry;
        for (const std::string& file : g_resources.listDirectoryFiles(directory)) {
            if (!g_resources.isFileType(file, "zrmod"))
                continue;
            const ModulePtr module = discoverModule(directory + "/" + file);
            // A new module whose descriptor failed half-way is not in the list;
            // it must not be loaded on the strength of the keys read before the
            // failure either.
            if (module && module->isAutoLoad() && getModule(module->getName()) == module)
                m_autoLoadModules.emplace(module->getAutoLoadPriority(), module);
        }
    }
}

ModulePtr ModuleManager::discoverModule(const std::string& moduleFile)
{
    ModulePtr module;
    try {
        const ZRMLDocumentPtr document = ZRMLDocument::parse(moduleFile, {});
        const ZRMLNodePtr moduleNode = document->getChildByTag("Module");
        const std::string name = moduleNode->valueAt<std::string>("name");
        // The name is the module's key and, for live reload, the directory it
        // is watched through: an empty one would stand for the whole root.
        if (name.empty())
            throw stdext::exception("module name is empty");

        bool isNew = false;
        module = getModule(name);
        if (!module) {
            module = std::make_shared<Module>(name);
            isNew = true;
        }
        m_cyclesKnown = false;
        module->readDescriptor(moduleNode);
        // Only a module whose descriptor was read to the end joins the list.
        if (isNew) {
            m_modules.push_back(module);
            m_modulesByName.emplace(name, module);
        }
    } catch (const std::exception& e) {
        g_logger.error("Unable to discover module from file '{}': {}", moduleFile, e.what());
    }
    return module;
}

// ---------------------------------------------------------------------------
// Loading and unloading

void ModuleManager::autoLoadModules(int32_t maxPriority)
{
    // A copy: a module's scripts may start another discovery pass.
    const std::multimap<int32_t, ModulePtr> autoLoadModules = m_autoLoadModules;
    for (const auto& [priority, module] : autoLoadModules) {
        if (priority > maxPriority)
            break;
        module->load();
    }
}

void ModuleManager::ensureModuleLoaded(std::string_view moduleName)
{
    const ModulePtr module = getModule(moduleName);
    if (!module || !module->load())
        g_logger.fatal("Unable to load '{}' module", moduleName);
}

void ModuleManager::unloadModules()
{
    const std::deque<ModulePtr> modules = m_modules;
    for (const ModulePtr& module : modules)
        module->unload();
}

void ModuleManager::reloadModules()
{
    // A module that loaded modules still need can be unloaded only after them,
    // so a few passes are made; the module unloaded last loads first.
    constexpr int Passes = 10;
    std::deque<ModulePtr> toLoad;
    for (int pass = 0; pass < Passes; ++pass) {
        const std::deque<ModulePtr> modules = m_modules;
        for (const ModulePtr& module : modules) {
            if (module->isLoaded() && module->canUnload()) {
                module->unload();
                toLoad.push_front(module);
            }
        }
    }
    for (const ModulePtr& module : toLoad)
        module->load();
}

void ModuleManager::clear()
{
    m_modules.clear();
    m_modulesByName.clear();
    m_autoLoadModules.clear();
    m_cycleOf.clear();
    m_cyclesKnown = false;
}

ModulePtr ModuleManager::getModule(std::string_view moduleName) const
{
    const auto it = m_modulesByName.find(std::string(moduleName));
    return it == m_modulesByName.end() ? nullptr : it->second;
}

bool ModuleManager::dependOnEachOther(const Module& first, const Module& second)
{
    if (!m_cyclesKnown)
        findDependencyCycles();
    const auto a = m_cycleOf.find(&first);
    const auto b = m_cycleOf.find(&second);
    return a != m_cycleOf.end() && b != m_cycleOf.end() && a->second == b->second;
}

void ModuleManager::findDependencyCycles()
{
    // Tarjan's strongly connected components, with lists of its own in place
    // of recursion so that a chain of any length fits.
    struct Visit
    {
        size_t index = 0;
        size_t lowest = 0;
        bool onStack = false;
    };
    std::unordered_map<const Module*, Visit> visits;
    std::vector<const Module*> stack;
    std::vector<std::pair<const Module*, size_t>> walk; // module, next dependency to follow
    size_t counter = 0;
    size_t components = 0;
    m_cycleOf.clear();

    const auto enter = [&](const Module* module) {
        visits[module] = Visit{counter, counter, true};
        ++counter;
        stack.push_back(module);
        walk.emplace_back(module, 0);
    };
    for (const ModulePtr& root : m_modules) {
        if (visits.contains(root.get()))
            continue;
        enter(root.get());
        while (!walk.empty()) {
            auto& [module, next] = walk.back();
            const std::vector<std::string>& dependencies = module->getDependencies();
            if (next < dependencies.size()) {
                const ModulePtr dependency = getModule(dependencies[next++]);
                if (!dependency)
                    continue;
                const auto found = visits.find(dependency.get());
                if (found == visits.end())
                    enter(dependency.get());
                else if (found->second.onStack)
                    visits[module].lowest = std::min(visits[module].lowest, found->second.index);
                continue;
            }
            const Module* done = module;
            walk.pop_back();
            Visit& visit = visits[done];
            if (!walk.empty()) {
                Visit& parent = visits[walk.back().first];
                parent.lowest = std::min(parent.lowest, visit.lowest);
            }
            if (visit.lowest != visit.index)
                continue;
            const Module* member = nullptr;
            do {
                member = stack.back();
                stack.pop_back();
                visits[member].onStack = false;
                m_cycleOf[member] = components;
            } while (member != done);
            ++components;
        }
    }
    m_cyclesKnown = true;
}

void ModuleManager::refreshLoadOrder(const ModulePtr& module)
{
    const auto it = std::find(m_modules.begin(), m_modules.end(), module);
    if (it != m_modules.end())
        m_modules.erase(it);
    if (module->isLoaded())
        m_modules.push_front(module);
    else
        m_modules.push_back(module);
}

// ---------------------------------------------------------------------------
// Live reload

void ModuleManager::enableAutoReload()
{
    if (m_autoReloadEnabled)
        return;

    if (m_titleSetter)
        m_titleSetter(" (LIVE RELOAD ENABLED)");
    m_autoReloadEnabled = true;

    const WatchList watchList = buildWatchList();
    g_dispatcher.cycleEventEx("ModuleAutoReload", [watchList] { scheduleCheck(watchList); }, AutoReloadCheckInterval);
}

ModuleManager::WatchList ModuleManager::buildWatchList() const
{
    WatchList watchList;
    for (const ModulePtr& module : m_modules) {
        if (!module->isReloadble())
            continue;
        // The directory named after the module at the root of the search path,
        // wherever its descriptor was found.
        WatchedModule watched{module, {}};
        for (const std::string& path : g_resources.listDirectoryFiles("/" + module->getName(), true, false, true)) {
            const int64_t modifiedTime = g_resources.getFileTime(path);
            if (modifiedTime > 0)
                watched.files.push_back(std::make_shared<FileInfo>(FileInfo{path, modifiedTime}));
        }
        if (watched.files.empty()) {
            g_logger.warning("ERROR: unable to find any file for module(" + module->getName() + ")");
            continue;
        }
        watchList.push_back(std::move(watched));
    }
    return watchList;
}

ModulePtr ModuleManager::findChangedModule(const WatchList& watchList)
{
    for (const WatchedModule& watched : watchList) {
        for (const FileInfoPtr& file : watched.files) {
            const int64_t modifiedTime = g_resources.getFileTime(file->path);
            if (modifiedTime > file->modifiedTime) {
                file->modifiedTime = modifiedTime;
                return watched.module;
            }
        }
    }
    return nullptr;
}

void ModuleManager::scheduleCheck(const WatchList& watchList)
{
    if (!g_threadPool || g_checkingModuleFiles.exchange(true))
        return;
    g_threadPool->detach([watchList] {
        struct CheckDone
        {
            ~CheckDone() { g_checkingModuleFiles.store(false); }
        } done;
        if (const ModulePtr module = findChangedModule(watchList)) {
            g_dispatcher.addEventEx("ModuleReload", [module] {
                g_logger.info("Reloading " + module->getName());
                module->reload();
            });
        }
    });
}
