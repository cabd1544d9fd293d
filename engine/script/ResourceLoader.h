#pragma once
// The seam between resources and their file decoders. A decoder is shared
// by every resource of the same file: a resource asks the resource manager
// (RegisterLoader) for the live decoder of its source while its section is
// queued, and the decoder then does its work inside the resource's Load,
// which runs on the loader thread or on the thread that looks it up first,
// always under the manager's member lock.

namespace Ov2 {

class Loader {
public:
    virtual ~Loader() = default;

    // Whether both decode the same file (and so can stand for each other).
    virtual bool IsSameSource(const Loader& other) const = 0;
};

} // namespace Ov2
