// The animation steps that labels and buttons add to the sprite's: a text
// step and an enabling step, placed by the script animation builder.
#include "GuiTestSupport.h"

#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "scene/AnimTestSupport.h"

#include <gtest/gtest.h>

using namespace Ov2;

class WidgetAnimation : public test::AnimFixture {};

TEST_F(WidgetAnimation, TextAndEnabledStepsRunInTheirTurn)
{
    auto* label = new Label(0, 0, 0, 0, Label::AutoWidth, test::MonoFont(false));
    label->SetText("first");
    AddSprite("label", label);
    auto* button = new Button(0, 0);
    AddSprite("button", button);
    ASSERT_EQ(Error("label:beginAnimation() label:addSequentialAnimation(1, {duration = 200, alpha = 0.5})"
                    " label:addSequentialAnimation(1, {text = 'later'})"
                    " label:addSequentialAnimation(1, {text = 12})"
                    " label:addSequentialAnimation(1, {text = {}})"
                    " button:addSequentialAnimation(1, {enabled = false})"),
              "");
    Frame();
    EXPECT_EQ(label->GetText(), "first"); // after the fade
    Frames(4);
    EXPECT_EQ(label->GetText(), "12");
    EXPECT_EQ(label->GetLines().lines.at(0).text, "12");
    EXPECT_FALSE(button->IsEnabled());
}
