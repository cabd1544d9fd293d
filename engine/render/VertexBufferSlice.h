#pragma once

#include "engine/core/base/Color.h"

#include <memory>

namespace Ov2 {

class ImageData;
class VertexBuffer;
class IndexBuffer;

// One batch of a drawing context, handed to the renderer's draw call.
struct VertexBufferSlice {
    enum Kind { kClear = 0, kTriangles = 1, kLines = 2 };
    enum Form { kList = 0, kStrip = 1, kFan = 2 };

    int kind = kTriangles;
    int form = kList;
    std::shared_ptr<ImageData> texture;
    int blendMode = 0;
    bool blending = true;
    Color color;
    unsigned firstVertex = 0;
    unsigned vertexCount = 0;
    unsigned firstIndex = 0;
    unsigned indexCount = 0;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
};

} // namespace Ov2
