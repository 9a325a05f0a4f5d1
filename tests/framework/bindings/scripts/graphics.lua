-- Before the graphics start, the driver's texts are empty and the viewport
-- has no size.
local size = g_graphics.getViewportSize()
expectEq(size.width, -1, 'width')
expectEq(size.height, -1, 'height')
expectEq(g_graphics.getVendor(), '')
expectEq(g_graphics.getRenderer(), '')
expectEq(g_graphics.getVersion(), '')

-- A texture that cannot be read is reported under the name as given, and
-- asked for again, reported again: nothing was cached.
for _ = 1, 2 do
    expectEq(linesLoggedBy(LogError, "Unable to load texture 'images/nothing': ", g_textures.preload,
                           'images/nothing', true), 1)
end
g_textures.clearCache()
g_textures.liveReload()
g_textures.liveReload()
