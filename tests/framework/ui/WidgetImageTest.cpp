// The widget image and icon: the quads an image covers its rectangle with,
// the image keys and setters, and the icon's deferred load and placement.
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

#include "framework/graphics/Texture.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/UIImageQuads.h"

#include <optional>
#include <random>
#include <sstream>

namespace {

// Gives position and size, not the corners: Rect(5, 5, 40, 20) reads "5,5 40x20". The expected
// strings of the tests are written in this form, so a change here changes what they all must say.
std::string show(const Rect& r)
{
    return fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight());
}

// "dest <- src".
std::string quadText(const TexturedQuad& quad)
{
    return show(quad.dest) + " <- " + show(quad.src);
}

Strings quadTexts(const std::vector<TexturedQuad>& quads)
{
    Strings texts;
    for (const TexturedQuad& quad : quads)
        texts.push_back(quadText(quad));
    return texts;
}

// Starts from an empty vector for each call, so the result holds the quads of this one layout and
// their order is the order in which they were built.
std::vector<TexturedQuad> quadsOf(const ImageQuadLayout& layout)
{
    std::vector<TexturedQuad> quads;
    buildImageQuads(layout, quads);
    return quads;
}

// Cuts a 30x30 clip with borders of 10 into nine slices of 10x10: the corners start at 0 and 20,
// the centre at 10,10. The texture is larger than the clip, so a source reaching past 30 would
// show that the texture size was used in place of the clip.
ImageQuadLayout nineSlices(const Size& into)
{
    ImageQuadLayout layout;
    layout.drawRect = Rect(Point(), into);
    layout.textureSize = Size(64, 64);
    layout.clip = Rect(0, 0, 30, 30);
    layout.border = {10, 10, 10, 10};
    layout.bordered = true;
    return layout;
}

// Records the textured draws besides what the recorder keeps.
class TexturedRecorder : public DrawRecorder
{
public:
    // The base version is not called, so these draws appear in textured alone. The colour is
    // written as eight hex digits of RGBA, opaque white being ffffffff.
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color) override
    {
        textured.push_back(fmt::format("{} <- {} {:08x}", show(dest), show(src), color.getRgba()));
        lastTexture = texture;
    }
    // Notes how many quads came, not where they lie; tests read the quads from the widget. The
    // order is the recorder's own at the moment of the call, so a draw order has to be set on the
    // pool before the quads are handed over.
    void addTexturedQuads(const TexturePtr& texture, const std::vector<TexturedQuad>& quads, const Color& color) override
    {
        quadDraws.push_back(fmt::format("{} order {} {:08x}", quads.size(), order, color.getRgba()));
        lastTexture = texture;
    }
    Strings textured;
    Strings quadDraws;
    TexturePtr lastTexture;
};

// A widget given textures without files, as widget kinds that make their own
// image do.
class IconWidget : public UIWidget
{
public:
    // Assigns the member directly and so goes round setIcon() and its load at the next poll; the
    // icon can be drawn at once.
    void giveIcon(const TexturePtr& texture) { m_iconTexture = texture; }
    void giveImage(const TexturePtr& texture) { m_imageTexture = texture; }
    // Changes the clip behind the setters' back, which would show in rebuilt quads.
    void changeClipQuietly(const Rect& clip) { m_imageClipRect = clip; }
};

class WidgetImageTest : public WidgetTest
{
protected:
    // Makes a style node from bare key lines. "S" becomes the only top node and the body its
    // children, so each body line must begin with two spaces. The path names no file that is read;
    // it gives relative image sources their folder, which is how "a:b" ends up as "/ui/b".
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/keys.zrui", {})->getChildren().front();
    }
};

}

