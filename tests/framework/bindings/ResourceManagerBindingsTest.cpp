#include "BindingsTestSupport.h"

#include "framework/resources/ResourceManager.h"
#include "support/StoredZip.h"
#include "support/TemporaryDirectory.h"

#include <map>
#include <optional>
#include <string>

namespace {

// g_resources over a work directory and a separate write directory (both
// known to scripts as workDir and writeDir, ending in "/"), with downloads
// held in a map.
class ResourceManagerBindings : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        g_resources.init("test_bindings");
        workDir.write("init.lua", "");
        workDir.write("abc.txt", "abc");
        workDir.write("mods/a.lua", "c");
        ASSERT_TRUE(g_resources.findWorkDirectoryAmong({workDir.slashed()}, "init.lua"));
        ASSERT_TRUE(g_resources.setWriteDir(writeDir.slashed()));
        g_resources.setDownloadLookup([this](std::string_view name) -> std::optional<std::string> {
            const auto it = downloads.find(std::string(name));
            if (it == downloads.end())
                return std::nullopt;
            return it->second;
        });

        g_lua.pushString(workDir.slashed());
        g_lua.setGlobal("workDir");
        g_lua.pushString(writeDir.slashed());
        g_lua.setGlobal("writeDir");
        runScript(readScript("support.lua"), "=support.lua");
    }

    void TearDown() override
    {
        g_resources.setDownloadLookup({});
        g_resources.terminate();
        BindingsTest::TearDown();
    }

    TemporaryDirectory workDir{"zrc-bindings-work"};
    TemporaryDirectory writeDir{"zrc-bindings-write"};
    std::map<std::string, std::string> downloads{
        {"plain.txt", "downloaded"},
        {"update.zip", makeStoredZip({{"top/x.lua", "x"}, {"top/../../evil", "e"}})},
        {"broken.zip", "not an archive"},
    };
};

TEST_F(ResourceManagerBindings, ScriptRunsWithoutErrors)
{
    runScript(readScript("resources.lua"), "=resources.lua");
    EXPECT_FALSE(std::filesystem::exists(writeDir.path().parent_path() / "evil"));
    EXPECT_FALSE(std::filesystem::exists(workDir.path().parent_path() / "evil"));
}

}
