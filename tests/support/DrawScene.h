// One frame of a node tree as the render task draws it: on a black target,
// with white as the draw colour.
#pragma once

#include "engine/core/base/Color.h"
#include "engine/render/Graphics.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"

namespace test {

inline void DrawOnBlack(Ov2::Graphics& g, Ov2::GameNode& root)
{
    g.Reset();
    g.Begin();
    g.SetColor(Ov2::Color(0xFF000000u));
    g.ClearTarget();
    g.SetColor(Ov2::Color(0xFFFFFFFFu));
    Ov2::TaskRender::DrawNode(root, g);
    g.End();
}

} // namespace test
