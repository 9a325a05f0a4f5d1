#pragma once

#include "framework/core/Color.h"

#include <memory>

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// What the window shows beneath the widget tree: the interface pool filled
// with one colour and the start picture of the work directory, once whole and
// once as four tiles drawn from the atlas, and under them the program's name
// and version in the default font (no text without one).
class StartScreen
{
public:
    static constexpr const char* PicturePath = "/data/images/startscreen.png";
    static constexpr int PictureScale = 4;
    // Between the tiles, so that they read apart.
    static constexpr int TileGap = 8;
    // The title's top, in picture pixels below the centre: under the tiles.
    static constexpr int TitleBelowCenter = 24;
    static const Color BackgroundColor;

    // Prepares the interface pool on the calling thread, the widget tree drawn
    // last; one thread at a time.
    void render();
    // Drops the picture; the next render loads it again.
    void reset();

private:
    void draw();
    void drawTitle();
    void loadPicture();

    bool m_loadTried = false;
    TexturePtr m_whole;
    TexturePtr m_tiled;
};
