/*
 * Runs the program from its arguments to its exit status, with small helpers for the start time,
 * the command line and the usage text. runProgram sets up the platform and the resources first,
 * because a relaunch or a help request can end the run before the application exists. Then come
 * the application, the game session, the client and HTTP, and after them the start script, which
 * can thus use them. The main loop follows, and then the shutdown steps in a fixed order.
 */
#include "StartUp.h"

#include "client/game/Client.h"
#include "client/game/Game.h"
#include "framework/app/ApplicationContext.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Logger.h"
#include "framework/http/Http.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/FatalErrorDisplay.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace {

constexpr std::string_view StartScript = "init.lua";
constexpr std::string_view UserDirPrefix = "--user-dir=";
// The game configuration's default; its file is read later, by the client.
constexpr uint8_t DefaultSpriteSize = 32;

// The application's SIGINT/SIGTERM handler only posts a close request, and
// nothing polls for it while a fatal line waits for its box to be closed: the
// process could then be ended by SIGKILL alone. While the box is up, both
// signals end the process at once, as they would without the application.
void endOnSignalWhileShowingFatalError()
{
    FatalErrorDisplay::setHandler([](std::string_view message) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        // Then the usual display.
        FatalErrorDisplay::setHandler({});
        // The handler has just been replaced by an empty one, so this call does not come back
        // here; without that it would recurse without end.
        FatalErrorDisplay::show(message);
    }, true);
}

}

std::string getStartTimeText()
{
    char buffer[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct and returns null when the time cannot be
    // converted.
    if (!localtime_r(&now, &local))
        return "unknown";
    // strftime returns 0 when the text does not fit, and the buffer must not be read then. In the
    // C locale the text takes 20 characters, well within 64.
    const size_t length = std::strftime(buffer, sizeof(buffer), "%b %d %Y %H:%M:%S", &local);
    if (length == 0)
        return "unknown";
    return std::string(buffer, length);
}

std::string getUserDirArgument(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        // "--user-dir=/tmp/a" gives "/tmp/a". The path must be in the same argument: "--user-dir"
        // followed by a separate path does not match.
        if (arg.starts_with(UserDirPrefix))
            return arg.substr(UserDirPrefix.size());
    }
    return {};
}

bool hasHelpArgument(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "/?")
            return true;
    }
    return false;
}

std::string usageText(std::string_view programPath)
{
    std::string text = "Usage: ";
    text += programPath;
    text += " [options]\n"
            "\n"
            "General options:\n"
            "  --help, -h, /?              Show this help message and exit\n"
            "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n"
            "  --encrypt <password>        Encrypt assets (requires ENABLE_ENCRYPTION == 1 && ENABLE_ENCRYPTION_BUILDER == 1 build)\n"
            "\n"
            "DAT debugging:\n"
            "  --dump-dat-to-json=<path|ver> Dump the specified Vesra DAT file or version as JSON (requires FRAMEWORK_EDITOR build)\n"
            "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
            "    --dump-dat-compact          Emit compact (single-line) JSON\n";
    return text;
}

void printUsage(std::string_view programPath)
{
    const std::string text = usageText(programPath);
    // Written by length and not as a format string, so a percent sign in the program path is
    // printed as it is.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void serveDownloadsFromHttp()
{
    g_resources.setDownloadLookup([](std::string_view name) -> std::optional<std::string> {
        // Looked up anew at every request, so a later download is found too. An unknown name gives
        // nullopt, which differs from a download with an empty response.
        const HttpResultPtr download = g_http.getDownload(name);
        if (!download)
            return std::nullopt;
        return download->response;
    });
}

int runProgram(int argc, char** argv)
{
    // argc may be 0; the empty entry added in that case keeps args[0] valid for the calls below.
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty())
        args.emplace_back();

    endOnSignalWhileShowingFatalError();
    g_logger.info("Application started at {}", getStartTimeText());

    g_platform.init(args);
    g_resources.init(args[0].c_str());

    const std::string userDir = getUserDirArgument(args);
    if (!userDir.empty())
        g_resources.setUserDirOverride(userDir);

    // When this returns true the process ends here with status 0, before the application, the
    // client or HTTP were initialised, so there is nothing of theirs to terminate.
    if (g_resources.relaunchNewestExecutable(args))
        return 0;

    g_resources.requireWorkDirectory(StartScript);

    // Answered after the work directory was required but before the application is created.
    if (hasHelpArgument(args)) {
        printUsage(args[0]);
        return 0;
    }

    auto context = std::make_unique<GraphicalApplicationContext>(DefaultSpriteSize, Client::drawEvents());
    g_app.init(args, std::move(context));
    // The message buffers read the session's client version from here on.
    g_game.installSessionInfo();
    g_client.init();
    g_http.init();
    serveDownloadsFromHttp();

    if (!g_lua.tryRunScript(std::string(StartScript)))
        g_logger.fatal("Unable to run script init.lua!");

    g_app.run();
    g_app.terminate();
    g_client.terminate();
    g_app.shutdown();
    g_http.terminate();
    return g_app.getExitStatus();
}
