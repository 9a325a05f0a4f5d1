// The style keys that place widgets built from HTML and the flex keys: what
// each stores, what it queues, and the words the translators know.
#include "HtmlLayoutFixture.h"

#include "support/LogCapture.h"

#include "framework/markup/ZRMLDocument.h"

#include <functional>
#include <sstream>

namespace {

// Every test here goes through style text: a string of keys is parsed, applied to a fresh widget
// and read back through the getters, so parsing and storing are checked together. The base class
// supplies the elements and the layout queue.
class CssStyleKeysTest : public HtmlLayoutTest
{
protected:
    // Parses the body as the content of one style named S and returns that style's node. The body
    // has to bring its own indentation, two spaces in these tests, or its keys would not be
    // children of S.
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/keys.zrui", {})->getChildren().front();
    }
    // A widget on HTML under a parent on HTML, given the style, with the queue emptied before.
    UIWidgetPtr styled(const std::string& body)
    {
        const UIWidgetPtr parent = element("p", DisplayType::Block);
        const UIWidgetPtr widget = element("w", DisplayType::Inline, parent);
        // Emptied after both elements exist and before the style is applied, so what a test then
        // finds queued or flagged comes from the style alone.
        clearHtmlLayoutQueue();
        widget->applyStyle(style(body));
        return widget;
    }
};

// Puts the three flex values of an item into one string, so one comparison also catches a key that
// changes a value it should leave alone. The basis is its unit number and value: 0 is auto, 1
// pixels, 2 percent, 3 content. An untouched widget reads "grow 0 shrink 1 basis 0:0".
std::string flexOf(const UIWidget& w)
{
    return fmt::format("grow {} shrink {} basis {}:{}", w.getFlexGrow(), w.getFlexShrink(),
                       static_cast<int>(w.getFlexBasis().unit), w.getFlexBasis().value);
}

}

TEST_F(CssStyleKeysTest, DisplayWordsInAnyCase)
{
    // The widget starts as Inline, so each word in this table has to change the stored value to
    // pass; inline itself would prove nothing.
    const std::pair<std::string, DisplayType> cases[] = {
        {"none", DisplayType::None},
        {"Block", DisplayType::Block},
        {"inline-block", DisplayType::InlineBlock},
        {"FLEX", DisplayType::Flex},
        {"inline-flex", DisplayType::InlineFlex},
        {"grid", DisplayType::Grid},
        {"inline-grid", DisplayType::InlineGrid},
        {"table", DisplayType::Table},
        {"table-row-group", DisplayType::TableRowGroup},
        {"table-header-group", DisplayType::TableHeaderGroup},
        {"table-footer-group", DisplayType::TableFooterGroup},
        {"table-row", DisplayType::TableRow},
        {"table-cell", DisplayType::TableCell},
        {"table-column-group", DisplayType::TableColumnGroup},
        {"table-column", DisplayType::TableColumn},
        {"table-caption", DisplayType::TableCaption},
        {"list-item", DisplayType::ListItem},
        {"run-in", DisplayType::RunIn},
        {"contents", DisplayType::Contents},
        {"initial", DisplayType::Initial},
        {"inherit", DisplayType::Inherit},
    };
    for (const auto& [word, display] : cases) {
        const UIWidgetPtr widget = styled("  display: " + word);
        EXPECT_EQ(widget->getDisplay(), display) << word;
        // A change of display asks for the position pass and leaves the size flag unset. The
        // widget is new in each round, so no flag is left over from the word before.
        EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlPositionDirty)) << word;
        EXPECT_FALSE(widget->hasPropertyFlag(PropHtmlSizeDirty)) << word;
    }
    // Pins the number of the enum's value, so a display type inserted before it shows up here.
    EXPECT_EQ(static_cast<int>(DisplayType::Inherit), 21);

    LogCapture log;
    const UIWidgetPtr widget = styled("  clear: left\n  display: Blokk\n  float: left");
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'w': ZRML error in '/ui/keys.zrui:3': "
                                      "Invalid display value 'blokk'"),
              1);
    EXPECT_EQ(widget->getDisplay(), DisplayType::Inline);
    EXPECT_EQ(widget->getClear(), ClearMode::Left);
    EXPECT_EQ(widget->getFloat(), FloatMode::None) << "the error stops the style";
}

