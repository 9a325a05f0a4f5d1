/*
 * Serves logins from two maps that tests fill by e-mail, scripted answers and accounts. A
 * request's body is parsed, its e-mail looked up among the scripts first and then the accounts,
 * and the reply comes from the script or from a JSON text built for the account. One mutex guards
 * both maps.
 */
#include "support/FakeLoginService.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

// A missing member and one that is not a string both read as empty, so serve() treats them alike.
std::string member(const nlohmann::json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}

FakeLoginService::FakeLoginService(std::optional<TestCertificate> certificate) : m_server(std::move(certificate))
{
    m_server.on(std::string(Path),
                [this](LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request& request) {
                    serve(connection, request);
                });
}

void FakeLoginService::addAccount(const std::string& email, Account account)
{
    std::lock_guard lock(m_mutex);
    m_accounts[email] = std::move(account);
}

void FakeLoginService::answer(const std::string& email, LoopbackHttpServer::Script script)
{
    std::lock_guard lock(m_mutex);
    m_answers[email] = std::move(script);
}

// The account's texts are pasted in unescaped, so each must itself be valid JSON: a string session
// brings its own quotes.
std::string FakeLoginService::successBody(const Account& account)
{
    return fmt::format(R"({{"session":{},"playdata":{{"characters":{},"worlds":{}}}}})", account.session,
                       account.characters, account.worlds);
}

void FakeLoginService::serve(LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request& request)
{
    // With exceptions off, a failed parse gives a discarded value, which is_object() turns down
    // like an array or a number.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (request.method != "POST" || !body.is_object())
        return LoopbackHttpServer::respond(400, R"({"errorCode":1,"errorMessage":"bad request"})")(connection, request);

    const std::string email = member(body, "email");
    LoopbackHttpServer::Script script;
    std::optional<Account> account;
    {
        // Script and account are copied out, so that the reply is made and sent without the lock.
        std::lock_guard lock(m_mutex);
        if (const auto it = m_answers.find(email); it != m_answers.end())
            script = it->second;
        else if (const auto found = m_accounts.find(email); found != m_accounts.end())
            account = found->second;
    }
    if (script)
        return script(connection, request);

    std::string answer;
    // The password is checked before the token, so a wrong password gives code 3 even when the
    // token is missing too.
    if (!account || member(body, "password") != account->password)
        answer = fmt::format(R"({{"errorCode":{},"errorMessage":"{}"}})", WrongPasswordCode, WrongPasswordMessage);
    else if (!account->token.empty() && member(body, "token") != account->token)
        answer = fmt::format(R"({{"errorCode":{}}})", TokenRequiredCode);
    else
        answer = successBody(*account);
    LoopbackHttpServer::respond(200, answer, {{"Content-Type", "application/json"}})(connection, request);
}
