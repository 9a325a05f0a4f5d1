// The texture atlas on the window's GL context: which textures it takes, where
// it places them, what it reports, and the pixels a flush copies into a layer.
#include "PainterFixture.h"
#include "TextureTestSupport.h"

#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"

#include <string>

namespace {

using namespace texture_test;

// Looks at the atlas from outside, through the regions it attaches to textures, its statistics
// line, its place counter and the pixels of its layers. A test builds an atlas from a type, the
// largest layer side and the side of the first layer, offers it textures, then asks each texture
// for its region under that type. Adding a texture only reserves a place; a flush copies the
// pixels and makes the region ready. A smoothed texture goes to the linear group with a 2-pixel
// border, any other to the nearest group without one.
constexpr int AtlasSize = 2048;

// Smoothing has to be set before a texture is offered, because the atlas picks the group and the
// padding from it; both texture helpers do so. Only uploaded() also gives the texture its GL name.
class TextureAtlasTest : public PainterFixture
{
protected:
    // A texture of that size known only by its image: enough for the rules.
    static TexturePtr unuploaded(const Size& size, bool smooth)
    {
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(size));
        texture->setSmooth(smooth);
        return texture;
    }

    static TexturePtr uploaded(const ImagePtr& image, bool smooth)
    {
        auto texture = std::make_shared<Texture>(image);
        texture->upload();
        texture->setSmooth(smooth);
        return texture;
    }

    // Left half red, right half green.
    static ImagePtr halves(const Size& size)
    {
        std::string bytes;
        // The split is at width / 2: a width of 8 gives red in columns 0 to 3 and green in 4 to 7.
        // All rows are alike, so the picture tells left from right but not top from bottom.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                bytes += rgbaBytes({x < size.width() / 2 ? Red : Green});
        return std::make_shared<Image>(size, 4, reinterpret_cast<const uint8_t*>(bytes.data()));
    }

    // A layer pixel counted from the top, as the atlas places regions.
    static Rgba layerPixel(const TextureAtlas& atlas, int group, int x, int y)
    {
        const FrameBuffer& layer = atlas.getLayer(group, 0);
        // The whole of layer 0 is read back, and the index counts on rows of AtlasSize pixels, so
        // the atlas must be built with AtlasSize as its first layer side. Pixel (3, 7) lies in
        // stored row 2048 - 1 - 7 = 2040, at index 2040 * 2048 + 3 = 4177923.
        const std::vector<Rgba> pixels = readTexture(layer.getTexture()->getId());
        // The layer is drawn upside down: its top row is stored last.
        return pixels[static_cast<size_t>(AtlasSize - 1 - y) * AtlasSize + x];
    }
};

