-- The first module the start-up script loads. It runs in its own sandbox:
-- init and terminate below are the module's, not globals.

function init()
  g_logger.info(string.format('%s %s (%s build, %s) is starting', g_app.getName(), g_app.getVersion(),
                              g_app.getBuildType(), g_app.getOs()))
  -- The window's script table comes with the graphical part of the script
  -- interface; an engine without it has no title to set.
  if g_window then
    g_window.setTitle(g_app.getName())
  end
  -- The default font, DejaVu Sans from the system's fonts (Debian's
  -- fonts-dejavu-core). Fonts are made by the graphics, which an engine run
  -- without a window does not start: it reports no renderer.
  if g_fonts and g_graphics.getRenderer() ~= '' then
    g_resources.addSearchPath('/usr/share/fonts/truetype/dejavu')
    g_fonts.importFontWithSize('/DejaVuSans.ttf', 14)
  end
end

function terminate()
  g_logger.info(g_app.getName() .. ' client module unloaded')
end
