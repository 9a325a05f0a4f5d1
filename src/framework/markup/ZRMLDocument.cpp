#include "framework/markup/ZRMLDocument.h"

#include <sstream>

#include "framework/markup/ZRMLParser.h"
#include "framework/resources/ResourceManager.h"

ZRMLDocumentPtr ZRMLDocument::create()
{
    auto document = std::make_shared<ZRMLDocument>();
    document->setTag("doc");
    return document;
}

ZRMLDocumentPtr ZRMLDocument::parse(std::string_view fileName, const ZRMLVariableMap& scope)
{
    const std::string path = g_resources.resolvePath(fileName);
    std::stringstream in;
    g_resources.readIntoStream(path, in);
    return parse(in, path, scope);
}

ZRMLDocumentPtr ZRMLDocument::parse(std::istream& in, std::string_view source, const ZRMLVariableMap& scope)
{
    auto document = std::make_shared<ZRMLDocument>();
    document->setSource(std::string(source));
    ZRMLParser parser(document, in, scope);
    parser.parse();
    return document;
}

std::string ZRMLDocument::toText() const
{
    std::string out;
    writeText(out, -1, lastDescendant());
    out += '\n';
    return out;
}

bool ZRMLDocument::save(std::string_view fileName)
{
    const std::string text = toText();
    setSource(std::string(fileName));
    return g_resources.writeFileContents(fileName, text);
}
