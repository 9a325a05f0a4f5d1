#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/markup/ZRMLNode.h"

// The styles that merges of keys into a base style gave, kept while one batch
// of widgets is made (a document's build): widgets made from the same style
// that merge the same keys share the first result instead of holding a copy
// each. A shared node is never edited in place (UIWidget::mergeStyle copies
// it first), so the inputs kept here stay what they were.
class UISharedStyleCache
{
public:
    // The merge of keys into a base of that content, when one was kept.
    ZRMLNodePtr find(const ZRMLNode& base, const ZRMLNode& keys) const
    {
        const auto it = m_entries.find(keyOf(base, keys));
        if (it == m_entries.end())
            return nullptr;
        for (const Entry& entry : it->second) {
            if (entry.base->sameContent(base) && entry.keys->sameContent(keys))
                return entry.merged;
        }
        return nullptr;
    }

    // Keeps the base as it was before the merge (a copy no one else holds)
    // and a copy of the keys beside the result, which is shared from now on.
    void add(ZRMLNodePtr base, const ZRMLNode& keys, ZRMLNodePtr merged)
    {
        // A batch of ever new combinations starts over rather than growing.
        if (m_size >= MaxEntries) {
            m_entries.clear();
            m_size = 0;
        }
        const auto key = keyOf(*base, keys);
        m_entries[key].push_back({std::move(base), keys.clone(), std::move(merged)});
        ++m_size;
    }

private:
    static constexpr size_t MaxEntries = 4096;

    struct Entry
    {
        ZRMLNodePtr base;
        ZRMLNodePtr keys;
        ZRMLNodePtr merged;
    };

    static std::pair<uint64_t, uint64_t> keyOf(const ZRMLNode& base, const ZRMLNode& keys)
    {
        return {base.contentHash(), keys.contentHash()};
    }

    absl::flat_hash_map<std::pair<uint64_t, uint64_t>, std::vector<Entry>> m_entries;
    size_t m_size = 0;
};
