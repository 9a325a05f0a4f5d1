-- The interface manager's table: styles, documents and widget creation.
local root = g_ui.getRootWidget()
expectEq(root:getId(), 'root')
expectEq(g_ui.isMouseGrabbed(), false)
expectEq(g_ui.isKeyboardGrabbed(), false)
expectEq(g_ui.getPressedWidget(), nil)
expectEq(g_ui.getDraggingWidget(), nil)
g_ui.setDebugBoxesDrawing(true)
expectEq(g_ui.isDrawingDebugBoxes(), true)
g_ui.setDebugBoxesDrawing(false)

-- An undefined name beginning with "UI" is a style of its own class.
local style = g_ui.getStyle('UIThing')
expectEq(type(style), 'table')
expectEq(g_ui.getStyleClass('uithing'), 'UIThing')
expectEq(g_ui.getStyleName('uithing'), 'UIThing')
expectEq(g_ui.getStyle('Thing'), nil)
expectEq(g_ui.getStyleClass('Thing'), '')

-- Script classes are global tables whose create gives a widget.
Tag = {}
function Tag.create()
    local widget = UIWidget.create()
    widget.madeByTag = true
    return widget
end
local made = g_ui.loadUIFromString('Label < UIWidget\n  __class: Tag\n  height: 12\nLabel\n  id: hello\n', root)
expectEq(made:getId(), 'hello')
expectEq(made.madeByTag, true)
expectEq(made:getHeight(), 12)
expectEq(root.hello, made)
expectEq(g_ui.getStyleClass('label'), 'Tag')
expectEq(g_ui.createWidget('Label'):getParent(), nil)

-- Failures: logged and nil for loadUI, loadUIFromString and createWidget, a
-- script error for createWidgetFromZRML.
expectEq(linesLoggedBy(LogError, "Failed to create widget from style 'Nothing': 'Nothing' is not a defined style",
                       g_ui.createWidget, 'Nothing'), 1)
expectEq(linesLoggedBy(LogError, 'Failed to load UI from string: ', g_ui.loadUIFromString, 'A < B < C\n'), 1)
expectEq(linesLoggedBy(LogError, "Failed to load UI from '/absent': ", g_ui.loadUI, '/absent'), 1)
expectEq(g_ui.displayUI('/absent'), nil)
expectError("'' is not a defined style", g_ui.createWidgetFromZRML, {})
expectEq(linesLoggedBy(LogError, "Failed to import UI styles from '/absent.zrui'", g_ui.importStyle, '/absent'), 1)
expectEq(g_ui.importStyle('/absent'), false)

made:destroy()
g_ui.clearStyles()
expectEq(g_ui.getStyle('Label'), nil)
