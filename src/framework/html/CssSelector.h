#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HtmlNode;

// Selectors of style sheets and script queries, compiled once per text and
// matched against HtmlNode trees.
namespace css {

enum class Relation : int32_t {
    Descendant = 0,
    Child = 1,
    Adjacent = 2,
    Sibling = 3,
};

enum class AttributeOperator : int32_t {
    Exists = 0,
    Equals = 1,    // =
    Includes = 2,  // ~=
    Prefix = 3,    // ^=
    Suffix = 4,    // $=
    Substring = 5, // *=
    DashMatch = 6, // |=
};

struct AttributeTest
{
    std::string name;
    std::string value;
    AttributeOperator op = AttributeOperator::Exists;
};

// The pseudo-classes a compound can test, told apart once when it compiles.
enum class PseudoKind : uint8_t {
    Ignored, // unsupported ones match every node
    NodesMarker,
    Hover,
    Focus,
    Active,
    FocusWithin,
    Disabled,
    Enabled,
    Checked,
    Root,
    Scope,
    Empty,
    FirstChild,
    LastChild,
    OnlyChild,
    FirstOfType,
    LastOfType,
    OnlyOfType,
    NthChild,
    NthLastChild,
    NthOfType,
    NthLastOfType,
    Not,
    Is,
    Has,
};

// An "an+b" formula (or odd, even, a number), read once.
struct NthFormula
{
    enum class Kind : uint8_t {
        Never, // unreadable
        Odd,
        Even,
        Step,
    };
    Kind kind = Kind::Never;
    int64_t a = 0;
    int64_t b = 0;

    bool matches(int32_t position) const;
};
NthFormula readNthFormula(std::string_view formula);

struct PseudoClassTest
{
    PseudoKind kind = PseudoKind::Ignored;
    NthFormula nth;
    // The selector list of :not, :is, :where and :has.
    std::string argument;
};
PseudoClassTest compilePseudoClass(std::string_view text);

struct Compound
{
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
    // Each pseudo-class as written, without its colon, argument included.
    std::vector<std::string> pseudoClasses;
    // The same, compiled; a compound built by hand without them is matched by
    // the texts.
    std::vector<PseudoClassTest> pseudoTests;
    // Links this compound to the next one of the selector (written to its left).
    Relation relation = Relation::Descendant;
};

// One complex selector, subject compound first; empty when nothing compiled.
struct Selector
{
    std::vector<Compound> compounds;

    bool empty() const { return compounds.empty(); }
};
using SelectorPtr = std::shared_ptr<const Selector>;

// Splits a selector list at the commas outside parentheses and brackets; drops
// empty members, trims none.
std::vector<std::string> splitQueryList(std::string_view text);
// A selector whose parentheses nest too deeply compiles to the empty selector.
Selector compileSelector(std::string_view text);
// The compiled selector of the text from the cache, compiled on a miss. The
// cache starts over when full; a selector handed out stays valid while held.
SelectorPtr getCompiledSelector(std::string_view text);
Compound parseCompound(std::string_view text);

bool matchesCompound(const HtmlNode& node, const Compound& compound);
bool matchesAttribute(std::string_view value, const AttributeTest& test);
bool matchesPseudoClass(const HtmlNode& node, std::string_view text);
bool matchesNth(int32_t position, std::string_view formula);

// The node a query runs on, for ":scope", set for the length of one query on
// the thread that runs it.
const HtmlNode* queryScope();
class QueryScope
{
public:
    explicit QueryScope(const HtmlNode* scope);
    ~QueryScope();
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    const HtmlNode* m_previous;
};

namespace detail {
// The deepest nesting of parentheses in the text.
int parenthesesDepth(std::string_view text);
}

}
