-- Key symbols and framework codes of the keys used below.
local XK_a, XK_b = 0x61, 0x62
local KeyA, KeyB = 65, 66

expectEq(g_window.getPlatformType(), 'X11-GLX')
local display = g_window.getDisplaySize()
assert(display.width > 0 and display.height > 0, 'display size')
expectEq(g_window.getDisplayWidth(), display.width)
expectEq(g_window.getDisplayHeight(), display.height)
expectEq(g_window.getDisplayDensity(), 1)

-- The window opens hidden and shows on request.
expectEq(g_window.isVisible(), false)
g_window.show()
waitFor(g_window.isVisible, 'the window to show')
expectEq(isMapped(), true)
local size = g_window.getSize()
expectEq(g_window.getWidth(), size.width)
expectEq(g_window.getHeight(), size.height)

-- The title is Latin-1 in WM_NAME and UTF-8 in _NET_WM_NAME.
g_window.setTitle('Talvuren caf\233')
settle()
expectEq(windowProperty('WM_NAME'), 'Talvuren caf\233')
expectEq(windowProperty('_NET_WM_NAME'), 'Talvuren caf\195\169')

-- Points and sizes come as tables or as their text forms.
g_window.move({x = 40, y = 30})
waitFor(positionIs(40, 30), 'the move')
expectEq(g_window.getX(), 40)
expectEq(g_window.getY(), 30)
g_window.move('50 35')
waitFor(positionIs(50, 35), 'the move by text')
expectError(nil, g_window.move, true)

g_window.setMinimumSize({width = 200, height = 150})
g_window.resize({width = 320, height = 240})
waitFor(sizeIs(320, 240), 'the resize')
expectEq(g_window.getUnmaximizedSize().width, 320)
-- Below the minimum in either dimension, or no size at all: nothing changes.
g_window.resize({width = 199, height = 400})
g_window.resize({width = 400, height = 149})
g_window.resize(nil)
g_window.resize({})  -- missing fields read as 0
settle()
assert(sizeIs(320, 240)(), 'a size below the minimum was applied')
g_window.resize('300 200')
waitFor(sizeIs(300, 200), 'the resize by text')
expectError(nil, g_window.resize, 'wide')
expectError(nil, g_window.setMinimumSize, false)

-- Full screen covers the display (no window manager here) and comes back to
-- the geometry it left; asking twice changes nothing.
g_window.setFullscreen(true)
expectEq(g_window.isFullscreen(), true, 'the flag changes at once')
g_window.setFullscreen(true)
waitFor(sizeIs(display.width, display.height), 'full screen')
expectEq(g_window.getUnmaximizedSize().width, 300)
expectEq(g_window.getUnmaximizedPos().x, 50)
g_window.setFullscreen(false)
expectEq(g_window.isFullscreen(), false)
waitFor(sizeIs(300, 200), 'leaving full screen')
waitFor(positionIs(50, 35), 'the position after full screen')

g_window.maximize()
waitFor(sizeIs(display.width, display.height), 'maximizing')
expectEq(g_window.isMaximized(), true)

g_window.setVerticalSync(true)
g_window.setVerticalSync(false)
expectEq(type(g_window.hasFocus()), 'boolean')

-- The icon comes from an image file with four channels.
expectEq(linesLoggedBy(LogError, 'unable to load icon file /images/missing.png', g_window.setIcon,
                       '/images/missing.png'), 1)
expectEq(linesLoggedBy(LogError, 'The app icon must have 4 channels', g_window.setIcon, '/images/rgb.png'), 1)
expectEq(windowProperty('_NET_WM_ICON'), '', 'no icon from bad files')
expectEq(linesLoggedBy(LogError, nil, g_window.setIcon, '/images/icon.png'), 0)
settle()
expectList(takeLoadedImages(), {'/images/missing.png', '/images/rgb.png', '/images/icon.png'})
assert(#windowProperty('_NET_WM_ICON') > 0, 'icon set')

-- The clipboard keeps its bytes, zero bytes included.
g_window.setClipboardText('copied \233\0tail')
expectEq(g_window.getClipboardText(), 'copied \233\0tail')

-- System cursors by name; unknown names give the arrow, and a custom cursor
-- id outside the loaded ones changes nothing.
g_window.setSystemCursor('hand')
g_window.setSystemCursor('no-such-cursor')
expectEq(currentCursorId(), -1)
g_mouse.addCursor('probe', '/images/probe-cursor.png', {x = 0, y = 0})
local probe = g_mouse.getCursorId('probe')
assert(probe >= 0, 'cursor loaded')
g_window.setMouseCursor(probe)
expectEq(currentCursorId(), probe)
g_window.setMouseCursor(-1)
g_window.setMouseCursor(probe + 1)
expectEq(currentCursorId(), probe)
g_window.restoreMouseCursor()
expectEq(currentCursorId(), -1)
g_window.hideMouse()
g_window.showMouse()

-- Keys and buttons as numbers; numbers outside a byte name no key or button.
pressKey(XK_a, true)
expectEq(g_window.isKeyPressed(KeyA), true)
expectEq(g_window.isKeyPressed(KeyB), false)
expectEq(g_window.isKeyPressed(KeyA + 256), false)
expectEq(g_window.isKeyPressed(KeyA - 256), false)
expectEq(g_window.isKeyPressed(nil), false)
pressKey(XK_a, false)
expectEq(g_window.isKeyPressed(KeyA), false)

-- A key delay reaches its key; codes above 150 change nothing.
g_window.setKeyDelay(KeyB, 100)
g_window.setKeyDelay(KeyB + 256, 1)
g_window.setKeyDelay(200, 1)
advanceClock(1)
pressKey(XK_b, true)
takeKeyPresses()
advanceClock(60)
g_window.poll()
expectEq(takeKeyPresses(), 0, 'repeats before the delay')
advanceClock(45)
g_window.poll()
expectEq(takeKeyPresses(), 1, 'repeats after the delay')
pressKey(XK_b, false)

pressButton(3, true)  -- X's right button
expectEq(g_window.isMouseButtonPressed(2), true)
expectEq(g_window.isMouseButtonPressed(0), true, 'button 0 asks for any button')
expectEq(g_window.isMouseButtonPressed(1), false)
expectEq(g_window.isMouseButtonPressed(256), false)
expectEq(g_window.isMouseButtonPressed(258), false)
expectEq(g_mouse.isPressed(2), true)
expectEq(g_mouse.isPressed(256), false)
pressButton(3, false)
pump()
expectEq(g_window.isMouseButtonPressed(0), false)

local mouse = g_window.getMousePosition()
expectEq(type(mouse.x), 'number')
expectEq(g_window.getKeyboardModifiers(), 0)

g_window.poll()
g_window.hide()
waitFor(function() return not isMapped() end, 'the window to hide')
