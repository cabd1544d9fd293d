#pragma once
// A value control: a knob dragged along a straight track between two
// points, optional step buttons moving the value by a tenth of the range,
// and "valueChanged" reported to the script.

#include "engine/core/base/InputListener.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

namespace Ov2 {

class Button;

class Slider : public Sprite, public iInputListener, public iGuiMethod
{
public:
    // Makes sliders for the object factory ("Slider").
    class _Factory : public SetupNodeFactory<Slider> {};

    Slider();
    ~Slider() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void SaveToLua(LuaVar& table) override;
    bool IsInputListener() const override { return true; }

    bool OnMouseMove(const MouseMessageData* mouse) override;
    bool OnLeftDown(const MouseMessageData* mouse) override;
    bool OnLeftUp(const MouseMessageData* mouse) override;

    // Stored as given (not limited to the range); a change reports.
    void SetValue(float value);
    void SetEnabled(bool enabled);
    void UpdateKnob();
    // The track from the sizes of the slider and the knob.
    void FitTrack();
    void PlaceStepButtons();
    void StepDown();
    void StepUp();
    float GetTotalWidth() const;
    float GetTotalHeight() const;
    // Moves the knob to the track point nearest the pointer (game
    // coordinates) and reports the value.
    void DragTo(float x, float y);

    void SetTrack(float minX, float minY, float maxX, float maxY);
    void SetRange(float minimum, float maximum);
    void SetKnob(Button* knob);

    float GetValue() const { return m_Value; }
    float GetMinValue() const { return m_MinValue; }
    float GetMaxValue() const { return m_MaxValue; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsVertical() const { return m_Vertical; }
    PointF GetTrackStart() const { return PointF(m_MinX, m_MinY); }
    PointF GetTrackEnd() const { return PointF(m_MaxX, m_MaxY); }
    GameNode* GetKnobHolder() const { return m_KnobHolder.Get(); }
    Button* GetKnob() const { return m_Knob.Get(); }
    Button* GetIncrementButton() const { return m_IncButton.Get(); }
    Button* GetDecrementButton() const { return m_DecButton.Get(); }

private:
    void AttachKnobHolder();
    void ReplaceStepButton(SmartPtr<Button>& slot, Button* button, NativeFunction step);
    void ReportValue();
    // The fraction of the range the value stands at; 0 for an empty range.
    float Fraction() const;
    bool IsOnKnob(float x, float y) const;

    bool m_Enabled = true;
    float m_Value = 0.0f;
    float m_MinValue = 0.0f;
    float m_MaxValue = 1.0f;
    bool m_Vertical = false;
    float m_MinX = 0.0f;
    float m_MinY = 0.0f;
    float m_MaxX = 0.0f;
    float m_MaxY = 0.0f;
    float m_GrabX = 0.0f;
    float m_GrabY = 0.0f;
    SmartPtr<GameNode> m_KnobHolder;
    SmartPtr<Button> m_Knob;
    SmartPtr<Button> m_IncButton;
    SmartPtr<Button> m_DecButton;
};

} // namespace Ov2
