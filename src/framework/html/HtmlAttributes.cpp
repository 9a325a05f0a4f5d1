/*
 * Stores attributes in a vector and, from 16 entries on, a hash index from name to position.
 * Lookups and edits go through position(), which returns the entry count for an absent name.
 * Changes made by set() and erase() advance one counter shared by all elements.
 */
#include "framework/html/HtmlAttributes.h"
#include "framework/html/HtmlAttributeChanges.h"

#include <algorithm>
#include <atomic>

namespace {

// Atomic: a document may be parsed away from the thread that lays it out.
std::atomic<uint64_t> attributeChanges{0};

}

uint64_t htmlAttributeChanges()
{
    // Relaxed order makes the count itself atomic but orders no other memory between threads.
    return attributeChanges.load(std::memory_order_relaxed);
}

void noteHtmlAttributeChange()
{
    attributeChanges.fetch_add(1, std::memory_order_relaxed);
}

size_t HtmlAttributes::position(std::string_view name) const
{
    if (m_index) {
        const auto it = m_index->find(name);
        return it == m_index->end() ? m_entries.size() : it->second;
    }
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == name; });
    return static_cast<size_t>(it - m_entries.begin());
}

const std::string* HtmlAttributes::find(std::string_view name) const
{
    const size_t at = position(name);
    return at < m_entries.size() ? &m_entries[at].second : nullptr;
}

void HtmlAttributes::set(std::string_view name, std::string value)
{
    // Counts even when the new value equals the old one.
    noteHtmlAttributeChange();
    setUnseen(name, std::move(value));
}

void HtmlAttributes::setUnseen(std::string_view name, std::string value)
{
    const size_t at = position(name);
    if (at < m_entries.size()) {
        m_entries[at].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::string(name), std::move(value));
    // The position found for an absent name is the old size, which is exactly where the new entry
    // now sits.
    if (m_index)
        m_index->emplace(m_entries.back().first, at);
    else if (m_entries.size() >= IndexedFrom)
        rebuildIndex();
}

bool HtmlAttributes::erase(std::string_view name)
{
    const size_t at = position(name);
    if (at >= m_entries.size())
        return false;
    noteHtmlAttributeChange();
    // Later entries move down by one, so the positions in the index no longer hold and it is
    // rebuilt. Going from 16 entries to 15 drops it.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    if (m_index)
        rebuildIndex();
    return true;
}

void HtmlAttributes::rebuildIndex()
{
    if (m_entries.size() < IndexedFrom) {
        m_index.reset();
        return;
    }
    m_index = std::make_unique<Index>();
    m_index->reserve(m_entries.size() * 2);
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index->emplace(m_entries[i].first, i);
}
