/*
 * Drives drawing through an SDL OpenGL context using the fixed-function pipeline with rectangle
 * textures, whose coordinates are in texels. Each image keeps its pixels in system memory and
 * uploads them to a texture lazily when it is bound. Render-target images draw into that texture
 * through a framebuffer and read it back only when the CPU locks them. GL objects released on a
 * thread other than the context's go to a shared trash list, which BeginScene empties on the
 * context thread. The renderer converts each vertex batch into its own GL vertex array and tracks
 * draw calls and vertices per presented frame.
 */
#include "engine/render/RendererOpenGL.h"

#include "engine/core/base/Color.h"
#include "engine/platform/DrawSurface.h"
#include "engine/platform/SoftDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/VertexBufferSlice.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace Ov2 {

// ---- GLObjectTrash --------------------------------------------------------

void GLObjectTrash::AddTexture(unsigned name)
{
    // Other threads can add names while the context thread empties the lists, so every access goes
    // through the mutex.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Textures.push_back(name);
}

void GLObjectTrash::AddFramebuffer(unsigned name)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Framebuffers.push_back(name);
}

// The lists are swapped out under the lock and deleted after it is released, so adders never wait
// on GL calls. Framebuffers go first, before the textures they may have attached. This must run
// with the context current.
void GLObjectTrash::Empty()
{
    std::vector<unsigned> textures, framebuffers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        textures.swap(m_Textures);
        framebuffers.swap(m_Framebuffers);
    }
    if (!framebuffers.empty())
        glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
    if (!textures.empty())
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

// ---- Buffers --------------------------------------------------------------

BufferOpenGL::BufferOpenGL(const std::shared_ptr<RendererOpenGL>& renderer, int width, int height)
{
    // The size is the target's pixel size; render-target images pass their texture size rather
    // than their image size.
    m_Renderer = renderer;
    m_TargetWidth = width;
    m_TargetHeight = height;
}

std::shared_ptr<Graphics> BufferOpenGL::CreateGraphics()
{
    // Returns a Graphics with a null target unless SetSelf was called first, as Init and
    // CreateImageDataBuffer do.
    return std::make_shared<Graphics>(GetRenderer(), m_Self.lock());
}

bool VertexBufferOpenGL::DoLock(bool mode)
{
    // The vertices live in plain memory, so a lock always succeeds; discarding only restarts the
    // fill count at 0.
    if (IsDiscard(mode))
        m_Used = 0;
    return true;
}

bool IndexBufferOpenGL::DoLock(bool mode)
{
    if (IsDiscard(mode))
        m_Used = 0;
    return true;
}

// ---- ImageDataOpenGL ------------------------------------------------------

ImageDataOpenGL::ImageDataOpenGL(const std::string& name, const std::shared_ptr<ImageManager>& manager,
                                 uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                                 const std::shared_ptr<GLObjectTrash>& trash)
    : ImageData(name, manager, width, height, textureWidth, textureHeight),
      m_Pixels(static_cast<size_t>(textureWidth) * textureHeight * 4, 0), m_Trash(trash)
{
    // Rows are tightly packed 4-byte pixels at texture width, e.g. a 256×64 texture gives a
    // 1024-byte pitch and a 65536-byte store, zero-filled.
    m_Pitch = static_cast<int>(textureWidth) * 4;
}

ImageDataOpenGL::~ImageDataOpenGL()
{
    DeleteGLObjects();
}

bool ImageDataOpenGL::DoLock(bool readOnly)
{
    // Only a write lock can change m_Pixels, so only a write lock schedules a new upload on the
    // next bind.
    if (!readOnly)
        m_NeedsUpload = true;
    return true;
}

