/*
 * Builds the message once, at construction, from the source the node or document has then, so
 * later changes to the tree don't alter it.
 */
#include "framework/markup/ZRMLException.h"

#include "framework/markup/ZRMLDocument.h"

#include <fmt/format.h>

namespace {

std::string compose(std::string_view source, std::string_view message, int line)
{
    std::string text = "ZRML error";
    if (!source.empty()) {
        text += fmt::format(" in '{}'", source);
        if (line >= 0)
            text += fmt::format(" at line {}", line);
    }
    text += ": ";
    text += message;
    return text;
}

}

ZRMLException::ZRMLException(const ZRMLNode& node, std::string_view message)
{
    // No line is passed: a parsed node's source already ends in its line.
    m_message = compose(node.source(), message, -1);
}

ZRMLException::ZRMLException(const std::shared_ptr<ZRMLNode>& node, std::string_view message)
{
    // A null node gives a message without a source.
    m_message = compose(node ? node->source() : std::string(), message, -1);
}

ZRMLException::ZRMLException(const std::shared_ptr<ZRMLDocument>& document, std::string_view message, int line)
{
    m_message = compose(document ? document->source() : std::string(), message, line);
}
