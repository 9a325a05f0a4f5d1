-- A new message has nothing to read.
local msg = InputMessage.create()
expectEq(msg:eof(), true, 'eof of a new message')
expectEq(msg:getUnreadSize(), 0)
expectEq(msg:getMessageSize(), 0)
expectError('InputMessage eof reached', msg.getU8, msg)

-- setBuffer leaves the read position behind the bytes.
msg:setBuffer('0123\0 6789')
expectEq(msg:getReadSize(), 10, 'read size after setBuffer')
expectEq(msg:getMessageSize(), 10, 'message size after setBuffer')
expectEq(msg:getUnreadSize(), 0)
expectEq(msg:eof(), true, 'eof after setBuffer')
expectEq(msg:getBuffer(), '0123\0 6789', 'getBuffer')
for _, read in ipairs({'getU8', 'getU16', 'getU32', 'getU64', 'getString', 'peekU8', 'peekU16', 'peekU32', 'peekU64'}) do
    expectError('InputMessage eof reached', msg[read], msg)
end
expectError('InputMessage eof reached', msg.decryptRsa, msg, 1)
expectEq(msg:getReadSize(), 10, 'read size after failed reads')

-- Skips are not checked, but never wrap around.
msg:skipBytes(10)
expectEq(msg:getReadSize(), 20, 'read size after a skip')
expectEq(msg:getUnreadSize(), -10)
expectError('InputMessage eof reached', msg.skipBytes, msg, 65535)
expectEq(msg:getReadSize(), 20, 'read size after a refused skip')

-- The bytes must fit behind the header room.
msg:setBuffer(string.rep('x', 65536 - 8))
expectEq(msg:getMessageSize(), 65528)
expectError('InputMessage max buffer size reached', msg.setBuffer, msg, string.rep('x', 65536 - 7))
expectEq(msg:getMessageSize(), 0, 'the reset came first')

-- Each create makes a message of its own.
local other = InputMessage.create()
other:setBuffer('abc')
expectEq(msg:getBuffer(), '', 'the first message')
expectEq(other:getBuffer(), 'abc', 'the second message')
