-- Identifiers: version 4, lower case, a new one every call.
local uuidPattern = '^%x%x%x%x%x%x%x%x%-%x%x%x%x%-4%x%x%x%-[89ab]%x%x%x%-%x%x%x%x%x%x%x%x%x%x%x%x$'
local first, second = g_crypt.genUUID(), g_crypt.genUUID()
assert(first:match(uuidPattern), first)
assert(second:match(uuidPattern), second)
assert(first ~= second, 'two UUIDs alike')
assert(first:lower() == first, 'lower case')

-- The machine UUID is made once and can be handed back.
local machine = g_crypt.getMachineUUID()
expectEq(g_crypt.getMachineUUID(), machine, 'the kept machine UUID')
expectEq(g_crypt.setMachineUUID(machine), true, 'setMachineUUID of its own text')
expectEq(g_crypt.setMachineUUID(''), false, 'setMachineUUID of nothing')
expectEq(g_crypt.setMachineUUID('bm90IGEgdXVpZA=='), false, 'setMachineUUID of another text')
expectEq(g_crypt.getMachineUUID(), machine, 'after refused texts')

-- The machine-bound codec.
local stored = g_crypt.encrypt('p\0ssword')
assert(stored ~= 'p\0ssword' and stored:match('^[%w+/]+=*$'), 'base64 text: ' .. stored)
expectEq(g_crypt.decrypt(stored), 'p\0ssword', 'decrypt of encrypt')
expectEq(g_crypt.decrypt(''), '', 'decrypt of nothing')
expectEq(g_crypt.decrypt('not base64!'), '', 'decrypt of no base64')
expectEq(g_crypt.decrypt('Zm9v'), '', 'decrypt of three bytes')
expectEq(g_crypt.decrypt(stored:sub(1, -5) .. 'AAAA'), '', 'decrypt of an altered text')

-- Digests.
expectEq(g_crypt.crc32('abc', true), '352441C2')
expectEq(g_crypt.crc32('c', false), '6b9df6f')
expectEq(g_crypt.crc32('', true), '0')
expectEq(g_crypt.sha256('abc'), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')

-- RSA: the size follows the key; a key that is no decimal text is refused.
g_crypt.rsaSetPublicKey(TestRsaKey.n, TestRsaKey.e)
expectEq(g_crypt.rsaGetSize(), 128, 'size of a 1024-bit key')
expectEq(linesLoggedBy(LogError, 'must be decimal', g_crypt.rsaSetPublicKey, '0x' .. TestRsaKey.n, TestRsaKey.e), 1)
expectEq(g_crypt.rsaGetSize(), 128, 'size after a refused key')
g_crypt.rsaSetPrivateKey(TestRsaKey.p, TestRsaKey.q, TestRsaKey.d)
expectEq(g_crypt.rsaGetSize(), 128, 'size with the private key')
