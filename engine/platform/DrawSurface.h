// The draw surface of the current OpenGL context.
#pragma once

namespace Ov2 {
namespace Platform {

// Its size in pixels as EGL or GLX reports it; false when neither has a
// current surface. A window manager may refuse or delay a size or
// full-screen request that SDL already reports as done: this is the size
// that was granted.
bool MeasureCurrentDrawable(int& width, int& height);

} // namespace Platform
} // namespace Ov2
