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

-- A 1024-bit RSA key for the scripts that encrypt.
TestRsaKey = {
    n = '164107547952836583845797154676186696339160471933358893606350262493731684321911466647129016624936950187166791103265087709561302897847020886012326423065459748109937770123671833091390015630323174258241755538076519384613288895843493280035981286529915595290916291832895239301846590923117121366293855855058478352427',
    e = '65537',
    d = '64894810759505514548235028466180240510332831692401682815847130671033924819363986292124991910704884279881815741218212812319616795102055225016333545633221755156219733714330157776117741178488211455112317859959203194709421931802022967737870709082159910193445062167988378508552810128437911186681444230761570624961',
    p = '13234968569881642262283293731033095332522731624176035912356636618645529609964256960677413611386883400291304984001519834907784138806316025004418314237571859',
    q = '12399541947254066322229093799506373469373506119339037585737203735185315072571966826109150355989764677250747719296035020422242719811213197474273932809462153',
}

-- The bytes of a string as lower-case hexadecimal.
function toHex(bytes)
    return (bytes:gsub('.', function(c) return string.format('%02x', c:byte()) end))
end
