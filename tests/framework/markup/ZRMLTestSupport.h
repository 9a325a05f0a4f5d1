#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Logger.h"
#include "framework/markup/ZRMLDocument.h"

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

// Collects the lines logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        g_logger.setOnLog([](Fw::LogLevel, std::string_view, int64_t) {});
        Logger::DeliveryHooks hooks;
        hooks.notify = [this](Fw::LogLevel, const std::string& text, int64_t) { m_lines.push_back(text); };
        g_logger.setDeliveryHooks(std::move(hooks));
    }
    ~LogCapture()
    {
        g_logger.setDeliveryHooks({});
        g_logger.setOnLog(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each line as logged, possibly after a level prefix.
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

}
