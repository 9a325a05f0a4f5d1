#include "SessionTestSupport.h"

#include "client/assets/ThingTypeManager.h"
#include "framework/net/PacketRecordFile.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>

namespace {

using sessionwire::Profile;

class LoginPacket : public SessionTest
{};

// Every profile's login packet, as the server takes it apart: the fields of
// its gates, the XTEA key the client then uses, and zero padding that fills
// exactly one RSA block.
TEST_F(LoginPacket, EachProfileWritesTheFieldsOfItsGates)
{
    for (const Profile& profile : sessionwire::profiles()) {
        SCOPED_TRACE(profile.name);
        const auto login = connect(profile, {}, profile.has(2) ? "fenwick" : "4711");
        ASSERT_EQ(login->problem, "");
        EXPECT_EQ(login->opcode, 0x0A);
        EXPECT_EQ(login->os, 10) << "linux";
        EXPECT_EQ(login->protocolVersion, profile.protocol);
        EXPECT_EQ(login->clientVersion.has_value(), profile.has(64));
        EXPECT_EQ(login->versionText, profile.client > 1280 ? std::optional(std::to_string(profile.client)) : std::nullopt);
        EXPECT_EQ(login->assetsHash.has_value(), profile.client > 1333);
        EXPECT_EQ(login->contentRevision.has_value(), profile.client <= 1333 && profile.has(65));
        EXPECT_EQ(login->characterName, "Knight");
        if (profile.has(69)) {
            EXPECT_EQ(login->sessionKey, "session-key");
            EXPECT_FALSE(login->password.has_value());
        } else {
            EXPECT_EQ(login->password, "secret");
            EXPECT_EQ(login->authenticatorToken.has_value(), profile.has(67));
            if (profile.has(2))
                EXPECT_EQ(login->accountName, "fenwick");
            else
                EXPECT_EQ(login->accountNumber, 4711u);
        }
        if (profile.has(3)) {
            EXPECT_EQ(login->challengeTimestamp, 0x01020304u);
            EXPECT_EQ(login->challengeRandom, 0x7A);
        }
        EXPECT_FALSE(login->extendedData.has_value());
        if (profile.has(63)) {
            ASSERT_TRUE(login->xteaKey.has_value());
            const std::vector<uint32_t> used = g_game.getProtocolGame()->getXteaKey();
            EXPECT_EQ(std::vector<uint32_t>(login->xteaKey->begin(), login->xteaKey->end()), used);
        }
        EXPECT_GT(login->padding, 0u);
        g_game.processDisconnect();
        pollSome();
    }
}

}

namespace {

// The account name is sent as a number without feature 2: only a whole
// unsigned 32-bit decimal text counts, anything else is account 0.
TEST_F(LoginPacket, AnAccountNameThatIsNoNumberIsAccountZero)
{
    const struct
    {
        const char* account;
        uint32_t number;
    } cases[] = {{"4711", 4711}, {"12ab", 0}, {"", 0}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"-1", 0}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.account);
        const auto login = connect(sessionwire::profile("1100 bare"), {}, each.account);
        ASSERT_EQ(login->problem, "");
        EXPECT_EQ(login->accountNumber, each.number);
        g_game.processDisconnect();
    }
}

// The script field "getLoginExtendedData" adds its text behind the
// challenge; an empty text adds nothing, not even an empty string.
TEST_F(LoginPacket, ExtendedLoginDataIsSentOnlyWhenNotEmpty)
{
    for (const std::string text : {"", "client-build-7"}) {
        SCOPED_TRACE(text);
        const auto login = connect(sessionwire::profile("1300"), {}, "fenwick", [&] {
            exposeProtocol();
            run("local text = ... function protocol.getLoginExtendedData() return text end", {text});
        });
        ASSERT_EQ(login->problem, "");
        EXPECT_EQ(login->extendedData.value_or(""), text);
        EXPECT_EQ(login->extendedData.has_value(), !text.empty());
        g_game.processDisconnect();
    }
}

// Credentials longer than one RSA block would leave their start readable:
// the login is refused before anything is sent.
TEST_F(LoginPacket, CredentialsLongerThanTheRsaBlockAreNotSent)
{
    const Profile& profile = sessionwire::profile("1300");
    use(profile);
    ServerScript script = sessionwire::loginScript(profile, key, std::make_shared<sessionwire::LoginPacket>());
    server.addScript(std::move(script));
    loginTo("game.test", server.port(), "fenwick");
    exposeProtocol();
    run("function protocol.getLoginExtendedData() return string.rep('x', 200) end");
    ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
    pollSome();
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"onLoginError(The login data is too long to be sent safely.)"});
    const ConnectionRecord record = server.record(0);
    ASSERT_EQ(record.received.size(), 1u) << "no login packet";
    EXPECT_EQ(record.received[0].kind, ReceivedItem::Kind::Line);
}

// Without RSA the password leaves in the clear: said once per login, and the
// layout stays what the server expects.
TEST_F(LoginPacket, APasswordWithoutEncryptionIsWarnedAboutOnce)
{
    const auto login = connect(sessionwire::profile("1100 bare"));
    EXPECT_EQ(login->problem, "");
    const auto texts = log.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.find("unencrypted") != std::string::npos; }),
              1);
    g_game.processDisconnect();
    const auto secure = connect(sessionwire::profile("1100 full"));
    EXPECT_EQ(log.texts().size(), texts.size()) << "nothing more with encryption";
}

// A record of the session keeps that a login happened, not what it carried.
TEST_F(LoginPacket, TheRecordKeepsOnlyTheLoginOpcode)
{
    TemporaryDirectory dir{"zrc-login-record"};
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const Profile& profile = sessionwire::profile("1300");
    use(profile);
    ServerScript script = sessionwire::loginScript(profile, key, std::make_shared<sessionwire::LoginPacket>());
    const size_t steps = script.steps().size();
    server.addScript(std::move(script));
    loginTo("game.test", server.port(), "fenwick", "session.rec");
    ASSERT_TRUE(pollUntil([&] { return server.record(0).stepsDone == steps; }));
    std::weak_ptr<ProtocolGame> protocol = g_game.getProtocolGame();
    g_game.cancelLogin();
    // The record is complete once the protocol is gone, scripts' hold included.
    run("collectgarbage()");
    EXPECT_TRUE(pollUntil([&] { return protocol.expired(); }));
    std::filesystem::current_path(previous);
    // The world-name line, sent first, is not recorded.
    std::vector<std::string> sentBytes;
    std::istringstream lines(dir.read("records/session.rec"));
    for (std::string kind, time, bytes; lines >> kind >> time >> bytes;)
        if (kind == ">")
            sentBytes.push_back(bytes);
    EXPECT_EQ(sentBytes, (std::vector<std::string>{"0a", "14"}));
}

// A name the recorder refuses stops the login before anything is made.
TEST_F(LoginPacket, ARefusedRecordNameStopsTheLogin)
{
    use(sessionwire::profile("1100 bare"));
    try {
        loginTo("game.test", server.port(), "4711", "../escape.rec");
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid record file.");
    }
    EXPECT_FALSE(g_game.getProtocolGame());
}

}
