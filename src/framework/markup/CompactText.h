#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

// A text of 24 bytes for the tags and values of markup nodes, three quarters
// of a std::string. Up to 23 bytes sit inline: the tags and most values of the
// interface documents and settings files (keys, numbers, anchors, image paths)
// fit, and a node is read without an allocation for them; a longer text is held
// on the heap, or borrowed from storage that outlives it (the arena of a parsed
// node). Either way the bytes end with a zero byte.
class CompactText
{
public:
    CompactText() { setInlineSize(0); }
    CompactText(std::string_view text) { assignNew(text); }
    CompactText(const std::string& text) : CompactText(std::string_view(text)) {}
    CompactText(const char* text) : CompactText(std::string_view(text)) {}
    CompactText(const CompactText& other) : CompactText(other.view()) {}
    // A borrowed text is copied: the storage it lies in need not outlive the
    // text it moves to.
    CompactText(CompactText&& other)
    {
        if (other.isBorrowed())
            assignNew(other.view());
        else
            std::memcpy(m_bytes, other.m_bytes, sizeof(m_bytes));
        other.setInlineSize(0);
    }
    ~CompactText() { release(); }

    CompactText& operator=(std::string_view text)
    {
        // The text may be this one's own bytes: the new ones are made first.
        CompactText copy(text);
        return *this = std::move(copy);
    }
    CompactText& operator=(const std::string& text) { return *this = std::string_view(text); }
    CompactText& operator=(const char* text) { return *this = std::string_view(text); }
    CompactText& operator=(const CompactText& other)
    {
        if (this != &other)
            *this = other.view();
        return *this;
    }
    CompactText& operator=(CompactText&& other)
    {
        if (this != &other) {
            if (other.isBorrowed()) {
                *this = other.view();
            } else {
                release();
                std::memcpy(m_bytes, other.m_bytes, sizeof(m_bytes));
            }
            other.setInlineSize(0);
        }
        return *this;
    }

    // Refers to text where it lies, without a copy: text.data()[text.size()]
    // must be a zero byte, and the bytes must stay until this text changes or
    // goes. A text short enough to sit inline is copied all the same.
    void borrow(std::string_view text)
    {
        release();
        if (text.size() <= InlineCapacity) {
            setInline(text);
            return;
        }
        if (text.size() > UINT32_MAX)
            throw std::length_error("text too long for a markup node");
        setPointer(text.data(), text.size(), BorrowedMark);
    }

    // Whether a text of this size is held without a pointer to its bytes.
    static constexpr bool fitsInline(size_t size) { return size <= InlineCapacity; }

    const char* data() const { return isInline() ? m_bytes : heapData(); }
    size_t size() const { return isInline() ? InlineCapacity - static_cast<uint8_t>(m_bytes[Last]) : heapSize(); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CompactText& a, const CompactText& b)
    {
        // An inline text's unused bytes are zero and its last byte tells its
        // size, a longer text's last byte is HeapMark or BorrowedMark: when
        // either is inline, the bytes are equal exactly when the texts are.
        if (a.isInline() || b.isInline())
            return std::memcmp(a.m_bytes, b.m_bytes, sizeof(m_bytes)) == 0;
        return a.view() == b.view();
    }

private:
    static constexpr size_t Size = 24;
    static constexpr size_t Last = Size - 1;
    static constexpr size_t InlineCapacity = Size - 1;
    // The last byte: the inline capacity minus the inline size (so zero, a
    // terminator, when the text fills it), HeapMark or BorrowedMark. Only a
    // text longer than the inline capacity is held by pointer.
    static constexpr uint8_t HeapMark = 0xff;
    static constexpr uint8_t BorrowedMark = 0xfe;

    bool isInline() const { return static_cast<uint8_t>(m_bytes[Last]) <= InlineCapacity; }
    bool isBorrowed() const { return static_cast<uint8_t>(m_bytes[Last]) == BorrowedMark; }
    char* heapData() const
    {
        char* pointer;
        std::memcpy(&pointer, m_bytes, sizeof(pointer));
        return pointer;
    }
    size_t heapSize() const
    {
        uint32_t size;
        std::memcpy(&size, m_bytes + 8, sizeof(size));
        return size;
    }
    void setInlineSize(size_t size)
    {
        std::memset(m_bytes + size, 0, InlineCapacity - size);
        m_bytes[Last] = static_cast<char>(InlineCapacity - size);
    }
    void assignNew(std::string_view text)
    {
        if (text.size() <= InlineCapacity) {
            setInline(text);
            return;
        }
        if (text.size() > UINT32_MAX)
            throw std::length_error("text too long for a markup node");
        char* heap = new char[text.size() + 1];
        std::memcpy(heap, text.data(), text.size());
        heap[text.size()] = '\0';
        setPointer(heap, text.size(), HeapMark);
    }
    void setPointer(const char* pointer, size_t size, uint8_t mark)
    {
        const auto size32 = static_cast<uint32_t>(size);
        std::memcpy(m_bytes, &pointer, sizeof(pointer));
        std::memcpy(m_bytes + 8, &size32, sizeof(size32));
        m_bytes[Last] = static_cast<char>(mark);
    }
    // Every tag and value a parser reads is stored here: copies of fixed sizes,
    // overlapping where the text needs it, stay inline where a copy and a clear
    // of the text's own length would be two calls.
    void setInline(std::string_view text)
    {
        const size_t size = text.size();
        const char* from = text.data();
        std::memset(m_bytes, 0, sizeof(m_bytes));
        if (size >= 16) {
            std::memcpy(m_bytes, from, 16);
            std::memcpy(m_bytes + size - 8, from + size - 8, 8);
        } else if (size >= 8) {
            std::memcpy(m_bytes, from, 8);
            std::memcpy(m_bytes + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(m_bytes, from, 4);
            std::memcpy(m_bytes + size - 4, from + size - 4, 4);
        } else if (size > 0) {
            m_bytes[0] = from[0];
            m_bytes[size / 2] = from[size / 2];
            m_bytes[size - 1] = from[size - 1];
        }
        m_bytes[Last] = static_cast<char>(InlineCapacity - size);
    }
    void release()
    {
        if (static_cast<uint8_t>(m_bytes[Last]) == HeapMark)
            delete[] heapData();
    }

    char m_bytes[Size];
};
