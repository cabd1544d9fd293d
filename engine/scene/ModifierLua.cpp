/*
 * Runs script work as animation steps. Each one-shot step does its work once in Finish, guarded by
 * the finished bit, and its Update only calls Finish, so the work runs on the first frame or when
 * the step is completed early. The delayed function step instead calls its function every frame
 * until the result is falsy.
 */
#include "engine/scene/ModifierLua.h"

#include "engine/core/base/StringUtils.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ObjectFactory.h"

namespace Ov2 {

// ModifierLuaFunction

void ModifierLuaFunction::Update(int)
{
    Finish();
}

void ModifierLuaFunction::Finish()
{
    if (HasFinishedBit())
        return;
    SetFinishedBit();
    Call();
}

LuaVar ModifierLuaFunction::Call()
{
    // With a target, the function receives the node's Lua self table as its one argument.
    if (SmartPtr<GameNode> target = GetTarget())
        return m_Function.Call(target->GetLuaSelf());
    return m_Function.Call();
}

std::string ModifierLuaFunction::ToString() const
{
    return Modifier::ToString() + m_Function.Dump("") + "; ";
}

std::shared_ptr<ModifierLuaFunction> ModifierLuaFunction::Create(GameNode* node, const LuaVar& function)
{
    auto step = std::make_shared<ModifierLuaFunction>(function);
    step->SetTarget(node);
    return step;
}

// ModifierLuaFunctionDelay

void ModifierLuaFunctionDelay::Update(int)
{
    if (HasFinishedBit())
        return;
    // The bit is set directly rather than through Finish, because Finish would call the function
    // once more after it has already returned nil or false.
    if (!Call().IsTrue())
        SetFinishedBit();
}

// ModifierLuaNewChild

void ModifierLuaNewChild::Update(int)
{
    Finish();
}

void ModifierLuaNewChild::Finish()
{
    if (HasFinishedBit())
        return;
    // The step is marked finished before the build, so a missing target or factory ends it instead
    // of retrying on every frame.
    SetFinishedBit();
    SmartPtr<GameNode> target = GetTarget();
    std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (!target || !factory)
        return;
    SmartPtr<GameNode> child = factory->CreateNodeFromLua(m_Description);
    // Only a sprite is added under the target; any other node is left unattached.
    if (dynamic_cast<Sprite*>(child.Get()))
        GameNode::AddChild(child.Get(), target.Get());
}

std::string ModifierLuaNewChild::ToString() const
{
    return Modifier::ToString() + StringFormat("%X; ", unsigned(m_Description.ToInt()));
}

// ModifierLuaSendCommand

ModifierLuaSendCommand::ModifierLuaSendCommand(const UTF8String& command, GameNode* sender)
    : m_Sender(sender)
    , m_Command(command)
{
}

void ModifierLuaSendCommand::Update(int)
{
    Finish();
}

void ModifierLuaSendCommand::Finish()
{
    if (HasFinishedBit())
        return;
    SetFinishedBit();
    if (SmartPtr<GameNode> target = GetTarget()) {
        SmartPtr<GameNode> sender = m_Sender.Lock();
        target->OnCommand(m_Command, sender.Get());
    }
    // After the one send, the step drops its target and sender, so it no longer refers to either
    // node.
    ClearTarget();
    m_Sender.Reset();
}

std::string ModifierLuaSendCommand::ToString() const
{
    return Modifier::ToString() + "cmd=" + static_cast<const std::string&>(m_Command) + "; ";
}

} // namespace Ov2