TEST(ImageQuads, NineSlicesTileEdgesAndCentreAndCopyCornersOnce)
{
    const Strings wide = quadTexts(quadsOf(nineSlices(Size(100, 40))));
    // centre 80x20 from a 10x10 slice: 8 x 2 tiles; top and bottom 8 each;
    // left and right 2 each; 4 corners.
    EXPECT_EQ(wide.size(), 16u + 8 + 8 + 2 + 2 + 4);
    // The centre is built before the edges and corners, so its first tile opens the list.
    EXPECT_EQ(wide.front(), "10,10 10x10 <- 10,10 10x10");
    // The right corners start at 100 - 10 = 90 and the lower ones at 40 - 10 = 30, while their
    // sources start at 20 in the clip.
    const Strings expectedCorners = {"0,0 10x10 <- 0,0 10x10", "90,0 10x10 <- 20,0 10x10", "0,30 10x10 <- 0,20 10x10",
                                     "90,30 10x10 <- 20,20 10x10"};
    for (const std::string& corner : expectedCorners)
        EXPECT_EQ(std::count(wide.begin(), wide.end(), corner), 1) << corner;
    // The top edge runs from x = 10 up to the right corner at 90, so its eight tiles start at 10,
    // 20 and so on up to 80.
    EXPECT_EQ(std::count(wide.begin(), wide.end(), "80,0 10x10 <- 10,0 10x10"), 1) << "the last top tile";

    // The centre size is (-5, -5): no centre, no edges, four overlapping corners.
    EXPECT_EQ(quadTexts(quadsOf(nineSlices(Size(15, 15)))),
              (Strings{"0,0 10x10 <- 0,0 10x10", "5,0 10x10 <- 20,0 10x10", "0,5 10x10 <- 0,20 10x10",
                       "5,5 10x10 <- 20,20 10x10"}));
}

TEST(ImageQuads, StretchTileAndFixedRatio)
{
    struct Case
    {
        const char* name;
        Rect drawRect;
        Size texture;
        // Left empty, it stands for the whole texture, as the first case shows with the source 0,0
        // 10x10.
        Rect clip;
        bool repeated;
        bool fixedRatio;
        Strings quads;
    };
    // Tiles run row by row. A 25x12 rectangle takes columns of 10, 10 and 5 and rows of 10 and 2,
    // and the source is cut by the same amount, so a cut tile is not squeezed. With a fixed ratio
    // it is the source that is trimmed around its middle: a 100x50 texture in a square keeps 50x50
    // from x = (100 - 50) / 2 = 25, and a 40x100 one in 40x20 keeps 40x20 from y = (100 - 20) / 2
    // = 40.
    const Case cases[] = {
        {"stretched over the rectangle", {5, 5, 40, 20}, {10, 10}, {}, false, false, {"5,5 40x20 <- 0,0 10x10"}},
        {"a clip", {0, 0, 40, 20}, {10, 10}, {2, 2, 4, 4}, false, false, {"0,0 40x20 <- 2,2 4x4"}},
        {"tiles cut at the right and bottom", {0, 0, 25, 12}, {10, 10}, {}, true, false,
         {"0,0 10x10 <- 0,0 10x10", "10,0 10x10 <- 0,0 10x10", "20,0 5x10 <- 0,0 5x10", "0,10 10x2 <- 0,0 10x2",
          "10,10 10x2 <- 0,0 10x2", "20,10 5x2 <- 0,0 5x2"}},
        {"an empty tile source adds nothing", {0, 0, 25, 12}, {0, 0}, {}, true, false, {}},
        {"fixed ratio, wide texture", {0, 0, 40, 40}, {100, 50}, {}, false, true, {"0,0 40x40 <- 25,0 50x50"}},
        {"fixed ratio, tall texture", {0, 0, 40, 20}, {40, 100}, {}, false, true, {"0,0 40x20 <- 0,40 40x20"}},
    };
    for (const Case& c : cases) {
        ImageQuadLayout layout;
        layout.drawRect = c.drawRect;
        layout.textureSize = c.texture;
        layout.clip = c.clip;
        layout.repeated = c.repeated;
        layout.fixedRatio = c.fixedRatio;
        EXPECT_EQ(quadTexts(quadsOf(layout)), c.quads) << c.name;
    }
}

