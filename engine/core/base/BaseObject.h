#pragma once

#include <memory>

namespace Ov2 {

// Base of shared engine objects: owned through std::shared_ptr, with a weak
// reference to itself (shared_from_this).
class BaseObject : public std::enable_shared_from_this<BaseObject>
{
public:
    virtual ~BaseObject() = default;
};

} // namespace Ov2
