#pragma once

#include <string>

#include "framework/html/HtmlNode.h"

// A one-line picture of a node tree for assertions, made from the node
// accessors alone: an element is its tag, its attributes in brackets
// ("[name=value bare]"), its own text after "=", its children in parentheses;
// a text node is its text in double quotes, an expression "{{text}}", a comment
// "<!--text-->", a declaration "<!text>". A root shows only its children.
inline std::string treeText(const HtmlNode& node)
{
    const auto children = [&node] {
        std::string out;
        for (const HtmlNodePtr& child : node.getChildren()) {
            if (!out.empty())
                out += ' ';
            out += treeText(*child);
        }
        return out;
    };
    switch (node.getType()) {
        case HtmlNodeType::Text:
            return node.isExpression() ? "{{" + node.getText() + "}}" : "\"" + node.getText() + "\"";
        case HtmlNodeType::Comment: return "<!--" + node.getText() + "-->";
        case HtmlNodeType::Declaration: return "<!" + node.getText() + ">";
        case HtmlNodeType::Element: break;
    }
    if (node.getTag() == "root" && !node.parentNode())
        return children();
    std::string out = node.getTag();
    if (!node.getAttributes().empty()) {
        out += '[';
        bool first = true;
        for (const auto& [name, value] : node.getAttributes()) {
            out += first ? "" : " ";
            out += value.empty() ? name : name + "=" + value;
            first = false;
        }
        out += ']';
    }
    if (!node.getText().empty())
        out += "=\"" + node.getText() + "\"";
    if (!node.getChildren().empty())
        out += "(" + children() + ")";
    return out;
}
