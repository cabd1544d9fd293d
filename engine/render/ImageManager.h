#pragma once

#include "engine/core/base/Task.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ov2 {

class ImageData;
class TaskManagerTimed;

// Keeps weak references to live textures and render targets, gives images
// their clock and releases render-target surfaces that were idle for more
// than 500 ms. Register and Unregister may run on the resource loader thread.
class ImageManager : public iTask {
public:
    // The task manager's current frame time is the image clock.
    explicit ImageManager(const std::shared_ptr<TaskManagerTimed>& clock);
    ~ImageManager() override;

    void Register(const std::shared_ptr<ImageData>& image, bool isTexture);
    void Unregister(const ImageData* image);
    int64_t GetTime() const;
    // Per-frame work: the idle release of render targets.
    void Update(int elapsedMs) override;
    void ReleaseRenderTargets();
    void ReleaseAll();

    size_t GetTextureCount() const;
    size_t GetRenderTargetCount() const;

    static constexpr int64_t kIdleReleaseMs = 500;

private:
    struct Entry {
        const ImageData* identity;
        std::weak_ptr<ImageData> image;
    };

    static void CollectLive(const std::vector<Entry>& list, std::vector<std::shared_ptr<ImageData>>& alive);

    mutable std::recursive_mutex m_VectorAccessMutex;
    std::vector<Entry> m_Textures;
    std::vector<Entry> m_RenderTargets;
    std::weak_ptr<TaskManagerTimed> m_Clock;
};

} // namespace Ov2
