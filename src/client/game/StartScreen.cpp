/*
 * Draws the start picture and the program's title beneath the widgets. Each render fills the
 * interface pool with the background colour, the pictures, the title and then the widget tree. The
 * picture is loaded on the first draw and kept in two textures until reset drops them. All
 * placement is reckoned from the viewport's centre, so it follows a change of window size.
 */
#include "client/game/StartScreen.h"

#include "framework/app/GraphicalApplication.h"
#include "framework/core/Const.h"
#include "framework/core/Rect.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UIManager.h"

const Color StartScreen::BackgroundColor(24, 40, 56, 255);

void StartScreen::render()
{
    const Rect screen(0, 0, g_graphics.getViewportSize());
    g_drawPool.preDraw(
        FOREGROUND_UI,
        [this] {
            // Drawn before the widgets, so that they cover it.
            draw();
            g_ui.render(FOREGROUND_UI);
        },
        nullptr, screen, Rect(), BackgroundColor);
}

void StartScreen::reset()
{
    m_whole.reset();
    m_tiled.reset();
    // Without this the next draw would take the load as done and show no picture.
    m_loadTried = false;
}

void StartScreen::loadPicture()
{
    // A work directory without the picture shows the colour alone.
    if (!g_resources.fileExists(PicturePath))
        return;
    const ImagePtr image = Image::load(PicturePath);
    if (!image)
        return;
    // Two textures from one image: only the second may enter the atlas, so the two halves of the
    // screen show both ways of drawing.
    m_whole = std::make_shared<Texture>(image);
    m_tiled = std::make_shared<Texture>(image);
    m_tiled->allowAtlasCache();
}

void StartScreen::draw()
{
    // The flag is set before loading, so a missing or unreadable picture is tried once and not
    // again on every frame.
    if (!m_loadTried) {
        m_loadTried = true;
        loadPicture();
    }
    drawTitle();
    if (!m_whole)
        return;

    // The picture scaled up left of the centre, its four quarters right of it.
    const Size picture = m_whole->getSize();
    const Size scaled = picture * static_cast<float>(PictureScale);
    const Point center = Rect(0, 0, g_graphics.getViewportSize()).getCenter();
    const Point wholeAt(center.x - scaled.width() - TileGap, center.y - scaled.height() / 2);
    g_drawPool.addTexture(Rect(wholeAt, scaled), m_whole);

    // Whole-number halves: an odd width or height leaves its last column or row of pixels out of
    // the tiles.
    const Size tile(picture.width() / 2, picture.height() / 2);
    const Size scaledTile = tile * static_cast<float>(PictureScale);
    const Point tilesAt(center.x + TileGap, wholeAt.y);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const Point at(tilesAt.x + column * (scaledTile.width() + TileGap),
                           tilesAt.y + row * (scaledTile.height() + TileGap));
            // The source is in unscaled picture pixels, the destination in screen pixels. For a 32
            // by 32 picture the lower right tile reads 16 by 16 pixels from (16, 16) and fills 64
            // by 64.
            const Rect src(column * tile.width(), row * tile.height(), tile);
            g_drawPool.addTexturedRect(Rect(at, scaledTile), m_tiled, src);
        }
    }
}

void StartScreen::drawTitle()
{
    const BitmapFontPtr& font = g_fonts.getDefaultFont();
    if (!font || !font->getTexture())
        return;
    const std::string text = g_app.getName() + " " + Application::getVersion();
    std::vector<Point> positions;
    Size size;
    // Fills both the glyph positions and the text's size; the coordinates below are built from the
    // two together.
    font->placeGlyphs(text, Fw::AlignTopLeft, positions, &size);
    if (size.width() <= 0 || size.height() <= 0)
        return;

    // Centred under the pictures, whose lowest edge is half their height below the centre.
    const Point center = Rect(0, 0, g_graphics.getViewportSize()).getCenter();
    // The title's top is 4 * 24 = 96 pixels below the centre. The tiles of a 32 pixel high picture
    // end at 2 * 32 + 8 = 72; one higher than 44 pixels would reach into the title.
    const Point at(center.x - size.width() / 2, center.y + PictureScale * TitleBelowCenter);
    std::vector<TexturedQuad> quads;
    for (const auto& [dest, src] : font->getDrawTextCoords(text, size, Fw::AlignTopLeft, Rect(at, size), positions))
        quads.push_back({dest, src});
    // Through the widgets' target, which places the sources in the pool's atlas.
    UIDrawTarget::get().addTexturedQuads(font->getTexture(), quads, Color::white);
}
