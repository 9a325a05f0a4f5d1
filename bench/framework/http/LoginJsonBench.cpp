// The web login's answer check and the log's body masking against the JSON
// library doing the same reading and writing on the same 1 MiB answer: the
// check parses and keeps three members as compact text, the masking parses and
// writes the whole value.
#include "framework/http/HttpLog.h"
#include "framework/http/LoginJson.h"
#include "support/AlternatingRounds.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <tuple>

namespace {

// An answer of about 1 MiB: many characters and worlds, with members whose
// names are secrets for the masking to find.
const std::string& answer()
{
    static const std::string text = [] {
        std::string characters;
        std::string worlds;
        for (int i = 0; characters.size() < 900 * 1024; ++i) {
            if (i > 0)
                characters += ',';
            fmt::format_to(
                std::back_inserter(characters),
                R"({{"name":"Character {0}","worldid":{1},"level":{2},"vocation":"Knight","outfit":{{"type":{3},"head":78,"body":69}},"ismaincharacter":{4},"sessionToken":"t{0}"}})",
                i, i % 40, 100 + i % 900, 128 + i % 10, i == 0 ? "true" : "false");
        }
        for (int i = 0; i < 40; ++i) {
            if (i > 0)
                worlds += ',';
            fmt::format_to(
                std::back_inserter(worlds),
                R"({{"id":{0},"name":"World {0}","externaladdress":"game{0}.test","externalport":7172,"location":"EUR","pvptype":{1}}})",
                i, i % 3);
        }
        return fmt::format(
            R"({{"session":{{"sessionkey":"0123456789abcdef","lastlogintime":1700000000,"status":"active"}},"playdata":{{"worlds":[{}],"characters":[{}]}}}})",
            worlds, characters);
    }();
    return text;
}

void BM_LoginAnswerCheck(benchmark::State& state)
{
    const std::string& text = answer();
    bench::compareInRounds(
        state, "checking a 1 MiB login answer / parsing it with the JSON library", bench::NoLimit, 1,
        [&] {
            LoginResults results;
            if (!parseLoginResponse(text, results))
                state.SkipWithError("answer refused");
            return results;
        },
        [&] {
            const nlohmann::json value = nlohmann::json::parse(text);
            const nlohmann::json& playdata = value["playdata"];
            return std::make_tuple(value["session"].dump(), playdata["worlds"].dump(), playdata["characters"].dump());
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_LoginAnswerCheck)->Unit(benchmark::kMillisecond);

void BM_LogBodyMasking(benchmark::State& state)
{
    const std::string& text = answer();
    bench::compareInRounds(
        state, "masking a 1 MiB body for the log / parsing and writing it as JSON", bench::NoLimit, 1,
        [&] { return sanitizeBodyForLog(text); }, [&] { return nlohmann::json::parse(text).dump(); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_LogBodyMasking)->Unit(benchmark::kMillisecond);

}
