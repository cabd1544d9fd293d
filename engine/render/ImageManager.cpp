/*
 * Keeps registered images in two lists of weak references, textures and render targets, guarded by
 * one recursive mutex, and reads the task manager's clock to free render-target surfaces that have
 * gone unused. Register adds an entry keyed by the raw pointer, and Unregister removes the first
 * entry with that pointer. Update, ReleaseRenderTargets and ReleaseAll first turn the live entries
 * into strong references through CollectLive and then act on those. Entries of expired images are
 * skipped, but they stay in the lists until they are unregistered.
 */
#include "engine/render/ImageManager.h"

#include "engine/render/ImageData.h"
#include "engine/core/base/TaskManager.h"

#include <algorithm>

namespace Ov2 {

ImageManager::ImageManager(const std::shared_ptr<TaskManagerTimed>& clock) : m_Clock(clock) {}

ImageManager::~ImageManager()
{
    // Only render targets that are still alive get their surfaces released here; textures are not
    // touched.
    ReleaseRenderTargets();
}

void ImageManager::Register(const std::shared_ptr<ImageData>& image, bool isTexture)
{
    if (!image)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
    (isTexture ? m_Textures : m_RenderTargets).push_back({image.get(), image});
}

void ImageManager::Unregister(const ImageData* image)
{
    std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
    // Textures are searched first, then render targets, and only the first match is erased, so an
    // image registered twice needs two calls.
    for (auto* list : {&m_Textures, &m_RenderTargets}) {
        auto it = std::find_if(list->begin(), list->end(), [image](const Entry& e) { return e.identity == image; });
        if (it != list->end()) {
            list->erase(it);
            return;
        }
    }
}

int64_t ImageManager::GetTime() const
{
    auto clock = m_Clock.lock();
    // With the task manager gone, the image clock reads 0.
    return clock ? clock->GetCurrentTime() : 0;
}

void ImageManager::Update(int)
{
    auto clock = m_Clock.lock();
    if (!clock)
        return;
    const int64_t now = clock->GetCurrentTime();
    std::vector<std::shared_ptr<ImageData>> alive;
    std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
    CollectLive(m_RenderTargets, alive);
    // With now = 10000, a target last used at 9400 is released (9400 < 9500), while one used at
    // 9500 is kept.
    for (auto& image : alive)
        if (!image->IsReleased() && image->GetLastUse() < now - kIdleReleaseMs)
            image->ReleaseSurface();
}

void ImageManager::ReleaseRenderTargets()
{
    std::vector<std::shared_ptr<ImageData>> alive;
    std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
    CollectLive(m_RenderTargets, alive);
    for (auto& image : alive)
        image->ReleaseSurface();
}

void ImageManager::ReleaseAll()
{
    std::vector<std::shared_ptr<ImageData>> alive;
    {
        std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
        // ReleaseAll collects under the lock but releases after it; the strong references keep
        // every image alive until the loop ends.
        CollectLive(m_Textures, alive);
        CollectLive(m_RenderTargets, alive);
    }
    for (auto& image : alive)
        image->ReleaseDeviceObjects();
}

void ImageManager::CollectLive(const std::vector<Entry>& list, std::vector<std::shared_ptr<ImageData>>& alive)
{
    // Strong references are taken first: an image whose last holder lets go
    // during a walk would otherwise unregister under it. They are dropped
    // after the lock (declared before it).
    for (const Entry& entry : list)
        if (auto image = entry.image.lock())
            alive.push_back(std::move(image));
}

size_t ImageManager::GetTextureCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
    // The count includes entries whose images have expired but were never unregistered.
    return m_Textures.size();
}

size_t ImageManager::GetRenderTargetCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_VectorAccessMutex);
    return m_RenderTargets.size();
}

} // namespace Ov2
