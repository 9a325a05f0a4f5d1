-- A reference of how scripts and events read objects, written from the rules
-- of class registration and of the missing-handler cache alone, and a random
-- walk of script edits that compares the engine with it after every step.
--
-- The reference reads obj[key] from the tables themselves: a getter
-- "get_" .. key through the metatable's fieldmethods, then the object's own
-- fields as this script wrote them, then the metatable's methods; a metatable
-- whose __index is no longer a class index closure is read as Lua reads it.
-- Per object and handler name it keeps the cache's three states: unrecorded,
-- missing at a generation, present.
--
-- Objects with fields of their own wear their class metatable and must answer
-- at once. Objects without wear the fast copy of it, which follows edits of
-- methods tables at once and edits of a class metatable or of field-methods
-- tables at the class's next update (a new object of the class, or
-- invalidateEventCache): they are compared while their class is up to date.
--
-- Arguments: the seed and the number of steps. Returns nil, or the text of the
-- first difference with the last edits before it.

local seed, steps = ...
local rawget, rawset, rawequal, getmetatable, setmetatable = rawget, rawset, rawequal, getmetatable, setmetatable
local next, pcall, type, tostring, select = next, pcall, type, tostring, select
local debugGetmetatable, debugSetmetatable = debug.getmetatable, debug.setmetatable
local insert, remove, concat = table.insert, table.remove, table.concat

-- A generator of our own, so that a seed means the same walk everywhere.
local state = seed % 2147483647
if state <= 0 then state = state + 2147483646 end
local function random(n)
    state = (state * 48271) % 2147483647
    return state % n + 1
