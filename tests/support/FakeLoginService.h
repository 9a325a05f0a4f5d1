#pragma once

#include "support/LoopbackHttpServer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A web login service for tests on a loopback server of its own (plain, or TLS
// with a test certificate), written from the login's wire description: each
// POST to Path is answered from its JSON body. The account named by "email"
// decides: its password and, for an account with one, its token ("token")
// give 200 with "session" and "playdata" ({"characters", "worlds"}); a
// missing token gives 200 with "errorCode" 6 alone; a wrong password or an
// unknown account 200 with "errorCode" 3 and an "errorMessage". An e-mail
// given an answer of its own gets that answer whatever else the body holds;
// a body that is no JSON object gets 400. Every request is recorded raw by
// the server.
class FakeLoginService
{
public:
    static constexpr std::string_view Path = "/login";
    static constexpr std::string_view WrongPasswordMessage = "Email or password is not correct.";
    static constexpr int WrongPasswordCode = 3;
    static constexpr int TokenRequiredCode = 6;

    struct Account
    {
        std::string password;
        // Required in "token" when not empty.
        std::string token;
        // JSON texts of the answer's members.
        std::string session = R"("session-key")";
        std::string worlds = "[]";
        std::string characters = "[]";
    };

    explicit FakeLoginService(std::optional<TestCertificate> certificate = std::nullopt);

    void addAccount(const std::string& email, Account account);
    void answer(const std::string& email, LoopbackHttpServer::Script script);

    uint16_t port() const { return m_server.port(); }
    std::vector<LoopbackHttpServer::Request> requests() const { return m_server.requests(); }
    LoopbackHttpServer& server() { return m_server; }

    // The body of a successful login.
    static std::string successBody(const Account& account);

private:
    void serve(LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request& request);

    LoopbackHttpServer m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, Account> m_accounts;
    std::map<std::string, LoopbackHttpServer::Script> m_answers;
};
