/*
 * Keeps one DrawPool per pool type and carries drawing from the calls that record it to the frame
 * that shows it. preDraw() selects a pool for the calling thread, and the drawing and state calls
 * made by its callbacks land in that pool; with no current pool they do nothing. draw() then takes
 * the published lists in two passes: pools with a frame buffer refresh their pictures first, and
 * after that all enabled pools are composed in index order, through an extra buffer when a screen
 * shader is set. init() must come first, since it creates the pools, and after terminate() draw()
 * returns false.
 */
#include "framework/graphics/DrawPoolManager.h"

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"
#include "framework/graphics/particles/ParticleDrawTarget.h"
#include "framework/markup/ConfigManager.h"

DrawPoolManager g_drawPool;

namespace {

// What particles draw goes into the calling thread's pool.
class PoolParticleTarget final : public ParticleDrawTarget
{
public:
    // Passing true limits the mode to the next draw, so one particle's mode does not carry over to
    // what the pool draws later.
    void setCompositionModeOnce(Painter::CompositionMode mode) override { g_drawPool.setCompositionMode(mode, true); }
    void addFilledRect(const Rect& dest, const Color& color) override { g_drawPool.addFilledRect(dest, color); }
    void addTexture(const Rect& dest, const TexturePtr& texture, const Color& color) override
    {
        g_drawPool.addTexture(dest, texture, color);
    }
};

// Installed by address in init(), so it has static storage and stays valid until terminate()
// uninstalls it.
PoolParticleTarget s_particleTarget;

// The side of an atlas's first layer; later layers double up to the atlas size.
constexpr int FirstAtlasLayerSize = 1024;

// The empty defaults serve shapes that do not use the rectangles, such as the triangle, whose
// corners the caller fills in afterwards.
DrawMethod makeMethod(DrawMethodType type, const Rect& dest = Rect(), const Rect& src = Rect())
{
    DrawMethod method;
    method.type = type;
    method.dest = dest;
    method.src = src;
    return method;
}

}

// Life cycle

void DrawPoolManager::init(uint16_t spriteSize)
{
    // The sizes are copied at this call, so a later change of the configuration does not reach the
    // atlases made here.
    const ConfigManager::PublicConfig& config = g_configs.getPublicConfig();
    init(spriteSize, config.mapAtlasSize, config.foregroundAtlasSize);
}

void DrawPoolManager::init(uint16_t spriteSize, int configuredMapAtlasSize, int configuredForegroundAtlasSize)
{
    // Zero keeps the sprite size that is already set.
    if (spriteSize != 0)
        m_spriteSize = spriteSize;

    // 0 asks for the graphics card's maximum, which the atlas limits to the
    // configured largest atlas; below 1, no atlas.
    const auto atlasSize = [](int configured) { return configured == 0 ? g_graphics.getMaxTextureSize() : configured; };
    // With a card maximum of 8192, a configured 0 becomes 8192, 2048 stays 2048, and -1 stays -1
    // and leads to a null atlas below.
    const int mapAtlasSize = atlasSize(configuredMapAtlasSize);
    const int foregroundAtlasSize = atlasSize(configuredForegroundAtlasSize);
    // The atlases take graphics memory only as the first draws fill them.
    const TextureAtlasPtr mapAtlas = mapAtlasSize >= 1
        ? std::make_shared<TextureAtlas>(Texture::MapAtlas, mapAtlasSize, FirstAtlasLayerSize)
        : nullptr;
    const TextureAtlasPtr foregroundAtlas = foregroundAtlasSize >= 1
        ? std::make_shared<TextureAtlas>(Texture::ForegroundAtlas, foregroundAtlasSize, FirstAtlasLayerSize)
        : nullptr;

    // Every pool other than MAP and LIGHT shares the one foreground atlas, and LIGHT gets none.
    // Loops over the pools, as in draw() and removeTextureFromAtlas(), therefore reach the same
    // atlas several times, so what they call on it must bear repeating.
    for (uint8_t type = 0; type < LAST; ++type) {
        m_pools[type] = createPool(static_cast<DrawPoolType>(type));
        if (type == MAP)
            m_pools[type]->setAtlas(mapAtlas);
        else if (type != LIGHT)
            m_pools[type]->setAtlas(foregroundAtlas);
    }
    ParticleDrawTarget::install(&s_particleTarget);
}

