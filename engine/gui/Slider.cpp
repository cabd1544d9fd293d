/*
 * Maps a value in a range linearly onto a straight track from (m_MinX, m_MinY) to (m_MaxX,
 * m_MaxY), placing the knob by moving a holder node that the knob sits under. Dragging works the
 * other way: the pointer is projected onto the track and the value is derived from how far along
 * it lies. Step buttons get native callbacks that call StepUp or StepDown on the slider. Setup
 * attaches the holder before the base setup and places the knob once it is set. SetValue and
 * DragTo report through ReportValue, which invokes the script's "valueChanged".
 */
#include "engine/gui/Slider.h"

#include "engine/core/base/MathUtils.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Button.h"
#include "engine/platform/Log.h"
#include "engine/scene/AnchorPoint.h"
#include "engine/scene/SceneServices.h"
#include "engine/core/base/InputListener.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <cmath>

namespace Ov2 {

namespace {

// Installed on a step button by ReplaceStepButton; the target is the slider.
int StepDownCallback(BaseObject* target, BaseObject*)
{
    if (auto* slider = dynamic_cast<Slider*>(target))
        slider->StepDown();
    return 0;
}

int StepUpCallback(BaseObject* target, BaseObject*)
{
    if (auto* slider = dynamic_cast<Slider*>(target))
        slider->StepUp();
    return 0;
}

SmartPtr<Button> ButtonFromProperties(const std::shared_ptr<PropertyNode>& node, const char* key)
{
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    const PropertyPtr description = node->GetChild(key);
    // An empty pointer comes back when there is no factory, no description under the key, or the
    // made node is not a Button.
    if (!factory || !description)
        return SmartPtr<Button>();
    const SmartPtr<GameNode> made = factory->CreateNode(description);
    return SmartPtr<Button>(dynamic_cast<Button*>(made.Get()));
}

} // namespace

// The holder is made here but joins the tree only in setup, through AttachKnobHolder.
Slider::Slider()
    : Sprite(0.0f, 0.0f, 0.0f, 0.0f)
    , m_KnobHolder(new GameNode())
{
}

Slider::~Slider()
{
    m_IncButton.Reset();
    m_DecButton.Reset();
    m_Knob.Reset();
    m_KnobHolder.Reset();
}

void Slider::AttachKnobHolder()
{
    // The parent check keeps repeated setup from adding the holder twice.
    if (!m_KnobHolder->GetParent())
        GameNode::AddChild(m_KnobHolder.Get(), this);
}

void Slider::SetKnob(Button* knob)
{
    // Setting the same knob again would otherwise mark it obsolete while keeping it.
    if (knob == m_Knob.Get())
        return;
    if (m_Knob)
        m_Knob->SetObsolete(true);
    m_Knob = knob;
    if (!knob)
        return;
    // The slider alone handles the pointer.
    if (knob->IsSelfInputActive())
        knob->SetSelfInputActive(false);
    GameNode::AddChild(knob, m_KnobHolder.Get());
    // Repositions the holder for the current value; the value is unchanged, so nothing is
    // reported.
    SetValue(m_Value);
}

void Slider::ReplaceStepButton(SmartPtr<Button>& slot, Button* button, NativeFunction step)
{
    // A replaced button is marked obsolete before the slot takes the new one.
    if (slot)
        slot->SetObsolete(true);
    slot = button;
    if (!button)
        return;
    button->SetTarget(this);
    button->m_NativeFunction = step;
    GameNode::AddChild(button, this);
}

void Slider::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    // Attached before the base setup so the holder exists as a child whatever the description
    // holds.
    AttachKnobHolder();
    Sprite::SetupFromProperties(node);
    if (!node)
        return;
    auto number = [&node](const char* key, float& out) {
        if (!node->HasChild(key))
            return false;
        out = float(ParseDouble(node->GetString(key)));
        return true;
    };
    if (node->HasChild("enabled"))
        SetEnabled(node->GetBool("enabled"));
    if (number("minvalue", m_MinValue))
        UpdateKnob();
    if (number("maxvalue", m_MaxValue))
        UpdateKnob();
    if (node->HasChild("vertical"))
        m_Vertical = node->GetBool("vertical");
    bool track = number("minx", m_MinX);
    // Each lookup is called before the || so all four keys are read; the flag records whether any
    // was given.
    track = number("miny", m_MinY) || track;
    track = number("maxx", m_MaxX) || track;
    track = number("maxy", m_MaxY) || track;
    if (node->HasChild("button")) {
        if (SmartPtr<Button> knob = ButtonFromProperties(node, "button"))
            SetKnob(knob.Get());
    }
    if (node->HasChild("incbutton"))
        ReplaceStepButton(m_IncButton, ButtonFromProperties(node, "incbutton").Get(), &StepUpCallback);
    if (node->HasChild("decbutton"))
        ReplaceStepButton(m_DecButton, ButtonFromProperties(node, "decbutton").Get(), &StepDownCallback);
    // With no track keys the track is fitted after the knob is set, so the knob's size is counted.
    if (!track)
        FitTrack();
}

