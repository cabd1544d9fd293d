// The hardware check's probe on the software device: one planned failure
// per stage gives the step's prefix and code.
#include "engine/core/app/HardwareCheck.h"
#include "engine/platform/SoftDevice.h"
#include "engine/render/DeviceProbe.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

using namespace Ov2;

namespace {

// Builds a one-adapter machine description whose desktop mode, 1024x768 XRGB, also heads its mode
// list, followed by 800x600; each case below alters one field of it to trip exactly one stage.
Soft::AdapterInfo TestAdapter(const std::string& name)
{
    Soft::AdapterInfo adapter;
    adapter.identifier = name;
    adapter.desktop = {1024, 768, Soft::kFormatXRGB};
    adapter.modes = {adapter.desktop, {800, 600, Soft::kFormatXRGB}};
    return adapter;
}

class ProbeFixture : public ::testing::Test {
protected:
    // SDL counts initialisations of a subsystem, so the dummy-driver test loops on
    // SDL_QuitSubSystem until this count is back to zero.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    // Planned failures and the machine are process-wide, so both are reset here; otherwise one
    // test's leftovers would decide the next test's probe.
    void TearDown() override
    {
        Soft::ClearFailures();
        Soft::System::SetMachine(nullptr);
    }

    // The code the box would show: the prefix and the code's digits.
    static std::string BoxCode(const DeviceProbeResult& result)
    {
        // Formats the result as the message box would and keeps the last space-separated word,
        // e.g. a text ending in " HS9" gives "HS9"; if the text had no space, rfind's npos plus
        // one wraps to 0 and the whole text is returned.
        const std::string text = HardwareCheck(nullptr).MessageText(
            HardwareCheck::Result{static_cast<HardwareCheck::eStep>(result.step), result.code});
        return text.substr(text.rfind(' ') + 1);
    }
};

} // namespace

TEST_F(ProbeFixture, TheRealDevicePasses)
{
    // The probe is checked with and without buffering, since the texture stages differ between the
    // two.
    for (bool buffering : {true, false}) {
        const DeviceProbeResult result = ProbeDevice(buffering);
        // Step 0 means the probe passed; on failure the box code is printed beside the mismatch.
        EXPECT_EQ(result.step, 0) << BoxCode(result);
        EXPECT_EQ(result.adapter, 0);
    }
}

TEST_F(ProbeFixture, EachStageFailsWithItsPrefixAndCode)
{
    using Machine = std::function<void(std::vector<Soft::AdapterInfo>&)>;
    struct Case {
        const char* what;
        // Each case starts from a fresh TestAdapter, so a machine change affects only its own
        // case.
        Machine machine;          // changes the one test adapter
        Soft::Operation failing;  // kOpCount: none
        // Passed to FailNext: count 1 fails a single call, while -1 keeps failing, as the
        // two-adapter test shows when both device creations fail; skip lets that many calls
        // through first, so skip 1 fails the second texture creation, lock or unlock.
        int count, skip;
        bool buffering;
        const char* expected;
    };
    // Leaves the adapter as TestAdapter built it, for cases that rely only on a planned failure.
    auto none = [](std::vector<Soft::AdapterInfo>&) {};
    const Case cases[] = {
        {"display unreadable", none, Soft::kOpReadDisplay, 1, 0, true, "ND"},
        {"library missing", none, Soft::kOpLoadLibrary, 1, 0, true, "DX"},
        {"entry point missing", none, Soft::kOpFindEntryPoint, 1, 0, true, "HS1"},
        {"device object refused", none, Soft::kOpCreateSystem, 1, 0, true, "HS2"},
        {"no adapter", [](std::vector<Soft::AdapterInfo>& a) { a.clear(); }, Soft::kOpCount, 0, 0, true, "HS3"},
        {"capabilities unreadable", none, Soft::kOpReadCaps, -1, 0, true, "HS4"},
        {"no 32-bit mode",
         [](std::vector<Soft::AdapterInfo>& a) {
             // The desktop becomes 16-bit and the mode list is replaced by that single mode, so no
             // 32-bit mode is left anywhere.
             a[0].desktop.format = Soft::kFormatRGB565;
             a[0].modes = {a[0].desktop};
         },
         Soft::kOpCount, 0, 0, true, "HS5"},
        {"textures up to 512", [](std::vector<Soft::AdapterInfo>& a) { a[0].caps.maxTextureWidth = 512; },
         Soft::kOpCount, 0, 0, true, "HS6"},
        {"palettised desktop",
         [](std::vector<Soft::AdapterInfo>& a) { a[0].desktop.format = Soft::kFormatPalette8; }, Soft::kOpCount, 0,
         0, true, "HS7"},
        {"no render-target textures", [](std::vector<Soft::AdapterInfo>& a) { a[0].caps.argbRenderTargets = false; },
         Soft::kOpCount, 0, 0, true, "HS8"},
        {"device refused", none, Soft::kOpCreateDevice, -1, 0, true, "HS9"},
        {"clear fails", none, Soft::kOpClear, 1, 0, true, "HS10"},
        {"render-target texture refused", none, Soft::kOpCreateTexture, -1, 0, true, "WD1"},
        {"system-memory texture refused", none, Soft::kOpCreateTexture, -1, 0, false, "WD3"},
        {"system-memory lock", none, Soft::kOpLock, 1, 0, true, "WD5"},
        {"system-memory unlock", none, Soft::kOpUnlock, 1, 0, true, "WD6"},
        {"copy into the render target", none, Soft::kOpUpdate, 1, 0, true, "WD7"},
        {"managed texture refused", none, Soft::kOpCreateTexture, 1, 1, false, "WD8"},
        {"managed lock", none, Soft::kOpLock, 1, 1, true, "WD9"},
        {"managed unlock", none, Soft::kOpUnlock, 1, 1, true, "WD10"},
        {"read back", none, Soft::kOpReadBack, 1, 0, true, "WD11"},
    };
    for (const Case& c : cases) {
        std::vector<Soft::AdapterInfo> adapters{TestAdapter("one")};
        c.machine(adapters);
        // The lambda captures the vector by value, so the machine keeps its own copy after this
        // iteration's vector is destroyed.
        Soft::System::SetMachine([adapters] { return adapters; });
        // Clears any failure still pending from the previous case, e.g. a -1 count that never ran
        // out.
        Soft::ClearFailures();
        // kOpCount marks a case with no planned failure; such a case fails only through its
        // machine change.
        if (c.failing != Soft::kOpCount)
            Soft::FailNext(c.failing, c.count, c.skip);
        EXPECT_EQ(BoxCode(ProbeDevice(c.buffering)), c.expected) << c.what;
    }
}

