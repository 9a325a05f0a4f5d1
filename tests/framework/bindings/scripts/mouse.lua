local origin = {x = 0, y = 0}

-- Cursors from image files; one that cannot be loaded is not registered.
g_mouse.addCursor('attack', '/images/attack-cursor.png', {x = 3, y = 4})
g_mouse.addCursor('talk', '/images/talk-cursor.png', '1 1')
expectEq(linesLoggedBy(LogError, 'Unable to load cursor broken', g_mouse.addCursor, 'broken', '/images/none.png',
                       origin), 1)
expectEq(linesLoggedBy(LogError, 'The cursor image must have 4 channels', g_mouse.addCursor, 'rgb',
                       '/images/rgb.png', origin), 1)
expectList(takeLoadedImages(), {'/images/attack-cursor.png', '/images/talk-cursor.png', '/images/none.png',
                                '/images/rgb.png'})
local attack = g_mouse.getCursorId('attack')
local talk = g_mouse.getCursorId('talk')
assert(attack >= 0 and talk >= 0 and attack ~= talk, 'cursor ids')
expectEq(g_mouse.getCursorId('broken'), -1)
expectEq(g_mouse.getCursorId('rgb'), -1)
expectEq(g_mouse.getCursorId('missing'), -1)
expectError(nil, g_mouse.addCursor, 'bad-spot', '/images/attack-cursor.png', true)

-- The stack shows its top; without a "default" cursor the system arrow returns.
expectEq(g_mouse.isCursorChanged(), false)
expectEq(g_mouse.pushCursor('missing'), false)
expectEq(g_mouse.pushCursor('attack'), true)
expectEq(g_mouse.pushCursor('talk'), true)
expectEq(currentCursorId(), talk)
expectEq(g_mouse.isCursorChanged(), true)
g_mouse.popCursor('attack')
expectEq(currentCursorId(), talk, 'a lower entry goes, the top stays')
g_mouse.popCursor('')
expectEq(g_mouse.isCursorChanged(), false)
expectEq(currentCursorId(), -1)
g_mouse.popCursor(nil)
expectEq(currentCursorId(), -1, 'popping an empty stack')

-- A cursors document registers its cursors and shows "default".
g_mouse.loadCursors('/cursors/main')
expectList(takeLoadedImages(), {'/cursors/attack-cursor.png', '/shared/arrow-cursor.png'})
local default = g_mouse.getCursorId('default')
assert(default >= 0, 'default cursor')
expectEq(currentCursorId(), default)
g_mouse.pushCursor('talk')
g_mouse.popCursor('unknown')
expectEq(currentCursorId(), default, 'an unknown name pops the top, then "default" shows')

expectEq(linesLoggedBy(LogError, 'Unable to load cursors file: ', g_mouse.loadCursors, '/cursors/broken'), 1)
expectEq(linesLoggedBy(LogError, "unable to open file '/cursors/none.zrml'", g_mouse.loadCursors, '/cursors/none'), 1)

g_mouse.setUseNativeCursor(true)
expectEq(g_mouse.isUsingNativeCursor(), true)
g_mouse.setUseNativeCursor(false)
expectEq(g_mouse.isUsingNativeCursor(), false)

pressButton(1, true)
expectEq(g_mouse.isPressed(1), true)
expectEq(g_mouse.isPressed(0), true)
expectEq(g_mouse.isPressed(3), false)
pressButton(1, false)
pump()
expectEq(g_mouse.isPressed(1), false)