// MAP and FOREGROUND_UI get a frame buffer, so their last picture can be shown again while nothing
// changes. The other pools have none, and their objects are drawn again in every frame.
std::unique_ptr<DrawPool> DrawPoolManager::createPool(DrawPoolType type)
{
    auto pool = std::make_unique<DrawPool>();
    switch (type) {
    case MAP: {
        FrameBuffer& frameBuffer = pool->createFrameBuffer();
        frameBuffer.setAlphaWriting(false);
        frameBuffer.disableBlend();
        break;
    }
    case CREATURE_INFORMATION:
    case FOREGROUND_MAP:
        pool->setAlwaysGroupDrawings(true);
        pool->setFPS(500);
        break;
    case LIGHT:
        pool->setHashUsesSet(true);
        break;
    case FOREGROUND_UI:
        pool->createFrameBuffer();
        // Ten a second is one every 100 ms, against one every 2 ms for the 500 above. Between
        // refreshes the frame buffer supplies the picture.
        pool->setFPS(10);
        pool->createTemporaryFrameBuffer();
        break;
    // LAST is the number of pools and not a pool; the loop in init() stops before it.
    case LAST:
        break;
    }
    pool->setType(type);
    return pool;
}

void DrawPoolManager::terminate()
{
    // Uninstalled before the pools go, so that particles no longer draw through this manager.
    ParticleDrawTarget::install(nullptr);
    m_screenShader = nullptr;
    m_screenFrameBuffer.reset();
    for (auto& pool : m_pools)
        pool.reset();
    // No real viewport has this size, so the first draw() after another init() computes the
    // projection again.
    m_size = Size(-1, -1);
    m_transformMatrix = Matrix3();
}

// Frames

void DrawPoolManager::preDraw(DrawPoolType type, const DrawCallback& draw, const DrawCallback& afterDraw,
                              const Rect& dest, const Rect& src, const Color& color)
{
    // The return comes before select(), so a missing pool runs neither callback and leaves the
    // thread's selection as it was.
    DrawPool* pool = get(type);
    if (!pool)
        return;
    select(type);
    pool->resetState();
    if (draw)
        draw();
    if (afterDraw)
        afterDraw();
    if (const FrameBufferPtr& frameBuffer = pool->getFrameBuffer()) {
        // Taken before the action, which no longer lets it hold.
        const Rect showThrough = pool->getShowThrough();
        // Where the picture lands on the screen is part of the frame.
        uint64_t placeHash = DrawStateHash::rectHash(dest);
        // The place goes into the hash because the drawn objects alone would not show a move: with
        // the same contents, a dest shifted from x = 0 to x = 10 still has to count as a changed
        // frame.
        stdext::hash_combine(placeHash, DrawStateHash::rectHash(src));
        stdext::hash_combine(placeHash, DrawStateHash::rectHash(showThrough));
        stdext::hashCombine(placeHash, color.getRgba());
        // Runs later, when drawObject() reaches it in the list, so the rectangles and the colour
        // are captured by value. The frame buffer is captured as a plain pointer, so the pool must
        // keep that buffer for as long as the list can be drawn.
        pool->addAction([frameBuffer = frameBuffer.get(), dest, src, color,
                         showThrough] { frameBuffer->prepare(dest, src, color, 0, showThrough); },
                        placeHash);
    }
    // Comes after the placing action is added, so that the action belongs to this frame and not to
    // the next one.
    pool->release();
    resetSelection();
}