void ImageDataOpenGL::DeleteGLObjects()
{
    // A zero name means no texture exists yet, or it was already dropped.
    if (!m_TextureName)
        return;
    // Without the trash the context is gone, and its objects with it.
    if (auto trash = m_Trash.lock()) {
        // GL calls are valid only on the thread that created the texture; from any other thread
        // the name waits in the trash for BeginScene.
        if (std::this_thread::get_id() == m_GLThread)
            glDeleteTextures(1, &m_TextureName);
        else
            trash->AddTexture(m_TextureName);
    }
    m_TextureName = 0;
    // The next BindForDrawing sees a zero name and creates the texture again from m_Pixels.
    m_NeedsUpload = true;
}

void ImageDataOpenGL::ReleaseDeviceObjects()
{
    DeleteGLObjects();
}

void ImageDataOpenGL::BindForDrawing(unsigned textureTarget)
{
    if (!m_TextureName) {
        // The creating thread is recorded so later deletion can tell whether it may call GL
        // directly.
        m_GLThread = std::this_thread::get_id();
        glGenTextures(1, &m_TextureName);
        glBindTexture(textureTarget, m_TextureName);
        glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Row length 0 and alignment 4 match the tightly packed 4-byte rows of m_Pixels.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // BGRA with 8_8_8_8_REV reads each 32-bit word as 0xAARRGGBB, the layout m_Pixels holds.
        // The whole texture is sent, padding included.
        glTexImage2D(textureTarget, 0, GL_RGBA8, static_cast<GLsizei>(m_TextureWidth),
                     static_cast<GLsizei>(m_TextureHeight), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_Pixels.data());
    } else {
        glBindTexture(textureTarget, m_TextureName);
        // The whole texture is uploaded again, not just the changed rows.
        if (m_NeedsUpload) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(textureTarget, 0, 0, 0, static_cast<GLsizei>(m_TextureWidth),
                            static_cast<GLsizei>(m_TextureHeight), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            m_Pixels.data());
        }
    }
    m_NeedsUpload = false;
}

// ---- ImageDataBufferOpenGL ------------------------------------------------

ImageDataBufferOpenGL::ImageDataBufferOpenGL(const std::shared_ptr<RendererOpenGL>& renderer, const std::string& name,
                                             const std::shared_ptr<ImageManager>& manager, uint32_t width,
                                             uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                                             bool alpha, const std::shared_ptr<GLObjectTrash>& trash)
    : BufferOpenGL(renderer, static_cast<int>(textureWidth), static_cast<int>(textureHeight)),
      ImageDataOpenGL(name, manager, width, height, textureWidth, textureHeight, trash)
{
    // The framebuffer side takes the texture size, so drawing covers the full texture, padding
    // included.
    m_HasAlpha = alpha;
}

ImageDataBufferOpenGL::~ImageDataBufferOpenGL()
{
    // The base destructor then finds the texture name already zero and does nothing more.
    ReleaseDeviceObjects();
}

void ImageDataBufferOpenGL::ReleaseDeviceObjects()
{
    // The framebuffer follows the same thread rule as the texture: delete it directly on the GL
    // thread, otherwise queue it.
    if (m_Framebuffer) {
        if (auto trash = m_Trash.lock()) {
            if (std::this_thread::get_id() == m_GLThread)
                glDeleteFramebuffers(1, &m_Framebuffer);
            else
                trash->AddFramebuffer(m_Framebuffer);
        }
        m_Framebuffer = 0;
    }
    // With the texture gone, m_Pixels is again the only copy, and anything drawn since the last
    // read-back is not kept.
    m_TextureNewer = false;
    DeleteGLObjects();
}

