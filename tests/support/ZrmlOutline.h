#pragma once

#include <string>
#include <string_view>

// Writes ZRML documents from the format's description: one node a line, a
// child two blanks deeper than its parent, "tag: value" for a value and
// "tag:" for a node whose children follow. The setup document and the
// thing-type override documents are written with it:
//
//     ZrmlOutline().open("game").entry("sprite-size", "64").open("map")
//         .entry("max-z", "15").close().close().str();
//     ZrmlOutline().open("items").open("3031").entry("opacity", "0.5").str();
//
// Nodes still open at str() need no closing.
class ZrmlOutline
{
public:
    ZrmlOutline& open(std::string_view tag)
    {
        line(std::string(tag) + ":");
        ++m_depth;
        return *this;
    }
    ZrmlOutline& entry(std::string_view tag, std::string_view value)
    {
        line(std::string(tag) + ": " + std::string(value));
        return *this;
    }
    ZrmlOutline& close()
    {
        if (m_depth > 0)
            --m_depth;
        return *this;
    }
    // A line as it is, at the current depth, for malformed documents.
    ZrmlOutline& raw(std::string_view text)
    {
        line(std::string(text));
        return *this;
    }

    const std::string& str() const { return m_text; }

private:
    void line(const std::string& text)
    {
        m_text += std::string(static_cast<size_t>(m_depth) * 2, ' ');
        m_text += text;
        m_text += '\n';
    }

    std::string m_text;
    int m_depth = 0;
};
