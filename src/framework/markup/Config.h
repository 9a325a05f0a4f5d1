#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/lua/LuaObject.h"
#include "framework/markup/ZRMLDocument.h"

class Config;
using ConfigPtr = std::shared_ptr<Config>;

// One settings document bound to a file name. Its keys are the tags of the
// document's top-level nodes; scripts decide what they hold.
class Config : public LuaObject
{
public:
    Config();

    // Records the file name whatever happens; a missing or malformed file leaves
    // the current document in place and gives false.
    bool load(const std::string& fileName);
    bool unload();
    bool isLoaded() const { return !m_fileName.empty() && m_document; }

    bool save();
    void clear();

    void setValue(const std::string& key, const std::string& value);
    void setList(const std::string& key, const std::vector<std::string>& list);
    std::string getValue(const std::string& key);
    std::vector<std::string> getList(const std::string& key);
    bool exists(const std::string& key);
    void remove(const std::string& key);

    void setNode(const std::string& key, const ZRMLNodePtr& node);
    void mergeNode(const std::string& key, const ZRMLNodePtr& node);
    ZRMLNodePtr getNode(const std::string& key);
    int getNodeSize(const std::string& key);
    ZRMLNodePtr getOrCreateNode(const std::string& key, const ZRMLNodePtr& defaultNode);

    std::string getFileName() const { return m_fileName; }

    // The name under which a file that did not parse is kept before a save
    // writes over it.
    static std::string backupFileName(std::string_view fileName) { return std::string(fileName) + ".bak"; }

private:
    // A file that failed to parse holds the user's settings in a form we could
    // not read; it is copied aside before the first save replaces it.
    bool keepUnreadableFile();

    std::string m_fileName;
    ZRMLDocumentPtr m_document;
    // The file name whose last load failed to parse; empty when none.
    std::string m_unreadableFile;
};