bool ImageDataBufferOpenGL::DoLock(bool readOnly)
{
    // Drawing since the last lock left the texture ahead of m_Pixels, so it is read back first.
    // This fails, and the lock with it, off the context thread or without a texture.
    if (m_TextureNewer) {
        auto renderer = std::static_pointer_cast<RendererOpenGL>(GetRenderer());
        if (!renderer || !m_TextureName || !renderer->OnContextThread())
            return false;
        renderer->MakeCurrent();
        glBindTexture(renderer->GetTextureTarget(), m_TextureName);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The whole texture is read back into m_Pixels, in the same BGRA word layout the uploads
        // use.
        glGetTexImage(renderer->GetTextureTarget(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_Pixels.data());
        m_TextureNewer = false;
    }
    return ImageDataOpenGL::DoLock(readOnly);
}

void ImageDataBufferOpenGL::BeginDraw()
{
    auto renderer = std::static_pointer_cast<RendererOpenGL>(GetRenderer());
    if (!renderer)
        return;
    const unsigned target = renderer->GetTextureTarget();
    // Pixels written by the CPU reach the texture before drawing goes on top.
    BindForDrawing(target);
    if (!m_Framebuffer) {
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        // The framebuffer is made once, on first draw, and attached to this image's texture.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_TextureName, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    }
    // The viewport is saved so EndDraw can give the screen back its own letterboxed viewport.
    glGetIntegerv(GL_VIEWPORT, m_SavedViewport);
    glViewport(0, 0, static_cast<GLsizei>(m_TextureWidth), static_cast<GLsizei>(m_TextureHeight));
}

void ImageDataBufferOpenGL::EndDraw()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(m_SavedViewport[0], m_SavedViewport[1], m_SavedViewport[2], m_SavedViewport[3]);
    // The texture now holds the newest pixels, and DoLock will read them back. Clearing
    // m_NeedsUpload keeps BindForDrawing from overwriting the drawing with the older m_Pixels.
    m_TextureNewer = true;
    m_NeedsUpload = false;
    MarkUsed();
}

// ---- RendererOpenGL -------------------------------------------------------

RendererOpenGL::RendererOpenGL(const std::shared_ptr<ImageManager>& imageManager,
                               const std::weak_ptr<iRenderWindow>& window)
    : Renderer(imageManager, window), m_TextureTarget(GL_TEXTURE_RECTANGLE), m_Trash(std::make_shared<GLObjectTrash>())
{
}

// Rectangle textures address in texels, which is why ConvertVertices scales u and v by the texture
// size.
RendererOpenGL::RendererOpenGL(const std::shared_ptr<ImageManager>& imageManager,
                               const std::weak_ptr<GameWindow>& window)
    : Renderer(imageManager, window), m_TextureTarget(GL_TEXTURE_RECTANGLE), m_Trash(std::make_shared<GLObjectTrash>())
{
}

RendererOpenGL::~RendererOpenGL()
{
    // Targets go before the context, while their GL names are still meaningful.
    ReleaseTargets();
    if (m_Context) {
        // Fences and queued names can be deleted only with the context on this thread; otherwise
        // they go with the context.
        if (OnContextThread()) {
            DeleteFrameFences();
            m_Trash->Empty();
        }
        // Dropping the trash makes every image's weak m_Trash fail to lock, so images outliving
        // the renderer skip GL deletion entirely.
        m_Trash.reset();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    }
}

void RendererOpenGL::MakeCurrent()
{
    auto window = m_Window.lock();
    // The context is switched only when a different one is current, sparing a call per frame.
    if (m_Context && window && SDL_GL_GetCurrentContext() != m_Context)
        SDL_GL_MakeCurrent(window->GetSDLWindow(), static_cast<SDL_GLContext>(m_Context));
}

int RendererOpenGL::Init()
{
    // Returns 0 when already set up, 3 without an SDL window, and 1 when the context, GLEW, a
    // needed entry point or rectangle textures are missing.
    if (m_Initialised)
        return 0;
    auto window = m_Window.lock();
    if (!window || !window->GetSDLWindow())
        return 3;
    SetOpenGLWindowAttributes(m_DepthBuffer);
    SDL_GLContext context = SDL_GL_CreateContext(window->GetSDLWindow());
    if (!context)
        return 1;
    m_Context = context;
    SDL_GL_MakeCurrent(window->GetSDLWindow(), context);
    // This thread becomes the only one allowed to make GL calls; OnContextThread, the destructor
    // and LimitFramesInFlight check against it.
    m_GLThread = std::this_thread::get_id();
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // Without a GLX display (SDL's offscreen driver) glewInit stops after
    // loading the entry points; what matters is that the ones used are there.
    if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY)
        return 1;
    if (!glGenFramebuffers || !glBindFramebuffer || !glFramebufferTexture2D || !glDeleteFramebuffers ||
        !glBlendFuncSeparate || !glBlendEquation || !glewIsSupported("GL_ARB_texture_rectangle"))
        return 1;
    m_SquareTextures = glewIsSupported("GL_EXT_texture_rectangle");
    // Both the extension and its entry point are required; otherwise kBlendMaxAlpha falls back to
    // plain normal blending.
    m_SeparateAlphaBlending = glewIsSupported("GL_EXT_blend_equation_separate") && glBlendEquationSeparate;
    SDL_GL_SetSwapInterval(m_VerticalSync ? 1 : 0);

    // The index buffer holds six indices per four vertices, two triangles per quad. For example,
    // 4000 vertices give 6000 indices; a capacity of 1 gives 1 index.
    const int capacity = std::clamp(m_VertexCapacity, 1, kMaxVertexCapacity);
    m_VertexBuffer = std::make_shared<VertexBufferOpenGL>(capacity);
    m_IndexBuffer = std::make_shared<IndexBufferOpenGL>(capacity * 3 / 2);
    // The GL vertex array matches the vertex buffer's length, so converted vertices can keep their
    // indices.
    m_VertexArray.assign(static_cast<size_t>(capacity), GLVertex{});

    auto self = std::static_pointer_cast<RendererOpenGL>(shared_from_this());
    auto target = std::make_shared<BufferOpenGL>(self, window->GetGameWidth(), window->GetGameHeight());
    // The target needs its own shared pointer to hand out through CreateGraphics.
    target->SetSelf(target);
    SetDefaultTarget(target);
    // Setting the current target directly lets a later SetRenderTarget with the same target return
    // early.
    m_CurrentTarget = target;
    SetScreenProjection();
    m_Initialised = true;
    return 0;
}

