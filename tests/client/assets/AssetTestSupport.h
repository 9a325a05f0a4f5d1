#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "framework/resources/ResourceManager.h"
#include "support/DatWriter.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

// A temporary directory on the search path for the asset files a test
// writes, the thing-type manager initialised, and the game set to a client
// version and its features. Everything is put back afterwards.
class AssetFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_assets");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(LastVersion);
        g_things.init();
    }
    void TearDown() override
    {
        g_things.terminate();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
    }

    static constexpr uint16_t LastVersion = 1500;

    // A new client version clears the features, so they come after it.
    static void setGame(uint16_t version, const std::vector<uint8_t>& features = {})
    {
        g_game.setClientVersion(version);
        for (uint8_t feature : features)
            g_game.enableFeature(feature);
    }

    // Writes the bytes as "<name>" in the directory and loads it.
    bool loadDat(const std::string& bytes, const std::string& name = "things.dat")
    {
        dir.write(name, bytes);
        return g_things.loadDat("/" + name);
    }

    // The error lines logged since the last call.
    std::vector<std::string> takeErrors()
    {
        std::vector<std::string> errors;
        const auto lines = log.lines();
        for (size_t i = m_seenLines; i < lines.size(); ++i) {
            if (lines[i].level == Fw::LogError)
                errors.push_back(lines[i].text);
        }
        m_seenLines = lines.size();
        return errors;
    }

    TemporaryDirectory dir{"zrc-assets"};
    LogCapture log;

private:
    size_t m_seenLines = 0;
};
