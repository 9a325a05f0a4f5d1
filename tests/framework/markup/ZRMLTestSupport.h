#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "framework/markup/ZRMLDocument.h"
#include "support/LogCapture.h"

namespace zrmltest {

// Bytes that would break a one-line description are shown escaped.
inline std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// One line per node below root: indentation, the tag or "-", "!" when unique,
// "~" when null, "=" and the raw value when it has one.
inline void describe(const ZRMLNodePtr& node, int depth, std::string& out)
{
    for (int i = 0; i < node->getChildCount(); ++i) {
        const ZRMLNodePtr child = node->getChildByIndex(i);
        if (!out.empty())
            out += '\n';
        out.append(2 * static_cast<size_t>(depth), ' ');
        out += child->hasTag() ? escaped(child->tag()) : "-";
        if (child->isUnique())
            out += '!';
        if (child->isNull())
            out += '~';
        if (child->hasValue())
            out += '=' + escaped(child->rawValue());
        describe(child, depth + 1, out);
    }
}

inline std::string describe(const ZRMLNodePtr& node)
{
    std::string out;
    describe(node, 0, out);
    return out;
}

inline ZRMLDocumentPtr parseText(const std::string& text, const ZRMLVariableMap& scope = {})
{
    std::istringstream in(text);
    return ZRMLDocument::parse(in, "test.zrml", scope);
}

// A small settings document: "volume: 5" and the list "keys" of a and b.
inline ZRMLDocumentPtr settingsDocument()
{
    const ZRMLDocumentPtr doc = ZRMLDocument::create();
    doc->setChildValue("volume", "5");
    const ZRMLNodePtr keys = ZRMLNode::create("keys", true);
    keys->appendValue("a");
    keys->appendValue("b");
    doc->addChild(keys);
    return doc;
}

}
