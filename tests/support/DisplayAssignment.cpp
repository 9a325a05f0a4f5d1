// Linked into every test program. A suite that maps windows owns its X
// display while it runs: focus, the pointer and the clipboard belong to the
// whole display. CTest hands such a suite one of several displays (resource
// group "displays", whose ids are display numbers; tools/run-tests.sh starts
// them), so that several run at once; without that hand-out the suite waits
// for the display it was given in DISPLAY.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The display number CTest allocated ("id:<number>,slots:1"), or empty.
std::string allocatedDisplay()
{
    const char* groups = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    const char* allocation = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (!groups || !allocation)
        return {};
    const std::string_view text(allocation);
    if (!text.starts_with("id:"))
        return {};
    const std::string_view id = text.substr(3, text.find(',') - 3);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return std::string(id);
}

// Held until the process ends; the kernel lets go of it even after a crash.
void waitForDisplay(const char* display)
{
    std::string name = "/tmp/zrc-test-display-";
    for (const char c : std::string_view(display))
        name += (c == '/' || c == ':') ? '_' : c;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", name.c_str(), std::strerror(errno));
        return;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

const bool s_assigned = [] {
    if (!std::getenv("ZRC_OWNS_DISPLAY"))
        return false;
    // Programs this one starts (its death tests run it again) share its display.
    ::unsetenv("ZRC_OWNS_DISPLAY");
    if (const std::string number = allocatedDisplay(); !number.empty()) {
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    if (const char* display = std::getenv("DISPLAY"))
        waitForDisplay(display);
    return true;
}();

}