TEST_F(ProbeFixture, TheFurthestAdapterDecidesAndAPassingOneIsChosen)
{
    // The first adapter gets further (to device creation) than the second
    // (512-pixel textures): the code is the first's.
    std::vector<Soft::AdapterInfo> adapters{TestAdapter("a"), TestAdapter("b")};
    // The second adapter is capped at 512-pixel textures, which stops it at the HS6 check, earlier
    // than the first adapter's device creation.
    adapters[1].caps.maxTextureHeight = 512;
    Soft::System::SetMachine([adapters] { return adapters; });
    // The -1 count fails device creation on every adapter, so the first adapter reaches HS9 and
    // the second stops at HS6; the reported code is the one from further along.
    Soft::FailNext(Soft::kOpCreateDevice, -1);
    EXPECT_EQ(BoxCode(ProbeDevice(true)), "HS9");

    // The first fails at device creation, the second passes.
    adapters[1].caps.maxTextureHeight = 4096;
    // The machine is set again because the earlier lambda holds the copy that still has the
    // 512-pixel cap.
    Soft::System::SetMachine([adapters] { return adapters; });
    Soft::ClearFailures();
    // A count of 1 fails only the first adapter's device creation, so the second adapter is tried
    // and chosen.
    Soft::FailNext(Soft::kOpCreateDevice, 1);
    const DeviceProbeResult result = ProbeDevice(true);
    EXPECT_EQ(result.step, 0);
    EXPECT_EQ(result.adapter, 1);
}

TEST_F(ProbeFixture, WithoutBufferingNothingIsRenderedIntoATexture)
{
    // The read-back of the render target never happens.
    Soft::FailNext(Soft::kOpReadBack, -1);
    // Read-back and copy are failed on every call: the unbuffered probe still passes, so it uses
    // neither, while the buffered probe stops first at the copy (WD7).
    Soft::FailNext(Soft::kOpUpdate, -1);
    EXPECT_EQ(ProbeDevice(false).step, 0);
    EXPECT_EQ(BoxCode(ProbeDevice(true)), "WD7");
}

TEST_F(ProbeFixture, TheDummyVideoDriverIsNoDisplayDriver)
{
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = previous ? previous : "";
    // The video subsystem is shut down completely, including the count taken in SetUp, so the next
    // initialisation uses the driver chosen through the environment.
    while (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(BoxCode(ProbeDevice(true)), "ND");
    // SDL is shut down again so the dummy driver does not stay active before the variable is
    // restored.
    while (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (saved.empty())
        unsetenv("SDL_VIDEODRIVER");
    else
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}