TEST_F(TextureAtlasTest, TakesOnlyTexturesBetween8PixelsAnd35PercentOfItsArea)
{
    const TextureAtlas atlas(Texture::ForegroundAtlas, AtlasSize, AtlasSize);
    struct Case
    {
        Size size;
        bool smooth;
        bool accepted;
    };
    // The area limit is 0.35 * 2048 * 2048 = 1468006.4 pixels: 1211 * 1211 = 1466521 fits, 1212 *
    // 1212 = 1468944 does not. Smoothing adds 2 pixels on each side before the limits apply, so
    // 1207 becomes 1211 and passes while 1208 becomes 1212 and fails. Likewise 2046 x 8 becomes
    // 2050 x 12, wider than the atlas.
    const Case cases[] = {
        {{7, 7}, false, false},       {{7, 7}, true, true}, // padded to 11 x 11
        {{8, 8}, false, true},        {{8, 7}, false, false},     {{1211, 1211}, false, true},
        {{1212, 1212}, false, false}, {{1207, 1207}, true, true}, {{1208, 1208}, true, false},
        {{2048, 8}, false, true},     {{2049, 8}, false, false},  {{2046, 8}, true, false},
        {{0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " smooth " << c.smooth);
        EXPECT_EQ(atlas.canAdd(*unuploaded(c.size, c.smooth)), c.accepted);
    }
}

TEST_F(TextureAtlasTest, AFreshAtlasHoldsNoLayer)
{
    for (const int type : {Texture::ForegroundAtlas, Texture::MapAtlas}) {
        // Layers are made on demand, so every count is 0. The size shown is the largest layer
        // side, not the 256 the first layer would start with.
        EXPECT_EQ(TextureAtlas(type, AtlasSize, 256).getStats(),
                  "size=2048x2048 cached=0 | nearest:layers=0 textures=0 free=0 inactive=0"
                  " | linear:layers=0 textures=0 free=0 inactive=0");
    }
}

TEST_F(TextureAtlasTest, LayersStartSmallAndDoubleUpToTheAtlasSize)
{
    struct Step
    {
        Size texture;
        bool smooth;
        int layer;     // the layer the texture lands in
        int layerSide; // that layer's side
    };
    // The first texture leaves 56 of 256 pixels, so the second opens a layer of 512, where the
    // third fits as 200 + 200 = 400. Doubling 512 gives 1024, too small for 1100, so the side goes
    // on to 2048. Two of 1100 need 2200, hence one more layer at the cap. The smoothed texture
    // needs 204 with its border and fits into 256.
    const Step steps[] = {
        {{200, 200}, false, 0, 256},
        {{200, 200}, false, 1, 512},   // the first is full: the next doubles
        {{200, 200}, false, 1, 512},   // room left beside it
        {{1100, 1100}, false, 2, 2048}, // past the next size: a layer large enough
        {{1100, 1100}, false, 3, 2048}, // never past the atlas size
        {{200, 200}, true, 0, 256},    // the smoothed group grows on its own
    };
    TextureAtlas atlas(Texture::MapAtlas, AtlasSize, 256);
    std::vector<TexturePtr> textures;
    for (const Step& step : steps) {
        textures.push_back(std::make_shared<Texture>(step.texture));
        textures.back()->setSmooth(step.smooth);
        atlas.addTexture(textures.back());
        const AtlasRegion* region = textures.back()->getAtlasRegion(Texture::MapAtlas);
        ASSERT_NE(region, nullptr) << step.texture.width();
        EXPECT_EQ(region->layer, step.layer);
        // Layers are numbered from 0 within each group, so a layer is found only by group and
        // number together.
        const int group = step.smooth ? TextureAtlas::Linear : TextureAtlas::Nearest;
        EXPECT_EQ(atlas.getLayer(group, region->layer).getSize(), Size(step.layerSide, step.layerSide));
    }
}

TEST_F(TextureAtlasTest, PlacesTexturesOfOneSizeSideBySideAndPadsSmoothOnes)
{
    TextureAtlas atlas(Texture::MapAtlas, AtlasSize, AtlasSize);
    const auto first = uploaded(solidImage(Size(32, 32), Blue), false);
    const auto second = uploaded(solidImage(Size(32, 32), Blue), false);
    const auto smooth = uploaded(solidImage(Size(32, 32), Blue), true);
    for (const auto& texture : {first, second, smooth})
        atlas.addTexture(texture);

    const AtlasRegion* a = first->getAtlasRegion(Texture::MapAtlas);
    const AtlasRegion* b = second->getAtlasRegion(Texture::MapAtlas);
    const AtlasRegion* s = smooth->getAtlasRegion(Texture::MapAtlas);
    ASSERT_TRUE(a && b && s);
    EXPECT_EQ(first->getAtlasRegion(Texture::ForegroundAtlas), nullptr);
    EXPECT_EQ(std::tuple(a->x, a->y, a->layer, a->width, a->height), std::tuple(0, 0, 0, 32, 32));
    EXPECT_EQ(std::tuple(b->x, b->y, b->layer), std::tuple(32, 0, 0));
    // The region leaves the border out: the smooth texture takes up 36 x 36 pixels from (0, 0) but
    // reports 32 x 32 at (2, 2).
    EXPECT_EQ(std::tuple(s->x, s->y, s->layer, s->width, s->height), std::tuple(2, 2, 0, 32, 32));
    EXPECT_EQ(a->textureId, first->getId());
    EXPECT_EQ(a->textureMatrixId, first->getTransformMatrixId());
    // The region holds a plain pointer to the layer's texture, so it does not keep that texture
    // alive.
    EXPECT_EQ(a->layerTexture, atlas.getLayer(TextureAtlas::Nearest, 0).getTexture().get());
    EXPECT_EQ(s->layerTexture, atlas.getLayer(TextureAtlas::Linear, 0).getTexture().get());
    // The cached figure adds up both groups, 2 + 1 = 3.
    EXPECT_EQ(atlas.getStats(),
              "size=2048x2048 cached=3 | nearest:layers=1 textures=2 free=3 inactive=0"
              " | linear:layers=1 textures=1 free=3 inactive=0");

    // Offered again, a texture keeps its place.
    atlas.addTexture(first);
    EXPECT_EQ(first->getAtlasRegion(Texture::MapAtlas), a);
}

TEST_F(TextureAtlasTest, ARemovedPlaceIsReusedOnlyByTheSameSizeAndGroup)
{
    TextureAtlas atlas(Texture::MapAtlas, AtlasSize, AtlasSize);
    const auto gone = uploaded(solidImage(Size(16, 16), Blue), false);
    atlas.addTexture(gone);
    // This pointer is used again after the removal: the atlas keeps the region object as inactive,
    // and comparing addresses later shows who was given it.
    AtlasRegion* place = gone->getAtlasRegion(Texture::MapAtlas);
    atlas.flush();
    ASSERT_TRUE(place->isReady());

    // What was noted of its places is stale once one may hold other pixels;
    // another atlas never reads as this one.
    const uint64_t places = atlas.getPlaceChanges();
    EXPECT_NE(TextureAtlas(Texture::MapAtlas, AtlasSize, AtlasSize).getPlaceChanges(), places);
    atlas.removeTexture(gone->getId(), false);
    EXPECT_NE(atlas.getPlaceChanges(), places);
    EXPECT_FALSE(place->isReady());
    // The place is set aside as inactive rather than merged into the free space: free still reads
    // 3, as for a layer with one texture placed.
    EXPECT_EQ(atlas.getStats(),
              "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=3 inactive=1"
              " | linear:layers=0 textures=0 free=0 inactive=0");

    const auto otherSize = uploaded(solidImage(Size(16, 17), Blue), false);
    const auto otherGroup = uploaded(solidImage(Size(16, 16), Blue), true);
    const auto sameSize = uploaded(solidImage(Size(16, 16), Green), false);
    // The order matters: the two that must not get the place are offered while it is still open,
    // so they are refused it for size or group and not because it was taken.
    for (const auto& texture : {otherSize, otherGroup, sameSize})
        atlas.addTexture(texture);
    EXPECT_NE(otherSize->getAtlasRegion(Texture::MapAtlas), place);
    EXPECT_NE(otherGroup->getAtlasRegion(Texture::MapAtlas), place);
    ASSERT_EQ(sameSize->getAtlasRegion(Texture::MapAtlas), place);
    EXPECT_EQ(std::tuple(place->x, place->y, place->textureId), std::tuple(0, 0, sameSize->getId()));
    // The place was ready for its former texture, but it must wait for a flush before it holds the
    // new pixels.
    EXPECT_FALSE(place->isReady());
    EXPECT_NE(atlas.getStats().find("nearest:layers=1 textures=2 free=3 inactive=0"), std::string::npos)
        << atlas.getStats();

    // Removing a name it does not hold changes nothing.
    const uint64_t held = atlas.getPlaceChanges();
    // The reused place now carries the name of sameSize, so the old name must not release it.
    atlas.removeTexture(gone->getId(), false);
    EXPECT_NE(atlas.getStats().find("cached=3 "), std::string::npos);
    EXPECT_EQ(atlas.getPlaceChanges(), held);
}

TEST_F(TextureAtlasTest, AFullLayerGetsASuccessor)
{
    // One texture of 1200 * 1200 = 1440000 pixels is under the area limit, but two side by side
    // need 2400 of 2048 pixels. Each therefore needs a layer of its own.
    TextureAtlas atlas(Texture::MapAtlas, AtlasSize, AtlasSize);
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 3; ++i) {
        textures.push_back(std::make_shared<Texture>(Size(1200, 1200)));
        atlas.addTexture(textures.back());
    }
    // Follows the region without a null check, so it suits only textures the atlas has accepted.
    const auto layerOf = [](const TexturePtr& t) { return t->getAtlasRegion(Texture::MapAtlas)->layer; };
    EXPECT_EQ(layerOf(textures[0]), 0);
    EXPECT_EQ(layerOf(textures[1]), 1);
    EXPECT_EQ(layerOf(textures[2]), 2);
    EXPECT_NE(atlas.getStats().find("nearest:layers=3 "), std::string::npos);
}

