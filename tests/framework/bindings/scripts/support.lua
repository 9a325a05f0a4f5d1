-- Helpers loaded before every group script.

LogWarning = 3
LogError = 4
NilWarning = 'Lua warning: member function call skipped because the passed object is nil'

function expectEq(actual, expected, what)
    if actual ~= expected then
        error(string.format('%s: expected %s, got %s', what or 'value', tostring(expected), tostring(actual)), 2)
    end
end

-- Array tables of plain values, compared element by element.
function expectList(actual, expected, what)
    expectEq(type(actual), 'table', what)
    expectEq(#actual, #expected, (what or 'list') .. ' length')
    for i = 1, #expected do
        expectEq(actual[i], expected[i], (what or 'list') .. '[' .. i .. ']')
    end
end

function countLines(lines, level, fragment)
    local n = 0
    for _, line in ipairs(lines) do
        if line.level == level and (not fragment or line.text:find(fragment, 1, true)) then
            n = n + 1
        end
    end
    return n
end

-- Runs fn and says how many lines of that level containing the fragment it logged.
function linesLoggedBy(level, fragment, fn, ...)
    takeLog()
    fn(...)
    return countLines(takeLog(), level, fragment)
end

-- Calls a member function with nil as its object: the call is skipped with
-- exactly one warning and gives the default of its result type.
function callOnNil(fn, ...)
    takeLog()
    local result = fn(nil, ...)
    local lines = takeLog()
    expectEq(countLines(lines, LogWarning, NilWarning), 1, 'nil-object warnings')
    return result
end

function expectError(fragment, fn, ...)
    local ok, err = pcall(fn, ...)
    if ok then
        error('expected a script error', 2)
    end
    if fragment and not tostring(err):find(fragment, 1, true) then
        error('unexpected error: ' .. tostring(err), 2)
    end
end
