-- The proxy thread does not run here: the list is all there is to see.
expectEq(g_proxy.getPing(), 0)
g_proxy.addProxy('proxy.test', 7100, 40)
g_proxy.addProxy('proxy.test', 7100, 99)
g_proxy.addProxy('proxy.test', 7101, 10)

local proxies = g_proxy.getProxies()
local count = 0
for _ in pairs(proxies) do
    count = count + 1
end
expectEq(count, 2, 'a host and port listed twice count once')
expectEq(proxies['proxy.test:7100'], 0)
expectEq(proxies['proxy.test:7101'], 0)
-- The first priority stays.
expectEq(g_proxy.getProxiesDebugInfo()['proxy.test:7100'], 'P: 40 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R: ')

g_proxy.removeProxy('proxy.test', 7100)
g_proxy.removeProxy('absent.test', 1)
expectEq(g_proxy.getProxies()['proxy.test:7100'], nil)
expectEq(g_proxy.getProxies()['proxy.test:7101'], 0)

g_proxy.setMaxActiveProxies(0)
g_proxy.setMaxActiveProxies(3)
g_proxy.clear()
expectEq(next(g_proxy.getProxies()), nil)
expectEq(next(g_proxy.getProxiesDebugInfo()), nil)
expectEq(g_proxy.getPing(), 0)