// Returns true when at least one pool had a newly published list to take, not whether something
// was drawn.
bool DrawPoolManager::draw()
{
    // One pool stands for all, because init() fills and terminate() clears the whole array.
    if (!m_pools[0])
        return false;

    const Size viewport = g_graphics.getViewportSize();
    if (viewport != m_size) {
        m_size = viewport;
        m_transformMatrix = Painter::computeProjectionMatrix(viewport);
        g_painter->setResolution(viewport, m_transformMatrix);
    }

    // The pools' frame buffers are brought up to date first, then the screen
    // is bound once and the frame composed in one pass: every switch of the
    // target ends a batch of the renderer, and a software renderer wakes all
    // its threads for each.
    bool taken = false;
    // The |= operator evaluates its right side even when taken is already true, so each pool is
    // still drawn; a short-circuiting || would skip the pools after the first one taken.
    for (auto& pool : m_pools) {
        if (pool->isEnabled() && pool->getFrameBuffer())
            taken |= drawObjects(*pool, true);
    }

    // A viewport without width or height, as a minimised window may have, gives the buffer no
    // usable size, so the pools are then drawn without the shader.
    const bool throughShader = m_screenShader && viewport.width() > 0 && viewport.height() > 0;
    if (throughShader) {
        // Made on first use and then reused. Automatic clearing is off, which is why it is cleared
        // by hand after binding.
        if (!m_screenFrameBuffer) {
            m_screenFrameBuffer = std::make_shared<FrameBuffer>();
            m_screenFrameBuffer->setSmooth(false);
            m_screenFrameBuffer->setAutoClear(false);
            m_screenFrameBuffer->disableBlend();
            m_screenFrameBuffer->setAutoResetState(true);
        }
        if (!m_screenFrameBuffer->isValid() || m_screenFrameBuffer->getSize() != viewport)
            m_screenFrameBuffer->resize(viewport);
        m_screenFrameBuffer->bind();
        g_painter->clear(Color::black);
    }

    // Pools without a frame buffer take their lists here. Those with one took theirs in the pass
    // above and now only show the picture, so no list is taken twice in a frame.
    for (auto& pool : m_pools)
        taken |= drawPool(*pool, true);

    if (throughShader) {
        // Releasing comes first, so that the buffer is no longer the target when its own picture
        // is drawn. The state is then reset, because the pools leave theirs behind.
        m_screenFrameBuffer->release();
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_painter->setShaderProgram(m_screenShader);
        m_screenShader->bind();
        // A uniform is written to the program in use, so bind() has to come before this. The
        // program keeps its uniforms between draws, and without the zeros an offset from an
        // earlier use would still apply.
        g_gl.uniform2f(m_screenShader->getUniformLocation(PainterShaderProgram::MAP_WALKOFFSET), 0.0f, 0.0f);
        m_screenFrameBuffer->draw(Rect(0, 0, viewport));
        // Without this, later draws would still go through the screen shader.
        g_painter->resetShaderProgram();
    }

    // Textures that joined an atlas are copied in after the screen's pass, for
    // the same reason; until then their draws read the textures themselves.
    for (auto& pool : m_pools) {
        if (const TextureAtlasPtr& atlas = pool->getAtlas())
            atlas->flush();
    }

    // The preparing side waits for its pools to be taken.
    if (taken)
        g_dispatcher.nextPoll().wake();
    return taken;
}

// Shows one pool on the current target and tells whether a list was taken. For a pool with a frame
// buffer takeList has no effect, since only the finished picture is drawn.
bool DrawPoolManager::drawPool(DrawPool& pool, bool takeList)
{
    if (!pool.isEnabled())
        return false;
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    if (!frameBuffer)
        return drawObjects(pool, takeList);
    // A frame buffer not sized yet has no picture to show.
    if (!frameBuffer->isValid())
        return false;
    // Clears what the previous pool left, and does so before runBeforeDraw(), so that state set by
    // that hook still holds when the picture is drawn.
    g_painter->resetState();
    pool.runBeforeDraw();
    frameBuffer->draw();
    pool.runAfterDraw();
    return false;
}

bool DrawPoolManager::drawObjects(DrawPool& pool, bool takeList)
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    // An unchanged frame-buffer pool shows the picture it has.
    if (frameBuffer && !pool.hasPendingDraw())
        return false;
    // Nothing can be drawn into a buffer without a size, but the list is still taken so that the
    // preparing side is not kept waiting. Its objects are not run.
    if (frameBuffer && !frameBuffer->isValid())
        return pool.takePublished();

    if (frameBuffer)
        frameBuffer->bind();
    // Must come before getObjectsToDraw(), so that the loop sees the new list. When takeList is
    // false, the loop draws the list the pool already has.
    const bool taken = takeList && pool.takePublished();
    for (DrawObject& object : pool.getObjectsToDraw())
        drawObject(pool, object);
    if (frameBuffer)
        frameBuffer->release();
    return taken;
}

// Leaves the published list for draw() to take, so showing a pool this way does not use up its
// next frame. A pool with a frame buffer shows the picture it has, without an update.
void DrawPoolManager::drawPoolAlone(DrawPoolType type)
{
    if (DrawPool* pool = get(type))
        drawPool(*pool, false);
}

void DrawPoolManager::drawObject(DrawPool& pool, DrawObject& object)
{
    // An action replaces the geometry: the object's state is not applied, so the action starts
    // from whatever state the painter is in.
    if (object.action) {
        object.action();
        return;
    }
    // Left before the state is executed, so an object without coordinates does not disturb the
    // painter.
    if (!object.coords)
        return;
    object.state.execute(pool);
    g_painter->drawCoords(*object.coords, GL_TRIANGLES);
}

// Pools and atlases

void DrawPoolManager::repaint(DrawPoolType type)
{
    // Here the wake-up depends on the pool being there, whereas recheck() wakes the dispatcher in
    // either case.
    if (DrawPool* pool = get(type)) {
        pool->repaint();
        g_dispatcher.nextPoll().wake();
    }
}

