#pragma once

#include <vector>

#include "framework/html/HtmlNode.h"

namespace html {

// Visits a node and its descendants in document order (a node, then its
// children first to last) without recursion, so that no tree is too deep for
// it. The visitor returns false to end the walk; the walk returns false then.
template<typename Node, typename Visit>
bool walkSubtree(Node& top, Visit&& visit)
{
    if (!visit(top))
        return false;
    // A leaf, the usual node put in or taken out, needs no list of its own.
    if (top.getChildren().empty())
        return true;
    std::vector<Node*> pending;
    for (auto it = top.getChildren().rbegin(); it != top.getChildren().rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (!visit(*node))
            return false;
        const HtmlNodeList& children = node->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(it->get());
    }
    return true;
}

}
