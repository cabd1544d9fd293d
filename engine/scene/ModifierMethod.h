#pragma once
// Steps that call a member function of a native object when their turn comes.

#include "engine/core/base/ToStringable.h"
#include "engine/scene/Modifier.h"
#include "engine/scene/ObjectRef.h"

#include <memory>
#include <string>
#include <type_traits>

namespace Ov2 {

class iInputListener;

// The common part: the object, held as weakly as its kind allows. A step
// whose object is a scene node (or lives inside one) is cancelled when that
// node goes away, so it never calls a dead object.
template <class T>
class ModifierObjectCall : public Modifier
{
public:
    explicit ModifierObjectCall(T* object) : m_Object(object) { m_Ref.Set(object); }

    void Update(int) override { Finish(); }

    void Finish() override
    {
        if (HasFinishedBit())
            return;
        SetFinishedBit();
        if (m_Object && m_Ref.IsAlive())
            Call(*m_Object);
    }

    void OnNodeRemoved(GameNode* node) override
    {
        if (!IsCancelled() && node && node == m_Ref.GetNodeAddress()) {
            m_Object = nullptr;
            m_Ref.Reset();
            SetCancelled(true);
        }
        Modifier::OnNodeRemoved(node);
    }

    std::string ToString() const override
    {
        std::string text = Modifier::ToString();
        if constexpr (std::is_polymorphic_v<T>) {
            if (!IsCancelled() && m_Object && m_Ref.IsAlive())
                if (auto* described = dynamic_cast<const ToStringable*>(m_Object))
                    text += "on <" + described->ToShortString() + "> ";
        }
        return text;
    }

    T* GetObject() const { return m_Object; }

protected:
    virtual void Call(T& object) = 0;

    // The object becomes the target when it is a scene node.
    template <class Step>
    static std::shared_ptr<Step> Bind(const std::shared_ptr<Step>& step, T* object)
    {
        if constexpr (std::is_polymorphic_v<T>)
            step->SetTarget(dynamic_cast<GameNode*>(object));
        return step;
    }

private:
    T* m_Object;
    ObjectRef m_Ref;
};

// Calls a member function without arguments.
template <class T>
class ModifierMethod : public ModifierObjectCall<T>
{
public:
    using Member = void (T::*)();

    ModifierMethod(T* object, Member member) : ModifierObjectCall<T>(object), m_Member(member) {}

    static std::shared_ptr<ModifierMethod> Create(T* object, Member member)
    {
        return ModifierObjectCall<T>::Bind(std::make_shared<ModifierMethod>(object, member), object);
    }

protected:
    void Call(T& object) override { (object.*m_Member)(); }

private:
    Member m_Member;
};

// Calls a member function with one argument, kept by value (also when the
// member takes a reference).
template <class T, class P>
class ModifierMethodParam : public ModifierObjectCall<T>
{
public:
    using Member = void (T::*)(P);
    using Value = std::decay_t<P>;

    ModifierMethodParam(T* object, Member member, Value argument)
        : ModifierObjectCall<T>(object)
        , m_Member(member)
        , m_Argument(std::move(argument))
    {
    }

    static std::shared_ptr<ModifierMethodParam> Create(T* object, Value argument, Member member)
    {
        return ModifierObjectCall<T>::Bind(std::make_shared<ModifierMethodParam>(object, member, std::move(argument)),
                                           object);
    }

    // A step calling the member with the text, appended as the last child of
    // parent (when given).
    static std::shared_ptr<ModifierMethodParam> CreateWithText(T* object, Member member, const Value& text,
                                                               const ModifierPtr& parent)
    {
        std::shared_ptr<ModifierMethodParam> step = Create(object, text, member);
        if (parent)
            parent->AddChild(step);
        return step;
    }
    // The same with "playTrack track=OBJECT_HIGHLIGHT" (a layout's command).
    static std::shared_ptr<ModifierMethodParam> CreateHighlightTrack(T* object, Member member,
                                                                     const ModifierPtr& parent)
    {
        return CreateWithText(object, member, "playTrack track=OBJECT_HIGHLIGHT", parent);
    }

    // Switches the listener's input off (setInputActive(false)); only for
    // ModifierMethodParam<iInputListener, bool>.
    static std::shared_ptr<ModifierMethodParam> CreateInputOff(iInputListener* listener);

    const Value& GetArgument() const { return m_Argument; }

protected:
    void Call(T& object) override { (object.*m_Member)(m_Argument); }

private:
    Member m_Member;
    Value m_Argument;
};

// Calls a member function taking a const reference with a copy kept in the step.
template <class T, class P>
using ModifierMethodParamRef = ModifierMethodParam<T, const P&>;

template <>
std::shared_ptr<ModifierMethodParam<iInputListener, bool>>
ModifierMethodParam<iInputListener, bool>::CreateInputOff(iInputListener* listener);

} // namespace Ov2
