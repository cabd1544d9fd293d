#pragma once
// The game's one question dialog ("DIALOG_YESNO"): header, message and up to
// three buttons. Each question is named after its message key, so asking it
// again replaces it.

#include "dialogs/DialogTarnwood.h"

namespace Ov2 {
class Button;
class Label;
} // namespace Ov2

class DialogYesNo : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogYesNo> {};

    // The message keys of the questions that take the place of the dialogs
    // under them while they are open: the in-game menu's stop and the quit.
    static constexpr const char* kStopQuestion = "CTEXT_MENU_STOP";
    static constexpr const char* kQuitQuestion = "CTEXT_QUESTION_QUIT";

    explicit DialogYesNo(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    // The stop and the quit question, and a notice opened in the place of
    // one of them.
    bool TakesThePlaceOfThoseUnder() const override;

    // A fresh question in the scene (not attached, not shown); a missing
    // action closes the question at once. Null when the data make none.
    static Ov2::SmartPtr<DialogYesNo> Ask(const std::string& messageKey, const std::string& headerKey,
                                          Ov2::BaseObject* yesTarget, Ov2::iGuiMethod::NativeFunction yes,
                                          Ov2::BaseObject* noTarget, Ov2::iGuiMethod::NativeFunction no,
                                          Ov2::Scene* scene);
    // A notice with a single centred OK button.
    static Ov2::SmartPtr<DialogYesNo> AskOk(const std::string& headerKey, const std::string& messageKey,
                                            Ov2::Scene* scene);
    // The notice that the game could not be saved, with the reason of the
    // last failed write (LastWriteFailure); its OK button calls then on
    // target. Named kSaveFailed.
    static Ov2::SmartPtr<DialogYesNo> TellSaveFailed(Ov2::BaseObject* target, Ov2::iGuiMethod::NativeFunction then,
                                                     Ov2::Scene* scene);
    // Opens that notice in the scene; its OK only closes it.
    static void OpenSaveFailed(Ov2::Scene* scene);
    // Opens this notice in the place of the scene's question of that key,
    // when it is open: the question goes, and what it hid stays hidden
    // while the notice is open.
    void OpenInPlaceOf(const std::string& questionKey, Ov2::Scene* scene);
    void MakeOkOnly();

    static constexpr const char* kSaveFailed = "CTEXT_SAVE_FAILED";

    Ov2::SmartPtr<Ov2::Label> m_Header;
    Ov2::SmartPtr<Ov2::Label> m_Message;
    Ov2::SmartPtr<Ov2::Button> m_ButtonYes;
    Ov2::SmartPtr<Ov2::Button> m_ButtonNo;
    Ov2::SmartPtr<Ov2::Button> m_ButtonMaybe;

private:
    bool m_InPlaceOfQuestion = false;

    // A question named name that shows the message.
    static Ov2::SmartPtr<DialogYesNo> AskText(const std::string& name, const std::string& message,
                                              const std::string& headerKey, Ov2::BaseObject* yesTarget,
                                              Ov2::iGuiMethod::NativeFunction yes, Ov2::BaseObject* noTarget,
                                              Ov2::iGuiMethod::NativeFunction no, Ov2::Scene* scene);
};

// Attaches the dialog as the scene's last child and shows it.
void OpenInScene(Ov2::Dialog* dialog, Ov2::Scene* scene);
