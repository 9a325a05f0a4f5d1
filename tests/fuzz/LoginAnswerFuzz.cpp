// fuzz-target: login
// fuzz-max-len: 8192
// Runs the web login's answer check and the log's body masking over arbitrary
// bytes. An accepted answer yields three JSON texts; a refused one a message
// for the script. The logged form of any body is either JSON in which every
// member whose name names a secret holds only the mask, or the unparsed form
// within the log's limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/core/Logger.h"
#include "framework/http/HttpLog.h"
#include "framework/http/HttpRequest.h"
#include "framework/http/LoginHttp.h"
#include "framework/http/LoginJson.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkMasked(const nlohmann::json& value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSensitiveName(it.key()))
                require(*it == SecretMask);
            else
                checkMasked(*it);
        }
    } else if (value.is_array()) {
        for (const nlohmann::json& element : value)
            checkMasked(element);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The refusals' warnings would drown the fuzzer's own output.
    static const bool quiet = (g_logger.setLevel(Fw::LogError), true);
    (void)quiet;
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    LoginResults results;
    if (parseLoginResponse(body, results)) {
        for (const std::string* text : {&results.session, &results.worlds, &results.characters})
            require(nlohmann::json::accept(*text));
    } else {
        HttpResponse response;
        response.status = 200;
        response.reason = "OK";
        response.body = std::string(body);
        require(!LoginHttp::composeFailure(response, results.lastError).first.empty());
    }

    const std::string logged = sanitizeBodyForLog(body);
    constexpr std::string_view Unparsed = "[unparsed-body] ";
    if (body.empty())
        require(logged.empty());
    else if (logged.starts_with(Unparsed))
        require(logged.size() <= Unparsed.size() + LogBodyLimit + 3);
    else
        checkMasked(nlohmann::json::parse(logged));
    return 0;
}