TEST(ImageQuads, OnlyWhatCanShowIsBuiltAndTooManyTilesStretch)
{
    struct Case
    {
        const char* name;
        Rect drawRect;
        Size texture;
        bool repeated;
        // Without a value nothing is left out; an area limits both what is built and what is
        // counted against the cap.
        std::optional<Rect> visibleArea;
        size_t count;
        std::string first;
        std::string last;
    };
    // The area 95,95 30x20 ends at 124,114, so it meets columns 90 to 120 and rows 90 to 110: 4 x
    // 3 = 12 tiles. The screen case needs 3844 / 4 = 961 columns and 2164 / 4 = 541 rows, 519,901
    // tiles, just under the cap of 1024 x 512 = 524,288. One more column of 512 goes past it and
    // the whole image becomes a single quad. The count of 100000 x 100000 tiles does not fit into
    // 32 bits, so the cap has to be tested with wider numbers.
    const Case cases[] = {
        {"tiles outside the visible area are skipped",
         {0, 0, 1000, 1000},
         {10, 10},
         true,
         Rect(95, 95, 30, 20),
         12,
         "90,90 10x10 <- 0,0 10x10",
         "120,110 10x10 <- 0,0 10x10"},
        {"cut tiles at the edge that shows",
         {0, 0, 25, 12},
         {10, 10},
         true,
         Rect(22, 0, 10, 12),
         2,
         "20,0 5x10 <- 0,0 5x10",
         "20,10 5x2 <- 0,0 5x2"},
        {"a stretched image outside the visible area",
         {0, 0, 40, 20},
         {10, 10},
         false,
         Rect(100, 100, 10, 10),
         0,
         "",
         ""},
        {"4x4 tiles over a 3840x2160 screen, off its grid",
         {-2, -2, 3844, 2164},
         {4, 4},
         true,
         Rect(0, 0, 3840, 2160),
         961 * 541,
         "-2,-2 4x4 <- 0,0 4x4",
         "3838,2158 4x4 <- 0,0 4x4"},
        {"tiles up to the cap",
         {0, 0, 1024, 512},
         {1, 1},
         true,
         std::nullopt,
         MaxImageQuads,
         "0,0 1x1 <- 0,0 1x1",
         "1023,511 1x1 <- 0,0 1x1"},
        {"one tile past the cap stretches",
         {0, 0, 1025, 512},
         {1, 1},
         true,
         std::nullopt,
         1,
         "0,0 1025x512 <- 0,0 1x1",
         "0,0 1025x512 <- 0,0 1x1"},
        {"past the cap, counted in the visible area",
         {0, 0, 100000, 100000},
         {1, 1},
         true,
         Rect(0, 0, 1024, 512),
         MaxImageQuads,
         "0,0 1x1 <- 0,0 1x1",
         "1023,511 1x1 <- 0,0 1x1"},
        {"ten billion tiles stretch without being built",
         {0, 0, 100000, 100000},
         {1, 1},
         true,
         std::nullopt,
         1,
         "0,0 100000x100000 <- 0,0 1x1",
         "0,0 100000x100000 <- 0,0 1x1"},
    };
    for (const Case& c : cases) {
        ImageQuadLayout layout;
        layout.drawRect = c.drawRect;
        layout.textureSize = c.texture;
        layout.repeated = c.repeated;
        layout.visibleArea = c.visibleArea;
        const std::vector<TexturedQuad> quads = quadsOf(layout);
        // An ASSERT, since first and last mean little when the count is wrong and the test should
        // stop there.
        ASSERT_EQ(quads.size(), c.count) << c.name;
        // An empty result has no front or back to compare; the case outside the visible area ends
        // here.
        if (!quads.empty()) {
            EXPECT_EQ(quadText(quads.front()), c.first) << c.name;
            EXPECT_EQ(quadText(quads.back()), c.last) << c.name;
        }
    }

    // Nine slices of one pixel over a huge rectangle: the centre stretches,
    // the edges tile where they show, and the slices that lie off screen add
    // nothing; without a visible area the centre stretches and the edges,
    // 9998 tiles each, tile whole.
    ImageQuadLayout huge = nineSlices(Size(10000, 10000));
    // With a 3x3 clip and borders of 1 each slice is a single pixel, so a tile covers one pixel of
    // the rectangle.
    huge.clip = Rect(0, 0, 3, 3);
    huge.border = {1, 1, 1, 1};
    huge.visibleArea = Rect(0, 0, 1920, 1080);
    const std::vector<TexturedQuad> shown = quadsOf(huge);
    // The visible centre alone would take 1919 x 1079 = 2,070,601 tiles, past the cap, so it
    // becomes one quad. The top edge shows from x = 1 to 1919 and the left edge from y = 1 to
    // 1079, a tile for each pixel. The cap is thus weighed for the centre apart from the edges;
    // one common decision would have stretched these too.
    EXPECT_EQ(shown.size(), 1u + 1 + 1919 + 1079) << "centre, corner, top and left edges";
    // The stretched centre keeps its full size and is not cut to the visible area; its source
    // stays in proportion that way.
    EXPECT_EQ(show(shown.front().dest), "1,1 9998x9998");
    for (const TexturedQuad& quad : shown)
        EXPECT_TRUE(quad.dest.intersects(*huge.visibleArea)) << show(quad.dest);
    huge.visibleArea.reset();
    const std::vector<TexturedQuad> whole = quadsOf(huge);
    // One centre, four edges of 9998 tiles and four corners make 39,997 quads.
    EXPECT_EQ(whole.size(), 1u + 4 * 9998 + 4);
    EXPECT_EQ(show(whole.front().dest), "1,1 9998x9998");
}

