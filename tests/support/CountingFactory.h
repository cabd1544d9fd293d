#pragma once
// A factory of some other class of the game that counts what it makes: a
// player file must never make it build anything.

#include "engine/core/base/BaseObject.h"
#include "engine/script/ObjectFactory.h"

#include <memory>

namespace test {

class CountingFactory : public Ov2::SharedFactory {
public:
    std::shared_ptr<Ov2::BaseObject> CreateFromLua(const Ov2::LuaVar&) override { return Made(); }
    std::shared_ptr<Ov2::BaseObject> CreateFromProperties(const Ov2::PropertyPtr&) override { return Made(); }

    int made = 0;

private:
    std::shared_ptr<Ov2::BaseObject> Made()
    {
        ++made;
        return std::make_shared<Ov2::BaseObject>();
    }
};

} // namespace test
