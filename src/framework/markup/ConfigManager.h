#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/markup/Config.h"

// The settings document, the further documents scripts load by name, and the
// values of config.ini read once at start-up.
class ConfigManager
{
public:
    // config.ini: atlas sizes for the graphics and font names that override the
    // game's own.
    struct PublicConfig
    {
        uint16_t maxAtlasSize = 8192;
        int16_t mapAtlasSize = 0;
        int16_t foregroundAtlasSize = 2048;
        std::string widgetFontName;
        std::string staticTextFontName;
        std::string animatedTextFontName;
        std::string creatureTextFontName;
        std::string itemCountFontName;
    };

    // The largest atlas is never smaller than this.
    static constexpr int32_t MinMaxAtlasSize = 2048;

    void init();
    void terminate();

    const ConfigPtr& getSettings() const { return m_settings; }
    ConfigPtr get(const std::string& fileName) const;
    ConfigPtr loadSettings(const std::string& fileName);
    ConfigPtr load(const std::string& fileName);
    bool unload(const std::string& fileName);
    ConfigPtr create(const std::string& fileName);
    void saveSettings();
    void remove(const ConfigPtr& config);

    const PublicConfig& getPublicConfig() const { return m_publicConfig; }
    void loadSetupConfig(const std::string& fileName);

private:
    ConfigPtr m_settings;
    std::vector<ConfigPtr> m_configs;
    PublicConfig m_publicConfig;
};

extern ConfigManager g_configs;