// Leaving out what cannot show is a shortcut: the quads built for a visible
// area must be those of the whole image that meet it, in the same order.
TEST(ImageQuads, TheVisiblePartIsTheWholeImageKeptWhereItMeetsTheArea)
{
    // The fixed seed repeats the same rounds with the same toolchain. Another standard library may
    // map the generator's numbers differently, and the order in which call arguments are evaluated
    // is open, so the failure message also prints the rectangle, texture size and area.
    const uint32_t seed = 20261218;
    std::mt19937 random(seed);
    // Both ends are included, so pick(0, 1) is a coin toss and pick(0, 300) can give an empty
    // rectangle.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 2000; ++round) {
        ImageQuadLayout layout;
        // The largest rectangle holds 300 x 300 = 90,000 tiles of one pixel, well below the cap.
        // That has to stay so: past the cap the whole image would stretch while its visible part
        // still tiled, and the two lists could not agree.
        layout.drawRect = Rect(pick(-50, 50), pick(-50, 50), pick(0, 300), pick(0, 300));
        layout.textureSize = Size(pick(1, 40), pick(1, 40));
        // Half of the rounds keep the whole texture. The clip is not fitted to the texture and may
        // reach beyond it, up to 35 against a side of 1.
        if (pick(0, 1) == 1)
            layout.clip = Rect(pick(0, 5), pick(0, 5), pick(1, 30), pick(1, 30));
        // About a third of the rounds have a border. The widths are drawn in any case, so the flag
        // alone decides whether they count.
        layout.bordered = pick(0, 2) == 0;
        layout.border = {pick(0, 8), pick(0, 8), pick(0, 8), pick(0, 8)};
        layout.repeated = pick(0, 2) != 0;
        layout.fixedRatio = pick(0, 3) == 0;
        // Must be built before visibleArea is set below, since this is the full list that the
        // shortened one is measured against.
        const std::vector<TexturedQuad> whole = quadsOf(layout);
        // May lie wholly beside the image; both lists are then empty and have to match as well.
        const Rect area(pick(-80, 350), pick(-80, 350), pick(1, 200), pick(1, 200));
        std::vector<TexturedQuad> meeting;
        for (const TexturedQuad& quad : whole)
            if (quad.dest.intersects(area))
                meeting.push_back(quad);
        layout.visibleArea = area;
        // Comparing the texts in sequence checks order and source as well as position, so a tile
        // with a shifted source fails too.
        ASSERT_EQ(quadTexts(quadsOf(layout)), quadTexts(meeting))
            << "seed " << seed << ", round " << round << ": " << show(layout.drawRect) << " of "
            << show(Rect(Point(), layout.textureSize)) << " in " << show(area);
    }
}