void RendererOpenGL::SetProjection(float width, float height)
{
    // The override takes effect at the next BeginScene, which then uses these sizes unflipped and
    // leaves the viewport and framebuffer as they are.
    m_ProjectionOverride = true;
    m_OverrideWidth = width;
    m_OverrideHeight = height;
}

void RendererOpenGL::ApplyTransforms()
{
    // Clearing the override sends the next BeginScene back to the screen's framebuffer and flipped
    // view.
    m_ProjectionOverride = false;
}

void RendererOpenGL::SetScreenProjection()
{
    m_ProjectionOverride = false;
}

void RendererOpenGL::ApplyView(float width, float height, bool flipY)
{
    // The orthographic projection maps one unit to one pixel over width × height, with GL's origin
    // at the bottom left.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The pushed modelview is popped by EndScene, so every BeginScene needs a matching EndScene.
    glPushMatrix();
    if (flipY) {
        // Game y grows downward on the screen.
        glScalef(1.0f, -1.0f, 1.0f);
        // Together with the scale this maps game y to height − y − 0.5. With a height of 600, y 0
        // lands at 599.5, the centre of the top row; the 0.5 shifts put integer coordinates on
        // pixel centres.
        glTranslatef(0.5f, 0.5f - height, 0.0f);
    } else {
        // Render-target images keep row 0 at y 0, as their pixels are stored.
        glTranslatef(0.5f, 0.5f, 0.0f);
    }
}

