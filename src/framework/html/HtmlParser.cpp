#include "framework/html/HtmlParser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "framework/core/Logger.h"
#include "framework/html/HtmlLimits.h"
#include "framework/html/HtmlNodeChunk.h"
#include "framework/html/HtmlTagTraits.h"
#include "framework/html/HtmlText.h"

namespace {

// The classes of a byte the reader asks about, looked up in one table: a
// document is read byte by byte, and a chain of comparisons for each byte
// costs a branch apiece.
enum ByteClass : uint8_t {
    TagNameByte = 1,
    // Wider than tag names, so that binding-style names ("*for", ":value",
    // "@click", "[x]", "(y)", "#ref") stay whole.
    AttributeNameByte = 2,
    SpaceByte = 4,
    // Ends a value written without quotes.
    UnquotedEndByte = 8,
};

constexpr std::array<uint8_t, 256> ByteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        uint8_t bits = 0;
        if (html::isAsciiLetter(c) || html::isAsciiDigit(c) || c == '-' || c == ':' || c == '_')
            bits |= TagNameByte;
        if (html::isAsciiLetter(c) || html::isAsciiDigit(c) ||
            std::string_view("-:_*.[]()#@").find(c) != std::string_view::npos)
            bits |= AttributeNameByte;
        if (html::isHtmlSpace(c))
            bits |= SpaceByte | UnquotedEndByte;
        if (c == '>' || c == '/')
            bits |= UnquotedEndByte;
        classes[static_cast<size_t>(b)] = bits;
    }
    return classes;
}();

constexpr bool hasClass(char c, ByteClass byteClass)
{
    return (ByteClasses[static_cast<uint8_t>(c)] & byteClass) != 0;
}
constexpr bool isTagNameChar(char c)
{
    return hasClass(c, TagNameByte);
}
constexpr bool isAttributeNameChar(char c)
{
    return hasClass(c, AttributeNameByte);
}
constexpr bool isHtmlSpace(char c)
{
    return hasClass(c, SpaceByte);
}
static_assert(isHtmlSpace('\f') && !isHtmlSpace('\v') && isAttributeNameChar('@') && !isTagNameChar('@'));

using html::ChunkAllocator;
using html::NodeChunk;
using html::TagTraits;

// More than a node's block takes with its reference counts and allocator.
constexpr size_t NodeRoom = sizeof(HtmlNode) + 64;

