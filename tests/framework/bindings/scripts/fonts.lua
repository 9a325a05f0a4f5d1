-- Before the graphics start there is no FreeType: a TrueType import fails
-- with the loader's line and the manager's; a zrfont that does not exist
-- fails with its guessed path. Nothing is registered either way.
expectEq(linesLoggedBy(LogError, 'FreeType library not initialized', g_fonts.importFont, 'sans.ttf'), 1)
expectEq(linesLoggedBy(LogError, 'Failed to load TTF font: sans.otf', g_fonts.importFontWithSize, 'sans.otf', 14), 1)
expectEq(g_fonts.importFont('sans.ttf'), false)
expectEq(linesLoggedBy(LogError, "Unable to load font from file '/fonts/none.zrfont': ", g_fonts.importFont,
                       '/fonts/none'), 1)
expectEq(g_fonts.importFontWithSize('/fonts/none.zrfont', 10), false)
expectEq(g_fonts.fontExists('sans_12'), false)
expectEq(g_fonts.fontExists(''), false)
g_fonts.clearFonts()