void DrawPoolManager::recheck(DrawPoolType type)
{
    if (DrawPool* pool = get(type))
        pool->recheck();
    // The other pools' next turn comes with the wake-up.
    g_dispatcher.nextPoll().wake();
}

bool DrawPoolManager::hasPendingDraw(DrawPoolType type) const
{
    const DrawPool* pool = get(type);
    // A disabled pool reports nothing pending, because draw() skips it and would not take its
    // list.
    return pool && pool->isEnabled() && pool->hasPendingDraw();
}

void DrawPoolManager::removeTextureFromAtlas(uint32_t textureId, bool linear)
{
    // The caller gives no atlas, so each one is asked. The null check allows calls before init()
    // and after terminate().
    for (const auto& pool : m_pools) {
        if (pool && pool->getAtlas())
            pool->getAtlas()->removeTexture(textureId, linear);
    }
}

std::string DrawPoolManager::getStats() const
{
    const auto stats = [this](DrawPoolType type) -> std::string {
        const DrawPool* pool = get(type);
        return pool && pool->getAtlas() ? pool->getAtlas()->getStats() : "disabled";
    };
    // FOREGROUND_UI answers for all pools that share the foreground atlas. With a configured map
    // size of -1 the text begins "map=disabled".
    return "map=" + stats(MAP) + " | fg=" + stats(FOREGROUND_UI);
}

bool DrawPoolManager::shaderNeedFramebuffer() const
{
    const DrawPool* pool = getCurrentPool();
    if (!pool)
        return false;
    // The shader is optional, so a state without one gives false, as does having no current pool.
    const PainterShaderProgram* shader = pool->getCurrentState().shaderProgram;
    return shader && shader->useFramebuffer();
}

// Drawing calls

void DrawPoolManager::addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color)
{
    DrawPool* pool = current();
    if (!pool)
        return;
    // A draw with nothing to show still uses up the values set for one draw. After
    // setOpacity(0.5f, true) and a draw with an empty dest, the 0.5 would otherwise fall on the
    // next, unrelated draw. The other shape calls follow the same rule.
    if (dest.isEmpty() || src.isEmpty() || !texture) {
        pool->restoreOnlyOnceValues();
        return;
    }
    pool->addTexturedRect(color, texture, dest, src);
}

void DrawPoolManager::addTexturedPos(const Point& pos, const TexturePtr& texture, const Color& color)
{
    // Draws at the texture's own size: a 32 by 32 texture at (10, 20) gets a 32 by 32 dest there.
    // A null texture gives an empty dest, which addTexturedRect() turns away after restoring the
    // once-only values.
    addTexture(texture ? Rect(pos, texture->getSize()) : Rect(), texture, color);
}

void DrawPoolManager::addTexture(const Rect& dest, const TexturePtr& texture, const Color& color)
{
    // The whole texture is the source, stretched to dest when the sizes differ.
    addTexturedRect(dest, texture, texture ? Rect(Point(), texture->getSize()) : Rect(), color);
}

void DrawPoolManager::addFilledRect(const Rect& dest, const Color& color)
{
    DrawPool* pool = current();
    if (!pool)
        return;
    if (dest.isEmpty()) {
        pool->restoreOnlyOnceValues();
        return;
    }
    // The null texture makes this a plain coloured shape.
    pool->add(color, nullptr, makeMethod(DrawMethodType::RECT, dest));
}

void DrawPoolManager::addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& color)
{
    DrawPool* pool = current();
    if (!pool)
        return;
    // Two equal corners leave no area. Only equality is tested: distinct points on one line, such
    // as (0, 0), (5, 5) and (9, 9), are still added.
    if (a == b || a == c || b == c) {
        pool->restoreOnlyOnceValues();
        return;
    }
    DrawMethod method = makeMethod(DrawMethodType::TRIANGLE);
    method.a = a;
    method.b = b;
    method.c = c;
    pool->add(color, nullptr, method);
}

void DrawPoolManager::addBoundingRect(const Rect& dest, const Color& color, uint16_t innerLineWidth)
{
    DrawPool* pool = current();
    if (!pool)
        return;
    // A line width of 0 means there is no border to draw, so it is treated like an empty
    // rectangle.
    if (dest.isEmpty() || innerLineWidth == 0) {
        pool->restoreOnlyOnceValues();
        return;
    }
    DrawMethod method = makeMethod(DrawMethodType::BOUNDING_RECT, dest);
    method.intValue = innerLineWidth;
    pool->add(color, nullptr, method);
}

void DrawPoolManager::addTexturedCoordsBuffer(const TexturePtr& texture, const AtlasRegion* region,
                                              const CoordsBuffer& coords, const Color& color)
{
    if (DrawPool* pool = current())
        pool->addCoordsBuffer(color, texture, region, coords);
}