// A cursor over the text, read in place with inline steps; a step past the
// end stops at it.
class TextCursor
{
public:
    explicit TextCursor(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    size_t position() const { return m_pos; }
    std::string_view rest() const { return m_text.substr(m_pos); }
    void skip(size_t count) { m_pos += std::min(count, m_text.size() - m_pos); }
    std::string_view read(size_t count)
    {
        const std::string_view bytes = m_text.substr(m_pos, count);
        m_pos += bytes.size();
        return bytes;
    }
    // The offset of the next occurrence of the needle, or the end of the text.
    template<typename Needle>
    size_t find(Needle needle) const
    {
        const size_t found = m_text.find(needle, m_pos);
        return found == std::string_view::npos ? m_text.size() : found;
    }
    template<typename Predicate>
    std::string_view readWhile(Predicate holds)
    {
        size_t end = m_pos;
        while (end < m_text.size() && holds(m_text[end]))
            ++end;
        return read(end - m_pos);
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

constexpr size_t MaxImpliedEndTags = 32;
constexpr size_t MaxSearchedClasses = 16;
constexpr size_t MaxTagProbes = 4;

}

// Reads the text with a cursor and appends what it finds to the open element.
class HtmlTreeBuilder
{
public:
    HtmlTreeBuilder(std::string_view text, size_t outerDepth)
        : m_reader(text), m_root(HtmlNode::createElement("root")), m_outerDepth(outerDepth),
          // Every node takes a few bytes of text at least.
          m_nextChunk(std::clamp(text.size() / 8 * NodeRoom, NodeRoom, NodeChunk::MaxCapacity))
    {
        m_open.push_back({m_root.get(), 0, false});
        m_deferred.reserve(10);
        // A document's root is indexed, even while it holds no element.
        m_root->indexes();
    }
    ~HtmlTreeBuilder()
    {
        if (m_chunk)
            html::closeChunk(m_chunk);
    }
    HtmlTreeBuilder(const HtmlTreeBuilder&) = delete;
    HtmlTreeBuilder& operator=(const HtmlTreeBuilder&) = delete;

    HtmlNodePtr build()
    {
        while (!m_reader.atEnd()) {
            const std::string_view rest = m_reader.rest();
            if (rest.front() != '<')
                readText();
            else if (rest.size() < 2 || (rest[1] != '!' && rest[1] != '/'))
                readStartTag();
            else if (rest[1] == '/')
                readEndTag();
            else if (rest.starts_with("<!--"))
                readComment();
            else if (rest.size() > 2)
                readDeclaration();
            else
                readStartTag();
        }
        m_open.resize(1);
        for (HtmlNodePtr& node : m_deferred)
            appendTo(*m_root, std::move(node));
        return m_root;
    }

private:
    // An element open for children, with what its tag says of it.
    struct OpenElement
    {
        HtmlNode* node;
        uint16_t closedBy;
        bool rawText;
    };

    // An attribute read from the tag, its name as written (a view into the text).
    struct PendingAttribute
    {
        std::string_view rawName;
        std::string value;
    };

    // A tag name with its traits and its list in the root's tag index.
    struct KnownTag
    {
        std::string name;
        TagTraits traits;
        HtmlNode::IndexList* list = nullptr;
        bool known = false;
    };

    HtmlNode& current() { return *m_open.back().node; }

    HtmlNodePtr makeNode(HtmlNodeType type)
    {
        if (!m_chunk || m_chunk->capacity - m_chunk->used < NodeRoom) {
            if (m_chunk)
                html::closeChunk(std::exchange(m_chunk, nullptr));
            m_chunk = NodeChunk::create(m_nextChunk);
            m_nextChunk = std::min(m_nextChunk * 2, NodeChunk::MaxCapacity);
        }
        HtmlNodePtr node = std::allocate_shared<HtmlNode>(ChunkAllocator<HtmlNode>(m_chunk), type);
        // The block after the next is written soon: its lines are asked for
        // now, so that they arrive while the nodes before it are read.
        if (m_chunk->capacity - m_chunk->used >= 2 * NodeRoom) {
            const std::byte* ahead = m_chunk->storage() + m_chunk->used + NodeRoom;
            for (size_t offset = 0; offset < NodeRoom; offset += 64)
                __builtin_prefetch(ahead + offset, 1);
        }
        return node;
    }

    HtmlNodePtr makeText(std::string text, bool expression)
    {
        HtmlNodePtr node = makeNode(HtmlNodeType::Text);
        node->m_text = std::move(text);
        node->m_expression = expression;
        return node;
    }

    // A document uses a handful of tag names over and over: each is classified
    // and found in the index once, then taken from this small table. A name
    // looks at a few slots from the one its hash picks; when all are taken by
    // other names it replaces the first. The name is lower-cased as it is
    // hashed and compared, so that a name met before makes no string.
    const KnownTag& knownTag(std::string_view rawName)
    {
        uint32_t hash = 2166136261u;
        for (const char c : rawName)
            hash = (hash ^ static_cast<uint8_t>(html::toAsciiLower(c))) * 16777619u;
        const size_t home = hash % m_knownTags.size();
        for (size_t probe = 0; probe < MaxTagProbes; ++probe) {
            KnownTag& known = m_knownTags[(home + probe) % m_knownTags.size()];
            if (!known.known)
                return learnTag(known, rawName);
            if (equalsLowered(known.name, rawName))
                return known;
        }
        return learnTag(m_knownTags[home], rawName);
    }

    const KnownTag& learnTag(KnownTag& known, std::string_view rawName)
    {
        known.name = html::toAsciiLower(rawName);
        known.traits = html::traitsOf(known.name);
        known.list = &m_root->indexes().byTag[known.name];
        known.known = true;
        return known;
    }

    // Whether lower is the raw name lower-cased.
    static bool equalsLowered(std::string_view lower, std::string_view raw)
    {
        if (lower.size() != raw.size())
            return false;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (lower[i] != html::toAsciiLower(raw[i]))
                return false;
        }
        return true;
    }

    // The bytes up to the next occurrence of the terminator (or the end), then past it.
    std::string_view readUntil(std::string_view terminator)
    {
        const std::string_view content = m_reader.read(m_reader.find(terminator) - m_reader.position());
        if (!m_reader.atEnd())
            m_reader.skip(terminator.size());
        return content;
    }
    std::string_view readUntil(char terminator)
    {
        const std::string_view content = m_reader.read(m_reader.find(terminator) - m_reader.position());
        if (!m_reader.atEnd())
            m_reader.skip(1);
        return content;
    }

    void readComment()
    {
        m_reader.skip(4);
        HtmlNodePtr node = makeNode(HtmlNodeType::Comment);
        node->m_text = readUntil("-->");
        appendTo(current(), std::move(node));
    }

    void readDeclaration()
    {
        m_reader.skip(2);
        HtmlNodePtr node = makeNode(HtmlNodeType::Declaration);
        node->m_text = readUntil('>');
        appendTo(current(), std::move(node));
    }

    void readEndTag()
    {
        m_reader.skip(2);
        const std::string_view rawName = m_reader.readWhile(isTagNameChar);
        readUntil('>');
        while (m_open.size() > 1) {
            const HtmlNode* closed = m_open.back().node;
            m_open.pop_back();
            if (equalsLowered(closed->m_tag, rawName))
                break;
        }
    }

    void readStartTag()
    {
        m_reader.skip(1);
        const KnownTag& known = knownTag(m_reader.readWhile(isTagNameChar));
        const TagTraits traits = known.traits;
        HtmlNode::IndexList* const tagList = known.list;
        for (size_t i = 0; i < MaxImpliedEndTags && m_open.size() > 1 && (m_open.back().closedBy & traits.groups) != 0;
             ++i)
            m_open.pop_back();

        HtmlNodePtr element = makeNode(HtmlNodeType::Element);
        element->m_tag = known.name;
        readAttributes(*element);
        takeAttributes(*element);
        dropRepeatedClasses(*element);
        bool selfClosing = false;
        if (!m_reader.atEnd() && m_reader.rest().front() == '/') {
            selfClosing = true;
            m_reader.skip(1);
        }
        if (!m_reader.atEnd() && m_reader.rest().front() == '>')
            m_reader.skip(1);

        // The tree takes the element's only reference.
        HtmlNode* const added = element.get();
        if (selfClosing || traits.isVoid) {
            appendTo(current(), std::move(element), tagList);
        } else if (traits.verbatim) {
            // The content is taken verbatim up to the exact lower-case end tag.
            element->m_text = readUntil("</" + element->m_tag + ">");
            if (m_open.size() == 1)
                appendTo(current(), std::move(element), tagList);
            else
                m_deferred.push_back(std::move(element));
        } else {
            appendTo(current(), std::move(element), tagList);
            if (m_outerDepth + m_open.size() - 1 < html::MaxOpenElements)
                m_open.push_back({added, traits.closedBy, traits.rawText});
        }
    }

    void readAttributes(HtmlNode& element)
    {
        for (;;) {
            m_reader.readWhile(isHtmlSpace);
            const std::string_view rest = m_reader.rest();
            if (rest.empty() || rest.front() == '>' || rest.starts_with("/>"))
                return;
            const std::string_view rawName = m_reader.readWhile(isAttributeNameChar);
            if (rawName.empty()) {
                m_reader.skip(1);
                continue;
            }
            m_reader.readWhile(isHtmlSpace);
            std::string value;
            if (!m_reader.atEnd() && m_reader.rest().front() == '=') {
                m_reader.skip(1);
                m_reader.readWhile(isHtmlSpace);
                const std::string_view after = m_reader.rest();
                if (!after.empty() && (after.front() == '"' || after.front() == '\'')) {
                    m_reader.skip(1);
                    value = decodedValue(readUntil(after.front()));
                } else {
                    value = decodedValue(m_reader.readWhile([](char c) { return !hasClass(c, UnquotedEndByte); }));
                }
            }
            if (!value.empty() && equalsLowered("class", rawName))
                addClasses(element, value);
            m_attributes.push_back({rawName, std::move(value)});
        }
    }

    // Most values hold no reference: they are copied as they are.
    static std::string decodedValue(std::string_view raw)
    {
        return raw.find('&') == std::string_view::npos ? std::string(raw) : decodeHtmlEntities(raw);
    }

    // The attributes read from one tag go to the element together: its list
    // is allocated once, whatever their number.
    void takeAttributes(HtmlNode& element)
    {
        if (m_attributes.empty())
            return;
        element.m_attributes.reserve(m_attributes.size());
        for (PendingAttribute& attribute : m_attributes) {
            std::string_view name = attribute.rawName;
            // Names are mostly lower-case as written and go in as they stand.
            if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
                m_loweredName.assign(name);
                for (char& c : m_loweredName)
                    c = html::toAsciiLower(c);
                name = m_loweredName;
            }
            element.m_attributes.setUnseen(name, std::move(attribute.value));
        }
        m_attributes.clear();
    }

