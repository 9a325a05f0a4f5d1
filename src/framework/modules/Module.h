#pragma once

#include "framework/lua/LuaObject.h"
#include "framework/markup/ZRMLNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LuaInterface;
class Module;
using ModulePtr = std::shared_ptr<Module>;

// A named bundle of Lua scripts described by a ".zrmod" descriptor. Every
// module owns an environment table for its scripts; a sandboxed module runs its
// scripts inside it (missing keys fall back to the globals), any module
// publishes it in package.loaded under its name while it is loaded.
class Module : public LuaObject
{
public:
    // A device entry: (device type, operating system); 0 matches any.
    using DeviceEntry = std::pair<int32_t, int32_t>;
    // Code text and the chunk name its errors point at.
    using CodeChunk = std::pair<std::string, std::string>;

    explicit Module(std::string_view name);
    ~Module() override;

    bool load();
    void unload();
    bool reload();

    bool canUnload() const { return m_loaded && m_reloadable && !isRequiredByLoadedModule(); }
    bool canReload() const { return m_reloadable && !isRequiredByLoadedModule(); }

    bool isLoaded() const { return m_loaded; }
    bool isEnabled() const { return m_enabled; }
    bool isReloadble() const { return m_reloadable; }
    bool isSandboxed() const { return m_sandboxed; }
    bool isAutoLoad() const { return m_autoLoad; }
    int32_t getAutoLoadPriority() const { return m_autoLoadPriority; }

    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getWebsite() const { return m_website; }
    const std::string& getVersion() const { return m_version; }

    const std::vector<std::string>& getDependencies() const { return m_dependencies; }
    const std::vector<std::string>& getScripts() const { return m_scripts; }
    const std::vector<std::string>& getLoadLaterModules() const { return m_loadLaterModules; }
    const std::vector<DeviceEntry>& getDevices() const { return m_devices; }
    const CodeChunk& getOnLoadCode() const { return m_onLoadFunc; }
    const CodeChunk& getOnUnloadCode() const { return m_onUnloadFunc; }

    // Script form: pushes the environment table; one result.
    int getSandbox(LuaInterface* lua);

    // Reads the keys of the descriptor's "Module" node; throws ZRMLException on a
    // value of the wrong type, keeping what was read before it.
    void readDescriptor(const ZRMLNodePtr& moduleNode);
    bool matchesPlatform() const;
    bool dependsOn(std::string_view name, bool recursive) const;
    bool isRequiredByLoadedModule() const;

    // Loads may nest (dependencies, load-later modules) this deep at most.
    static constexpr int MaxNestedLoads = 200;

private:
    static int s_nestedLoads;

    void loadDependencies();
    void runScripts();
    // Loads and calls an on-load or on-unload chunk in the module's environment.
    void runCode(const CodeChunk& code);
    void publishSandbox(bool published);
    void clearSandbox();

    bool m_enabled = true;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_unloading = false;
    bool m_autoLoad = false;
    bool m_reloadable = false;
    bool m_sandboxed = false;
    int32_t m_autoLoadPriority = 0;
    int32_t m_sandboxEnv = -1;
    uint32_t m_sandboxStateGeneration = 0;
    CodeChunk m_onLoadFunc;
    CodeChunk m_onUnloadFunc;
    std::string m_name;
    std::string m_description;
    std::string m_author;
    std::string m_website;
    std::string m_version;
    std::vector<std::string> m_dependencies;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_loadLaterModules;
    std::vector<DeviceEntry> m_devices;
};
