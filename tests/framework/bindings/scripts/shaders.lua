-- Run from /mods beside swap.frag, broken.frag and one.png ... four.png, on the
-- main thread, where every posted operation runs at once.

-- Relative names resolve against this script; "frag" is added.
g_shaders.createFragmentShader('swap', 'swap', false)
local swap = g_shaders.getShader('swap')
expectEq(type(swap), 'userdata', 'swap')
expectEq(swap:getClassName(), 'PainterShaderProgram')
expectEq(PainterShaderProgram.__baseName, 'LuaObject')
expectEq(swap.link, nil, 'a ShaderProgram entry')

expectEq(linesLoggedBy(LogError, "Unable to load fragment shader 'ghost' from source file '/mods/ghost.frag'",
                       g_shaders.createFragmentShader, 'ghost', 'ghost', false), 1)
expectEq(linesLoggedBy(LogError, "Unable to load fragment shader 'code'",
                       g_shaders.createFragmentShaderFromCode, 'code', 'void main() {', false), 1)
expectEq(g_shaders.getShader('ghost'), nil)
expectEq(g_shaders.getShader('code'), nil)

g_shaders.createFragmentShaderFromCode('fromCode', 'void main() { gl_FragColor = vec4(1.0); }', true)
g_shaders.createShader('bare', false)
expectEq(g_shaders.getShader('fromCode'):getClassName(), 'PainterShaderProgram')
expectEq(g_shaders.getShader('bare'):getClassName(), 'PainterShaderProgram')

-- Unknown names do nothing, silently.
for _, setup in ipairs({g_shaders.setupItemShader, g_shaders.setupOutfitShader, g_shaders.setupMountShader,
                        g_shaders.setupMapShader, g_shaders.setupTextShader}) do
    expectEq(linesLoggedBy(LogError, nil, setup, 'nothing'), 0)
    expectEq(linesLoggedBy(LogError, nil, setup, 'swap'), 0)
end
g_shaders.setScreenShader('swap')
g_shaders.setScreenShader('')
g_shaders.addMultiTexture('nothing', 'one')

-- Three extra textures, relative to this script; a fourth is refused.
g_shaders.addMultiTexture('swap', 'one')
swap:addMultiTexture('two')
swap:addMultiTexture('three')
expectEq(linesLoggedBy(LogError, 'Cannot add more multi textures to shader, the max is 3', swap.addMultiTexture, swap,
                       'four'), 1)
expectEq(linesLoggedBy(LogError, 'Cannot add more multi textures to shader, the max is 3', g_shaders.addMultiTexture,
                       'swap', 'four'), 1)
callOnNil(PainterShaderProgram.addMultiTexture, 'one')

g_shaders.clear()
expectEq(g_shaders.getShader('swap'), nil)
expectEq(g_shaders.getShader('bare'), nil)
g_shaders.createShader('again', false)
expectEq(g_shaders.getShader('again'):getClassName(), 'PainterShaderProgram')
