// The program's web login, started from init.lua in a child process.
#include "ChildProcess.h"
#include "support/FakeLoginService.h"
#include "support/TemporaryDirectory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// The script logs in over HTTPS, then tries a service whose certificate signs
// itself (trusted only by a "cacert.pem" in the current directory, which the
// program never reads), then starts a login that is never answered and leaves.
TEST(LoginProgram, InitScriptLogsInOverHttpsAndLeavesWithALoginInFlight)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs a display (Xvfb)";

    const TestCertificates& certificates = TestCertificates::get();
    FakeLoginService service(certificates.localhost);
    FakeLoginService::Account account;
    account.password = "secret-1";
    account.session = R"("key-1")";
    account.worlds = R"([{"name":"Wirral","port":7172}])";
    account.characters = R"([{"name":"Ann","worldid":0}])";
    service.addAccount("player@test", account);
    service.answer("waiting@test", LoopbackHttpServer::silence());
    FakeLoginService selfSigned(certificates.selfSigned);
    selfSigned.addAccount("player@test", account);

    TemporaryDirectory dir("zrc-app-login");
    dir.write("config.ini", "");
    // The game's setup document, with one key: the defaults hold for the rest.
    dir.write("data/setup.zrml", "game:\n  sprite-size: 32\n");
    dir.write("authority.pem", certificates.authority);
    dir.write("cacert.pem", certificates.selfSigned.certificate);
    dir.write("init.lua",
              fmt::format(R"(
        local out = io.open("outcome.txt", "w")
        EnterGame = {{}}
        function EnterGame.loginSuccess(id, session, worlds, characters)
            out:write(table.concat({{"success", type(id), id, session, worlds, characters}}, "|"), "\n")
            LoginHttp.create():httpLogin("localhost", "/login", {1}, "player@test", "secret-1", 2, false, "")
        end
        function EnterGame.loginFailed(id, message, code)
            out:write(table.concat({{"failed", id, message, code}}, "|"), "\n")
            out:close()
            if id == 2 then
                LoginHttp.create():httpLogin("localhost", "/login", {0}, "waiting@test", "secret-1", 3, false, "")
                g_dispatcher.scheduleEvent(function() g_app.exit() end, 200)
            end
        end
        LoginHttp.create():httpLogin("localhost", "/login", {0}, "player@test", "secret-1", 1, false, "")
    )",
                          service.port(), selfSigned.port()));

    ChildProcess child(ZRC_PROGRAM_PATH, {"--user-dir=" + dir.path().string()}, dir.path().string(),
                       (dir / "child").string());
    child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
    child.setEnv("SSL_CERT_FILE", (dir / "authority.pem").string());
    child.setEnv("SSL_CERT_DIR", (dir / "none").string());
    // The last login would wait up to 300 s for its answer.
    ASSERT_TRUE(child.runsToCleanExit(ProgramPatience));

    EXPECT_EQ(dir.read("outcome.txt"),
              "success|number|1|\"key-1\"|[{\"name\":\"Wirral\",\"port\":7172}]|[{\"name\":\"Ann\",\"worldid\":0}]\n"
              "failed|2|Failed to connect to server (HTTPS). Check the address and port.|-1\n");
    EXPECT_EQ(selfSigned.requests().size(), 0u);
    EXPECT_TRUE(service.server().waitForRequests(2));

    const std::string out = child.standardOutput();
    EXPECT_NE(out.find("HTTPS error: untrusted certificate"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret-1"), std::string::npos) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("HTTPS error: untrusted certificate") == std::string::npos) {
            EXPECT_TRUE(line.find("error") == std::string::npos && line.find("critical") == std::string::npos) << line;
        }
    }
    EXPECT_EQ(child.standardError().find("ERROR"), std::string::npos) << child.standardError();
}

}