TEST_F(CssStyleKeysTest, PlacementKeys)
{
    // One style body, the text expected from it, and the function that reads the value under test.
    // The reader is part of the case because the keys here store into different members.
    struct Case
    {
        std::string body;
        std::string expected;
        std::function<std::string(const UIWidget&)> shown;
    };
    const auto floatOf = [](const UIWidget& w) { return std::to_string(static_cast<int>(w.getFloat())); };
    const auto clearOf = [](const UIWidget& w) { return std::to_string(static_cast<int>(w.getClear())); };
    const auto justifyOf = [](const UIWidget& w) { return std::to_string(static_cast<int>(w.getJustifyItems())); };
    const auto positionOf = [](const UIWidget& w) { return std::to_string(static_cast<int>(w.getPositionType())); };
    // Makes a reader for one side. The offsets are indexed in the order top, right, bottom, left,
    // and the text is the unit number and the value: 0 auto, 2 pixels, 3 em, 4 percent.
    const auto offsetOf = [](size_t side) {
        return [side](const UIWidget& w) {
            const CssLength& offset = w.getCssOffsets()[side];
            return fmt::format("{}:{}", static_cast<int>(offset.unit), offset.value);
        };
    };
    // Unknown words for these keys raise no error and give the value 0, as "sideways", "all" and
    // "fixed" show. Offsets hold whole numbers, so 1.5em is stored as 2 in unit 3. Units are read
    // in any case: 12PX gives 2:12.
    const Case cases[] = {
        {"  float: Left", "1", floatOf},
        {"  float: right", "2", floatOf},
        {"  float: inline-start", "3", floatOf},
        {"  float: INLINE-END", "4", floatOf},
        {"  float: sideways", "0", floatOf},
        {"  clear: left", "1", clearOf},
        {"  clear: Right", "2", clearOf},
        {"  clear: both", "3", clearOf},
        {"  clear: inline-start", "4", clearOf},
        {"  clear: inline-end", "5", clearOf},
        {"  clear: all", "0", clearOf},
        // Compared as written.
        {"  justify-items: center", "1", justifyOf},
        {"  justify-items: Center", "0", justifyOf},
        {"  justify-items: flex-start", "2", justifyOf},
        {"  justify-items: inline-start", "2", justifyOf},
        {"  justify-items: left", "2", justifyOf},
        {"  justify-items: end", "3", justifyOf},
        {"  justify-items: right", "3", justifyOf},
        {"  position: Absolute", "1", positionOf},
        {"  position: relative", "2", positionOf},
        {"  position: fixed", "0", positionOf},
        {"  top: 12PX", "2:12", offsetOf(0)},
        {"  right: 50%", "4:50", offsetOf(1)},
        {"  bottom: auto", "0:0", offsetOf(2)},
        {"  left: 1.5em", "3:2", offsetOf(3)},
        {"  line-height: 18px",
         "2:18:18",
         [](const UIWidget& w) {
             // The third number is the resolved pixel size. For a length in pixels it is there as
             // soon as the style is applied, without a layout pass.
             const CssLength& h = w.getLineHeight();
             return fmt::format("{}:{}:{}", static_cast<int>(h.unit), h.value, h.pixels);
         }},
    };
    // The pointer returned by styled lives until the end of the full expression, so the reference
    // handed to the reader stays valid while it is used.
    for (const Case& c : cases)
        EXPECT_EQ(c.shown(*styled(c.body)), c.expected) << c.body;
}

