#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform/PlatformWindow.h"

// Xlib's types, declared here so that its macros (None, Bool, Status...) stay out
// of every file that includes this one.
struct _XDisplay;
struct _XcursorImage;
struct __GLXcontextRec;
struct __GLXFBConfigRec;
union _XEvent;

// The window over X11 with a GLX context. All Xlib calls happen on the main
// thread: operations other threads may call are posted to g_mainDispatcher, and
// what the logic thread reads (display size, clipboard, whether a new cursor
// was made) is cached or marshalled.
class X11Window : public PlatformWindow
{
public:
    using XId = unsigned long;

    X11Window();
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    void init() override;
    void terminate() override;
    void move(const Point& pos) override;
    void resize(const Size& size) override;
    void show() override;
    void hide() override;
    void maximize() override;
    void poll() override;
    int eventDescriptor() const override;
    void swapBuffers() override;
    void showMouse() override;
    void hideMouse() override;
    void displayFatalError(std::string_view message) override;
    void setMouseCursor(int cursorId) override;
    void restoreMouseCursor() override;
    void setSystemCursor(const std::string& name) override;
    void setTitle(std::string_view title) override;
    void setMinimumSize(const Size& minimumSize) override;
    void setFullscreen(bool fullscreen) override;
    void setVerticalSync(bool enable) override;
    void setIcon(const std::string& file) override;
    // Posted: makes an image already in memory the window's icon.
    void setIconImage(const WindowImage& icon);
    void setClipboardText(std::string_view text) override;
    Size getDisplaySize() override;
    int getDisplayRefreshRate() override;
    std::string getClipboardText() override;
    std::string getPlatformType() override { return "X11-GLX"; }
    int createMouseCursorFromImage(const std::vector<WindowImage>& frames, const Point& hotSpot) override;
    std::optional<WindowImage> readShownImage() override;

    // The framework key of a key symbol: for keypad keys the symbol that Num Lock
    // selected, for every other key the symbol of its unshifted level. 0 for keys
    // the program does not know and for the modifier keys.
    Fw::Key translateKeySym(XId keySym) const;
    // The modifier bits from a key or pointer event's state, corrected for the
    // modifier key that the event itself presses or releases (X reports the state
    // from before the event).
    static int modifiersFromState(unsigned state, XId keySym, bool pressed);

    // One key event as the window handles it: keySym as for translateKeySym, the
    // event's state, and the Latin-1 text the key typed.
    void processKey(bool pressed, XId keySym, unsigned state, std::string_view text);
    // One pointer event: X button numbers (1 left, 2 middle, 3 right, 4/5 wheel,
    // 8/9 the extra buttons), positions in window pixels.
    void processButton(bool pressed, unsigned button, unsigned state);
    void processMotion(int x, int y, unsigned state);

    // Names of the X cursor theme for a system cursor name; unknown names give the
    // arrow's.
    struct SystemCursorShape
    {
        const char* themeName;
        unsigned fontShape;
    };
    static SystemCursorShape systemCursorShape(std::string_view name);

    // Native handles, for tests and the graphics start-up.
    _XDisplay* getDisplay() const { return m_display; }
    XId getWindowId() const { return m_window; }
    bool hasWindowManager() const { return m_hasWindowManager; }
    int getCurrentCursorId() const { return m_currentCursorId; }
    int getCurrentCursorFrame() const { return m_currentCursorFrame; }
    XId getCurrentCursor() const { return m_currentCursor; }
    bool ownsClipboard() const;

    // The connection to the server is gone: marks the window lost and tells the
    // application, once. Called by Xlib on the main thread.
    void handleDisplayLost();

private:
    struct NativeCursor
    {
        std::vector<XId> frames;
        std::vector<int> frameDelays;
        // Images waiting for the main thread to turn them into cursors.
        std::vector<_XcursorImage*> pendingImages;
    };

    struct Atoms;

    void fillKeyMap();
    void createWindow();
    void createGLContext();
    void makeContextCurrent();
    void releaseGLContext();
    void internAtoms();
    void detectWindowManager();

    void handleEvent(_XEvent& event);
    void handleWindowDestroyed();
    // What a lost connection and a destroyed window have in common.
    void endDisplay(std::string_view reason);
    void handleConfigure(int width, int height);
    void handleKeyEvent(_XEvent& event);
    void handleClientMessage(_XEvent& event);
    void handleSelectionRequest(_XEvent& event);
    void handleWindowStateChange();

    void applyIcon(const WindowImage& icon);
    void applyMaximize();
    void applyFullscreen(bool on);
    void setNetWmState(XId state1, XId state2, bool on);
    std::vector<XId> readNetWmState();
    void updateSizeHints();
    void refreshDisplaySize();
    Point queryClientPosition();

    // Makes the frames of the cursors waiting for the display (init's work).
    void realizePendingCursors();
    // Main thread: makes the waiting frames of one cursor. False when the
    // display refused one of them; the cursor then has none and never shows.
    // Without a display its frames wait for init.
    bool realizeCursor(int id);
    int cursorCount() const;
    void applyCursor();
    void animateCursor();

    std::string readClipboard();
    void claimClipboard(std::string text);

    _XDisplay* m_display = nullptr;
    int m_screen = 0;
    XId m_rootWindow = 0;
    XId m_window = 0;
    XId m_colormap = 0;
    __GLXFBConfigRec* m_fbConfig = nullptr;
    __GLXcontextRec* m_glContext = nullptr;
    Atoms* m_atoms = nullptr;
    bool m_hasWindowManager = false;
    // From here on Xlib answers without the server: nothing more is asked of it.
    bool m_displayLost = false;

    // Cursors may be made on the logic thread and shown on the main thread.
    mutable std::mutex m_cursorMutex;
    std::vector<NativeCursor> m_cursors;
    XId m_currentCursor = 0;
    XId m_defaultCursor = 0;
    XId m_blankCursor = 0;
    absl::flat_hash_map<std::string, XId> m_systemCursors;
    int m_currentCursorId = -1;
    int m_currentCursorFrame = 0;
    Timer m_cursorAnimationTimer;
    // Shown while at least 0, as a system's show counter.
    int m_cursorShowCount = 0;

    bool m_hidden = true;
    bool m_mapped = false;
    // Nothing covers the window (its visibility as the server last told it).
    bool m_unobscured = false;
    // The next configuration is reported even when the size did not change.
    bool m_forceResize = false;
    // Last size the server reported; stored while the window is visible.
    Size m_configuredSize;
    // Geometry before fullscreen (or maximize without a window manager).
    Point m_savedPosition;
    Size m_savedSize;

    mutable std::mutex m_sharedMutex;
    Size m_displaySize{0, 0};
    int m_displayRefreshRate = 0;
    std::string m_clipboardText;
    bool m_ownsClipboard = false;

    unsigned long m_lastEventTime = 0;
};