void RendererOpenGL::BeginScene()
{
    MakeCurrent();
    // Names queued by other threads are deleted here, while the context is current on its own
    // thread.
    m_Trash->Empty();
    glShadeModel(GL_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    auto window = m_Window.lock();
    if (m_ProjectionOverride) {
        ApplyView(m_OverrideWidth, m_OverrideHeight, false);
    } else {
        // Drawing must land on the window, not on a render-target image left bound.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const float width = window ? static_cast<float>(window->GetGameWidth()) : 0.0f;
        const float height = window ? static_cast<float>(window->GetGameHeight()) : 0.0f;
        if (window && window->GetSDLWindow()) {
            // SDL's sizes give the drawable pixels per client pixel; the draw
            // surface itself may have another size than SDL reports.
            int clientW = 0, clientH = 0, sdlDrawW = 0, sdlDrawH = 0;
            SDL_GetWindowSize(window->GetSDLWindow(), &clientW, &clientH);
            SDL_GL_GetDrawableSize(window->GetSDLWindow(), &sdlDrawW, &sdlDrawH);
            // Converts client pixels to drawable pixels, e.g. an 800-wide client with a 1600-wide
            // drawable gives sx 2.
            const float sx = clientW > 0 ? float(sdlDrawW) / clientW : 1.0f;
            const float sy = clientH > 0 ? float(sdlDrawH) / clientH : 1.0f;
            int drawW = 0, drawH = 0;
            DrawableSize(*window, drawW, drawH);
            window->FollowClientSize();
            const Rectangle_t<float> view = window->GetGameViewport();
            const GLint viewX = static_cast<GLint>(view.x * sx);
            // GL viewports count from the bottom. With drawH 1200, view y 50, view height 500 and
            // sy 2, viewY is 1200 − 550 × 2 = 100.
            const GLint viewY = static_cast<GLint>(drawH - (view.y + view.height) * sy);
            const GLsizei viewW = static_cast<GLsizei>(view.width * sx);
            const GLsizei viewH = static_cast<GLsizei>(view.height * sy);
            // The full-drawable clear happens only when the game viewport leaves a margin on some
            // side.
            if (viewX > 0 || viewY > 0 || viewW < drawW || viewH < drawH) {
                // Nothing draws the bars beside a letterboxed picture: keep them black.
                glViewport(0, 0, drawW, drawH);
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            glViewport(viewX, viewY, viewW, viewH);
        }
        ApplyView(width, height, true);
    }
    // Flags 2 clear depth only, and only when there is a depth buffer; colour is left to the game.
    Clear(Color(1.0f, 0.0f, 0.0f, 0.0f), 2);
}

bool RendererOpenGL::EndScene()
{
    glMatrixMode(GL_MODELVIEW);
    // This pops the modelview pushed in ApplyView, restoring the identity loaded before it.
    glPopMatrix();
    return true;
}

void RendererOpenGL::Present()
{
    if (auto window = m_Window.lock(); window && window->GetSDLWindow())
        SDL_GL_SwapWindow(window->GetSDLWindow());
    LimitFramesInFlight();
    // The next DrawBatch sees this flag and starts new per-frame counts.
    m_FramePresented = true;
}

void RendererOpenGL::LimitFramesInFlight()
{
    // Some drivers (Mesa under SDL's offscreen driver) never throttle a
    // swap, and queued frames would pile up without bound.
    if (!m_Context || !glFenceSync || !glClientWaitSync || !glDeleteSync || !OnContextThread())
        return;
    // One fence is set per presented frame, right after the swap.
    if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
        m_FrameFences.push_back(fence);
    // At most two frames stay queued: a third fence makes the oldest one wait, up to one second,
    // before it is deleted. The result of the wait is not checked.
    while (m_FrameFences.size() > 2) {
        auto oldest = static_cast<GLsync>(m_FrameFences.front());
        m_FrameFences.pop_front();
        const GLuint64 oneSecond = 1000000000u;
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, oneSecond);
        glDeleteSync(oldest);
    }
}

void RendererOpenGL::DeleteFrameFences()
{
    // Without the context current they go with the context.
    if (SDL_GL_GetCurrentContext() != m_Context)
        m_FrameFences.clear();
    for (void* fence : m_FrameFences)
        glDeleteSync(static_cast<GLsync>(fence));
    m_FrameFences.clear();
}

void RendererOpenGL::SetBlendMode(int mode)
{
    // With blending off, the mode is ignored, and GL_BLEND stays disabled until blending is
    // enabled again.
    if (!m_Blending) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    switch (mode) {
    case kBlendNormal: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case kBlendAdditive: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case kBlendAdd: glBlendFunc(GL_ONE, GL_ONE); break;
    case kBlendMultiply: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
    case kBlendCopy:
    case kBlendBuffer: glBlendFunc(GL_ONE, GL_ZERO); break;
    case kBlendMaxAlpha:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Colour adds while alpha keeps the larger value. The early return keeps glBlendEquation
        // below from setting both equations back to add.
        if (m_SeparateAlphaBlending) {
            glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
            return;
        }
        break;
    case kBlendKeepColor:
        glBlendFunc(GL_ZERO, GL_ZERO);
        // The result is destination colour × 1 with source alpha × 1, so the colour is kept and
        // only alpha is written.
        glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_ONE, GL_ZERO);
        break;
    // An unknown mode leaves the blend function and equation as they were, with GL_BLEND enabled.
    default: return;
    }
    // Setting both equations to add also undoes an earlier kBlendMaxAlpha.
    glBlendEquation(GL_FUNC_ADD);
}

