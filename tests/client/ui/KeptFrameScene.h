#pragma once

// A scene on the real window for the kept frames' tests: labels, images (one
// small enough to stay out of the atlas, one drawn from it), a text edit with
// coloured text and a selection, a graph, a progress rectangle, an HTML
// panel, an item slot with its count, and the game map with items, walking
// named creatures, effects and lights. The application starts once a process.
#include "framework/core/Rect.h"
#include "support/TemporaryDirectory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class Creature;
class LocalPlayer;
class Texture;
class UIGraph;
class UIItem;
class UIMap;
class UIProgressRect;
class UITextEdit;
class UIWidget;
using CreaturePtr = std::shared_ptr<Creature>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

namespace kept_frames {

// Ends the copy of the program at once, with what it was doing (exit code 2).
[[noreturn]] void fail(const std::string& what);
// The exit code of a copy whose check found a frame that differs.
constexpr int DifferenceExitCode = 3;

class Cover;

class Scene
{
public:
    explicit Scene(uint32_t seed);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Opens the window with every widget, the map and the texture watch,
    // and draws until the window has its size.
    void start();
    void stop();
    // From here on each frame is drawn again from scratch and compared.
    void checkEveryFrame();

    // Random changes, one frame each; the process ends at the first frame
    // whose check found a difference, with DifferenceExitCode.
    void run(int steps);
    // How often a texture left its atlas places between a preparation that
    // drew from them and the drawing.
    int movesBetween() const { return m_movesBetween; }
    // One frame, the frame clock moved on by the given milliseconds first.
    void step(int millis);

    const TemporaryDirectory& dir() const { return m_dir; }
    UIWidgetPtr addImage(const Rect& rect, const std::string& source);
    // What the display shows of the window at the point (RGB); fails when it
    // shows nothing.
    std::array<uint8_t, 3> shownPixel(const Point& point) const;

private:
    enum class Order { MainLoopFirst, MainLoopBetween };
    void stepFrame(Order order);

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    void writeFiles();
    void loadWorld();
    void loadFonts();
    template<typename Widget>
    std::shared_ptr<Widget> add(const Rect& rect, bool resizable = true);
    void makeWidgets();
    void makeMap();
    std::string change();
    std::string changeWidget();
    std::string changeWorld();
    // A picture's file written anew with other pixels, noticed at the watch's
    // next run; the texture's own time goes back so that the watch, which
    // compares whole seconds, sees a file newer than the texture.
    std::string reloadPicture();
    // One of the textures drawn from an atlas looks older than its file, its
    // file unchanged: the next run of the watch takes it out of its atlas
    // places and it is placed again, its pixels the same.
    std::string moveInAtlas();
    // Whether a changed file still waits for the watch: while one does, no
    // frame lets the main loop's poll, and the watch with it, fall between
    // the preparation and its drawing, where the new pixels would come one
    // frame after what was prepared.
    bool reloadWaits();

    uint32_t m_seed;
    std::mt19937 m_random;
    TemporaryDirectory m_dir{"zrc-kept-frames"};
    int64_t m_now = 0;
    std::vector<std::string> m_differences;
    std::unique_ptr<Cover> m_cover;
    LocalPlayerPtr m_player;
    std::vector<CreaturePtr> m_walkers;
    std::vector<UIWidgetPtr> m_movable;
    std::vector<UIWidgetPtr> m_resizable;
    std::vector<UIWidgetPtr> m_labels;
    std::shared_ptr<UIGraph> m_graph;
    std::shared_ptr<UIProgressRect> m_progress;
    std::shared_ptr<UIItem> m_slot;
    std::shared_ptr<UITextEdit> m_edit;
    UIWidgetPtr m_picture;
    UIWidgetPtr m_badge;
    std::shared_ptr<UIMap> m_map;
    uint32_t m_html = 0;
    int m_graphValues = 0;
    // The textures whose new file the watch has not taken yet, and those
    // waiting to move in their atlas.
    std::vector<std::shared_ptr<Texture>> m_reloading;
    std::vector<std::shared_ptr<Texture>> m_moving;
    int m_movesBetween = 0;
};

}
