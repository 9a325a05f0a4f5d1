-- The vertical scroll bar that a widget with overflow scroll gets beside it.
-- The bar scrolls its widget's content through the widget's virtual offset: a
-- wheel turn over the widget moves the content by the bar's step, never past
-- its first or last line.
UIVerticalScrollBar = {}

-- Wheel directions as the input events give them.
local WheelUp = 1

function UIVerticalScrollBar.create()
  local bar = UIWidget.create()
  bar.step = 1
  bar.pixelsScroll = false
  bar.value = 0
  bar.setStep = UIVerticalScrollBar.setStep
  bar.setPixelsScroll = UIVerticalScrollBar.setPixelsScroll
  bar.getValue = UIVerticalScrollBar.getValue
  bar.scrollBy = UIVerticalScrollBar.scrollBy
  return bar
end

function UIVerticalScrollBar.setStep(bar, step)
  bar.step = step
end

function UIVerticalScrollBar.setPixelsScroll(bar, pixels)
  bar.pixelsScroll = pixels
end

function UIVerticalScrollBar.getValue(bar)
  return bar.value
end

-- How far the widget's content reaches below its padding area when not scrolled.
local function overflowOf(widget)
  local area = widget:getPaddingRect()
  local scrolled = widget:getVirtualOffset().y
  local bottom = area.y + area.height
  for _, child in ipairs(widget:getChildren()) do
    if child:isVisible() then
      local rect = child:getRect()
      bottom = math.max(bottom, rect.y + rect.height + scrolled)
    end
  end
  return bottom - (area.y + area.height)
end

-- Moves the content by delta pixels within its range; true when it moved.
function UIVerticalScrollBar.scrollBy(bar, delta)
  local widget = bar.scrolledWidget
  if not widget then return false end
  local value = math.max(0, math.min(bar.value + delta, overflowOf(widget)))
  if value == bar.value then return false end
  bar.value = value
  widget:setVirtualOffset({ x = 0, y = value })
  return true
end

-- Called by overflow scroll with the bar it made: the wheel over the widget
-- scrolls it.
function UIWidget.setVerticalScrollBar(widget, bar)
  widget.verticalScrollBar = bar
  bar.scrolledWidget = widget
  widget.onMouseWheel = function(self, mousePos, direction)
    local delta = direction == WheelUp and -bar.step or bar.step
    return bar:scrollBy(delta)
  end
end
