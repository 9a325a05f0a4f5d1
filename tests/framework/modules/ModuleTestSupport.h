#pragma once

#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaTestSupport.h"
#include "framework/modules/ModuleManager.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// A temporary work directory mounted as the root of the virtual file system, a
// fresh script state whose global "events" list the test modules append to, and
// an empty module manager.
class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_modules");
        root.write("init.lua", "");
        ASSERT_TRUE(g_resources.findWorkDirectoryAmong({root.slashed()}, "init.lua"));
        g_lua.init();
        run("events = {}");
        m_savedDevice = g_platform.getDevice();
        g_platform.setDevice({Platform::Desktop, Platform::Linux});
    }

    void TearDown() override
    {
        g_modules.clear();
        g_modules.setCurrentModule(nullptr);
        g_platform.setDevice(m_savedDevice);
        g_lua.terminate();
        g_resources.terminate();
    }

    // Writes a descriptor: "Module" followed by the given lines, each indented.
    void writeDescriptor(std::string_view path, const std::vector<std::string>& lines) const
    {
        std::string text = "Module\n";
        for (const std::string& line : lines)
            text += "  " + line + "\n";
        root.write(path, text);
    }

    // A module "name" in /name/name.zrmod with one script that records its load
    // and an on-unload that records its unload. Extra descriptor lines follow.
    void writeRecordingModule(const std::string& name, const std::vector<std::string>& extra = {}) const
    {
        std::vector<std::string> lines{"name: " + name, "scripts: [" + name + "]",
                                       "@onUnload: table.insert(events, '" + name + ":unload')"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        writeDescriptor(name + "/" + name + ".zrmod", lines);
        root.write(name + "/" + name + ".lua", "table.insert(events, '" + name + ":load')\n");
    }

    static void run(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    template<typename T>
    static T eval(std::string_view expression)
    {
        g_lua.loadBuffer("return " + std::string(expression), "=test");
        g_lua.protectedCall(0, 1);
        return g_lua.popValue<T>();
    }

    // The "events" list, then emptied.
    static std::vector<std::string> takeEvents()
    {
        std::vector<std::string> events;
        const int count = eval<int>("#events");
        for (int i = 1; i <= count; ++i)
            events.push_back(eval<std::string>("events[" + std::to_string(i) + "]"));
        run("events = {}");
        return events;
    }

    static std::vector<std::string> moduleNames()
    {
        std::vector<std::string> names;
        for (const ModulePtr& module : g_modules.getModules())
            names.push_back(module->getName());
        return names;
    }

    // The text of each error line, in order.
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> lines;
        for (const LogCapture::Line& line : log.lines())
            if (line.level == Fw::LogError)
                lines.push_back(line.text);
        return lines;
    }

    TemporaryDirectory root{"zrc-modules"};
    LogCapture log;

private:
    Platform::Device m_savedDevice;
};
