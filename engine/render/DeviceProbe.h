#pragma once

namespace Ov2 {

// The outcome of the start-up test of the software device: the step that
// failed (0 passed, 1 display driver, 2 device library, 3 adapter and
// device, 4 textures and drawing; the hardware check's step numbers) and
// its code (0: the step has none).
struct DeviceProbeResult {
    int step = 0;
    int code = 0;
    // The adapter that passed, -1 when none did.
    int adapter = -1;
};

// Runs the test: a real display driver, the device library, an adapter
// that gets through every stage, then textures of 1024 x 1024 pixels and,
// with usingBuffering, rendering into one.
DeviceProbeResult ProbeDevice(bool usingBuffering);

} // namespace Ov2
