#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The web login's JSON, all in this one file (the JSON library's header is
// costly to compile). What comes from the network is read strictly (no
// comments) and only up to this depth, so that reading, writing and freeing a
// value never recurse far.
constexpr int JsonNestingLimit = 64;

// What one login produced: the compact JSON texts of an accepted answer, and
// the last failure text.
struct LoginResults
{
    std::string session;
    std::string worlds;
    std::string characters;
    std::string lastError;
};

// The request body: one compact object, members in byte order of their keys,
// UTF-8 unescaped. The token goes as "token" when it is not empty, and over TLS
// also as "authenticatorToken". The texts must be valid UTF-8.
std::string loginRequestBody(std::string_view email, std::string_view password, std::string_view token, bool secure);

// True for an accepted login, after storing session, worlds and characters;
// false after recording why in lastError.
bool parseLoginResponse(std::string_view body, LoginResults& results);

// The "errorCode" of a body that is a JSON object, when it is a 32-bit integer.
std::optional<int32_t> loginErrorCode(std::string_view body);

// A JSON body compact, with the value of every member whose name is sensitive
// masked whole, at any depth; nothing for a body that is no JSON.
std::optional<std::string> maskJsonSecrets(std::string_view body);
