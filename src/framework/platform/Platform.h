#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The operating-system services that are not about the window: the command
// line, what kind of machine the program runs on, process and memory facts,
// starting programs, handing addresses and folders to the desktop, and a few
// operations on real (not virtual) files. The system-specific half lives in
// its own file per system (PlatformLinux.cpp).
class Platform
{
public:
    enum DeviceType : int32_t
    {
        DeviceUnknown = 0,
        Desktop = 1,
        Mobile = 2,
        Browser = 3,
        Console = 4,
    };

    enum OperatingSystem : int32_t
    {
        OsUnknown = 0,
        Windows = 1,
        Linux = 2,
        macOS = 3,
        Android = 4,
        iOS = 5,
    };

    struct Device
    {
        DeviceType type = DeviceUnknown;
        OperatingSystem os = OsUnknown;
    };

    Platform();

    // Installs the logger's platform hooks, then replaces the arguments with
    // the process's own command line (left as they are when it cannot be read)
    // and records the running platform.
    void init(std::vector<std::string>& args);
    // Gives g_logger the fatal-error box and the native trace location.
    static void installLoggerHooks();

    Device getDevice() const { return m_device; }
    // Only the application start-up changes the device (the mobile switch).
    void setDevice(Device device) { m_device = device; }
    bool isDesktop() const { return m_device.type == Desktop; }
    bool isMobile() const { return m_device.type == Mobile; }
    bool isBrowser() const { return m_device.type == Browser; }
    bool isConsole() const { return m_device.type == Console; }

    // 0 stands for the running program's value; "" when the value has no name.
    std::string getDeviceShortName(DeviceType type = DeviceUnknown) const;
    std::string getOsShortName(OperatingSystem os = OsUnknown) const;
    // 0 when no entry has exactly that name.
    static DeviceType getDeviceTypeByName(std::string_view name);
    static OperatingSystem getOsByName(std::string_view name);

    // One fixed text whatever the system and its version: it keys data stored
    // by earlier runs.
    std::string getOSName() const;
    std::string getCPUName() const;
    double getMemoryUsage() const;
    double getTotalSystemMemory() const;
    int getProcessId() const;
    std::string getExecutablePath() const;

    // Starts the program with exactly these arguments, never through a shell,
    // and with this process's environment less what setOwnEnvironmentDefault
    // added.
    bool spawnProcess(std::string process, const std::vector<std::string>& args);
    // Sets the variable in this process's environment, for the libraries it
    // loads, unless the user set it; programs it starts never see a value set
    // here. Only while no other thread exists (from a static constructor that
    // runs before the others): the C library's environment may not change
    // while another thread could read it. At most OwnEnvironmentDefaults names.
    static void setOwnEnvironmentDefault(const char* name, const char* value);
    static constexpr size_t OwnEnvironmentDefaults = 4;
    bool killProcess(const std::string& name);
    bool isProcessRunning(std::string_view name) const;

    // Hands an http or https address to the desktop; an address without a
    // scheme is taken as http. With now false the hand-over happens on the
    // logic thread 50 ms later and the result is true at once.
    bool openUrl(std::string url, bool now = false);
    // Opens an existing directory in the desktop's file manager.
    bool openDir(std::string path, bool now = false);

    bool removeFile(std::string file);
    bool copyFile(std::string from, std::string to);
    bool fileExists(std::string file) const;
    std::string getTempPath() const;
    // The process's current directory with "/" separators, ending in "/".
    std::string getCurrentDir() const;
    // 100-nanosecond intervals since 1601-01-01 UTC; 0 when unknown.
    int64_t getFileModificationTime(std::string file) const;

    std::string traceback(std::string_view where, int level = 0, int maxDepth = 0) const;

    // The address openUrl hands over, or nothing when it refuses it.
    static std::optional<std::string> urlToOpen(std::string_view url);
    // A path holding a NUL byte would reach the system cut short, naming another
    // file: it is refused, with an error line, and the answer is true.
    static bool refusedPath(std::string_view path);
    // Paths from scripts may use "\" as a separator.
    static std::string toSystemPath(std::string path);

private:
    // The device this build runs as, given by the system-specific file.
    static Device nativeDevice();
    bool readCommandLine(std::vector<std::string>& args) const;
    bool openWithDesktop(const std::string& target);
    Device m_device;
};

extern Platform g_platform;
