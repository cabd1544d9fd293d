#pragma once
// Check boxes and radio buttons: a button with a checked state that a click
// toggles, "on" and "off" sounds, radio groups across the whole program and
// an optional caption node whose area counts as the switch's.

#include "engine/core/base/OvVector.h"
#include "engine/gui/Button.h"

namespace Ov2 {

class Switch : public Button
{
public:
    // Makes switches for the object factory ("Switch").
    class _Factory : public SetupNodeFactory<Switch> {};

    Switch(float x = 0.0f, float y = 0.0f, BaseObject* target = nullptr, NativeFunction click = nullptr,
           const std::shared_ptr<Image>& image = nullptr);
    ~Switch() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void SaveToLua(LuaVar& table) override;
    bool IsInside(float x, float y) override;
    void UpdateState() override;
    bool OnLeftUp(const MouseMessageData* mouse) override;

    // Checking a member of a group unchecks the others; a change calls the
    // script's "checkedChanged".
    virtual void SetChecked(bool checked);

    bool IsChecked() const { return (GetStateFlags() & StateChecked) != 0; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group; }
    void SetLabelNode(GameNode* node) { m_LabelNode = node; }
    GameNode* GetLabelNode() const { return m_LabelNode.Get(); }

    // Every live switch, in order of construction.
    static const OvVector<Switch*>& GetAllSwitches();

private:
    int m_Group = -1;
    SmartPtr<GameNode> m_LabelNode;
};

} // namespace Ov2
