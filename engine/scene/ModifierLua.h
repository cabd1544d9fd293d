#pragma once
// Steps that run script code when their turn comes.

#include "engine/core/base/RefCount.h"
#include "engine/core/base/UTF8String.h"
#include "engine/scene/Modifier.h"
#include "engine/script/LuaVar.h"

#include <memory>

namespace Ov2 {

// Calls a Lua function once, with the target's self table (no argument
// without a target).
class ModifierLuaFunction : public Modifier
{
public:
    explicit ModifierLuaFunction(const LuaVar& function) : m_Function(function) {}

    void Update(int ms) override;
    void Finish() override;
    std::string ToString() const override;

    // The function's first result; nil when the call fails (reported).
    LuaVar Call();

    static std::shared_ptr<ModifierLuaFunction> Create(GameNode* node, const LuaVar& function);

private:
    LuaVar m_Function;
};

// Calls the function every frame until it returns nil or false; completing
// it calls the function once more.
class ModifierLuaFunctionDelay : public ModifierLuaFunction
{
public:
    using ModifierLuaFunction::ModifierLuaFunction;

    void Update(int ms) override;
};

// Builds a node from a description table through the object factory and
// appends it, when it is a sprite, to the target.
class ModifierLuaNewChild : public Modifier
{
public:
    explicit ModifierLuaNewChild(const LuaVar& description) : m_Description(description) {}

    void Update(int ms) override;
    void Finish() override;
    std::string ToString() const override;

private:
    LuaVar m_Description;
};

// Sends a command to the target's OnCommand once; the sender is held weakly.
class ModifierLuaSendCommand : public Modifier
{
public:
    ModifierLuaSendCommand(const UTF8String& command, GameNode* sender);

    void Update(int ms) override;
    void Finish() override;
    std::string ToString() const override;

private:
    WeakPtr<GameNode> m_Sender;
    UTF8String m_Command;
};

} // namespace Ov2