void RendererOpenGL::SetRenderTarget(const std::shared_ptr<iRenderTarget>& target)
{
    if (target == m_CurrentTarget)
        return;
    Renderer::SetRenderTarget(target);
}

void RendererOpenGL::SetTexture(const std::shared_ptr<ImageData>& image)
{
    if (image == m_CurrentTexture)
        return;
    // Marking happens only when the texture changes, not on every batch using it.
    if (image)
        image->MarkUsed();
    Renderer::SetTexture(image);
}

void RendererOpenGL::Clear(const Color& color, int flags)
{
    // Bit 1 asks for colour and bit 2 for depth. A request naming neither, or depth alone without
    // a depth buffer, touches no GL state.
    GLbitfield bits = 0;
    if (flags & 1)
        bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & 2) && m_DepthBuffer)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (!bits)
        return;
    glClearColor(color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha());
    glClear(bits);
}

bool RendererOpenGL::ConvertVertices(const VertexBufferSlice& batch)
{
    auto* buffer = static_cast<VertexBufferOpenGL*>(batch.vertexBuffer);
    const size_t first = batch.firstVertex;
    const size_t last = first + batch.vertexCount;
    // Only the renderer's own vertex buffer is converted, and only within the array's length.
    if (!buffer || batch.vertexBuffer != m_VertexBuffer.get() || last > m_VertexArray.size())
        return false;
    const Vertex* in = buffer->Vertices() + first;
    GLVertex* out = m_VertexArray.data() + first;
    const float texW = batch.texture ? static_cast<float>(batch.texture->GetTextureWidth()) : 0.0f;
    const float texH = batch.texture ? static_cast<float>(batch.texture->GetTextureHeight()) : 0.0f;
    for (size_t i = first; i < last; ++i, ++in, ++out) {
        out->x = in->x;
        out->y = in->y;
        const uint32_t c = in->color;
        // Bytes 0 and 2 swap, so 0xAARRGGBB becomes 0xAABBGGRR. For example, 0x80FF2010 becomes
        // 0x801020FF, which the byte colour pointer reads as R, G, B, A on a little-endian
        // machine.
        out->rgba = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
        // Rectangle textures take texel coordinates, e.g. u 0.5 on a 256-wide texture becomes 128.
        // Without a texture both become 0.
        out->u = in->u * texW;
        out->v = in->v * texH;
    }
    return true;
}