    static void addClasses(HtmlNode& element, std::string_view value)
    {
        const auto words = [value](auto&& take) {
            std::string_view rest = value;
            while (!rest.empty()) {
                const size_t start = std::find_if_not(rest.begin(), rest.end(), isHtmlSpace) - rest.begin();
                rest.remove_prefix(start);
                const size_t length = std::find_if(rest.begin(), rest.end(), isHtmlSpace) - rest.begin();
                if (length > 0)
                    take(rest.substr(0, length));
                rest.remove_prefix(length);
            }
        };
        // Room for the first list of classes; a tag repeating the attribute
        // adds to it as a list grows.
        if (element.m_classes.empty()) {
            size_t count = 0;
            words([&count](std::string_view) { ++count; });
            element.m_classes.reserve(count);
        }
        words([&element](std::string_view word) { element.m_classes.emplace_back(word); });
    }

    // A class named again is the same class: the first of each is kept. A
    // short list is searched; a long one goes through a set, so that no tag
    // costs time by the square of its classes.
    static void dropRepeatedClasses(HtmlNode& element)
    {
        std::vector<std::string>& classes = element.m_classes;
        if (classes.size() < 2)
            return;
        if (classes.size() <= MaxSearchedClasses) {
            for (size_t i = 1; i < classes.size();) {
                const auto at = classes.begin() + static_cast<std::ptrdiff_t>(i);
                if (std::find(classes.begin(), at, *at) != at)
                    classes.erase(at);
                else
                    ++i;
            }
            return;
        }
        // The names are all looked at before any moves: the set sees into them.
        std::vector<bool> first(classes.size());
        {
            absl::flat_hash_set<std::string_view> named;
            named.reserve(classes.size());
            for (size_t i = 0; i < classes.size(); ++i)
                first[i] = named.insert(classes[i]).second;
        }
        size_t kept = 0;
        for (size_t i = 0; i < classes.size(); ++i) {
            if (!first[i])
                continue;
            if (kept != i)
                classes[kept] = std::move(classes[i]);
            ++kept;
        }
        classes.resize(kept);
    }

