#pragma once

#include "framework/core/stdext/Random.h"
#include "framework/markup/ZRMLDocument.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

namespace particle_test {

// The first top-level node of a document written in the test.
inline ZRMLNodePtr firstNode(std::string_view text)
{
    std::istringstream in{std::string(text)};
    const ZRMLDocumentPtr doc = ZRMLDocument::parse(in, "test.zrps", {});
    EXPECT_GE(doc->getChildCount(), 1);
    return doc->children().front();
}

// Random draws repeat from run to run.
inline void seedRandom()
{
    stdext::randomGenerator().seed(28);
}

}
