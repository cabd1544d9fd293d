#pragma once
// The queue of help dialogs the story asks for. Entries are shown one at a
// time while the game is calm (no puzzle starting or solving, no blocking
// animation, no message, no flying firefly, no cutscene, no hint dialog
// open) and follow the player's hint settings.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "engine/script/LuaVar.h"
#include "game/EventManager.h"

#include <memory>
#include <string>

// What the hint manager needs of the dialog "DIALOG_HINT".
class iHintDialog
{
public:
    virtual ~iHintDialog() = default;
    virtual void SetHintIndex(int index) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetOnlyOnce(bool onlyOnce) = 0;
    virtual void SetPosition(float x, float y) = 0;
    // The OK action: records the player's choice and closes the dialog.
    virtual void OnOk() = 0;
};

struct HelpArrow
{
    int index = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool shown = false;
    bool onlyonce = true;
};

struct HelpDialogEntry
{
    int hintIdx = 0;
    float x = -1.0f;
    float y = -1.0f;
    Ov2::OvVector<HelpArrow> arrows;
    bool shown = false;
    bool onlyonce = true;
    Ov2::LuaVar delayFunction;
    Ov2::LuaVar eraseFunction;
};

class HintManager : public Ov2::BaseObject, public iEventListener
{
public:
    static void CreateInstance();
    static void DestroyInstance();
    static std::shared_ptr<HintManager> GetInstance() { return s_Instance; }

    void QueueHelpDialog(int hintIdx, float x, float y);
    // "hintIdx", "x", "y", "onlyonce", "delayFunction", "eraseFunction".
    void QueueHelpDialogExt(const Ov2::LuaVar& table);
    void QueueHelpArrow(const HelpArrow& arrow, int hintIdx);
    // Shows, drops or holds back the first entry not shown yet; false when
    // the game is busy or nothing waits.
    bool Update();
    // Confirms the open hint dialog as if its OK button were pressed.
    void CloseHelpDialog();
    void HideHintArrows(int hintIdx);
    // Empties the queue (the game scene's clean-up).
    void ClearQueue() { queue.Clear(); }
    void OnEvent(Event& event) override;

    const Ov2::OvVector<HelpDialogEntry>& GetQueue() const { return queue; }

private:
    void Enqueue(const HelpDialogEntry& entry);
    void ShowHelpDialog(HelpDialogEntry& entry);
    void ShowHelpArrows(const HelpArrow& arrow);

    static std::shared_ptr<HintManager> s_Instance;
    Ov2::OvVector<HelpDialogEntry> queue;
};
