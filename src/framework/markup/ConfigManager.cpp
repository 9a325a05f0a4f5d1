#include "framework/markup/ConfigManager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include <ini.h>

#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

ConfigManager g_configs;

namespace {

constexpr std::string_view MissingFileNameError = "Must provide a configuration file to load.";

// The name=value pairs of an INI text, looked up as inih's own reader does:
// section and name without regard to case.
class IniValues
{
public:
    // inih's result: 0, the first faulty line, or negative when nothing was read.
    int parse(const std::string& text) { return ini_parse_string(text.c_str(), &IniValues::store, this); }

    const std::string* find(std::string_view section, std::string_view name) const
    {
        const auto it = m_values.find(makeKey(section, name));
        return it == m_values.end() ? nullptr : &it->second;
    }

    // An integer in inih's own reading (decimal, or hexadecimal after "0x"); a
    // missing key or one that holds no number gives nothing.
    std::optional<long long> integer(std::string_view section, std::string_view name) const
    {
        const std::string* value = find(section, name);
        if (!value)
            return std::nullopt;
        const char* begin = value->c_str();
        char* end = nullptr;
        const long long number = std::strtoll(begin, &end, 0);
        if (end == begin)
            return std::nullopt;
        return number;
    }

    std::string text(std::string_view section, std::string_view name, const std::string& defaultValue) const
    {
        const std::string* value = find(section, name);
        return value ? *value : defaultValue;
    }

private:
    static std::string makeKey(std::string_view section, std::string_view name)
    {
        std::string key;
        key.reserve(section.size() + name.size() + 1);
        key.append(section);
        key += '=';
        key.append(name);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        return key;
    }

    static int store(void* user, const char* section, const char* name, const char* value)
    {
        if (!name)
            return 1;
        // A key given again adds its value on a new line, as inih's own reader
        // does: a number is then read from the first value.
        std::string& stored = static_cast<IniValues*>(user)->m_values[makeKey(section, name)];
        if (!stored.empty())
            stored += '\n';
        stored += value ? value : "";
        return 1;
    }

    std::map<std::string, std::string> m_values;
};

// The INI reader cuts lines into pieces of this many bytes, taking the tail of
// a long comment for a setting: the text reaches it with comments dropped and
// no line longer than that.
constexpr size_t MaxIniLineLength = 198;

// The text up to its first zero byte (as the reader would see it), each comment
// line and each over-long line (with a warning naming it) left empty so that the
// reader's line numbers stay those of the file.
std::string readableIniLines(std::string_view text, const std::string& fileName)
{
    text = text.substr(0, text.find('\0'));
    std::string result;
    result.reserve(text.size());
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        const bool comment = first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
        if (!comment && line.size() > MaxIniLineLength)
            g_logger.warning("Line {} of '{}' is longer than {} characters and is ignored", number, fileName,
                             MaxIniLineLength);
        else if (!comment)
            result.append(line);
        result += '\n';
    }
    return result;
}

// A field holds 16 bits: a value beyond its range is held at the nearest end, so
// a huge atlas size never wraps around into a small or negative one.
template<typename Field>
Field clampToField(long long value, std::string_view key, const std::string& fileName)
{
    constexpr long long low = std::numeric_limits<Field>::min();
    constexpr long long high = std::numeric_limits<Field>::max();
    const long long clamped = std::clamp(value, low, high);
    if (clamped != value)
        g_logger.warning("Value {} of '{}' in '{}' is out of range; {} is used", value, key, fileName, clamped);
    return static_cast<Field>(clamped);
}

}

void ConfigManager::init()
{
    m_settings = std::make_shared<Config>();
    loadSetupConfig("config.ini");
}

void ConfigManager::terminate()
{
    if (m_settings) {
        m_settings->save();
        m_settings->unload();
        m_settings.reset();
    }
    for (const ConfigPtr& config : m_configs)
        config->unload();
    m_configs.clear();
}

ConfigPtr ConfigManager::get(const std::string& fileName) const
{
    const auto it = std::find_if(m_configs.begin(), m_configs.end(),
                                 [&](const ConfigPtr& config) { return config->getFileName() == fileName; });
    return it == m_configs.end() ? nullptr : *it;
}

ConfigPtr ConfigManager::loadSettings(const std::string& fileName)
{
    if (fileName.empty()) {
        g_logger.error(MissingFileNameError);
        return nullptr;
    }
    if (!m_settings)
        return nullptr;
    return m_settings->load(fileName) ? m_settings : nullptr;
}

ConfigPtr ConfigManager::load(const std::string& fileName)
{
    if (fileName.empty()) {
        g_logger.error(MissingFileNameError);
        return nullptr;
    }
    if (ConfigPtr config = get(fileName))
        return config;

    auto config = std::make_shared<Config>();
    if (!config->load(fileName))
        return nullptr;
    m_configs.push_back(config);
    return config;
}

bool ConfigManager::unload(const std::string& fileName)
{
    const ConfigPtr config = get(fileName);
    if (!config)
        return false;
    config->unload();
    remove(config);
    return true;
}

ConfigPtr ConfigManager::create(const std::string& fileName)
{
    if (ConfigPtr config = load(fileName))
        return config;

    auto config = std::make_shared<Config>();
    config->load(fileName);
    config->save();
    m_configs.push_back(config);
    return config;
}

void ConfigManager::saveSettings()
{
    if (m_settings)
        m_settings->save();
}

void ConfigManager::remove(const ConfigPtr& config)
{
    std::erase(m_configs, config);
}

void ConfigManager::loadSetupConfig(const std::string& fileName)
{
    try {
        const std::string text = g_resources.readFileContents(fileName);

        IniValues ini;
        if (ini.parse(readableIniLines(text, fileName)) < 0) {
            g_logger.error("Failed to read config zrml '{}''", fileName);
            return;
        }

        PublicConfig& config = m_publicConfig;
        if (const auto size = ini.integer("graphics", "maxAtlasSize"))
            config.maxAtlasSize = clampToField<uint16_t>(std::max<long long>(MinMaxAtlasSize, *size),
                                                         "[graphics] maxAtlasSize", fileName);
        else
            config.maxAtlasSize = std::max<uint16_t>(MinMaxAtlasSize, config.maxAtlasSize);
        if (const auto size = ini.integer("graphics", "mapAtlasSize"))
            config.mapAtlasSize = clampToField<int16_t>(*size, "[graphics] mapAtlasSize", fileName);
        if (const auto size = ini.integer("graphics", "foregroundAtlasSize"))
            config.foregroundAtlasSize = clampToField<int16_t>(*size, "[graphics] foregroundAtlasSize", fileName);

        config.widgetFontName = ini.text("font", "widget", config.widgetFontName);
        config.staticTextFontName = ini.text("font", "static-text", config.staticTextFontName);
        config.animatedTextFontName = ini.text("font", "animated-text", config.animatedTextFontName);
        config.creatureTextFontName = ini.text("font", "creature-text", config.creatureTextFontName);
        config.itemCountFontName = ini.text("font", "item-count", config.itemCountFontName);
    } catch (const std::exception& e) {
        g_logger.error("Failed to parse public config '{}': {}", fileName, e.what());
    }
}
