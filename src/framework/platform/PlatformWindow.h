#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/platform/InputEvent.h"

// An RGBA picture handed to the window for its icon or a cursor frame: rows top
// to bottom, bytesPerPixel bytes a pixel; delay is the frame's time in
// milliseconds for an animated cursor (0 for a still one).
struct WindowImage
{
    Size size;
    int bytesPerPixel = 4;
    std::vector<uint8_t> pixels;
    int delay = 0;
};

// The program's single top-level window with its OpenGL context. This class holds
// what does not depend on the windowing system: geometry, flags, key states and
// the rules that turn key and pointer happenings into input events. A platform
// implementation (X11Window) supplies the window itself.
//
// Everything runs on the main thread. Operations that other threads may call are
// handed to g_mainDispatcher by the implementation ("posted"); called on the main
// thread they run at once.
class PlatformWindow
{
public:
    using OnCloseCallback = std::function<void()>;
    using OnDisplayLostCallback = std::function<void()>;
    using OnResizeCallback = std::function<void(const Size&)>;
    using OnInputEventCallback = std::function<void(const InputEvent&)>;
    // Decodes an image file (read through the resource manager) into its frames,
    // one for a still image, each with its delay; empty when nothing loads. The
    // graphics start-up installs the image decoder here.
    using ImageLoader = std::function<std::vector<WindowImage>(const std::string& file)>;

    static constexpr Size MinimumClientSize{32, 32};
    static constexpr Size MaximumClientSize{7680, 4320};
    static constexpr uint8_t DefaultKeyDelay = 30;

    // Slots in their fixed order.
    virtual void init() = 0;
    virtual void terminate() = 0;
    virtual void move(const Point& pos) = 0;
    virtual void resize(const Size& size) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void maximize() = 0;
    virtual void poll() = 0;
    virtual void swapBuffers() = 0;
    virtual void showMouse() = 0;
    virtual void hideMouse() = 0;
    virtual void displayFatalError(std::string_view message) { (void)message; }
    // A cursor from an image file (all of its frames); the new cursor id, or -1.
    virtual int loadMouseCursor(const std::string& file, const Point& hotSpot);
    virtual void setMouseCursor(int cursorId) = 0;
    virtual void restoreMouseCursor() = 0;
    virtual void setSystemCursor(const std::string& name) { (void)name; }
    virtual void setTitle(std::string_view title) = 0;
    virtual void setMinimumSize(const Size& minimumSize) = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setVerticalSync(bool enable) = 0;
    // Loads the image file on the main thread and makes it the window's icon.
    virtual void setIcon(const std::string& file) = 0;
    virtual void setClipboardText(std::string_view text) = 0;
    virtual void setTitleBarColor(const Color& color) { (void)color; }
    virtual Size getDisplaySize() = 0;
    // Frames a second the display shows; 0 when the platform cannot tell.
    virtual int getDisplayRefreshRate() { return 0; }
    virtual std::string getClipboardText() = 0;
    virtual std::string getPlatformType() = 0;
    // One cursor from its frames (one frame for a still cursor); the new cursor
    // id, or -1 when the frames cannot make a cursor or the display refuses them.
    virtual int createMouseCursorFromImage(const std::vector<WindowImage>& frames, const Point& hotSpot) = 0;
    virtual void onDisplayDensityChanged(float density) { (void)density; }
    // A descriptor that becomes readable when native events arrive, for a loop
    // that sleeps between polls; -1 when the platform has none.
    virtual int eventDescriptor() const { return -1; }
    // Check mode, main thread: what the display shows of the window now, read
    // back from the display itself (RGB, rows top to bottom); nothing where
    // the platform cannot tell, or while something covers the window.
    virtual std::optional<WindowImage> readShownImage() { return std::nullopt; }

    void setOnClose(OnCloseCallback onClose) { m_onClose = std::move(onClose); }
    // Called once, on the main thread, when the connection to the display is
    // lost or another program destroyed the window: the window is gone for
    // good, and later calls on it do nothing.
    void setOnDisplayLost(OnDisplayLostCallback onDisplayLost) { m_onDisplayLost = std::move(onDisplayLost); }
    void setOnResize(OnResizeCallback onResize) { m_onResize = std::move(onResize); }
    void setOnInputEvent(OnInputEventCallback onInputEvent) { m_onInputEvent = std::move(onInputEvent); }
    void addKeyListener(OnInputEventCallback listener) { m_keyListeners.push_back(std::move(listener)); }
    // Called on the main thread after every native event that produced a key or
    // pointer input event, with that event; never removed.
    void addInputListener(OnInputEventCallback listener) { m_inputListeners.push_back(std::move(listener)); }
    void setImageLoader(ImageLoader loader) { m_imageLoader = std::move(loader); }