void Slider::SetupFromLua(const LuaVar& table)
{
    AttachKnobHolder();
    Sprite::SetupFromLua(table);
    if (!table.IsTable())
        return;
    iInputListener::SetupFromLua(table);
    SmartPtr<Button> knob;
    const LuaVar knobValue = table.Get("button");
    if (knobValue.IsTable()) {
        // The knob may be a C++ object already carried by the table or a description for the
        // factory. An object that is not a Button is refused with a log line.
        if (void* object = knobValue.ToCppObject()) {
            knob = LuaObject::Cast<Button>(object);
            if (!knob)
                LogPrintf("Slider \"%s\": the knob is no button and is refused\n", GetName().c_str());
        } else if (const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock()) {
            const SmartPtr<GameNode> made = factory->CreateNodeFromLua(knobValue);
            knob = dynamic_cast<Button*>(made.Get());
        }
    }
    bool flag = false;
    if (table.TryGetBoolField("enabled", flag))
        SetEnabled(flag);
    if (table.TryGetBoolField("vertical", flag))
        m_Vertical = flag;
    // Each key names two spellings; a missing key leaves the field as it was.
    table.GetFloat("minx|minX", m_MinX);
    table.GetFloat("miny|minY", m_MinY);
    table.GetFloat("maxx|maxX", m_MaxX);
    table.GetFloat("maxy|maxY", m_MaxY);
    if (table.GetFloat("minvalue|minValue", m_MinValue))
        UpdateKnob();
    if (table.GetFloat("maxvalue|maxValue", m_MaxValue))
        UpdateKnob();
    float value = 0.0f;
    // The value is set before the knob is attached; SetKnob then places the new knob for it.
    if (table.GetFloat("value", value))
        SetValue(value);
    if (knob)
        SetKnob(knob.Get());
    // Step buttons are not created from Lua here, only placed. The track is not fitted either, so
    // a Lua slider with no track keeps its knob at the origin.
    PlaceStepButtons();
    UpdateKnob();
}

void Slider::Reset()
{
    Sprite::Reset();
    ResetFlags();
    m_Enabled = true;
    m_Value = m_MinValue = 0.0f;
    m_MaxValue = 1.0f;
    m_Vertical = false;
    m_MinX = m_MinY = m_MaxX = m_MaxY = 0.0f;
    m_GrabX = m_GrabY = 0.0f;
    // The knob and step buttons are marked obsolete and their slots emptied; the holder stays.
    for (SmartPtr<Button>* slot : {&m_Knob, &m_IncButton, &m_DecButton}) {
        if (*slot)
            (*slot)->SetObsolete(true);
        slot->Reset();
    }
}

void Slider::SaveToLua(LuaVar& table)
{
    Sprite::SaveToLua(table);
    if (!table.IsTable())
        return;
    iInputListener::SaveToLua(table);
    // Only values that differ from the defaults restored by Reset are written, in camelCase, which
    // SetupFromLua accepts.
    if (!m_Enabled)
        table["enabled"].Set(table.FromBool(false));
    if (m_Vertical)
        table["vertical"].Set(table.FromBool(true));
    const std::pair<const char*, float> numbers[] = {{"minX", m_MinX},         {"minY", m_MinY},
                                                     {"maxX", m_MaxX},         {"maxY", m_MaxY},
                                                     {"minValue", m_MinValue}, {"value", m_Value}};
    for (const auto& number : numbers) {
        if (number.second != 0.0f)
            table[number.first].SetFloat(number.second);
    }
    if (m_MaxValue != 1.0f)
        table["maxValue"].SetFloat(m_MaxValue);
}

