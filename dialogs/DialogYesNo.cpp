/*
 * Builds the game's question and notice dialogs from a scene's "DIALOG_YESNO" blueprint and opens
 * them. AskText is the shared path. It removes any open dialog of the same name, finds the header,
 * message and button children, binds each button to its action or to closing the question, and
 * grows the dialog by the message height. Ask, AskOk and TellSaveFailed wrap it. MakeOkOnly turns
 * a question into a one-button notice, and OpenInPlaceOf swaps an open question for a notice while
 * keeping whether the dialogs under it stay hidden.
 */
#include "dialogs/DialogYesNo.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>

using namespace Ov2;

void OpenInScene(Dialog* dialog, Scene* scene)
{
    if (dialog && scene)
        scene->OpenDialog(dialog);
}

DialogYesNo::DialogYesNo(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

bool DialogYesNo::TakesThePlaceOfThoseUnder() const
{
    // m_InPlaceOfQuestion is set by OpenInPlaceOf, so a notice that replaced the stop or quit
    // question keeps hiding what that question hid.
    return m_InPlaceOfQuestion || GetName() == kStopQuestion || GetName() == kQuitQuestion;
}

SmartPtr<DialogYesNo> DialogYesNo::Ask(const std::string& messageKey, const std::string& headerKey,
                                       BaseObject* yesTarget, iGuiMethod::NativeFunction yes, BaseObject* noTarget,
                                       iGuiMethod::NativeFunction no, Scene* scene)
{
    return AskText(messageKey, DialogText::Get(messageKey), headerKey, yesTarget, yes, noTarget, no, scene);
}

SmartPtr<DialogYesNo> DialogYesNo::AskText(const std::string& name, const std::string& message,
                                           const std::string& headerKey, BaseObject* yesTarget,
                                           iGuiMethod::NativeFunction yes, BaseObject* noTarget,
                                           iGuiMethod::NativeFunction no, Scene* scene)
{
    if (!scene)
        return nullptr;
    // A question is named after its key, so an open one of that name is removed first; a scene
    // holds at most one question per name.
    if (Dialog* old = scene->FindDialog(name))
        scene->RemoveDialog(old);
    // Null when the scene makes no such dialog or makes one of another class.
    SmartPtr<DialogYesNo> question(dynamic_cast<DialogYesNo*>(scene->createDialog("DIALOG_YESNO")));
    if (!question)
        return nullptr;
    question->SetName(name);
    question->m_Message = question->Find<Label>("MESSAGE");
    question->m_Header = question->Find<Label>("HEADER");
    question->m_ButtonMaybe = question->Find<Button>("BUTTON_MAYBE");
    question->m_ButtonYes = question->Find<Button>("BUTTON_YES");
    question->m_ButtonNo = question->Find<Button>("BUTTON_NO");

    // A button the blueprint lacks is skipped. A null target binds the question itself, and a null
    // function binds CloseCallback, so that button only closes the question. The maybe button
    // always gets both defaults.
    auto bind = [&](Button* button, BaseObject* target, iGuiMethod::NativeFunction function) {
        if (!button)
            return;
        button->SetTarget(target ? target : question.Get());
        button->m_NativeFunction = function ? function : &Dialog::CloseCallback;
    };
    bind(question->m_ButtonMaybe.Get(), nullptr, nullptr);
    bind(question->m_ButtonYes.Get(), yesTarget, yes);
    bind(question->m_ButtonNo.Get(), noTarget, no);

    if (question->m_Header)
        question->m_Header->SetText(DialogText::Get(headerKey));
    if (question->m_Message) {
        question->m_Message->SetText(message);
        // Every found button moves down by the message height and the dialog grows by it: a
        // 60-high message moves a button at y 120 to 180.
        const float h = question->m_Message->GetHeight();
        for (Button* button : {question->m_ButtonYes.Get(), question->m_ButtonNo.Get(), question->m_ButtonMaybe.Get()})
            if (button)
                button->SetY(button->GetY() + h);
        question->SetHeight(question->GetHeight() + h);
    }
    return question;
}

SmartPtr<DialogYesNo> DialogYesNo::AskOk(const std::string& headerKey, const std::string& messageKey, Scene* scene)
{
    SmartPtr<DialogYesNo> question = Ask(messageKey, headerKey, nullptr, nullptr, nullptr, nullptr, scene);
    if (question)
        question->MakeOkOnly();
    return question;
}

SmartPtr<DialogYesNo> DialogYesNo::TellSaveFailed(BaseObject* target, iGuiMethod::NativeFunction then, Scene* scene)
{
    std::string message = DialogText::Get(kSaveFailed);
    const std::string reason = LastWriteFailure();
    // Every "%s" in the text gets the last write failure, or a fixed phrase when that is empty.
    ReplaceAll(message, "%s", reason.empty() ? "the file could not be written" : reason);
    SmartPtr<DialogYesNo> notice =
        AskText(kSaveFailed, message, "TEXT_SAVE_FAILED_HEADER", target, then, nullptr, nullptr, scene);
    if (notice)
        notice->MakeOkOnly();
    return notice;
}

void DialogYesNo::OpenSaveFailed(Scene* scene)
{
    // When TellSaveFailed gives null (no scene or no blueprint), OpenInScene does nothing.
    OpenInScene(TellSaveFailed(nullptr, nullptr, scene).Get(), scene);
}

void DialogYesNo::OpenInPlaceOf(const std::string& questionKey, Scene* scene)
{
    if (!scene)
        return;
    // The flag is read before the question is removed. When no such question is open, or it is not
    // a DialogTarnwood, the flag stays as it was and the notice still opens.
    if (auto* question = dynamic_cast<DialogTarnwood*>(scene->FindDialog(questionKey))) {
        m_InPlaceOfQuestion = question->TakesThePlaceOfThoseUnder();
        scene->RemoveDialog(question);
    }
    OpenInScene(this, scene);
}

void DialogYesNo::MakeOkOnly()
{
    // The no button is hidden and disabled rather than removed, so its fire keys can still be
    // copied below.
    if (m_ButtonNo) {
        m_ButtonNo->SetVisible(false);
        m_ButtonNo->SetEnabled(false);
    }
    if (!m_ButtonYes)
        return;
    // The one button of a notice also answers the key that the hidden
    // button had.
    if (m_ButtonNo)
        for (const KeyStroke& key : m_ButtonNo->GetFireKeys()) {
            // The yes keys are fetched anew for each key, so the search also sees keys added
            // earlier in this loop and skips duplicates.
            const std::vector<KeyStroke>& okKeys = m_ButtonYes->GetFireKeys();
            if (std::find(okKeys.begin(), okKeys.end(), key) == okKeys.end())
                m_ButtonYes->AddFireKey(key.character);
        }
    // Anchor point 1 and an x of half the dialog width give the button the centred place the
    // header describes.
    m_ButtonYes->SetAnchorPoint(1);
    m_ButtonYes->SetX(GetWidth() / 2.0f);
    const auto& getSectionImage = SceneServices::Get().getSectionImage;
    // The image changes only when the section-image service exists and returns an image; otherwise
    // the button keeps the yes image.
    if (const std::shared_ptr<Image> ok = getSectionImage ? getSectionImage("dialogs", "BUTTON_OK") : nullptr)
        m_ButtonYes->SetImage(ok);
}