    Size getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    Point getPosition() const { return m_position; }
    int getX() const { return m_position.x; }
    int getY() const { return m_position.y; }
    Size getUnmaximizedSize() const { return m_unmaximizedSize; }
    Point getUnmaximizedPos() const { return m_unmaximizedPos; }
    Size getMinimumSize() const { return m_minimumSize; }
    int getDisplayWidth() { return getDisplaySize().width(); }
    int getDisplayHeight() { return getDisplaySize().height(); }

    bool isVisible() const { return m_visible; }
    // Main thread: the display lost the window's picture since the last call
    // (the window was uncovered, mapped or configured), so that the next frame
    // must be drawn even when nothing in it changed.
    bool takePictureLost() { return std::exchange(m_pictureLost, false); }
    bool hasFocus() const { return m_focused; }
    bool isFullscreen() const { return m_fullscreen; }
    bool isMaximized() const { return m_maximized; }
    bool isVerticalSync() const { return m_verticalSync; }

    float getDisplayDensity() const { return m_displayDensity; }
    void setDisplayDensity(float density);

    Point getMousePosition() const { return m_inputEvent.mousePos; }
    int getKeyboardModifiers() const { return m_inputEvent.keyboardModifiers; }
    bool isKeyPressed(Fw::Key key) const;
    bool isMouseButtonPressed(Fw::MouseButton button) const;
    void setKeyDelay(Fw::Key key, uint8_t delay);

protected:
    struct KeyInfo
    {
        int64_t firstTicks = 0;
        int64_t lastTicks = 0;
        bool pressed = false;
        uint8_t delay = DefaultKeyDelay;
    };

    PlatformWindow();
    // Never deleted through this class: the one window lives for the whole run.
    ~PlatformWindow() = default;

    // Key and pointer rules shared by every platform. The implementation feeds
    // them from its native events, on the main thread.
    void handleKeyDown(Fw::Key key);
    void handleKeyUp(Fw::Key key);
    void releaseAllKeys();
    void repeatHeldKeys();
    void handleKeyText(uint8_t character);
    // Client-area coordinates; a pointer outside the window (while a button
    // holds it) is kept inside.
    void handleMouseMove(int x, int y);
    void handleMouseButton(Fw::MouseButton button, bool pressed);
    void handleMouseWheel(bool up);
    // After a handled native event: the key listeners hear key events always,
    // others only while a modifier is down.
    void notifyKeyListeners(bool keyEvent);
    // After a handled native event: the input listeners hear the last input
    // event when the native event produced one.
    void notifyInputListeners();
    void rememberWindowedGeometry();

    // The icon image of a file, or nothing (logged) when it cannot be an icon.
    std::optional<WindowImage> loadIconImage(const std::string& file) const;

    void fireInputEvent();
    void fireResize(const Size& size, bool forced);

    absl::flat_hash_map<int, Fw::Key> m_keyMap;
    std::array<KeyInfo, Fw::KeyStateCount> m_keyInfo{};
    Timer m_keyRepeatTimer;

    Size m_size;
    Size m_minimumSize;
    Point m_position;
    Size m_unmaximizedSize;
    Point m_unmaximizedPos;
    InputEvent m_inputEvent;
    // Set on the main thread at a press, cleared on the logic thread after a
    // release: both sides change it, so each change is one atomic operation.
    std::atomic<uint32_t> m_mouseButtonStates{0};

    bool m_visible = false;
    bool m_pictureLost = false;
    bool m_focused = false;
    bool m_fullscreen = false;
    bool m_maximized = false;
    bool m_verticalSync = false;
    float m_displayDensity = 1.0f;

    OnCloseCallback m_onClose;
    OnDisplayLostCallback m_onDisplayLost;
    OnResizeCallback m_onResize;
    OnInputEventCallback m_onInputEvent;
    std::vector<OnInputEventCallback> m_keyListeners;
    std::vector<OnInputEventCallback> m_inputListeners;
    // Set whenever an input event is made; cleared by notifyInputListeners.
    bool m_inputEventMade = false;
    ImageLoader m_imageLoader;
};

extern PlatformWindow& g_window;
