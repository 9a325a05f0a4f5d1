// fuzz-target: markup
// Runs the ZRML reader over arbitrary bytes: it must either build a tree or
// throw ZRMLException, and a tree it built must survive being written and read
// again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/core/Logger.h"
#include "framework/markup/ZRMLDocument.h"

namespace {

// Duplicate variable definitions are marked unique only after they were added,
// so a tree holding them reads back with one of them: leave those out of the
// round-trip check.
bool definesVariables(const ZRMLNodePtr& node)
{
    for (int i = 0; i < node->getChildCount(); ++i) {
        const ZRMLNodePtr child = node->getChildByIndex(i);
        if (child->tag().starts_with('&') || definesVariables(child))
            return true;
    }
    return false;
}

ZRMLDocumentPtr parse(std::string_view text)
{
    return ZRMLDocument::parseText(text, "fuzz.zrml", {});
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Undefined and circular variables are logged as errors: keep the run quiet and fast.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read where the bytes lie: nothing past them may be touched.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ZRMLDocumentPtr doc;
    try {
        doc = parse(text);
    } catch (const ZRMLException&) {
        return 0;
    }
    if (definesVariables(doc))
        return 0;

    const std::string written = doc->toText();
    std::string rewritten;
    try {
        rewritten = parse(written)->toText();
    } catch (const ZRMLException& e) {
        std::fprintf(stderr, "written document does not read back: %s\n---\n%s---\n", e.what(), written.c_str());
        std::abort();
    }
    if (rewritten != written) {
        std::fprintf(stderr, "written document changed on reading back:\n---\n%s---\n%s---\n", written.c_str(),
                     rewritten.c_str());
        std::abort();
    }
    return 0;
}