    void readText()
    {
        const std::string_view raw = m_reader.read(m_reader.find('<') - m_reader.position());
        // White space between tags, the commonest run, needs no decoding or
        // expression search: it joins a text before it or disappears.
        if (!m_open.back().rawText && std::all_of(raw.begin(), raw.end(), isHtmlSpace)) {
            if (HtmlNode* last = lastPlainText(current()))
                last->m_text += raw;
            return;
        }
        // Most runs hold no reference: they are read in place, with no copy.
        std::string decoded;
        const std::string_view text =
            raw.find('&') == std::string_view::npos ? raw : std::string_view(decoded = decodeHtmlEntities(raw));
        if (m_open.back().rawText)
            current().m_text += text;
        else
            addText(text);
    }

    // Splits a text run into plain segments and "{{ }}" expressions.
    void addText(std::string_view text)
    {
        size_t position = 0;
        for (;;) {
            const size_t open = text.find("{{", position);
            if (open == std::string_view::npos) {
                addPlainText(text.substr(position));
                return;
            }
            addPlainText(text.substr(position, open - position));
            const size_t close = text.find("}}", open + 2);
            if (close == std::string_view::npos) {
                addPlainText(text.substr(open));
                return;
            }
            const std::string_view expression =
                html::trimmed(text.substr(open + 2, close - open - 2), html::isControlOrSpace);
            if (!expression.empty())
                appendTo(current(), makeText(std::string(expression), true));
            position = close + 2;
        }
    }

    void addPlainText(std::string_view text)
    {
        if (text.empty())
            return;
        // Text after text joins it, white space included.
        if (HtmlNode* last = lastPlainText(current())) {
            last->m_text += text;
            return;
        }
        // White space between elements disappears.
        if (std::all_of(text.begin(), text.end(), isHtmlSpace))
            return;
        appendTo(current(), makeText(std::string(text), false));
    }

    static HtmlNode* lastPlainText(HtmlNode& parent)
    {
        if (parent.getChildren().empty())
            return nullptr;
        HtmlNode* last = parent.getChildren().back().get();
        return last->m_type == HtmlNodeType::Text && !last->m_expression ? last : nullptr;
    }

    void appendTo(HtmlNode& parent, HtmlNodePtr node, HtmlNode::IndexList* tagList = nullptr)
    {
        if (node->m_type == HtmlNodeType::Text && !node->m_expression) {
            if (HtmlNode* last = lastPlainText(parent)) {
                last->m_text += node->m_text;
                return;
            }
        }
        HtmlNode& added = *node;
        parent.linkChildAt(std::move(node), parent.getChildren().size());
        parent.childListChanged();
        if (added.m_type == HtmlNodeType::Element)
            m_root->registerNode(added, tagList);
    }

    TextCursor m_reader;
    HtmlNodePtr m_root;
    std::vector<OpenElement> m_open;
    std::array<KnownTag, 64> m_knownTags;
    // The attributes of the tag being read, kept between tags for its room.
    std::vector<PendingAttribute> m_attributes;
    // A name written with capitals, lowered; its room kept between names.
    std::string m_loweredName;
    HtmlNodeList m_deferred;
    size_t m_outerDepth;
    // The chunk new nodes are cut from, and the size of the next one.
    NodeChunk* m_chunk = nullptr;
    size_t m_nextChunk;
};

HtmlNodePtr parseHtml(std::string_view text, size_t outerDepth)
{
    if (text.size() > html::MaxTextSize) {
        g_logger.error("HTML text of {} bytes refused: the limit is {} bytes", text.size(), html::MaxTextSize);
        return HtmlNode::createElement("root");
    }
    return HtmlTreeBuilder(text, outerDepth).build();
}