TEST_F(WidgetImageTest, ImageRectangleSetters)
{
    const UIWidgetPtr widget = make("w");
    // Sets the right edge to 19 and leaves the height alone.
    widget->setImageWidth(20);
    EXPECT_FALSE(widget->getImageRect().isValid()) << "the bottom edge is still -1";
    widget->setImageSize(Size(20, 20));
    // Moves the left edge and keeps the right one at 19, so the width shrinks from 20 to 15. The
    // plain offset below moves the whole rectangle and keeps that size.
    widget->setImageOffsetX(5);
    EXPECT_EQ(show(widget->getImageRect()), "5,0 15x20");
    widget->setImageOffset(Point(1, 1));
    EXPECT_EQ(show(widget->getImageRect()), "1,1 15x20");

    EXPECT_FALSE(widget->isImageBordered());
    // Setting a single side is enough to switch the nine slices on.
    widget->setImageBorderLeft(3);
    EXPECT_TRUE(widget->isImageBordered());
    widget->setImageBorder(0);
    EXPECT_TRUE(widget->isImageBordered()) << "no setter turns it off";
}

TEST_F(WidgetImageTest, ImageKeys)
{
    const UIWidgetPtr widget = make("w");
    // The four borders get four different values, so a key that wrote to the wrong side would
    // show.
    widget->applyStyle(style("  image-rect: 1 2 30 40\n  image-clip: 0 0 8 8\n  image-color: red\n"
                             "  image-fixed-ratio: true\n  image-border-top: 4\n  image-border-right: 5\n"
                             "  image-border-bottom: 6\n  image-border-left: 7\n  image-smooth: true\n"
                             "  image-auto-resize: true\n  image-individual-animation: true\n"));
    EXPECT_EQ(show(widget->getImageRect()), "1,2 30x40");
    EXPECT_EQ(show(widget->getImageClip()), "0,0 8x8");
    // Red stands in the highest byte and alpha in the lowest, so opaque red is ff0000ff.
    EXPECT_EQ(widget->getImageColor().getRgba(), 0xff0000ffu);
    EXPECT_TRUE(widget->isImageFixedRatio());
    EXPECT_EQ(fmt::format("{} {} {} {}", widget->getImageBorderTop(), widget->getImageBorderRight(),
                          widget->getImageBorderBottom(), widget->getImageBorderLeft()),
              "4 5 6 7");
    EXPECT_TRUE(widget->isImageSmooth());
    EXPECT_TRUE(widget->isImageAutoResize());
    EXPECT_TRUE(widget->isImageIndividualAnimation());

    // The offset keys must take effect before the sizes. From the rectangle 1,2 30x40, a width of
    // 10 set first would end at x = 10, and moving the left edge to 3 would then leave 8.
    widget->applyStyle(style("  image-offset-x: 3\n  image-offset-y: 4\n  image-width: 10\n  image-height: 11\n"));
    EXPECT_EQ(show(widget->getImageRect()), "3,4 10x11");
    widget->applyStyle(style("  image-offset: 0 0\n  image-size: 5 6\n"));
    EXPECT_EQ(show(widget->getImageRect()), "0,0 5x6");
}