void RendererOpenGL::DrawBatch(const VertexBufferSlice& batch)
{
    // The first batch after a present starts the next frame's figures,
    // whatever target it draws into.
    if (m_FramePresented) {
        // The counts cover everything drawn between two presents, in every target.
        m_DrawCalls = 0;
        m_DrawnVertices = 0;
        m_FramePresented = false;
    }
    if (batch.kind == VertexBufferSlice::kClear) {
        // A clear batch clears colour only and leaves blending and textures untouched.
        Clear(batch.color, 1);
        return;
    }
    EnableBlending(batch.blending);
    SetBlendMode(batch.blendMode);

    // An image from another renderer fails the cast and draws as untextured.
    auto* texture = dynamic_cast<ImageDataOpenGL*>(batch.texture.get());
    m_Texturing = texture != nullptr;
    if (!texture) {
        glDisable(m_TextureTarget);
    } else {
        glEnable(m_TextureTarget);
        texture->BindForDrawing(m_TextureTarget);
        if (texture->IsAlphaOnly()) {
            // For alpha-only images, colour comes from the vertex and alpha is texture alpha ×
            // vertex alpha.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
        } else {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
    }

    if (batch.kind == VertexBufferSlice::kTriangles) {
        // The texture was already bound by BindForDrawing; this only records it as current and
        // marks it used.
        SetTexture(batch.texture);
        if (!ConvertVertices(batch))
            return;
        // Pointers start at the array's base because batches address vertices by their absolute
        // indices.
        const GLVertex* base = m_VertexArray.data();
        glVertexPointer(2, GL_FLOAT, sizeof(GLVertex), &base->x);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GLVertex), &base->rgba);
        if (m_Texturing) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(GLVertex), &base->u);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        switch (batch.form) {
        case VertexBufferSlice::kList: {
            auto* indices = dynamic_cast<IndexBufferOpenGL*>(batch.indexBuffer);
            // A zero vertex count is refused because the range end, firstVertex + vertexCount − 1,
            // would wrap.
            if (!indices || batch.vertexCount == 0 ||
                static_cast<size_t>(batch.firstIndex) + batch.indexCount > indices->IndexCount())
                return;
            // The range spares the driver a scan of the indices for it.
            glDrawRangeElements(GL_TRIANGLES, batch.firstVertex, batch.firstVertex + batch.vertexCount - 1,
                                static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_SHORT,
                                indices->Indices() + batch.firstIndex);
            break;
        }
        case VertexBufferSlice::kStrip:
            glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(batch.firstVertex),
                         static_cast<GLsizei>(batch.vertexCount));
            break;
        case VertexBufferSlice::kFan:
            glDrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(batch.firstVertex), static_cast<GLsizei>(batch.vertexCount));
            break;
        default: return;
        }
        ++m_DrawCalls;
        m_DrawnVertices += static_cast<int>(batch.vertexCount);
    } else if (batch.kind == VertexBufferSlice::kLines) {
        // Lines are drawn with the fixed colour of each quad and no texture coordinates.
        SetTexture(nullptr);
        auto* buffer = dynamic_cast<VertexBufferOpenGL*>(batch.vertexBuffer);
        // The range is checked against the buffer's capacity, not its fill count.
        if (!buffer || static_cast<size_t>(batch.firstVertex) + batch.vertexCount >
                           static_cast<size_t>(buffer->GetCapacity()))
            return;
        // GL's own line rules leave out corner pixels of outlines; every
        // pixel of the line is drawn as a unit square instead, the same
        // pixels the software device lights.
        glBegin(GL_QUADS);
        const Vertex* vertices = buffer->Vertices() + batch.firstVertex;
        // A list pairs vertices 0–1, 2–3 and so on; any other form joins each vertex to the next,
        // 0–1, 1–2 and so on.
        const unsigned step = batch.form == VertexBufferSlice::kList ? 2 : 1;
        for (unsigned i = 0; i + 1 < batch.vertexCount; i += step) {
            const Vertex& a = vertices[i];
            const Vertex& b = vertices[i + 1];
            Soft::ForEachLinePixel(a.x, a.y, b.x, b.y, [&](int x, int y, float t) {
                // Each channel is interpolated at t between the two end colours; red is read at
                // shift 16, green at 8, blue at 0 and alpha at 24.
                auto channel = [t, &a, &b](int shift) {
                    const float p = float((a.color >> shift) & 0xFF), q = float((b.color >> shift) & 0xFF);
                    return (p + (q - p) * t) / 255.0f;
                };
                glColor4f(channel(16), channel(8), channel(0), channel(24));
                // The quad spans the unit square centred on the pixel's integer coordinate.
                const float left = float(x) - 0.5f, top = float(y) - 0.5f;
                glVertex2f(left, top);
                glVertex2f(left + 1.0f, top);
                glVertex2f(left + 1.0f, top + 1.0f);
                glVertex2f(left, top + 1.0f);
            });
        }
        glEnd();
        ++m_DrawCalls;
        m_DrawnVertices += static_cast<int>(batch.vertexCount);
    }
}

