#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command-line concerns that main settles before the application starts.

// The local time as "%b %d %Y %H:%M:%S", or "unknown" when it cannot be formed.
std::string getStartTimeText();

// The text after "--user-dir=" of the first argument that starts with it (the
// program path included); empty when none does. A later match is never looked
// at, even when the first one is empty.
std::string getUserDirArgument(const std::vector<std::string>& args);

// True when any argument is exactly "--help", "-h" or "/?".
bool hasHelpArgument(const std::vector<std::string>& args);

std::string usageText(std::string_view programPath);
// Writes usageText to standard output.
void printUsage(std::string_view programPath);

// Lets the resource manager read finished downloads under "/downloads/".
void serveDownloadsFromHttp();

// The whole program: start-up, the loops, shutdown. Returns the exit status.
int runProgram(int argc, char** argv);
