#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// An element's attributes in the order they were first set, so that a node
// serialises the same way every time. A short list is searched in place; a long
// one (a document can give an element any number of attributes) gets a hash
// index, so that reading a tag stays linear in its length.
class HtmlAttributes
{
public:
    using Entry = std::pair<std::string, std::string>;

    // The value under the name, or null.
    const std::string* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Replaces the value in place when the name is present, else appends.
    void set(std::string_view name, std::string value);
    // The same on an element nothing has seen yet (being read): no cache can
    // hold an answer about it, so no change is announced.
    void setUnseen(std::string_view name, std::string value);
    // True when the name was present.
    bool erase(std::string_view name);
    // Room for that many entries in all, so that a list read at once grows once.
    void reserve(size_t count) { m_entries.reserve(count); }

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    static constexpr size_t IndexedFrom = 16;

    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using Index = std::unordered_map<std::string, size_t, NameHash, std::equal_to<>>;

    size_t position(std::string_view name) const;
    void rebuildIndex();

    std::vector<Entry> m_entries;
    std::unique_ptr<Index> m_index;
};