end
local function pick(list) return list[random(#list)] end
-- One of the values, or nil as often as each of them.
local function pickOrNil(list)
    local i = random(#list + 1)
    return list[i]
end

local classNames = { 'LuaObject', 'OrWidget', 'OrButton', 'OrLabel' }
local baseOf = { OrWidget = 'LuaObject', OrButton = 'OrWidget', OrLabel = 'OrWidget' }
local objectClasses = { 'OrWidget', 'OrButton', 'OrLabel' }
local classes = {}
local isClassIndex = {}
for _, name in ipairs(classNames) do
    local mt = _G[name .. '_mt']
    classes[name] = {
        name = name, methods = _G[name], fieldmethods = _G[name .. '_fieldmethods'], mt = mt,
        index = rawget(mt, '__index'), eq = rawget(mt, '__eq'), gc = rawget(mt, '__gc'),
    }
    isClassIndex[rawget(mt, '__index')] = true
end

-- Handlers and getters are told apart by what they leave behind.
ran, setterRan = nil, nil
local handlers = {}
for i = 1, 6 do handlers[i] = function(self) ran = i return i % 2 == 1 end end
local handlerId = {}
for i, h in ipairs(handlers) do handlerId[h] = i end
local getters = {
    function(self) return handlers[5] end,
    function(self) return nil end,
    function(self) return 'got' end,
}
local setters = {}
for i = 1, 2 do setters[i] = function(self, value) setterRan = i end end
local indexFunctions = {
    function(o, k) if k == 'onA' or k == 'm1' then return handlers[6] end end,
    function(o, k) return nil end,
}
local keys = { 'm1', 'm2', 'onA', 'onB', 'onC', 'x' }
local eventNames = { 'onA', 'onB', 'onC', 'm1' }

local objects = {}
local generation = 1
local upToDate = {} -- by class: its fast metatable follows its metatable
for _, name in ipairs(objectClasses) do upToDate[name] = true end
local edits = {}
local fastCompared = 0
-- The object and key written last: events often follow on them.
local lastWritten

local function note(text)
    insert(edits, text)
    if #edits > 12 then remove(edits, 1) end
end

local function fail(step, text)
    error(string.format('seed %d, step %d: %s\nlast edits:\n  %s', seed, step, text, concat(edits, '\n  ')), 0)
end

local function describe(value)
    if handlerId[value] then return 'handler ' .. handlerId[value] end
    if type(value) == 'table' then
        for name, c in pairs(classes) do
            if rawequal(value, c.methods) then return name .. ' methods' end
        end
    end
    return tostring(value)
end

-- What an object reads by: the metatable a script dressed it in, else its
-- class metatable (the fast copy stands for it).
local function metatableOf(record)
    return record.dressed or classes[record.class].mt
end

local function classRules(record, mt, key)
    local fieldmethods = mt.fieldmethods
    if fieldmethods ~= nil then
        local getter = fieldmethods['get_' .. key]
        if getter ~= nil then
            local results = { n = 0 }
            local function keep(...) results = { n = select('#', ...), ... } end
            keep(getter(record.object))
            if results.n ~= 1 then return nil end
            return results[1]
        end
    end
    if record.hasFields then
        local own = record.fields[key]
        if own ~= nil then return own end
    end
    local methods = mt.methods
    if methods == nil then return nil end
    return methods[key]
end

-- obj[key] by the rules; raises where Lua would.
local function read(record, key)
    local mt = metatableOf(record)
    local index = rawget(mt, '__index')
    if isClassIndex[index] then return classRules(record, mt, key) end
    if index == nil then error('attempt to index') end
    if type(index) == 'function' then return index(record.object, key) end
    return index[key]
end

-- A read that fails answers false and the error.
local function answer(ok, value)
    if not ok then return 'error' end
    return value
end

local function expectedMetatable(record)
    local mt = metatableOf(record)
    local protected = rawget(mt, '__metatable')
    if protected ~= nil then return protected end
    return mt
end

-- The engine's cache as the rules keep it.
local function raiseExpected(record, name, form)
    local current = record.states[name]
    if form == 'cached' and current == generation then return nil end
    local ok, handler = pcall(read, record, name)
    if not ok then handler = nil end
    if form == 'cached' then
        if handler == nil then
            if current ~= 'present' then record.states[name] = generation end
        else
            record.states[name] = 'present'
        end
    end
    return handler
end

local function wearsFastCopy(record)
    return not record.dressed and not record.hasFields
end

-- Whether the object is to answer as the reference now.
local function comparable(record)
    return not wearsFastCopy(record) or upToDate[record.class]
end

local function compareObject(step, record)
    if not comparable(record) then return end
    local object = record.object
    local worn = debugGetmetatable(object)
    if wearsFastCopy(record) and type(rawget(worn, '__index')) == 'table' then
        fastCompared = fastCompared + 1
    end
    for _, key in ipairs(keys) do
        local got = answer(pcall(function() return object[key] end))
        local want = answer(pcall(read, record, key))
        if not rawequal(got, want) then
            fail(step, string.format('%s.%s reads %s, the reference %s (%s)', record.class, key, describe(got),
                describe(want), wearsFastCopy(record) and 'fast copy' or record.dressed and 'dressed' or 'metatable'))
        end
    end
    local got, want = getmetatable(object), expectedMetatable(record)
    if not rawequal(got, want) then
        fail(step, string.format('getmetatable of a %s is %s, the reference %s', record.class, tostring(got), tostring(want)))
    end
end

local function compareAll(step)
    for _, record in ipairs(objects) do compareObject(step, record) end
    -- Equality between two objects, each through the metatable it wears.
    if #objects >= 2 then
        local a, b = objects[random(#objects)], objects[random(#objects)]
        if comparable(a) and comparable(b) and a ~= b then
            local eqA, eqB = rawget(metatableOf(a), '__eq'), rawget(metatableOf(b), '__eq')
            local want = false
            if eqA ~= nil and rawequal(eqA, eqB) then want = not not eqA(a.object, b.object) end
            local got = a.object == b.object
            if got ~= want then
                fail(step, string.format('%s == %s is %s, the reference %s', a.class, b.class, tostring(got), tostring(want)))
            end
        end
    end
end

-- Edits. Each returns its description. Edits of a class metatable or of a
-- field-methods table leave the fast copies behind until an update.
local function behind(className)
    if className then
        upToDate[className] = false
    else
        for _, name in ipairs(objectClasses) do upToDate[name] = false end
    end
end

local function newObject()
    local className = pick(objectClasses)
    local object = _G[className .. '_methodsAtStart'].create()
    insert(objects, { object = object, class = className, fields = {}, hasFields = false, states = {} })
    upToDate[className] = true
    return 'a new ' .. className
end

local function methodValue()
    return pickOrNil({ handlers[1], handlers[2], handlers[3] })
end

-- Everything registration made for the class, back: its metatable's keys and
-- the metatables of its tables, its getters gone.
local function restore(c)
    local base = baseOf[c.name] and classes[baseOf[c.name]]
    setmetatable(c.mt, nil)
    c.mt.__index, c.mt.methods, c.mt.fieldmethods = c.index, c.methods, c.fieldmethods
    c.mt.__eq, c.mt.__metatable = c.eq, nil
    setmetatable(c.methods, base and { __index = base.methods } or nil)
    setmetatable(c.fieldmethods, base and { __index = base.fieldmethods } or nil)
    for _, key in ipairs(keys) do c.fieldmethods['get_' .. key] = nil end
end

local editKinds = {
    -- methods tables: keys added, replaced, removed
    { weight = 6, run = function()
        local c = classes[pick(classNames)]
        local key, value = pick(keys), methodValue()
        c.methods[key] = value
        return string.format('%s.%s = %s', c.name, key, describe(value))
    end },
    -- getters
    { weight = 3, run = function()
        local c = classes[pick(classNames)]
        local key = pick({ 'm2', 'onA', 'x' })
        local getter = random(2) == 1 and pick(getters) or nil
        c.fieldmethods['get_' .. key] = getter
        behind()
        return string.format('%s_fieldmethods.get_%s = %s', c.name, key, getter and 'a getter' or 'nil')
    end },
    -- setters
    { weight = 2, run = function()
        local c = classes[pick(classNames)]
        local key = pick(keys)
        local setter = random(2) == 1 and pick(setters) or nil
        c.fieldmethods['set_' .. key] = setter
        behind()
        return string.format('%s_fieldmethods.set_%s = %s', c.name, key, setter and 'a setter' or 'nil')
    end },
    -- keys of a class metatable, and their return
    { weight = 3, run = function()
        local c = classes[pick(objectClasses)]
        local choice = random(7)
        local text
        if choice == 1 then
            rawset(c.mt, '__index', pick(indexFunctions)) text = '__index = a function'
        elseif choice == 2 then
            rawset(c.mt, '__index', { m1 = handlers[4], onB = handlers[4] }) text = '__index = a table'
        elseif choice == 3 then
            c.mt.__index = nil text = '__index = nil'
        elseif choice == 4 then
            c.mt.methods = pick({ classes.OrWidget.methods, { m2 = handlers[2] } }) text = 'methods replaced'
        elseif choice == 5 then
            c.mt.fieldmethods = pickOrNil({ classes.LuaObject.fieldmethods, { get_m2 = getters[1] } })
            text = 'fieldmethods replaced'
        elseif choice == 6 then
            c.mt.__eq = pickOrNil({ function() return true end, classes.OrWidget.eq }) text = '__eq replaced'
        else
            c.mt.__metatable = pickOrNil({ 'locked' }) text = '__metatable set'
        end
        behind(c.name)
        return c.name .. '_mt ' .. text
    end },
    -- setmetatable on class tables, and their return
    { weight = 3, run = function()
        local c = classes[pick(classNames)]
        local base = baseOf[c.name] and classes[baseOf[c.name]]
        local choice = random(5)
        if choice == 1 then
            setmetatable(c.methods, { __index = { m2 = handlers[3], onC = handlers[3] } })
            return 'setmetatable(' .. c.name .. ', another base)'
        elseif choice == 2 then
            setmetatable(c.methods, { __index = base and base.methods,
                __newindex = function(t, k, v) rawset(t, k, v) end })
            return 'setmetatable(' .. c.name .. ', a rawset __newindex)'
        elseif choice == 3 then
            setmetatable(c.fieldmethods, { __index = pick({ { get_onA = getters[1] }, pick(indexFunctions) }) })
            behind()
            return 'setmetatable(' .. c.name .. '_fieldmethods, another base)'
        elseif choice == 4 then
            setmetatable(c.mt, { __index = { methods = classes.OrWidget.methods } })
            behind(c.name)
            return 'setmetatable(' .. c.name .. '_mt, {...})'
        else
            setmetatable(c.methods, base and { __index = base.methods } or nil)
            return 'setmetatable(' .. c.name .. ', its base)'
        end
    end },
    -- a class back as registration made it, or all of them
    { weight = 3, run = function()
        if random(2) == 1 then
            for _, name in ipairs(classNames) do restore(classes[name]) end
            behind()
            return 'every class restored'
        end
        local c = classes[pick(classNames)]
        restore(c)
        behind()
        return c.name .. ' restored'
    end },
    -- own fields, with and without "on", nil included
    { weight = 4, run = function(step)
        if #objects == 0 then return newObject() end
        local record = objects[random(#objects)]
        if record.dressed then return 'nothing' end
        local key, value = pick(keys), methodValue()
        -- The rules: an "on" key is present from now on; a setter takes the value.
        if key:sub(1, 2) == 'on' then record.states[key] = 'present' end
        local setter
        local fieldmethods = classes[record.class].mt.fieldmethods
        if fieldmethods ~= nil then setter = fieldmethods['set_' .. key] end
        setterRan = nil
        record.object[key] = value
        if setter ~= nil then
            if not rawequal(setters[setterRan or 0], setter) then
                fail(step, string.format('the setter of %s did not run', key))
            end
        else
            if setterRan ~= nil then fail(step, string.format('a setter ran for %s', key)) end
            record.fields[key] = value
            record.hasFields = true
        end
        lastWritten = { record = record, key = key }
        return string.format('a %s.%s = %s', record.class, key, describe(value))
    end },
    -- an object's userdata dressed, and undressed
    { weight = 1, run = function()
        if #objects == 0 then return newObject() end
        local record = objects[random(#objects)]
        local c = classes[record.class]
        if record.dressed then
            debugSetmetatable(record.object, c.mt)
            record.dressed = nil
            record.hasFields = true -- it wears the class metatable from now on
            return 'a ' .. record.class .. ' undressed'
        end
        record.dressed = { __index = pick({ indexFunctions[1], { onB = handlers[2], m1 = handlers[2] } }), __gc = c.gc }
        debugSetmetatable(record.object, record.dressed)
        return 'a ' .. record.class .. ' dressed'
    end },
    -- events: cached, uncached, with a value
    { weight = 8, run = function(step)
        if #objects == 0 then return newObject() end
        local record, name = objects[random(#objects)], pick(eventNames)
        if lastWritten and random(2) == 1 then record, name = lastWritten.record, lastWritten.key end
        local form = pick({ 'cached', 'cached', 'uncached', 'value' })
        local expected = raiseExpected(record, name, form)
        ran = nil
        local answer
        if form == 'cached' then raiseCached(record.object, name)
        elseif form == 'uncached' then raiseUncached(record.object, name)
        else answer = raiseValue(record.object, name) end
        local wanted = handlerId[expected]
        if ran ~= wanted then
            fail(step, string.format('%s event %s on a %s ran %s, the reference %s', form, name, record.class,
                tostring(ran), tostring(wanted)))
        end
        if form == 'value' then
            local want = false
            if wanted then want = wanted % 2 == 1 elseif expected ~= nil then want = false end
            if answer ~= want then
                fail(step, string.format('value event %s answered %s', name, tostring(answer)))
            end
        end
        return string.format('%s event %s on a %s', form, name, record.class)
    end },
    { weight = 1, run = function()
        invalidateEventCache()
        generation = generation + 1
        for _, name in ipairs(objectClasses) do upToDate[name] = true end
        return 'invalidateEventCache()'
    end },
    { weight = 3, run = function()
        -- Objects with fields of their own go first: the fast copies need
        -- objects without.
        if #objects > 10 then
            local gone = random(#objects)
            for i, record in ipairs(objects) do
                if record.hasFields then gone = i break end
            end
            remove(objects, gone)
        end
        return newObject()
    end },
}

local totalWeight = 0
for _, kind in ipairs(editKinds) do totalWeight = totalWeight + kind.weight end
local function randomEdit(step)
    local roll = random(totalWeight)
    for _, kind in ipairs(editKinds) do
        if roll <= kind.weight then return kind.run(step) end
        roll = roll - kind.weight
    end
end

-- The constructors stay reachable whatever the edits do to the class tables.
for _, name in ipairs(objectClasses) do
    _G[name .. '_methodsAtStart'] = { create = classes[name].methods.create }
end

local stretch = 300
local lastFast = 0
for _ = 1, 4 do newObject() end
for step = 1, steps do
    local before = fastCompared
    note(randomEdit(step))
    compareAll(step)
    if fastCompared > before then lastFast = step end
    if step - lastFast >= stretch then
        fail(step, string.format('%d steps compared no object on the fast metatable', stretch))
    end
end
return nil
