-- The first module the start-up script loads. It runs in its own sandbox:
-- init and terminate below are the module's, not globals.

local clientWindow
local backdrop

-- A button: a plain widget that counts its clicks and runs its action.
ClientButton = {}

function ClientButton.create()
  local button = UIWidget.create()
  button.clicks = 0
  button.onClick = ClientButton.click
  return button
end

function ClientButton.click(button)
  button.clicks = button.clicks + 1
  if button.action then
    button.action(button)
  end
  return true
end

-- Beneath the window, so it comes first.
local function showBackdrop()
  backdrop = g_ui.displayUI('/client/backdrop')
  if backdrop then
    backdrop:getChildById('title'):setText(g_app.getName() .. ' ' .. g_app.getVersion())
  end
end

local function showWindow()
  g_ui.importStyle('/client/client')
  clientWindow = g_ui.displayUI('/client/client')
  if not clientWindow then
    return
  end
  local output = clientWindow:getChildById('output')
  clientWindow:getChildById('showButton').action = function()
    output:setText('Shown: ' .. clientWindow:getChildById('nameField'):getText())
  end
  clientWindow:getChildById('countButton').action = function(button)
    output:setText(string.format('Clicked %d time%s', button.clicks, button.clicks == 1 and '' or 's'))
  end
end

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
  -- without a window does not start: it reports no renderer, and then there
  -- is no window to show either.
  if g_fonts and g_graphics.getRenderer() ~= '' then
    g_resources.addSearchPath('/usr/share/fonts/truetype/dejavu')
    g_fonts.importFontWithSize('/DejaVuSans.ttf', 14)
    showBackdrop()
    showWindow()
  end
end

function terminate()
  if clientWindow then
    clientWindow:destroy()
    clientWindow = nil
  end
  if backdrop then
    backdrop:destroy()
    backdrop = nil
  end
  g_logger.info(g_app.getName() .. ' client module unloaded')
end
