#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Hands the start-up over to a newer copy of the executable that an update
// left beside it. It works on the real file system, before anything is
// mounted.
//
// An update copy is named after the executable: the stem cut at its first "-",
// then "-", the update's time in seconds and the executable's extension
// ("client-1234.exe" beside "Client.exe"). Only such a copy is ever started or
// deleted, and only when no one but the user could have written it.
class ExecutableLauncher
{
public:
    // The stem cut at its first "-", lower-cased: the key that every copy of
    // one executable shares.
    static std::string normalizeExecutableName(std::string_view stem);

    // The name an update written at this time gets.
    static std::string updateExecutableName(const std::filesystem::path& executable, int64_t seconds);

    // True when fileName has the form of an update copy of executable: the
    // same key, "-", one or more digits and nothing else, the same extension.
    static bool isUpdateCopyName(std::string_view fileName, const std::filesystem::path& executable);

    // Starts the newest update copy beside executable, when one is newer than
    // executable itself, with args (the arguments after the program path), and
    // deletes the older copies. True when a copy was started; false when the
    // running executable is the newest, or the start failed (logged).
    static bool relaunchNewestExecutable(const std::filesystem::path& executable, const std::vector<std::string>& args);
};
