#pragma once

#include "framework/core/Stats.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

// The census report of the live widgets: object counters, the busy part of the
// interface tree, and the widgets grouped by the script location that created
// them, once for all and once for those no longer reachable from the root (the
// usual sign of a leak). Written over the widget type so that it needs nothing
// but getChildren, getId, getSource and shared ownership.
template<typename Widget>
std::string formatWidgetCensus(const std::set<Widget*>& liveWidgets, const std::shared_ptr<Widget>& root,
                               const Stats::Counters& counters, int limit, bool pretty)
{
    // Only subtrees at least this large are worth listing.
    constexpr int MinListedDescendants = 50;
    // The all-widgets table lists only sources with more live widgets than this.
    constexpr int MaxUnlistedWidgets = 20;

    struct Node
    {
        Widget* widget;
        int descendants;
        std::vector<Node> children;
    };

    std::unordered_set<const Widget*> reachable;
    auto build = [&reachable](auto& self, Widget* widget) -> Node {
        reachable.insert(widget);
        Node node{ widget, 0, {} };
        const auto children = widget->getChildren();
        node.descendants = static_cast<int>(children.size());
        node.children.reserve(children.size());
        for (const auto& child : children) {
            if (!child)
                continue;
            node.children.push_back(self(self, child.get()));
            node.descendants += node.children.back().descendants;
        }
        return node;
    };
    std::optional<Node> tree;
    if (root)
        tree = build(build, root.get());

    // source -> (widgets, summed use count)
    std::map<std::string, std::pair<int, int>> all;
    std::map<std::string, std::pair<int, int>> orphans;
    int orphanCount = 0;
    for (Widget* widget : liveWidgets) {
        const std::string source = widget->getSource();
        const int useCount = static_cast<int>(widget->weak_from_this().use_count());
        auto& entry = all[source];
        ++entry.first;
        entry.second += useCount;
        if (!reachable.contains(widget)) {
            ++orphanCount;
            auto& orphan = orphans[source];
            ++orphan.first;
            orphan.second += useCount;
        }
    }

    std::string out;



    const int liveWidgetCount = counters.createdWidgets - counters.destroyedWidgets;
    if (pretty) {
        out += fmt::format("Widgets: {} ({}/{}/{})\n", liveWidgetCount, counters.destroyedWidgets, counters.createdWidgets, orphanCount);
        out += fmt::format("Textures: {} ({}/{})\n", counters.createdTextures - counters.destroyedTextures, counters.destroyedTextures, counters.createdTextures);
        out += fmt::format("Creatures: {} ({}/{})\n", counters.createdCreatures - counters.destroyedCreatures, counters.destroyedCreatures, counters.createdCreatures);
        out += fmt::format("Things: {} ({}/{})\n", counters.createdThings - counters.destroyedThings, counters.destroyedThings, counters.createdThings);
    } else {
        out += fmt::format("{}|{}|{}|{}\n", liveWidgetCount, counters.destroyedWidgets, counters.createdWidgets, orphanCount);
        out += fmt::format("{}|{}|{}\n", counters.createdTextures - counters.destroyedTextures, counters.destroyedTextures, counters.createdTextures);
        out += fmt::format("{}|{}|{}\n", counters.createdCreatures - counters.destroyedCreatures, counters.destroyedCreatures, counters.createdCreatures);
        out += fmt::format("{}|{}|{}\n", counters.createdThings - counters.destroyedThings, counters.destroyedThings, counters.createdThings);
    }

    out += "Active widgets (Widget|Childerns)\n";
    auto writeTree = [&out, limit](auto& self, const Node& node, int depth) -> void {
        if (depth >= limit || node.descendants < MinListedDescendants)
            return;
        out.append(static_cast<size_t>(depth), '-');
        out += fmt::format("{}|{}\n", node.widget->getId(), node.descendants);
        for (const Node& child : node.children)
            self(self, child, depth + 1);
    };
    if (tree)
        writeTree(writeTree, *tree, 0);

    // Largest groups first; equal groups by source, descending.
    auto writeTable = [&out, limit](const std::map<std::string, std::pair<int, int>>& table, int minWidgets) {
        std::vector<std::pair<const std::string*, std::pair<int, int>>> rows;
        for (const auto& [source, counts] : table) {
            if (counts.first >= minWidgets)
                rows.emplace_back(&source, counts);
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            if (a.second.first != b.second.first)
                return a.second.first > b.second.first;
            return *a.first > *b.first;
        });
        int written = 0;
        for (const auto& [source, counts] : rows) {
            out += fmt::format("{}|{}|{}\n", *source, counts.first, counts.second);
            if (++written >= limit)
                break;
        }
    };

    out += pretty ? "\n\nAll Widgets (Source|Widgets|UseCount)\n\n" : "AllWidgets|Source|Widgets|UseCount\n";
    writeTable(all, MaxUnlistedWidgets + 1);
    out += pretty ? "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n" : "UnusedWidgets|Source|Widgets|UseCount\n";
    writeTable(orphans, 0);
    return out;
}

// Stats::getWidgetsInfo writes its report through this. Only the widget layer
// can walk the interface tree, so it installs a writer that hands
// formatWidgetCensus the interface's root; until then (or after an empty
// writer is set) the report has the counters and lists no widgets.
using WidgetCensusWriter = std::function<std::string(const std::set<UIWidget*>& liveWidgets,
                                                     const Stats::Counters& counters, int limit, bool pretty)>;
void setWidgetCensusWriter(WidgetCensusWriter writer);
