local msg = OutputMessage.create()
expectEq(msg:getWritePos(), 8, 'write position of a new message')
expectEq(msg:getMessageSize(), 0)

-- Little-endian values, strings and bytes, one after the other.
msg:addU8(1)
msg:addU16(258)
msg:addU32(0x04030201)
msg:addU64(2 ^ 40 + 5)
msg:addString('hi')
msg:addString('')
msg:addBytes('\0\255')
msg:addPaddingBytes(-3, 1)
msg:addPaddingBytes(0, 1)
msg:addPaddingBytes(2, 42)
local expected = '\1' .. '\2\1' .. '\1\2\3\4' .. '\5\0\0\0\0\1\0\0' .. '\2\0hi' .. '\0\0' .. '\0\255' .. '**'
expectEq(msg:getBuffer(), expected, 'getBuffer')
expectEq(msg:getMessageSize(), #expected)
expectEq(msg:getWritePos(), 8 + #expected)

-- Write position and size are separate: an overwrite still counts.
msg:setWritePos(8)
msg:addU8(9)
expectEq(msg:getBuffer():sub(1, 2), '\9\2', 'overwritten first byte')
expectEq(msg:getMessageSize(), #expected + 1)
msg:setMessageSize(3)
expectEq(msg:getBuffer(), '\9\2\1', 'a shorter size')
expectEq(msg:getWritePos(), 9)

-- What does not fit changes nothing.
expectError('string length > 65536', msg.addString, msg, string.rep('x', 65537))
expectError('OutputMessage max buffer size reached', msg.addBytes, msg, string.rep('x', 65536 - 8))
expectError('OutputMessage max buffer size reached', msg.setMessageSize, msg, 65535)
expectEq(msg:getBuffer(), '\9\2\1', 'after refused appends')

msg:reset()
expectEq(msg:getWritePos(), 8, 'write position after reset')
expectEq(msg:getMessageSize(), 0)
msg:setBuffer('abc')
expectEq(msg:getBuffer(), 'abc', 'setBuffer')

-- RSA: the block in front of the write position is encrypted without padding.
g_crypt.rsaSetPublicKey(TestRsaKey.n, TestRsaKey.e)
msg:reset()
msg:addU8(0)
msg:addPaddingBytes(126, 7)
expectError('insufficient bytes in buffer to encrypt', msg.encryptRsa, msg)
msg:addU8(7)
msg:encryptRsa()
expectEq(toHex(msg:getBuffer()), '8118c7223156a825b51b0a70deabfc3a1aeaaf5a3ee4c27c66724b72fb8b1118b35605f2dbc9489fd20f71727aa4b1b9efced89abd3462f6f3096bf72abf509b27b7bb35aad718c3b002e9623761af589c62abda644bbbfa4155cc0573831bb96c2bd9a26f6e34b192f13c879eebdab2880544642a39b594c5108d18887c2cb5', 'the encrypted block')
msg:setBuffer(string.rep('\255', 128))
expectError('rsa encryption failed', msg.encryptRsa, msg)
