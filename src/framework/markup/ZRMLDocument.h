#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/markup/ZRMLNode.h"

// Variable name to value text.
using ZRMLVariableMap = std::unordered_map<std::string, std::string>;

// The root of a ZRML tree: its children are the document's top-level nodes, and
// it keeps the variables defined at its top level.
class ZRMLDocument : public ZRMLNode
{
public:
    // A new empty document, tagged "doc".
    static ZRMLDocumentPtr create();

    // Reads a file through the resource manager; its resolved path becomes the
    // source. A missing file throws the resource manager's exception, a malformed
    // one ZRMLException.
    static ZRMLDocumentPtr parse(std::string_view fileName, const ZRMLVariableMap& scope);
    // Reads a text stream; source names it in errors and node sources.
    static ZRMLDocumentPtr parse(std::istream& in, std::string_view source, const ZRMLVariableMap& scope);
    // Reads a text held in memory, where it lies; as a stream of that text.
    static ZRMLDocumentPtr parseText(std::string_view text, std::string_view source, const ZRMLVariableMap& scope);

    const ZRMLVariableMap& getGlobalVariables() const { return m_globalVariables; }
    void setGlobalVariable(const std::string& name, const std::string& value) { m_globalVariables[name] = value; }

    // The top-level nodes as text, ended by one line feed.
    std::string toText() const override;
    // Writes toText to the file in the write directory; false when that fails.
    bool save(std::string_view fileName);

private:
    ZRMLVariableMap m_globalVariables;
};
