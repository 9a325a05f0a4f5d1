/*
 * Keeps one settings document in memory and ties it to a file name. Edits change the tree alone;
 * the file is written by save, which getOrCreateNode also calls after storing a default. A load
 * that fails to parse marks the file as unreadable, and save then copies that file aside first,
 * giving up if it cannot.
 */
#include "framework/markup/Config.h"

#include <exception>

#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

// Every document operation is written for a Config that may hold no document
// (after unload): reads answer as for an empty document, writes are dropped.

Config::Config() : m_document(ZRMLDocument::create()) {}

bool Config::load(const std::string& fileName)
{
    // Set before the checks, so that a missing file still gives save its target;
    // ConfigManager::create relies on this to make new files.
    m_fileName = fileName;
    if (!g_resources.fileExists(fileName))
        return false;

    try {
        m_document = ZRMLDocument::parse(fileName, {});
        // Without this, a file repaired and loaded again would still be copied to the backup name
        // at the next save.
        m_unreadableFile.clear();
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to parse configuration file '{}': {}", fileName, e.what());
        m_unreadableFile = fileName;
        return false;
    }
}

bool Config::unload()
{
    if (!isLoaded())
        return false;
    m_document.reset();
    m_fileName.clear();
    m_unreadableFile.clear();
    return true;
}

// True means save may go on, whether a copy was made or none was needed. If "a" fails to parse and
// a missing "b" is loaded next, the mark still names "a", so saving to "b" copies nothing.
bool Config::keepUnreadableFile()
{
    if (m_unreadableFile.empty() || m_unreadableFile != m_fileName || !g_resources.fileExists(m_fileName))
        return true;

    const std::string backup = backupFileName(m_fileName);
    try {
        const std::string contents = g_resources.readFileContents(m_fileName);
        if (!g_resources.writeFileContents(backup, contents)) {
            g_logger.error("Unable to keep the unreadable configuration file '{}' as '{}'; it is not overwritten",
                           m_fileName, backup);
            return false;
        }
    } catch (const std::exception& e) {
        g_logger.error("Unable to keep the unreadable configuration file '{}': {}; it is not overwritten", m_fileName,
                       e.what());
        return false;
    }
    g_logger.error("The unreadable configuration file '{}' was kept as '{}'", m_fileName, backup);
    // The copy is made once: a second save would otherwise replace the user's original text in the
    // backup with what the first save wrote.
    m_unreadableFile.clear();
    return true;
}

bool Config::save()
{
    if (m_fileName.empty() || !m_document)
        return false;
    if (!keepUnreadableFile())
        return false;
    return m_document->save(m_fileName);
}

void Config::clear()
{
    if (m_document)
        m_document->clear();
}

void Config::setValue(const std::string& key, const std::string& value)
{
    // An empty value is stored as no key at all; getValue answers an empty string either way, but
    // exists tells false.
    if (value.empty()) {
        remove(key);
        return;
    }
    if (m_document)
        m_document->addChild(ZRMLNode::create(key, value));
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    remove(key);
    if (list.empty() || !m_document)
        return;

    const ZRMLNodePtr node = ZRMLNode::create(key, true);
    for (const std::string& item : list)
        node->appendValue(item);
    m_document->addChild(node);
}

std::string Config::getValue(const std::string& key)
{
    if (const ZRMLNodePtr node = getNode(key))
        return node->valueAs<std::string>();
    return {};
}

std::vector<std::string> Config::getList(const std::string& key)
{
    std::vector<std::string> list;
    if (const ZRMLNodePtr node = getNode(key)) {
        for (const ZRMLNodePtr& child : node->getChildren())
            list.push_back(child->valueAs<std::string>());
    }
    return list;
}

bool Config::exists(const std::string& key)
{
    return m_document && m_document->hasChild(key);
}

void Config::remove(const std::string& key)
{
    // A node found implies a document, so m_document needs no check here.
    if (const ZRMLNodePtr node = getNode(key))
        m_document->removeChild(node);
}

void Config::setNode(const std::string& key, const ZRMLNodePtr& node)
{
    // With a null node the call ends as a plain removal, since mergeNode then adds nothing.
    remove(key);
    mergeNode(key, node);
}

void Config::mergeNode(const std::string& key, const ZRMLNodePtr& node)
{
    if (!node || !m_document)
        return;
    // Retagging a clone leaves the caller's node, perhaps part of another document, under its own
    // tag.
    const ZRMLNodePtr copy = node->clone();
    copy->setTag(key);
    copy->setUnique(true);
    m_document->addChild(copy);
}

ZRMLNodePtr Config::getNode(const std::string& key)
{
    return m_document ? m_document->findChild(key) : nullptr;
}

int Config::getNodeSize(const std::string& key)
{
    if (const ZRMLNodePtr node = getNode(key))
        return node->getChildCount();
    return 0;
}

ZRMLNodePtr Config::getOrCreateNode(const std::string& key, const ZRMLNodePtr& defaultNode)
{
    if (ZRMLNodePtr node = getNode(key))
        return node;
    // Without a default or a document nothing is stored or saved.
    if (!defaultNode || !m_document)
        return nullptr;
    setNode(key, defaultNode);
    save();
    return defaultNode;
}
