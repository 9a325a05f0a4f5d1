-- A port that cannot be listened on gives nil and the error line.
for _, port in ipairs({-1, 65536}) do
    expectEq(linesLoggedBy(LogError, 'Failed to initialize server: ', function()
        expectEq(Server.create(port), nil, 'server at ' .. port)
    end), 1, 'error lines for ' .. port)
end

local server = Server.create(0)
expectEq(server:getClassName(), 'Server')
expectEq(server:isOpen(), true)
local accepted = {}
function server:onAccept(connection, text, code)
    table.insert(accepted, {connection = connection, text = text, code = code})
end

local function pollUntilAccepted(count)
    for _ = 1, 1000 do
        if #accepted >= count then
            return
        end
        pollNetwork()
    end
    error('no accept completed')
end

-- Closing cancels the pending accept, which still reaches the script once.
server:acceptNext()
server:close()
expectEq(server:isOpen(), false)
pollUntilAccepted(1)
expectEq(accepted[1].connection:getClassName(), 'Connection')
assert(accepted[1].code ~= 0, 'a cancelled accept carries its error')
expectEq(type(accepted[1].text), 'string')

-- After close an accept still starts, and fails at once.
server:acceptNext()
pollUntilAccepted(2)
assert(accepted[2].code ~= 0, 'an accept on a closed server fails')
expectEq(#accepted, 2)

expectEq(callOnNil(Server.isOpen), false)
callOnNil(Server.close)
callOnNil(Server.acceptNext)
