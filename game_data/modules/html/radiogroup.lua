-- Radio inputs of one name in an HTML document share a group: checking one
-- unchecks the others. The HTML builder makes the groups through create.
UIRadioGroup = {}

function UIRadioGroup.create()
  local group = UIWidget.create()
  group.widgets = {}
  group.addWidget = UIRadioGroup.addWidget
  group.selectWidget = UIRadioGroup.selectWidget
  return group
end

function UIRadioGroup.addWidget(group, widget)
  table.insert(group.widgets, widget)
  widget.onClick = function(self)
    group:selectWidget(self)
    return true
  end
end

function UIRadioGroup.selectWidget(group, selected)
  for _, widget in ipairs(group.widgets) do
    widget:setChecked(widget == selected)
  end
  group.selectedWidget = selected
end
