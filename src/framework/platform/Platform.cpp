/*
 * Holds the system-independent half of the platform services: start-up, names of devices and
 * systems, and the checks made before an address or folder goes to the desktop. openUrl and
 * openDir first validate and normalise their argument, then either call openWithDesktop at once or
 * schedule it on the dispatcher. The name lookups share two small tables, read in both directions.
 */
#include "framework/platform/Platform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/platform/FatalErrorDisplay.h"

Platform g_platform;

namespace {

// Browser has no name of its own.
constexpr std::array<std::pair<Platform::DeviceType, std::string_view>, 3> DeviceTypeNames{{
    {Platform::Desktop, "desktop"},
    {Platform::Mobile, "mobile"},
    {Platform::Console, "console"},
}};

constexpr std::array<std::pair<Platform::OperatingSystem, std::string_view>, 5> OsNames{{
    {Platform::Windows, "windows"},
    {Platform::Linux, "linux"},
    {Platform::macOS, "macos"},
    {Platform::Android, "android"},
    {Platform::iOS, "ios"},
}};

// A value without an entry gives an empty string, as Browser does.
template<typename Key, size_t N>
std::string nameOf(const std::array<std::pair<Key, std::string_view>, N>& table, Key key)
{
    for (const auto& [value, name] : table)
        if (value == key)
            return std::string(name);
    return {};
}

// The match is exact, case included. A miss gives Key{}, which is 0, the unknown value of both
// enums.
template<typename Key, size_t N>
Key keyOf(const std::array<std::pair<Key, std::string_view>, N>& table, std::string_view name)
{
    for (const auto& [value, entry] : table)
        if (entry == name)
            return value;
    return Key{};
}

// Delay of a deferred hand-over to the desktop, in milliseconds.
constexpr int DeferredOpenDelay = 50;

} // namespace

Platform::Platform() : m_device(nativeDevice()) {}

void Platform::installLoggerHooks()
{
    Logger::setPlatformHooks(&FatalErrorDisplay::show,
                             [](std::string_view function) { return g_platform.traceback(function); });
}

void Platform::init(std::vector<std::string>& args)
{
    // Comes first so that the hooks are already in place while the command line is read.
    installLoggerHooks();
    readCommandLine(args);
    // Replaces whatever setDevice stored before, so a device override has to come after init.
    m_device = nativeDevice();
}

std::string Platform::getDeviceShortName(DeviceType type) const
{
    // DeviceUnknown asks for the current device, which setDevice may have changed.
    return nameOf(DeviceTypeNames, type == DeviceUnknown ? m_device.type : type);
}

std::string Platform::getOsShortName(OperatingSystem os) const
{
    return nameOf(OsNames, os == OsUnknown ? m_device.os : os);
}

Platform::DeviceType Platform::getDeviceTypeByName(std::string_view name)
{
    return keyOf(DeviceTypeNames, name);
}

Platform::OperatingSystem Platform::getOsByName(std::string_view name)
{
    return keyOf(OsNames, name);
}

// Names just the given location; the level and depth arguments have no effect.
std::string Platform::traceback(std::string_view where, int /*level*/, int /*maxDepth*/) const
{
    std::string text = "\nat:\n\t[C++]: ";
    text += where;
    return text;
}

std::optional<std::string> Platform::urlToOpen(std::string_view url)
{
    // A scheme is letters, digits, "+", "-" and "." after a first letter, then "://".
    const size_t separator = url.find("://");
    // The test for a separator past position 0 also guarantees that url[0] exists.
    bool hasScheme = separator != std::string_view::npos && separator > 0 &&
                     std::isalpha(static_cast<unsigned char>(url[0]));
    for (size_t i = 0; hasScheme && i < separator; ++i) {
        // The cast matters: isalnum is undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (!hasScheme)
        return "http://" + std::string(url);

    std::string scheme(url.substr(0, separator));
    stdext::toLowerInPlace(scheme);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    return std::string(url);
}

bool Platform::openUrl(std::string url, bool now)
{
    const auto target = urlToOpen(url);
    if (!target)
        return false;
    if (now)
        return openWithDesktop(*target);
    // The lambda owns a copy of the target, because the local is gone when the event runs. The
    // outcome of that later call is dropped.
    g_dispatcher.scheduleEvent([this, target = *target] { openWithDesktop(target); }, DeferredOpenDelay);
    return true;
}

bool Platform::openDir(std::string path, bool now)
{
    // Runs before any file-system call, since those would stop reading at an embedded NUL.
    if (refusedPath(path))
        return false;
    path = toSystemPath(std::move(path));
    // The error_code overloads report failure without throwing, so a missing or unreadable path
    // ends in false.
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        return false;
    // An absolute path can never be mistaken for an option of the opener.
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error)
        return false;
    if (now)
        return openWithDesktop(absolute);
    g_dispatcher.scheduleEvent([this, absolute] { openWithDesktop(absolute); }, DeferredOpenDelay);
    return true;
}

bool Platform::refusedPath(std::string_view path)
{
    const std::string refusal = stdext::nulPathRefusal(path);
    // An empty refusal text means that the path may be used.
    if (refusal.empty())
        return false;
    g_logger.error("Unable to use a path: {}", refusal);
    return true;
}

std::string Platform::toSystemPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