// ---------------------------------------------------------------------------
// Value and knob

float Slider::Fraction() const
{
    const float range = m_MaxValue - m_MinValue;
    // An empty range would give no number at all.
    if (range == 0.0f)
        return 0.0f;
    // The absolute value keeps the fraction non-negative: a value of -2 in a range of 0 to 10
    // gives 0.2.
    return std::fabs((m_Value - m_MinValue) / range);
}

void Slider::ReportValue()
{
    const LuaVar& self = GetLuaSelf();
    // Without a Lua table, Invoke gets an empty value.
    Invoke(self.IsTable() ? self.Get("valueChanged") : LuaVar(), this);
}

void Slider::SetValue(float value)
{
    const float previous = m_Value;
    m_Value = value;
    // The knob moves on every call, but the script hears only of a change.
    UpdateKnob();
    if (value != previous)
        ReportValue();
}

void Slider::SetEnabled(bool enabled)
{
    // The step and knob buttons take the new state only when it changes.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    for (Button* button : {m_Knob.Get(), m_IncButton.Get(), m_DecButton.Get()}) {
        if (button)
            button->SetEnabled(enabled);
    }
}

void Slider::SetTrack(float minX, float minY, float maxX, float maxY)
{
    m_MinX = minX;
    m_MinY = minY;
    m_MaxX = maxX;
    m_MaxY = maxY;
    UpdateKnob();
}

void Slider::SetRange(float minimum, float maximum)
{
    m_MinValue = minimum;
    m_MaxValue = maximum;
    UpdateKnob();
}

void Slider::UpdateKnob()
{
    const float f = Fraction();
    // Linear placement: with a track from (10, 5) to (110, 5), a range of 0 to 10 and a value of
    // 2.5, f is 0.25 and the holder goes to (35, 5).
    m_KnobHolder->SetX(m_MinX + f * (m_MaxX - m_MinX));
    m_KnobHolder->SetY(m_MinY + f * (m_MaxY - m_MinY));
}

void Slider::FitTrack()
{
    const float width = GetWidth(), height = GetHeight();
    const float knobWidth = m_Knob ? m_Knob->GetWidth() : 0.0f;
    const float knobHeight = m_Knob ? m_Knob->GetHeight() : 0.0f;
    if (m_Vertical) {
        // Vertical: centered across the width, with the ends inset by half the knob height so the
        // knob stays inside; 100 high with a 20 high knob gives 10 to 90.
        m_MinX = m_MaxX = width / 2.0f;
        m_MinY = knobHeight / 2.0f;
        m_MaxY = height - knobHeight / 2.0f;
    } else {
        m_MinY = m_MaxY = height / 2.0f;
        m_MinX = knobWidth / 2.0f;
        m_MaxX = width - knobWidth / 2.0f;
    }
    UpdateKnob();
}

void Slider::PlaceStepButtons()
{
    const float width = GetWidth(), height = GetHeight();
    if (m_DecButton) {
        // The decrement button goes at the start edge (x 0, or y 0 when vertical) and the
        // increment button at the far edge, each centered across the slider. That is why
        // GetTotalWidth and GetTotalHeight add their sizes.
        m_DecButton->SetAnchorPoint(m_Vertical ? AnchorPoint::Bottom : AnchorPoint::Right);
        m_DecButton->SetPosition(m_Vertical ? width / 2.0f : 0.0f, m_Vertical ? 0.0f : height / 2.0f);
    }
    if (m_IncButton) {
        m_IncButton->SetAnchorPoint(m_Vertical ? AnchorPoint::Top : AnchorPoint::Left);
        m_IncButton->SetPosition(m_Vertical ? width / 2.0f : width, m_Vertical ? height : height / 2.0f);
    }
}

void Slider::StepDown()
{
    // A step is a tenth of the range, clamped at the ends: in 0 to 1, 0.95 steps up to 1, not
    // 1.05.
    const float step = (m_MaxValue - m_MinValue) / 10.0f;
    float value = m_Value - step;
    if (value < m_MinValue)
        value = m_MinValue;
    SetValue(value);
}