TEST_F(CssStyleKeysTest, KeysQueueAWidgetOnHtmlOnceAndAPlainWidgetNever)
{
    // Three keys that each ask for a new layout leave one entry in the queue, not three, and the
    // widget carries the position flag.
    const UIWidgetPtr widget = styled("  float: left\n  clear: both\n  justify-items: end");
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlPositionDirty));

    // Made without an HTML element, so the same kinds of key store their values but neither queue
    // the widget nor flag it. Setting display to block does not turn it into a widget on HTML.
    const UIWidgetPtr plain = make("plain");
    clearHtmlLayoutQueue();
    plain->applyStyle(style("  float: left\n  display: block\n  top: 4px"));
    EXPECT_EQ(plain->getFloat(), FloatMode::Left);
    EXPECT_EQ(plain->getDisplay(), DisplayType::Block);
    EXPECT_EQ(plain->getCssOffsets()[0].value, 4);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(plain->hasPropertyFlag(PropHtmlPositionDirty));
}

TEST_F(CssStyleKeysTest, FlexContainerKeys)
{
    struct Case
    {
        std::string body;
        std::string expected;
    };
    // Prints all seven container values for every case, so a shorthand that spills into another
    // member fails too. The gaps come row first, then column.
    const auto shown = [](const UIWidget& w) {
        return fmt::format("dir {} wrap {} justify {} items {} content {} gaps {} {}",
                           static_cast<int>(w.getFlexDirection()), static_cast<int>(w.getFlexWrap()),
                           static_cast<int>(w.getJustifyContent()), static_cast<int>(w.getAlignItems()),
                           static_cast<int>(w.getAlignContent()), w.getRowGap(), w.getColumnGap());
    };
    // The words of flex-flow may come in either order, and one that is unknown is passed over.
    // Gaps are whole pixels from 0 to the int maximum: -5px becomes 0, 7.5px rounds to 8,
    // 99999999999px stops at 2147483647, and "normal" is 0.
    const Case cases[] = {
        {"  flex-flow: column wrap stray", "dir 2 wrap 1 justify 0 items 0 content 0 gaps 0 0"},
        {"  flex-flow: WRAP-REVERSE  row-reverse", "dir 1 wrap 2 justify 0 items 0 content 0 gaps 0 0"},
        {"  flex-direction: Column-Reverse\n  flex-wrap: nowrap", "dir 3 wrap 0 justify 0 items 0 content 0 gaps 0 0"},
        {"  justify-content: space-evenly\n  align-items: baseline\n  align-content: space-around",
         "dir 0 wrap 0 justify 5 items 4 content 5 gaps 0 0"},
        {"  gap: -5px", "dir 0 wrap 0 justify 0 items 0 content 0 gaps 0 0"},
        {"  gap: 7.5px", "dir 0 wrap 0 justify 0 items 0 content 0 gaps 8 8"},
        {"  row-gap: 3\n  column-gap: 12px", "dir 0 wrap 0 justify 0 items 0 content 0 gaps 3 12"},
        {"  row-gap: 4\n  column-gap: Normal", "dir 0 wrap 0 justify 0 items 0 content 0 gaps 4 0"},
        {"  gap: 99999999999px", "dir 0 wrap 0 justify 0 items 0 content 0 gaps 2147483647 2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(*styled(c.body)), c.expected) << c.body;
}

TEST_F(CssStyleKeysTest, FlexItemKeys)
{
    struct Case
    {
        std::string body;
        std::string expected;
    };
    // Adds order and align-self to the flex values. Self 0 is auto, the value of a widget whose
    // style does not name the key.
    const auto shown = [](const UIWidget& w) {
        return flexOf(w) + fmt::format(" order {} self {}", w.getOrder(), static_cast<int>(w.getAlignSelf()));
    };
    // A negative growth is held at 0. A basis without a unit is in pixels, "3xpx" keeps its
    // leading 3, and an unknown word gives auto. In the shorthand a lone number is the growth and
    // sets the basis to zero pixels: "2" gives 1:0, not 0:0. A lone length such as 30px is the
    // basis and leaves growth at 0.
    const Case cases[] = {
        {"  flex-grow: -2", "grow 0 shrink 1 basis 0:0 order 0 self 0"},
        {"  flex-grow:  2.5\n  flex-shrink: 3", "grow 2.5 shrink 3 basis 0:0 order 0 self 0"},
        {"  flex-basis: 40PX", "grow 0 shrink 1 basis 1:40 order 0 self 0"},
        {"  flex-basis: 12.5%", "grow 0 shrink 1 basis 2:12.5 order 0 self 0"},
        {"  flex-basis: 30", "grow 0 shrink 1 basis 1:30 order 0 self 0"},
        {"  flex-basis: 3xpx", "grow 0 shrink 1 basis 1:3 order 0 self 0"},
        {"  flex-basis: content", "grow 0 shrink 1 basis 3:0 order 0 self 0"},
        {"  flex-basis: wide", "grow 0 shrink 1 basis 0:0 order 0 self 0"},
        {"  order: -3\n  align-self: flex-end", "grow 0 shrink 1 basis 0:0 order -3 self 3"},
        {"  order:  +7", "grow 0 shrink 1 basis 0:0 order 7 self 0"},
        {"  flex: auto", "grow 1 shrink 1 basis 0:0 order 0 self 0"},
        {"  flex: NONE", "grow 0 shrink 0 basis 0:0 order 0 self 0"},
        {"  flex: 2", "grow 2 shrink 1 basis 1:0 order 0 self 0"},
        {"  flex: 2 3", "grow 2 shrink 3 basis 1:0 order 0 self 0"},
        {"  flex: 2 3 10%", "grow 2 shrink 3 basis 2:10 order 0 self 0"},
        {"  flex: 1 0 content", "grow 1 shrink 0 basis 3:0 order 0 self 0"},
        {"  flex: 30px", "grow 0 shrink 1 basis 1:30 order 0 self 0"},
        {"  flex: \"\"", "grow 0 shrink 1 basis 0:0 order 0 self 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(*styled(c.body)), c.expected) << c.body;
}

TEST_F(CssStyleKeysTest, NumbersThatAreNoFiniteNumbersFailWithTheCastError)
{
    struct Case
    {
        std::string body;
        std::string message;
    };
    // Infinity, NaN and numbers too large for a float are refused, not clamped, unlike the
    // oversized gap above. The message quotes the whole value, so "1 inf" and "1e999px" appear in
    // full, and order accepts whole numbers only.
    const Case cases[] = {
        {"  flex-grow: wide", "failed to cast node value 'wide' to type 'float'"},
        {"  flex-grow: inf", "failed to cast node value 'inf' to type 'float'"},
        {"  flex-grow: 1e99", "failed to cast node value '1e99' to type 'float'"},
        {"  flex-shrink: nan", "failed to cast node value 'nan' to type 'float'"},
        {"  flex-basis: 1e999px", "failed to cast node value '1e999px' to type 'float'"},
        {"  flex-basis: nan%", "failed to cast node value 'nan%' to type 'float'"},
        {"  flex: 1 inf", "failed to cast node value '1 inf' to type 'float'"},
        {"  order: 2.5", "failed to cast node value '2.5' to type 'int'"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of 1 belongs to this body alone.
        LogCapture log;
        const UIWidgetPtr widget = styled(c.body);
        EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'w': ZRML error in '/ui/keys.zrui:2': " +
                                              c.message),
                  1)
            << c.body;
        // A failed key stores nothing. This matters most for "1 inf", where the first number is
        // good but growth still stays at 0.
        EXPECT_EQ(flexOf(*widget), "grow 0 shrink 1 basis 0:0") << c.body;
    }
}

TEST_F(CssStyleKeysTest, AnUnchangedFlexValueLaysNothingOutAgain)
{
    const UIWidgetPtr parent = element("p", DisplayType::Flex);
    const UIWidgetPtr item = element("item", DisplayType::Block, parent);
    // Runs what building the two elements left pending before the listener is attached, so the
    // events counted below come from the setters.
    poll();
    listen(parent, "onLayoutUpdate");

    item->setFlexGrow(2.0f);
    // Floats just above 2 lie about 2.4e-7 apart, so this literal is the same float as 2.0f and
    // the call brings no change. Of the four calls, the first growth and the first order each send
    // one event.
    item->setFlexGrow(2.0000001f);
    item->setOrder(1);
    item->setOrder(1);
    EXPECT_EQ(events(), (Strings{"p.onLayoutUpdate()", "p.onLayoutUpdate()"})) << "an item relays out its parent";

    clearEvents();
    // A negative gap is held at 0, which the column gap already is, so no event follows. The row
    // gap of 6 is the one real change; setGap takes row before column and repeats both values, and
    // Row is already the direction.
    parent->setColumnGap(-4);
    parent->setRowGap(6);
    parent->setGap(6, 0);
    parent->setFlexDirection(FlexDirection::Row);
    EXPECT_EQ(events(), (Strings{"p.onLayoutUpdate()"})) << "a container relays out itself, once for a new gap";
}

TEST(FlexTranslators, EveryWord)
{
    // A word with the number each of the six translators has to give for it. Every word goes to
    // all six, also those it has no meaning for, which fixes the fallbacks as well.
    struct Case
    {
        std::string word;
        int direction, wrap, justify, items, content, self;
    };
    // A translator that does not know a word falls back to 0, except align-self, which falls back
    // to 1, stretch, because its 0 is auto. So "right" gives 1 for justify-content but the
    // fallbacks 0 and 1 for align-items and align-self. Case does not matter, but spaces are not
    // trimmed: " center" is unknown to all six.
    const Case cases[] = {
        {"row", 0, 0, 0, 0, 0, 1},
        {"row-reverse", 1, 0, 0, 0, 0, 1},
        {"COLUMN", 2, 0, 0, 0, 0, 1},
        {"column-reverse", 3, 0, 0, 0, 0, 1},
        {"wrap", 0, 1, 0, 0, 0, 1},
        {"Wrap-Reverse", 0, 2, 0, 0, 0, 1},
        {"flex-end", 0, 0, 1, 2, 2, 3},
        {"end", 0, 0, 1, 2, 2, 3},
        {"right", 0, 0, 1, 0, 0, 1},
        {"bottom", 0, 0, 0, 2, 2, 3},
        {"center", 0, 0, 2, 3, 3, 4},
        {"space-between", 0, 0, 3, 0, 4, 1},
        {"space-around", 0, 0, 4, 0, 5, 1},
        {"space-evenly", 0, 0, 5, 0, 6, 1},
        {"flex-start", 0, 0, 0, 1, 1, 2},
        {"start", 0, 0, 0, 1, 1, 2},
        {"top", 0, 0, 0, 1, 1, 2},
        {"baseline", 0, 0, 0, 4, 0, 5},
        {"auto", 0, 0, 0, 0, 0, 0},
        {"stretch", 0, 0, 0, 0, 0, 1},
        {" center", 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(translateFlexDirection(c.word)), c.direction) << c.word;
        EXPECT_EQ(static_cast<int>(translateFlexWrap(c.word)), c.wrap) << c.word;
        EXPECT_EQ(static_cast<int>(translateJustifyContent(c.word)), c.justify) << c.word;
        EXPECT_EQ(static_cast<int>(translateAlignItems(c.word)), c.items) << c.word;
        EXPECT_EQ(static_cast<int>(translateAlignContent(c.word)), c.content) << c.word;
        EXPECT_EQ(static_cast<int>(translateAlignSelf(c.word)), c.self) << c.word;
    }

    // The two enums are not numbered alike: align-self has auto in front, so center is 3 in one
    // and 4 in the other. A plain cast between them would be off by one, which is what this
    // mapping guards.
    const std::pair<AlignItems, AlignSelf> map[] = {
        {AlignItems::Stretch, AlignSelf::Stretch}, {AlignItems::FlexStart, AlignSelf::FlexStart},
        {AlignItems::FlexEnd, AlignSelf::FlexEnd}, {AlignItems::Center, AlignSelf::Center},
        {AlignItems::Baseline, AlignSelf::Baseline},
    };
    for (const auto& [items, self] : map)
        EXPECT_EQ(alignItemsToAlignSelf(items), self);
}
