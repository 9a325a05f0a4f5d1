#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/core/GameProfile.h"
#include "client/core/SessionProfile.h"
#include "framework/resources/ResourceManager.h"
#include "support/DatWriter.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

// A temporary directory on the search path for the asset files a test
// writes, the thing-type manager initialised, and a profile of a client
// version and its features for the readers, installed too for the code that
// reads it while it runs, so that no session is needed. Everything is put back
// afterwards.
class AssetFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_assets");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(LastVersion);
        g_things.init();
        m_previousProfile = &Zrc::sessionProfile();
        Zrc::installSessionProfile(&profile);
    }
    void TearDown() override
    {
        Zrc::installSessionProfile(m_previousProfile);
        g_things.terminate();
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
    }

    static constexpr uint16_t LastVersion = 1500;

    // The profile of a client version with only these features.
    void setGame(uint16_t version, const std::vector<uint8_t>& features = {})
    {
        profile = Zrc::GameProfile{};
        profile.clientVersion = version;
        for (uint8_t feature : features)
            profile.features.set(feature);
    }

    // Writes the bytes as "<name>" in the directory and loads it.
    bool loadDat(const std::string& bytes, const std::string& name = "things.dat")
    {
        dir.write(name, bytes);
        return g_things.loadDat("/" + name, profile);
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

    Zrc::GameProfile profile;
    const Zrc::GameProfile* m_previousProfile = nullptr;
    TemporaryDirectory dir{"zrc-assets"};
    LogCapture log;

private:
    size_t m_seenLines = 0;
};