void Slider::StepUp()
{
    const float step = (m_MaxValue - m_MinValue) / 10.0f;
    float value = m_Value + step;
    if (value > m_MaxValue)
        value = m_MaxValue;
    SetValue(value);
}

float Slider::GetTotalWidth() const
{
    float total = GetWidth();
    // Step buttons add to the width only when they lie along it, that is for a horizontal slider.
    if (!m_Vertical) {
        if (m_DecButton)
            total += m_DecButton->GetWidth();
        if (m_IncButton)
            total += m_IncButton->GetWidth();
    }
    return total;
}

float Slider::GetTotalHeight() const
{
    float total = GetHeight();
    if (m_Vertical) {
        if (m_DecButton)
            total += m_DecButton->GetHeight();
        if (m_IncButton)
            total += m_IncButton->GetHeight();
    }
    return total;
}

void Slider::DragTo(float x, float y)
{
    const PointF start(m_MinX, m_MinY), end(m_MaxX, m_MaxY);
    PointF onTrack;
    // The grab point is subtracted first: it is the slider's global origin, plus the pointer's
    // offset from the holder when the knob was grabbed. The pointer is thereby turned into the
    // slider's own coordinates, so the knob keeps that offset instead of jumping to the pointer.
    ProjectPointOnSegment(start, end, &onTrack, PointF(x - m_GrabX, y - m_GrabY));
    m_KnobHolder->SetX(onTrack.x);
    m_KnobHolder->SetY(onTrack.y);
    const float length = std::hypot(end.x - start.x, end.y - start.y);
    const float travelled = std::hypot(onTrack.x - start.x, onTrack.y - start.y);
    // A track without length leaves the value at the minimum.
    const float fraction = length > 0.0f ? travelled / length : 0.0f;
    // The value comes from the distance along the track: 30 along a 100 long track in a range of 0
    // to 10 gives 3. It is written directly and reported even when unchanged.
    m_Value = m_MinValue + fraction * (m_MaxValue - m_MinValue);
    ReportValue();
}

// ---------------------------------------------------------------------------
// Input

bool Slider::IsOnKnob(float x, float y) const
{
    return m_Knob && m_Knob->IsInside(x, y);
}

bool Slider::OnMouseMove(const MouseMessageData* mouse)
{
    if (!mouse || !m_Enabled || !m_Knob)
        return false;
    // While the knob is pressed, moves drag it; otherwise they only update its hover state. Moves
    // are never consumed.
    if (m_Knob->GetStateFlags() & Button::StatePressed)
        DragTo(mouse->x, mouse->y);
    else
        m_Knob->SetStateFlag(Button::StateOver, IsOnKnob(mouse->x, mouse->y));
    return false;
}

bool Slider::OnLeftDown(const MouseMessageData* mouse)
{
    if (!mouse || !m_Enabled)
        return false;
    const bool onKnob = IsOnKnob(mouse->x, mouse->y);
    if (!onKnob && !IsInside(mouse->x, mouse->y))
        return false;
    // A press on the track but off the knob leaves the grab point at the slider's origin, so the
    // knob jumps to the nearest track point.
    const PointF origin = GetGlobalPosition();
    m_GrabX = origin.x;
    m_GrabY = origin.y;
    if (onKnob) {
        const PointF holder = m_KnobHolder->GetGlobalPosition();
        m_GrabX += mouse->x - holder.x;
        m_GrabY += mouse->y - holder.y;
    }
    DragTo(mouse->x, mouse->y);
    if (m_Knob) {
        m_Knob->SetStateFlag(Button::StatePressed, true);
        m_Knob->SetStateFlag(Button::StateOver, true);
    }
    return true;
}

bool Slider::OnLeftUp(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    const bool onKnob = IsOnKnob(mouse->x, mouse->y);
    const bool pressed = m_Knob && (m_Knob->GetStateFlags() & Button::StatePressed);
    // The release counts only when the slider is enabled, the pointer is over it or its knob, and
    // the knob was pressed. The knob's states are cleared in any case.
    const bool consumed = m_Enabled && (onKnob || IsInside(mouse->x, mouse->y)) && pressed;
    if (m_Knob) {
        m_Knob->SetStateFlag(Button::StateOver, onKnob);
        m_Knob->SetStateFlag(Button::StatePressed, false);
    }
    return consumed;
}

} // namespace Ov2