std::shared_ptr<ImageData> RendererOpenGL::CreateImageData(const std::string& name, int width, int height, bool clear)
{
    int textureWidth = 0, textureHeight = 0;
    // Returns null when no texture size can be found for the requested image size.
    if (!TextureSizeFor(width, height, textureWidth, textureHeight))
        return {};
    auto image = std::make_shared<ImageDataOpenGL>(name, m_ImageManager, width, height, textureWidth, textureHeight,
                                                   m_Trash);
    if (clear)
        image->ClearTransparent();
    return image;
}

std::shared_ptr<ImageData> RendererOpenGL::CreateImageDataBuffer(const std::string& name, int width, int height,
                                                                 bool alpha, bool clear)
{
    int textureWidth = 0, textureHeight = 0;
    if (!TextureSizeFor(width, height, textureWidth, textureHeight))
        return {};
    auto self = std::static_pointer_cast<RendererOpenGL>(shared_from_this());
    auto image = std::make_shared<ImageDataBufferOpenGL>(self, name, m_ImageManager, width, height, textureWidth,
                                                         textureHeight, alpha, m_Trash);
    // The image serves both as target and as image; CreateGraphics needs this self pointer.
    image->SetSelf(image);
    if (clear)
        image->ClearTransparent();
    return image;
}

void RendererOpenGL::DrawableSize(const iRenderWindow& window, int& width, int& height)
{
    // The platform's measurement of the current drawable wins; SDL's size is the fallback.
    if (!Platform::MeasureCurrentDrawable(width, height))
        SDL_GL_GetDrawableSize(window.GetSDLWindow(), &width, &height);
}

std::vector<uint32_t> RendererOpenGL::ReadScreenPixels(int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    auto window = m_Window.lock();
    // An empty vector comes back without a context or window, or for a width or height of 0 or
    // less.
    if (!m_Context || !window || width <= 0 || height <= 0)
        return pixels;
    MakeCurrent();
    int drawW = 0, drawH = 0;
    DrawableSize(*window, drawW, drawH);
    pixels.assign(static_cast<size_t>(width) * height, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Top-left y becomes GL's bottom-up row: with drawH 600, y 0 and height 10, reading starts at
    // row 590.
    glReadPixels(x, drawH - y - height, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    // GL rows run bottom-up.
    for (int row = 0; row < height / 2; ++row)
        std::swap_ranges(pixels.begin() + row * width, pixels.begin() + (row + 1) * width,
                         pixels.begin() + (height - 1 - row) * width);
    // Row 0 of the result is now the topmost row read.
    return pixels;
}

} // namespace Ov2