TEST_F(TextureAtlasTest, FlushCopiesThePixelsAndMarksTheRegionReady)
{
    TextureAtlas atlas(Texture::ForegroundAtlas, AtlasSize, AtlasSize);
    const auto nearest = uploaded(halves(Size(8, 8)), false);
    const auto linear = uploaded(halves(Size(8, 8)), true);
    atlas.addTexture(nearest);
    atlas.addTexture(linear);
    const AtlasRegion* n = nearest->getAtlasRegion(Texture::ForegroundAtlas);
    const AtlasRegion* l = linear->getAtlasRegion(Texture::ForegroundAtlas);
    ASSERT_TRUE(n && l);
    // The same two pointers are checked before and after the flush, which updates the regions in
    // place.
    EXPECT_FALSE(n->isReady());
    EXPECT_FALSE(l->isReady());

    atlas.flush();
    EXPECT_TRUE(n->isReady());
    EXPECT_TRUE(l->isReady());
    // The textures figure counts places still waiting for their pixels, so it falls to 0 here
    // although the layer and the texture's place remain.
    EXPECT_NE(atlas.getStats().find("nearest:layers=1 textures=0"), std::string::npos);
    // The window's frame buffer and resolution are back.
    EXPECT_EQ(FrameBuffer::getCurrentBoundFbo(), 0u);
    EXPECT_EQ(g_painter->getResolution(), DefaultViewport);

    struct Probe
    {
        int group, x, y;
        Rgba colour;
    };
    // In the nearest group the picture covers 0 to 7, so x = 8 and y = 8 are the first pixels
    // outside. In the linear group it covers 2 to 9, red up to x = 5, and the border adds 0 to 1
    // and 10 to 11, which makes x = 12 the first pixel outside.
    const Probe probes[] = {
        {TextureAtlas::Nearest, 0, 0, Red},
        {TextureAtlas::Nearest, 3, 7, Red},
        {TextureAtlas::Nearest, 4, 0, Green},
        {TextureAtlas::Nearest, 7, 7, Green},
        {TextureAtlas::Nearest, 8, 0, Clear},
        {TextureAtlas::Nearest, 0, 8, Clear},
        // The texture at (2, 2), its 2-pixel border repeating the edge pixels.
        {TextureAtlas::Linear, 2, 2, Red},
        {TextureAtlas::Linear, 9, 9, Green},
        {TextureAtlas::Linear, 0, 0, Red},
        {TextureAtlas::Linear, 1, 5, Red},
        {TextureAtlas::Linear, 11, 11, Green},
        {TextureAtlas::Linear, 10, 0, Green},
        {TextureAtlas::Linear, 12, 0, Clear},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "group " << p.group << " at " << p.x << ", " << p.y);
        EXPECT_EQ(layerPixel(atlas, p.group, p.x, p.y), p.colour);
    }
}

}
