-- HTML documents through g_html and the document entries of widgets.
UIHTML = { create = UIWidget.create }
expectEq(g_resources.makeDir('modules/page'), true)
g_resources.writeFileContents('/modules/page/page.html',
    '<html><div id="main"><p class="a">one</p><p class="b">two</p></div></html>')
local id = g_html.load('page', 'page.html', nil)
expectEq(id, 1)
local main = g_html.getRootWidget(id)
expectEq(main:getId(), 'main')
expectEq(main:getParent(), g_ui.getRootWidget())
expectEq(main:isOnHtml(), true)
expectEq(main:getHtmlId():sub(1, 5), 'html_')
expectEq(main:getHtmlId() ~= main:getId(), true)
local a, b = main:getChildByIndex(1), main:getChildByIndex(2)

-- Fragments: last, first, at a 1-based position.
local last = main:append('<p id="z"></p>')
expectEq(main:getLastChild(), last)
local first = main:prepend('<p id="f"></p>')
expectEq(main:getChildByIndex(1), first)
local middle = main:insert(2, '<p id="m"></p>')
expectEq(main:getChildByIndex(2), middle)

-- Selectors see the fragments in their places.
expectEq(main:querySelector('#z'), last)
expectEq(main:querySelector('.missing'), nil)
-- Results come in the order the elements joined the document's index.
local found = main:querySelectorAll('p')
expectList(found, { a, b, last, first, middle })
-- Two elements of one id: the later answers, and the earlier again once it leaves.
local twin = main:append('<p id="z"></p>')
expectEq(main:querySelector('#z'), twin)
expectEq(main:remove('#z'), 1)
expectEq(twin:isDestroyed(), true)
expectEq(main:querySelector('#z'), last)
expectEq(main:remove('.a, .b'), 2)
expectEq(a:isDestroyed(), true)
expectList(main:getChildren(), { first, middle, last })
local only = main:html('<b id="only"></b>')
expectList(main:getChildren(), { only })

-- On a widget not made from HTML the entries answer nothing; html still empties it.
local plain = UIWidget.create()
plain:addChild(UIWidget.create())
expectEq(plain:isOnHtml(), false)
expectEq(plain:append('<p></p>'), nil)
expectEq(plain:prepend('<p></p>'), nil)
expectEq(plain:insert(1, '<p></p>'), nil)
expectEq(plain:querySelector('p'), nil)
expectList(plain:querySelectorAll('p'), {})
expectEq(plain:remove('p'), 0)
expectEq(plain:html('<p></p>'), nil)
expectEq(plain:getChildCount(), 0)
plain:destroy()

-- Unknown documents, unreadable files.
expectEq(g_html.createWidgetFromHTML('<p></p>', main, 99), nil)
expectEq(g_html.getRootWidget(99), nil)
g_html.destroy(99)
expectError('unable to open file', g_html.load, 'page', 'missing.html', nil)
expectError('unable to open file', g_html.addGlobalStyle, '/missing.css')
g_resources.writeFileContents('/global.css', 'b { width: 5px; }')
g_html.addGlobalStyle('/global.css')
expectEq(g_html.createWidgetFromHTML('<b></b>', main, id):getWidth(), 5)

g_html.destroy(id)
expectEq(main:isDestroyed(), true)
expectEq(g_html.getRootWidget(id), nil)
