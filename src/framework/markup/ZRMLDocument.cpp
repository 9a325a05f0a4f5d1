/*
 * Gathers the whole input into memory, whether from a file, a stream or a caller's text, and
 * passes it through one helper that runs the parser over a fresh document. Writing goes the other
 * way, from the tree to text to a file.
 */
#include "framework/markup/ZRMLDocument.h"

#include <istream>

#include "framework/markup/ZRMLParser.h"
#include "framework/resources/ResourceManager.h"

ZRMLDocumentPtr ZRMLDocument::create()
{
    auto document = std::make_shared<ZRMLDocument>();
    document->setTag("doc");
    return document;
}

namespace {

ZRMLDocumentPtr parseInput(std::string_view text, bool inputGood, std::string_view source, const ZRMLVariableMap& scope)
{
    auto document = std::make_shared<ZRMLDocument>();
    // Set before parsing, since a ZRMLException built from the document reads its source at that
    // moment.
    document->setSource(std::string(source));
    ZRMLParser parser(document, text, inputGood, scope);
    parser.parse();
    return document;
}

}

ZRMLDocumentPtr ZRMLDocument::parse(std::string_view fileName, const ZRMLVariableMap& scope)
{
    const std::string path = g_resources.resolvePath(fileName);
    // An empty file reads as an input that is not good.
    const std::string text = g_resources.readFileContents(path);
    return parseInput(text, !text.empty(), path, scope);
}

ZRMLDocumentPtr ZRMLDocument::parse(std::istream& in, std::string_view source, const ZRMLVariableMap& scope)
{
    // Taken before reading, because reaching the end leaves the stream no longer good.
    const bool good = in.good();
    std::string text;
    if (good) {
        char buffer[1 << 16];
        // The last short read fails yet still delivers bytes: 70000 bytes come as 65536, then
        // 4464.
        while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
            text.append(buffer, static_cast<size_t>(in.gcount()));
    }
    return parseInput(text, good, source, scope);
}

ZRMLDocumentPtr ZRMLDocument::parseText(std::string_view text, std::string_view source, const ZRMLVariableMap& scope)
{
    return parseInput(text, true, source, scope);
}

std::string ZRMLDocument::toText() const
{
    std::string out;
    // Depth -1 skips the document's own line and puts its children at depth 0.
    writeText(out, -1, lastDescendant());
    out += '\n';
    return out;
}

bool ZRMLDocument::save(std::string_view fileName)
{
    const std::string text = toText();
    // The new source stays even when the write fails.
    setSource(std::string(fileName));
    return g_resources.writeFileContents(fileName, text);
}
