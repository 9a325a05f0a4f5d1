#pragma once

#include <memory>
#include <string_view>

#include "framework/core/stdext/Exception.h"

class ZRMLNode;
class ZRMLDocument;

// Every failure of reading or using a ZRML document. The text names the node's
// or document's source when it has one: "ZRML error in '<source>': <message>",
// and for parse errors also the line.
class ZRMLException : public stdext::exception
{
public:
    ZRMLException(const ZRMLNode& node, std::string_view message);
    ZRMLException(const std::shared_ptr<ZRMLNode>& node, std::string_view message);
    // A negative line is not shown; neither is a line without a source.
    ZRMLException(const std::shared_ptr<ZRMLDocument>& document, std::string_view message, int line = -1);
};