TEST_F(WidgetImageTest, ImageSources)
{
    struct Case
    {
        std::string value;
        std::string loggedPath; // empty: nothing is loaded from a file
        std::string source;
    };
    // The first three leave no source and log no error, even though "!" is no base64 character.
    // For "a:b" the part before the colon is dropped and the rest is looked up beside the style
    // file; a path starting with a slash is kept as it is.
    const Case cases[] = {
        {"none", "", ""},
        {"\"\"", "", ""},
        {"base64:!!!!", "", ""},
        {"a:b", "/ui/b", "/ui/b"},
        {"/images/c", "/images/c", "/images/c"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the errors of an earlier case are not counted again.
        LogCapture log;
        const UIWidgetPtr widget = make("w");
        widget->applyStyle(style("  image-source: " + c.value));
        // A source whose file failed to load is still remembered, while the texture stays null.
        EXPECT_EQ(widget->getImageSource(), c.source) << c.value;
        EXPECT_EQ(widget->getImageTexture(), nullptr) << c.value;
        if (!c.loggedPath.empty())
            EXPECT_EQ(log.count(Fw::LogError, "Unable to load texture '" + c.loggedPath), 1) << c.value;
        else
            EXPECT_EQ(log.count(Fw::LogError), 0) << c.value;
    }
}

TEST_F(WidgetImageTest, TheIconLoadsAtTheNextPollAndIsPlacedByItsAlignment)
{
    LogCapture log;
    const UIWidgetPtr widget = make("w");
    widget->setIcon("/missing/one");
    widget->setIcon("/missing/two");
    // An empty path asks for no file, so it adds no third error to the two above.
    widget->setIcon("");
    // The loads were put off by setIcon(); this is where they run.
    poll();
    EXPECT_EQ(widget->getIconTexture(), nullptr);
    EXPECT_EQ(log.count("Unable to load texture"), 2) << "every call runs, in order";

    // The load is still waiting when the widget goes, and the poll must then skip it rather than
    // look for the file.
    const UIWidgetPtr destroyed = make("gone");
    destroyed->setIcon("/missing/three");
    destroyed->destroy();
    poll();
    EXPECT_EQ(log.count("/missing/three"), 0);
}

TEST_F(WidgetImageTest, IconPlacement)
{
    struct Case
    {
        // The raw number of the alignment flags, cast when it is set. Values 0 and 48 both centre
        // the icon.
        int align;
        // When set it wins over the alignment: the 16x16 source is scaled into 4,3 8x8. Left
        // empty, the alignment places the icon.
        Rect iconRect;
        // Added after the alignment: 20 puts the icon at 12,0 in the 40x20 widget, and an offset
        // of 1,1 makes that 13,1.
        Point offset;
        // In a 40x20 widget the centre pixel is 39 / 2 = 19 and 19 / 2 = 9, which puts the icon at
        // 19 - 7 = 12 and 9 - 7 = 2. In 41x21 the centre is 20,10 and the icon starts at 13,3.
        std::string dest;
        Size widgetSize{40, 20};
    };
    // Centres fall on the integer halves of the corners: the icon's centre
    // pixel (7, 7) on the widget's.
    const Case cases[] = {
        {48, {}, {}, "12,2 16x16"},
        {0, {}, {}, "12,2 16x16"},
        {48, {}, {}, "13,3 16x16", {41, 21}},
        {0, {}, {}, "13,3 16x16", {41, 21}},
        {20, {}, {}, "13,0 16x16", {41, 21}},
        {33, {}, {}, "0,3 16x16", {41, 21}},
        {5, {}, {}, "0,0 16x16"},
        {10, {}, {}, "24,4 16x16"},
        {20, {}, {1, 1}, "13,1 16x16"},
        {34, {}, {}, "24,2 16x16"},
        {3, {}, {}, "0,0 16x16"},
        {48, {4, 3, 8, 8}, {}, "4,3 8x8"},
    };
    g_lua.registerClass<IconWidget, UIWidget>();
    // The recorder is not passed to draw(), so it has to be alive before the first draw for its
    // lists to be filled.
    TexturedRecorder pool;
    for (const Case& c : cases) {
        const auto widget = std::make_shared<IconWidget>();
        widget->setRect(Rect(Point(0, 0), c.widgetSize));
        // Gives the icon its size of 16x16, since the texture handed over below is default-built.
        widget->setIconClip(Rect(0, 0, 16, 16));
        widget->setIconAlign(static_cast<Fw::AlignmentFlag>(c.align));
        widget->setIconRect(c.iconRect);
        widget->setIconOffset(c.offset);
        widget->giveIcon(std::make_shared<Texture>());
        // The recorder outlives the cases, so without this the draws of earlier ones would be
        // compared too.
        pool.textured.clear();
        widget->draw(widget->getRect(), FOREGROUND_UI);
        EXPECT_EQ(pool.textured, (Strings{c.dest + " <- 0,0 16x16 ffffffff"}))
            << c.align << " in " << c.widgetSize.width();
        widget->destroy();
    }
}

TEST_F(WidgetImageTest, AHugeWidgetBuildsOnlyTheImageQuadsThatShowAndNeverPastTheCap)
{
    g_lua.registerClass<IconWidget, UIWidget>();
    TexturedRecorder pool;
    // Sets the screen that limits what can show; the widget below is much larger, 1000x1000.
    g_ui.resize({300, 200});
    const auto widget = std::make_shared<IconWidget>();
    g_ui.getRootWidget()->addChild(widget);
    widget->setRect(Rect(0, 0, 1000, 1000));
    widget->giveImage(std::make_shared<Texture>());
    // One-pixel slices make the centre 998 x 998 = 996,004 tiles, past the cap, while a 300x200
    // screen shows at most 60,000 of them.
    widget->setImageClip(Rect(0, 0, 3, 3));
    widget->setImageBorder(1);

    widget->draw(widget->getRect(), FOREGROUND_UI);
    const std::vector<TexturedQuad>& quads = widget->getImageQuads();
    EXPECT_LE(quads.size(), MaxImageQuads);
    const Rect screen(0, 0, 300, 200);
    for (const TexturedQuad& quad : quads)
        ASSERT_TRUE(quad.dest.intersects(screen)) << show(quad.dest);

    // Inside a clipping parent only its area counts.
    pool.clip = Rect(10, 10, 20, 20);
    // The widget's rectangle has not changed, so the checks hold only if a new clip area rebuilds
    // the quads as well.
    widget->draw(widget->getRect(), FOREGROUND_UI);
    for (const TexturedQuad& quad : widget->getImageQuads())
        ASSERT_TRUE(quad.dest.intersects(pool.clip)) << show(quad.dest);
    pool.clip = Rect();

    // Turned, any part may come into view: all of it is built, within the cap.
    widget->setRotation(45);
    widget->draw(widget->getRect(), FOREGROUND_UI);
    EXPECT_LE(widget->getImageQuads().size(), MaxImageQuads);
    // The corners come last and the lower right one ends the list, at 1000 - 1 = 999 on both axes.
    // The centre, past the cap when taken whole, is a single quad here.
    EXPECT_EQ(show(widget->getImageQuads().back().dest), "999,999 1x1") << "the far corner is built";
    widget->destroy();
}

TEST_F(WidgetImageTest, ImageQuadsAreBuiltOncePerRectangleAndDrawnInTheImageColourAndOrder)
{
    g_lua.registerClass<IconWidget, UIWidget>();
    TexturedRecorder pool;
    const auto widget = std::make_shared<IconWidget>();
    widget->setRect(Rect(0, 0, 40, 20));
    widget->giveImage(std::make_shared<Texture>());
    widget->setImageClip(Rect(0, 0, 10, 10));
    // Together with the colour, this has to reach the pool along with the quads; the recorder
    // writes both down.
    widget->setImageDrawOrder(2);
    widget->setImageColor(Color(255, 0, 0, 255));

    widget->draw(widget->getRect(), FOREGROUND_UI);
    EXPECT_EQ(quadTexts(widget->getImageQuads()), (Strings{"0,0 40x20 <- 0,0 10x10"}));
    // If the next draw rebuilt the quads, their source would read 5,5 5x5.
    widget->changeClipQuietly(Rect(5, 5, 5, 5));
    widget->draw(widget->getRect(), FOREGROUND_UI);
    EXPECT_EQ(quadTexts(widget->getImageQuads()), (Strings{"0,0 40x20 <- 0,0 10x10"}))
        << "an unchanged rectangle keeps its quads";
    // Put back before the setter below forces a rebuild, which would otherwise use 5x5 tiles and
    // give 32 quads.
    widget->changeClipQuietly(Rect(0, 0, 10, 10));
    // Both draws hand over the quads, even though the second one did not build them again.
    EXPECT_EQ(pool.quadDraws, (Strings{"1 order 2 ff0000ff", "1 order 2 ff0000ff"}));

    widget->setImageRepeated(true);
    widget->draw(widget->getRect(), FOREGROUND_UI);
    // Tiles of 10x10 over 40x20 make 4 x 2 = 8.
    EXPECT_EQ(widget->getImageQuads().size(), 8u) << "a setter rebuilds them at the next draw";

    widget->setRect(Rect(0, 0, 10, 10));
    widget->draw(widget->getRect(), FOREGROUND_UI);
    EXPECT_EQ(widget->getImageQuads().size(), 1u) << "so does a new rectangle";
    widget->destroy();
}
