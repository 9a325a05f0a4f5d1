#pragma once

#include <gtest/gtest.h>

#include "framework/markup/ConfigManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

// One configuration manager whose files are kept in a temporary directory that
// is both read from and written to, and the lines it logs.
class ConfigManagerFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_markup_config");
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    }
    void TearDown() override
    {
        configs.terminate();
        g_resources.terminate();
    }

    TemporaryDirectory dir{"zrc-config"};
    ConfigManager configs;
    LogCapture log;
};
