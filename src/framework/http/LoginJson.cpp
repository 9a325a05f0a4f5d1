/*
 * Builds the login request's JSON and interprets the answer to it. Text to be read goes through
 * parseNetworkJson, which scans the nesting depth before the parser builds any value. Bad input
 * shows in the return values, not as an exception, and parseLoginResponse also leaves a text for
 * the user in lastError. The same parsing serves maskJsonSecrets, which returns a copy with the
 * sensitive members masked.
 */
#include "framework/http/LoginJson.h"

#include "framework/core/Logger.h"
#include "framework/http/HttpLog.h"

#include <limits>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

constexpr std::string_view InvalidAnswer = "Invalid response received from server (expected JSON).";

// Whether no array or object in the text opens deeper than the limit. Exact
// for JSON text; for anything else the parser's verdict is what counts.
bool nestsWithin(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside a string are text and open nothing: {"a":"[["} has depth 1. The escape
        // flag keeps the quote in \" from ending the string too early.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // With a limit of 64, the 64th open bracket still passes and the 65th ends the scan.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

bool parseNetworkJson(std::string_view text, json& value)
{
    if (!nestsWithin(text, JsonNestingLimit))
        return false;
    // The arguments ask for no callback, no exceptions and no comments; a syntax error yields a
    // discarded value, which the next line tests.
    value = json::parse(text, nullptr, false, false);
    return !value.is_discarded();
}

std::optional<int32_t> asInt32(const json& value)
{
    // Unsigned values come first because is_number_integer is true for them as well, and reading
    // 18446744073709551615 as int64_t would turn it into -1. 2147483647 is accepted; 2147483648,
    // 3.0 and "3" give nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return static_cast<int32_t>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(number);
    }
    return std::nullopt;
}

// Recurses once per level, which is bounded because parseNetworkJson has already refused deeper
// text. A sensitive member is replaced whole, so an object or array under such a name disappears
// with its contents.
void redactJsonSecrets(json& value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSensitiveName(it.key()))
                *it = SecretMask;
            else
                redactJsonSecrets(*it);
        }
    } else if (value.is_array()) {
        for (json& element : value)
            redactJsonSecrets(element);
    }
}

}

std::string loginRequestBody(std::string_view email, std::string_view password, std::string_view token, bool secure)
{
    // An object's members are kept sorted by key.
    json body = json::object();
    if (!token.empty()) {
        body["token"] = token;
        if (secure)
            body["authenticatorToken"] = token;
    }
    body["email"] = email;
    body["password"] = password;
    body["stayloggedin"] = true;
    body["type"] = "login";
    return body.dump();
}

bool parseLoginResponse(std::string_view body, LoginResults& results)
{
    json answer;
    if (!parseNetworkJson(body, answer)) {
        g_logger.warning("Failed to parse json response");
        results.lastError = InvalidAnswer;
        return false;
    }
    if (!answer.is_object()) {
        results.lastError = "Missing session or playdata.";
        return false;
    }

    // A missing errorCode and an errorCode of 0 both lead on to the session check. One that is no
    // 32-bit integer makes the whole answer invalid.
    if (const auto code = answer.find("errorCode"); code != answer.end()) {
        const std::optional<int32_t> errorCode = asInt32(*code);
        if (!errorCode) {
            results.lastError = InvalidAnswer;
            return false;
        }
        if (*errorCode != 0) {
            const auto message = answer.find("errorMessage");
            // An error without a message is taken as a request for the authenticator token; a
            // message that is not a string makes the answer invalid.
            if (message == answer.end())
                results.lastError = "Authenticator token required.";
            else if (message->is_string())
                results.lastError = message->get<std::string>();
            else {
                results.lastError = InvalidAnswer;
                return false;
            }
            g_logger.debug("Error code: {}, message: {}", *errorCode, results.lastError);
            return false;
        }
    }

    const auto session = answer.find("session");
    const auto playdata = answer.find("playdata");
    if (session == answer.end() || playdata == answer.end()) {
        results.lastError = "Missing session or playdata.";
        return false;
    }
    // When playdata is not an object, find returns end(), so that case also ends as missing
    // characters or worlds.
    const auto characters = playdata->find("characters");
    const auto worlds = playdata->find("worlds");
    if (characters == playdata->end() || worlds == playdata->end()) {
        results.lastError = "Missing characters or worlds.";
        return false;
    }
    // Stored only after every check has passed, so a refused answer leaves these three texts
    // untouched.
    results.session = session->dump();
    results.characters = characters->dump();
    results.worlds = worlds->dump();
    return true;
}

std::optional<int32_t> loginErrorCode(std::string_view body)
{
    json answer;
    // Parses the body anew, since composeFailure also asks for the code of answers that
    // parseLoginResponse was never given, such as a 500 with a JSON body.
    if (!parseNetworkJson(body, answer) || !answer.is_object())
        return std::nullopt;
    const auto code = answer.find("errorCode");
    return code == answer.end() ? std::nullopt : asInt32(*code);
}

std::optional<std::string> maskJsonSecrets(std::string_view body)
{
    json value;
    if (!parseNetworkJson(body, value))
        return std::nullopt;
    redactJsonSecrets(value);
    return value.dump();
}
