#pragma once

#include "framework/lua/LuaObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

struct HttpResponse;
struct LoginResults;

// A script's web login: one JSON POST of e-mail and password to a login
// service, over verified HTTPS (or plain HTTP when the script asks for it
// alone). The exchange runs on the HTTP service's I/O thread; its outcome
// reaches the script table EnterGame on the logic thread as loginSuccess
// (request id, session, worlds, characters) or loginFailed (request id,
// message, code).
class LoginHttp : public LuaObject
{
public:
    // Seconds: connecting with the TLS handshake, each wait for the answer,
    // sending the request.
    static constexpr int32_t ConnectTimeout = 300;
    static constexpr int32_t ReadTimeout = 300;
    static constexpr int32_t WriteTimeout = 5;
    // A longer answer is taken as its status with an empty body.
    static constexpr uint64_t AnswerLimit = 4 * 1024 * 1024;

    ~LoginHttp() override = default;

    void httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                   const std::string& password, int32_t requestId, bool httpOnly, const std::string& token);

    // The message and code of a login that was not accepted: from the answer
    // when one came (its status, else lastError), else a failure to connect.
    static std::pair<std::string, int32_t> composeFailure(const HttpResponse& response, const std::string& lastError);

private:
    struct Task;

    static void runLogin(const std::shared_ptr<Task>& task);
    // The answer of the one attempt, on the I/O thread.
    static void finishLogin(const std::shared_ptr<Task>& task, HttpResponse response);
    static void postLoginSuccess(const std::shared_ptr<Task>& task);
    static void postLoginFailure(const std::shared_ptr<Task>& task, std::string message, int32_t code);
    // On the logic thread, before an event calls the script: the task's
    // results become the object's.
    void takeResults(const LoginResults& results, bool accepted);

    std::string m_characters;
    std::string m_worlds;
    std::string m_session;
    std::string m_lastError;
    // Set when the HTTP service terminates: nothing more is raised.
    std::atomic<bool> m_aborted{false};
};
