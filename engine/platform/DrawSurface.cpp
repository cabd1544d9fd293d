/*
 * Finds the size of the calling thread's current OpenGL draw surface by looking up EGL query
 * functions, then GLX ones, in libraries already loaded into the process. Each probe opens its
 * library without loading it, resolves three functions by name, and succeeds only with a positive
 * width and height. The library handle is released when the probe returns.
 */
#include "engine/platform/DrawSurface.h"

#include <dlfcn.h>

namespace Ov2 {
namespace Platform {

namespace {

// Attribute codes passed to the query functions below.
constexpr int kEglDraw = 0x3059;
constexpr int kEglWidth = 0x3057;
constexpr int kEglHeight = 0x3056;
constexpr int kGlxWidth = 0x801D;
constexpr int kGlxHeight = 0x801E;

// One of the libraries SDL loaded, held while it is used (nothing is
// loaded here). SDL unloads them with its last window, so nothing of them
// is kept between calls.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* const* names)
    {
        // Takes the first listed name already in the process; the list ends at a null pointer, and
        // RTLD_NOLOAD makes any other name give null, so m_Handle stays null when none is loaded.
        for (; *names && !m_Handle; ++names)
            m_Handle = dlopen(*names, RTLD_LAZY | RTLD_NOLOAD);
    }
    ~LoadedLibrary()
    {
        // A successful open raises the library's reference count, so it is dropped again here.
        if (m_Handle)
            dlclose(m_Handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    template <class Function>
    Function Get(const char* name) const
    {
        // A missing library and a missing symbol both give nullptr, which callers check before
        // calling.
        return m_Handle ? reinterpret_cast<Function>(dlsym(m_Handle, name)) : nullptr;
    }

private:
    void* m_Handle = nullptr;
};

bool MeasureEgl(int& width, int& height)
{
    static const char* const names[] = {"libEGL.so.1", "libEGL.so", nullptr};
    const LoadedLibrary egl(names);
    const auto getDisplay = egl.Get<void* (*)()>("eglGetCurrentDisplay");
    const auto getSurface = egl.Get<void* (*)(int)>("eglGetCurrentSurface");
    const auto query = egl.Get<unsigned (*)(void*, void*, int, int*)>("eglQuerySurface");
    if (!getDisplay || !getSurface || !query)
        return false;
    void* surface = getSurface(kEglDraw);
    void* display = getDisplay();
    int w = 0;
    int h = 0;
    // A zero query result counts as failure, as do non-positive sizes.
    if (!surface || !display || !query(display, surface, kEglWidth, &w) || !query(display, surface, kEglHeight, &h) ||
        w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

bool MeasureGlx(int& width, int& height)
{
    static const char* const names[] = {"libGLX.so.0", "libGL.so.1", "libGL.so", nullptr};
    const LoadedLibrary glx(names);
    const auto getDisplay = glx.Get<void* (*)()>("glXGetCurrentDisplay");
    const auto getDrawable = glx.Get<unsigned long (*)()>("glXGetCurrentDrawable");
    const auto query = glx.Get<void (*)(void*, unsigned long, int, unsigned*)>("glXQueryDrawable");
    if (!getDisplay || !getDrawable || !query)
        return false;
    void* display = getDisplay();
    const unsigned long drawable = getDrawable();
    if (!display || !drawable)
        return false;
    unsigned w = 0;
    unsigned h = 0;
    // This query returns nothing, so a failure shows only as a size left at 0.
    query(display, drawable, kGlxWidth, &w);
    query(display, drawable, kGlxHeight, &h);
    if (w == 0 || h == 0)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

bool MeasureCurrentDrawable(int& width, int& height)
{
    // GLX is probed only when EGL gives no size.
    return MeasureEgl(width, height) || MeasureGlx(width, height);
}

} // namespace Platform
} // namespace Ov2
