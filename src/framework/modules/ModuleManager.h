#pragma once

#include "framework/modules/Module.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Knows every module found in the virtual file system and loads them on
// request in dependency order (g_modules). Runs on the thread that runs
// scripts; nothing here is locked.
class ModuleManager
{
public:
    // One watched file of live reload. Shared, so that every copy of the watch
    // list sees the times that a check has recorded.
    struct FileInfo
    {
        std::string path;
        int64_t modifiedTime = 0;
    };
    using FileInfoPtr = std::shared_ptr<FileInfo>;
    struct WatchedModule
    {
        ModulePtr module;
        std::vector<FileInfoPtr> files;
    };
    using WatchList = std::vector<WatchedModule>;

    void discoverModules();
    ModulePtr discoverModule(const std::string& moduleFile);
    void autoLoadModules(int32_t maxPriority);
    void ensureModuleLoaded(std::string_view moduleName);
    void unloadModules();
    void reloadModules();
    void clear();

    ModulePtr getModule(std::string_view moduleName) const;
    // True when each of two modules reaches the other through the dependency
    // lists of known modules. Answered from the dependency graph's cycles,
    // worked out once per set of descriptors, in time linear in modules plus
    // dependencies.
    bool dependOnEachOther(const Module& first, const Module& second);
    std::deque<ModulePtr> getModules() const { return m_modules; }
    ModulePtr getCurrentModule() const { return m_currentModule; }
    void setCurrentModule(const ModulePtr& module) { m_currentModule = module; }

    // Keeps the list ordered: loaded modules first, most recently loaded first.
    void refreshLoadOrder(const ModulePtr& module);

    // Live reload: watches the files of every reloadable module and reloads a
    // module on the logic thread when one of its files gets newer.
    void enableAutoReload();
    // Sets the window title to the application's name followed by the given
    // text; the application installs it, since only it knows its name.
    using TitleSetter = std::function<void(std::string_view suffix)>;
    void setTitleSetter(TitleSetter setter) { m_titleSetter = std::move(setter); }
    bool isAutoReloadEnabled() const { return m_autoReloadEnabled; }

    // The files enableAutoReload watches, as it would build them now.
    WatchList buildWatchList() const;
    // One check over the watch list: the first module with a newer file, or null.
    // Records the newer time, so the same change is found once.
    static ModulePtr findChangedModule(const WatchList& watchList);

private:
    static void scheduleCheck(const WatchList& watchList);

    // Numbers the modules so that two share a number exactly when they lie on
    // one cycle of dependencies.
    void findDependencyCycles();

    std::deque<ModulePtr> m_modules;
    std::unordered_map<std::string, ModulePtr> m_modulesByName;
    std::unordered_map<const Module*, size_t> m_cycleOf;
    bool m_cyclesKnown = false;
    std::multimap<int32_t, ModulePtr> m_autoLoadModules;
    ModulePtr m_currentModule;
    bool m_autoReloadEnabled = false;
    TitleSetter m_titleSetter;
};

extern ModuleManager g_modules;
