/*
 * Switches are kept in a program-wide list of live instances, and radio grouping walks that list:
 * each constructor adds the switch and the destructor removes it. Checking a switch with a group
 * other than -1 unchecks every other switch in the same group, and each actual change calls the
 * script's "checkedChanged". Releasing the left button over a pressed, enabled switch toggles it,
 * except that a checked grouped switch stays checked. The release then calls the native callback,
 * plays the "on" or "off" sound and calls the script's "onClick". While checked, the switch shows
 * frames offset from the ones the button picks.
 */
#include "engine/gui/Switch.h"

#include "engine/core/base/StringUtils.h"
#include "engine/scene/Image.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

#include <algorithm>

namespace Ov2 {

namespace {

OvVector<Switch*>& Switches()
{
    // This function-local static is built on first use. Its raw pointers stay valid only because
    // each destructor removes its own entry.
    static OvVector<Switch*> switches;
    return switches;
}

} // namespace

const OvVector<Switch*>& Switch::GetAllSwitches()
{
    return Switches();
}

Switch::Switch(float x, float y, BaseObject* target, NativeFunction click, const std::shared_ptr<Image>& image)
    : Button(x, y, target, click, image)
{
    Switches().PushBack(this);
}

Switch::~Switch()
{
    OvVector<Switch*>& all = Switches();
    for (int32_t i = 0; i < all.Size(); ++i) {
        if (all[i] == this) {
            // Only one entry is removed, matching the single push in the constructor.
            all.Erase(all.begin() + i);
            break;
        }
    }
    m_LabelNode.Reset();
}

void Switch::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Button::SetupFromProperties(node);
    if (!node)
        return;
    if (node->HasChild("groupid"))
        m_Group = ParseInt(node->GetString("groupid"));
    if (node->HasChild("checked"))
        SetChecked(node->GetBool("checked"));
    if (node->HasChild("onsound"))
        SetSoundName("on", node->GetString("onsound"));
    if (node->HasChild("offsound"))
        SetSoundName("off", node->GetString("offsound"));
}

void Switch::SetupFromLua(const LuaVar& table)
{
    Button::SetupFromLua(table);
    if (!table.IsTable())
        return;
    // The group is read before "checked" so that the radio rule applies to the checked value that
    // follows.
    table.GetInt("group", m_Group);
    bool checked = false;
    if (table.TryGetBoolField("checked", checked))
        SetChecked(checked);
    std::string sound;
    if (table.GetString("onsound|onSound", sound))
        SetSoundName("on", sound);
    if (table.GetString("offsound|offSound", sound))
        SetSoundName("off", sound);
}

void Switch::Reset()
{
    Button::Reset();
    // Leaving every group is expressed as -1, and the caption node is marked obsolete before it is
    // dropped.
    m_Group = -1;
    if (m_LabelNode)
        m_LabelNode->SetObsolete(true);
    m_LabelNode.Reset();
}

void Switch::SaveToLua(LuaVar& table)
{
    Button::SaveToLua(table);
    if (!table.IsTable())
        return;
    // Default values, group -1 and unchecked, are not written.
    if (m_Group != -1)
        table["group"].Set(table.FromInt(m_Group));
    if (IsChecked())
        table["checked"].Set(table.FromBool(true));
    const std::string on = GetSoundName("on"), off = GetSoundName("off");
    if (!on.empty())
        table["onSound"].Set(table.FromString(on));
    if (!off.empty())
        table["offSound"].Set(table.FromString(off));
}

bool Switch::IsInside(float x, float y)
{
    if (m_LabelNode && m_LabelNode->IsInside(x, y))
        return true;
    return Button::IsInside(x, y);
}

void Switch::UpdateState()
{
    Button::UpdateState();
    if (!IsChecked())
        return;
    const std::shared_ptr<Image> image = GetImage();
    const int frames = image ? image->GetFrameCount() : 0;
    // The checked frame is the button's frame plus 3 for an image with exactly 6 frames, and plus
    // 4 otherwise. Frame 1 of a 6-frame image becomes 4; frame 2 of a 4-frame image would be 6,
    // which is clamped to 3.
    int frame = GetFrame() + (frames == 6 ? 3 : 4);
    // A frame the image lacks would show nothing.
    if (image && frame >= frames)
        frame = std::max(frames - 1, 0);
    SetFrame(frame);
}

void Switch::SetChecked(bool checked)
{
    // An unchanged state returns at once, without a callback, and this also ends the recursion
    // through the group.
    if (IsChecked() == checked)
        return;
    if (checked && m_Group != -1) {
        // A copy: a callback may create or destroy switches.
        const OvVector<Switch*> all = Switches();
        for (int32_t i = 0; i < all.Size(); ++i) {
            // Each other member runs its own "checkedChanged" before this switch's flag is set.
            if (all[i] != this && all[i]->m_Group == m_Group)
                all[i]->SetChecked(false);
        }
    }
    SetStateFlag(StateChecked, checked);
    const LuaVar& self = GetLuaSelf();
    if (self.IsTable()) {
        const LuaVar callback = self.Get("checkedChanged");
        if (callback.IsFunction())
            CallLua(callback, this);
    }
}

bool Switch::OnLeftUp(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    const bool inside = IsInside(mouse->x, mouse->y);
    bool consumed = false, hover = false;
    if (inside && !IsEnabled()) {
        PlaySound("disabled");
        hover = true;
    } else if (inside && (GetStateFlags() & StatePressed)) {
        // This reference keeps the switch alive if a callback destroys it during the release.
        const SmartPtr<GameNode> keep(this);
        // A checked switch in a group cannot be unchecked by a click, but it still receives
        // "onClick".
        if (m_Group == -1 || !IsChecked()) {
            SetChecked(!IsChecked());
            CallNative(this);
            PlaySound(IsChecked() ? "on" : "off");
        }
        const LuaVar& self = GetLuaSelf();
        if (self.IsTable()) {
            const LuaVar onClick = self.Get("onClick");
            if (onClick.IsFunction())
                CallLua(onClick, this);
        }
        consumed = true;
    } else if (inside) {
        hover = true;
    }
    // The pressed flag is always cleared. Hover stays on only when the pointer is inside and the
    // click was not consumed.
    SetStateFlag(StateOver, hover);
    SetStateFlag(StatePressed, false);
    return consumed;
}

} // namespace Ov2
