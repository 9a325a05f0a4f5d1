// fuzz-target: assets
// Parses arbitrary bytes into each asset file's root the way the loaders do:
// the parse must answer without a fault, and a root it accepted must write out
// bytes that parse again and write out the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "protobuf/appearances.pb.h"
#include "protobuf/sounds.pb.h"
#include "protobuf/staticdata.pb.h"

namespace {

template<typename Root>
void parseAndRewrite(const std::string& bytes)
{
    Root root;
    std::istringstream in(bytes);
    if (!root.ParseFromIstream(&in))
        return;
    const std::string written = root.SerializeAsString();
    Root again;
    if (!again.ParseFromString(written)) {
        std::fprintf(stderr, "%s written from an accepted file does not parse\n", Root::descriptor()->name().c_str());
        std::abort();
    }
    if (again.SerializeAsString() != written) {
        std::fprintf(stderr, "%s changed on being read back\n", Root::descriptor()->name().c_str());
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    parseAndRewrite<talvuren::protobuf::appearances::Appearances>(bytes);
    parseAndRewrite<talvuren::protobuf::staticdata::Staticdata>(bytes);
    parseAndRewrite<talvuren::protobuf::sounds::Sounds>(bytes);
    return 0;
}
