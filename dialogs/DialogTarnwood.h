#pragma once
// Base of every game dialog: the show and hide sounds, an optional black
// cover behind it, a fade-in during which it takes no input, and one way to
// leave (fade out, close, hide sound).

#include "engine/gui/Dialog.h"
#include "engine/gui/Scene.h"

#include <memory>
#include <string>

namespace Ov2 {
class Modifier;
class ModifierGroup;
} // namespace Ov2

// The running application's scene manager, or null.
std::shared_ptr<Ov2::SceneManager> CurrentSceneManager();

// The node factory of a game dialog: made with the running application's
// scene manager (which exists only once the manifest has run) and set up
// from the table or the property node.
template <class T>
class GameDialogFactory : public Ov2::Factory {
public:
    Ov2::SmartPtr<Ov2::GameNode> CreateFromLua(const Ov2::LuaVar& table) override
    {
        Ov2::SmartPtr<T> node(new T(CurrentSceneManager()));
        node->SetupFromLua(table);
        return node;
    }

    Ov2::SmartPtr<Ov2::GameNode> CreateFromProperties(const Ov2::PropertyPtr& property) override
    {
        Ov2::SmartPtr<T> node(new T(CurrentSceneManager()));
        node->SetupFromProperties(std::dynamic_pointer_cast<Ov2::PropertyNode>(property));
        return node;
    }
};

class DialogTarnwood : public Ov2::Dialog {
public:
    class _Factory : public GameDialogFactory<DialogTarnwood> {};

    explicit DialogTarnwood(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});
    ~DialogTarnwood() override;

    // The engine's keys, then "dodarkenbackground" and "playshowhidesound":
    // true unless the text is empty or exactly "false".
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    // The two switches only from boolean fields.
    void SetupFromLua(const Ov2::LuaVar& table) override;
    // Show sound and darkening; subclasses call it first.
    bool OnShown() override;
    // Hidden while a dialog that takes the place of those under it is open
    // after it in its scene; it shows again when that one goes.
    bool Update(int ms) override;
    // Whether it hides the dialogs opened before it in its scene while it is
    // open: the stop and quit questions, a notice in their place and the
    // help do.
    virtual bool TakesThePlaceOfThoseUnder() const { return false; }

    // Alpha from 0 to 1 over "DIALOG_FADE_TIME"; no input meanwhile. Without
    // a scene to run it, the dialog shows at once (null group).
    std::shared_ptr<Ov2::ModifierGroup> FadeIn();
    void OnFadeInFinished();
    // Fades out, closes, then plays the hide sound; the group hangs under
    // the parent, or the current scene's group when none is given; without
    // either the dialog goes at once (null group). A fade-in still running
    // when the fade-out starts stops then.
    std::shared_ptr<Ov2::ModifierGroup> FadeOutAndClose(const std::shared_ptr<Ov2::Modifier>& parent);
    void Dismiss();
    static void PlayHideSound();

    // Callback form of Dismiss for buttons (the target is the dialog).
    static int DismissCallback(Ov2::BaseObject* target, Ov2::BaseObject* sender);

    bool m_PlayShowHideSound = true;
    bool m_DarkenBackground = false;
    std::shared_ptr<Ov2::ModifierGroup> m_CurrentFade;

protected:
    // The scene manager's current scene, or null.
    Ov2::Scene* CurrentScene() const;
    // Input off: self-active (with its notice) and children-active.
    void BlockInput();
    // Child by name, anywhere below the dialog, as that class (null when
    // missing or of another class).
    template <class T>
    T* Find(const std::string& name) const
    {
        return dynamic_cast<T*>(FindChild(name, true));
    }

private:
    // First step of the fade-out: the fade-in stops and input stays off.
    void OnFadeOutStarted();

    // The last fade-in, while it runs.
    std::weak_ptr<Ov2::ModifierGroup> m_FadeIn;
};

// The game's sounds and texts as the dialogs reach them.
namespace DialogText {
// The text of a key; empty without the text table.
std::string Get(const std::string& key);
// An integer constant; 0 when missing.
int ConstantInt(const std::string& key);
} // namespace DialogText

// Plays a sound definition through the game's audio; false when none.
bool PlayDialogSound(const std::string& definition);
