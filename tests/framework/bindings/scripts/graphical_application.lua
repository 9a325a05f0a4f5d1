expectEq(g_app.isEncrypted(), false)
expectEq(g_app.isOnInputEvent(), false)

-- Frame rates: both names of the drawing rate read one counter.
expectEq(g_app.getFps(), g_app.getGraphicsFps())
expectEq(type(g_app.getProcessingFps()), 'number')
g_app.setMaxFps(300)
expectEq(g_app.getMaxFps(), 300)
local ok, err = pcall(g_app.setMaxFps, 'abc')
expectEq(ok, false, 'a text that is no number')
assert(err:find('attempt to cast', 1, true), err)
expectEq(g_app.getMaxFps(), 300)
g_app.setMaxFps(0)
g_app.setTargetFps(75)
expectEq(g_app.getTargetFps(), 75)
g_app.resetTargetFps()
expectEq(g_app.getTargetFps(), 0)

-- Drawing switches.
g_app.setDrawTexts(false)
expectEq(g_app.isDrawingTexts(), false)
g_app.setDrawTexts(true)
expectEq(g_app.isDrawingTexts(), true)
g_app.optimize(false)
g_app.forceEffectOptimization(false)
g_app.setDrawEffectOnTop(true)
g_app.setLoadingAsyncTexture(false)
g_app.setCreatureInformationScale(1.5)
g_app.setAnimatedTextScale('2')
g_app.setStaticTextScale(0.5)

-- Scaling follows the window's display density.
expectEq(g_app.isScaled(), false)
g_app.setHUDScale(2.0)
expectEq(g_app.isScaled(), true)
expectEq(g_window.getDisplayDensity(), 2.0)
g_app.setHUDScale(1)
expectEq(g_app.isScaled(), false)

-- No write directory here: the screenshot is read with the next frame, then
-- its write fails on a worker and is logged. A value that is no text is the
-- empty name.
local function screenshotErrors()
    local found = {}
    waitFor(function()
        for _, line in ipairs(takeLog()) do
            if line.level == LogError and line.text:find("Can't do screenshot: ", 1, true) == 1 then
                table.insert(found, line.text)
            end
        end
        return #found > 0
    end, 'the screenshot error')
    return found
end
takeLog()
g_app.doScreenshot('lua-shot.png')
captureFrame()
local errors = screenshotErrors()
expectEq(#errors, 1)
assert(errors[1]:find("'lua-shot.png'", 1, true), errors[1])
g_app.doScreenshot({})
captureFrame()
errors = screenshotErrors()
assert(errors[1]:find("'screenshot.png'", 1, true), errors[1])

-- Without the game's drawing the map screenshot does nothing.
expectEq(linesLoggedBy(LogError, nil, g_app.doMapScreenshot, 'map.png'), 0)

g_app.optimize(true)
g_app.forceEffectOptimization(true)
g_app.setDrawEffectOnTop(false)
