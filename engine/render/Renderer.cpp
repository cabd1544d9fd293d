/*
 * Keeps the renderer's shared state: the window it draws into, the default and current render
 * targets, the screen drawing context, the current texture, and the buffers and texture-size
 * rules. It also reacts to window messages by resetting or updating the cursor. SetDefaultTarget
 * has to be called for there to be screen graphics. SetRenderTarget chooses between the default
 * transforms and a plain projection sized to the target.
 */
#include "engine/render/Renderer.h"

#include "engine/render/GeometryBuffer.h"
#include "engine/render/ImageData.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/RenderWindow.h"
#include "engine/scene/Image.h"

#include <algorithm>

namespace Ov2 {

namespace {

int NextPowerOfTwo(int value)
{
    int p = 1;
    // Doubles up to the first power of two not below the value, capped at 1 << 30. For example 300
    // gives 512, and 0 or 1 give 1.
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

} // namespace

Renderer::Renderer(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<iRenderWindow>& window)
    : m_ImageManager(imageManager), m_Window(window)
{
}

Renderer::Renderer(const std::shared_ptr<ImageManager>& imageManager, const std::weak_ptr<GameWindow>& window)
    : m_ImageManager(imageManager), m_GameWindowView(std::make_shared<GameWindowRenderView>(window))
{
    // m_Window is only weak. The view made here is kept alive by m_GameWindowView.
    m_Window = m_GameWindowView;
}

Renderer::~Renderer() = default;

void Renderer::SetDefaultTarget(const std::shared_ptr<iRenderTarget>& target)
{
    m_DefaultTarget = target;
    // A null target also drops the screen graphics.
    m_ScreenGraphics = target ? target->CreateGraphics() : nullptr;
}

void Renderer::SetRenderTarget(const std::shared_ptr<iRenderTarget>& target)
{
    m_CurrentTarget = target;
    // The default target gets the full transforms back. Any other target gets a projection of its
    // own size, for example 256 by 128. A null target is stored without changing the projection.
    if (target && target == m_DefaultTarget)
        ApplyTransforms();
    else if (target)
        SetProjection(static_cast<float>(target->GetTargetWidth()), static_cast<float>(target->GetTargetHeight()));
}

void Renderer::SetTexture(const std::shared_ptr<ImageData>& image)
{
    m_CurrentTexture = image;
}

void Renderer::OnMessage(const Message& message)
{
    switch (message.id) {
    case kMsgFullscreenChanged:
    case kMsgWindowRestored:
        Reset();
        break;
    case kMsgMinimizedChanged:
        // Minimizing or restoring causes a reset only in fullscreen, and only while the window
        // still exists.
        if (auto window = m_Window.lock(); window && window->IsFullscreen())
            Reset();
        break;
    case kMsgCursorChanged:
        UpdateCursor();
        break;
    default:
        break;
    }
}

std::shared_ptr<Image> Renderer::CreateImage(const std::string& name, int width, int height)
{
    return std::make_shared<Image>(1, 1, CreateImageData(name, width, height, false));
}

std::shared_ptr<Image> Renderer::CreateBufferImage(const std::string& name, int width, int height)
{
    return std::make_shared<Image>(1, 1, CreateImageDataBuffer(name, width, height, true, false));
}

bool Renderer::IsTextureSizeSupported(int width, int height)
{
    // Checks only the upper bound. TextureSizeFor also rejects sizes that are not positive.
    return width <= kMaxTextureSize && height <= kMaxTextureSize;
}

void Renderer::AdjustTextureSize(int& width, int& height) const
{
    // Square is applied before power of two. With both rules, 300 by 100 becomes 512 by 512. With
    // only power of two it becomes 512 by 128. With only square it becomes 300 by 300.
    if (m_SquareTextures) {
        int side = std::max(width, height);
        if (m_PowerOfTwoTextures)
            side = NextPowerOfTwo(side);
        width = height = side;
    } else if (m_PowerOfTwoTextures) {
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
    }
}

bool Renderer::TextureSizeFor(int width, int height, int& textureWidth, int& textureHeight) const
{
    if (width <= 0 || height <= 0 || !IsTextureSizeSupported(width, height))
        return false;
    // The outputs are written only when the size is accepted. On false they keep their old values.
    textureWidth = width;
    textureHeight = height;
    AdjustTextureSize(textureWidth, textureHeight);
    return true;
}

const char* Renderer::GetErrorText(int code)
{
    static const char* const kTexts[] = {
        "None.",
        "Unknown error.",
        "DirectX DLL not found.\nPlease make sure DirectX 9 or higher is installed.",
        "No window handle.",
        "No DirectX create function.",
        "Re-initialization failed.",
        "Failed to create a DirectX object.",
        "Couldn't find any adapters.",
        "Getting the current adapter's display mode failed.",
        "No adapter supports hardware acceleration.\nPlease make DirectX and hardware acceleration are enabled on "
        "your computer.",
        "No adapter supports the minimum required texture size (1024x1024).",
        "No adapter can provide a fitting display mode.",
        "Could not read the adapter ID.",
        "Failed to create a DirectX device.",
        "The DirectX device was NULL.",
    };
    // Any code outside the table, negative or too large, gets the text at index 1.
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return kTexts[1];
    return kTexts[code];
}

void Renderer::ReleaseTargets()
{
    // Drops the renderer's references to the targets, buffers, screen graphics and current
    // texture.
    m_DefaultTarget.reset();
    m_VertexBuffer.reset();
    m_IndexBuffer.reset();
    m_ScreenGraphics.reset();
    m_CurrentTexture.reset();
    m_CurrentTarget.reset();
}

void Renderer::SetVertexCapacity(int capacity)
{
    // Capacities of 0 or below become 1, and larger ones are cut to kMaxVertexCapacity.
    m_VertexCapacity = std::clamp(capacity, 1, kMaxVertexCapacity);
}

} // namespace Ov2