void DrawPoolManager::addAction(std::function<void()> action, uint64_t hash)
{
    // The function itself cannot be compared, so the hash has to stand for what it does. An action
    // whose captured values change needs a different hash, as preDraw() builds one from the
    // placement.
    if (DrawPool* pool = current())
        pool->addAction(std::move(action), hash);
}

void DrawPoolManager::bindFrameBuffer(const Size& size, const Color& color)
{
    // Acts on the current pool, so the matching releaseFrameBuffer() has to come from the same
    // thread with the same pool selected.
    if (DrawPool* pool = current())
        pool->bindFrameBuffer(size, color);
}

void DrawPoolManager::releaseFrameBuffer(const Rect& dest)
{
    if (DrawPool* pool = current())
        pool->releaseFrameBuffer(dest, 0);
}

// State of the calling thread's pool

void DrawPoolManager::setOpacity(float opacity, bool onlyOnce)
{
    if (DrawPool* pool = current())
        pool->setOpacity(opacity, onlyOnce);
}

void DrawPoolManager::setCompositionMode(uint32_t mode, bool onlyOnce)
{
    if (DrawPool* pool = current())
        pool->setCompositionMode(mode, onlyOnce);
}

void DrawPoolManager::setShaderProgram(const PainterShaderProgramPtr& shader, bool onlyOnce,
                                       std::function<void()> action)
{
    // The pool gets a plain pointer and no share in the ownership, so the shader must stay alive
    // as long as a recorded list that uses it can still be drawn.
    if (DrawPool* pool = current())
        pool->setShaderProgram(shader.get(), onlyOnce, std::move(action));
}

void DrawPoolManager::setClipRect(const Rect& clipRect, bool onlyOnce)
{
    if (DrawPool* pool = current())
        pool->setClipRect(clipRect, onlyOnce);
}

void DrawPoolManager::resetOpacity()
{
    if (DrawPool* pool = current())
        pool->resetOpacity();
}

void DrawPoolManager::resetCompositionMode()
{
    if (DrawPool* pool = current())
        pool->resetCompositionMode();
}

void DrawPoolManager::resetShaderProgram()
{
    if (DrawPool* pool = current())
        pool->resetShaderProgram();
}

void DrawPoolManager::resetDrawOrder()
{
    if (DrawPool* pool = current())
        pool->resetDrawOrder();
}

void DrawPoolManager::setDrawOrder(DrawOrder order)
{
    if (DrawPool* pool = current())
        pool->setDrawOrder(order);
}

DrawOrder DrawPoolManager::getDrawOrder() const
{
    const DrawPool* pool = current();
    return pool ? pool->getDrawOrder() : 0;
}

Rect DrawPoolManager::getClipRect() const
{
    const DrawPool* pool = current();
    return pool ? pool->getClipRect() : Rect();
}

float DrawPoolManager::getOpacity() const
{
    const DrawPool* pool = current();
    // Without a pool the answer is full opacity, so a caller that multiplies by it keeps its own
    // value.
    return pool ? pool->getOpacity() : 1.0f;
}

void DrawPoolManager::scale(float factor)
{
    if (DrawPool* pool = current())
        pool->scale(factor);
}

void DrawPoolManager::translate(const Point& point)
{
    if (DrawPool* pool = current())
        pool->translate(point);
}

void DrawPoolManager::rotate(const Point& center, float angle)
{
    if (DrawPool* pool = current())
        pool->rotate(static_cast<float>(center.x), static_cast<float>(center.y), angle);
}

void DrawPoolManager::pushTransformMatrix()
{
    // Pair it with popTransformMatrix(), which brings back the matrix as it was before the
    // scale(), translate() and rotate() calls in between.
    if (DrawPool* pool = current())
        pool->pushTransformMatrix();
}

void DrawPoolManager::popTransformMatrix()
{
    if (DrawPool* pool = current())
        pool->popTransformMatrix();
}

void DrawPoolManager::setScaleFactor(float factor)
{
    if (DrawPool* pool = current())
        pool->setScaleFactor(factor);
}

float DrawPoolManager::getScaleFactor() const
{
    const DrawPool* pool = current();
    return pool ? pool->getScaleFactor() : 1.0f;
}

void DrawPoolManager::flush()
{
    if (DrawPool* pool = getCurrentPool())
        pool->flush();
}

void DrawPoolManager::resetOnlyOnceParameters()
{
    // Drops values set for one draw when that draw will not follow, just as the shape calls do for
    // empty input.
    if (DrawPool* pool = current())
        pool->restoreOnlyOnceValues();
}
