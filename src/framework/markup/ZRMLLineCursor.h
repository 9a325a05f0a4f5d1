#pragma once

#include <cstddef>
#include <string_view>

// Reads a text line by line, the way a text stream hands out lines: a line ends
// at "\n" (not included) or at the end of the text, and the end is reached
// once a read meets it. Reading past the end yields empty lines and never
// touches memory outside the text; a remembered position can be restored.
class ZRMLLineCursor
{
public:
    struct Position
    {
        size_t offset = 0;
        bool ended = false;
    };

    explicit ZRMLLineCursor(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_position.ended; }
    // The offset of the next unread byte, for reports of where reading stopped.
    size_t offset() const { return m_position.offset; }

    std::string_view readLine()
    {
        if (m_position.offset >= m_text.size()) {
            m_position.ended = true;
            return {};
        }
        const size_t begin = m_position.offset;
        const size_t lineFeed = m_text.find('\n', begin);
        if (lineFeed == std::string_view::npos) {
            m_position = {m_text.size(), true};
            return m_text.substr(begin);
        }
        m_position.offset = lineFeed + 1;
        return m_text.substr(begin, lineFeed - begin);
    }

    Position position() const { return m_position; }
    void restore(Position position) { m_position = position; }

private:
    std::string_view m_text;
    Position m_position;
};
