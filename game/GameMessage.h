#pragma once
// The level's floating messages: the record made from a text key, the model
// that queues the posted keys and the view that writes the newest one letter
// by letter, holds it and fades it out. The goal popup derives from both.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/RefCount.h"
#include "game/EventManager.h"

#include <memory>
#include <string>

namespace Ov2 {
class GameNode;
class LabelLetters;
class ModifierGroup;
} // namespace Ov2

class GameMessageView;
class Layout;

// A message record: -1 none of the known kinds, 0 goal text, 1 message.
struct GM
{
    GM() = default;
    explicit GM(const std::string& key);

    static int TypeOf(const std::string& key);

    int type = -1;
    std::string key;
    std::string textId;
};

class GameMessage : public Ov2::BaseObject
{
public:
    ~GameMessage() override;

    virtual void CreateView();
    // EVENT_MESSAGE_NEW puts a non-empty "message" in front and makes it current.
    virtual void OnEvent(Event& event);

    std::shared_ptr<GameMessageView> GetView() const { return view; }
    // The current record, or null.
    const GM* GetCurrent() const;

    std::shared_ptr<GameMessageView> view;
    Ov2::OvVector<GM> queue;
    int current = -1;
};

class GameMessageView : public Ov2::BaseObject, public iView
{
public:
    // kind: what the layout's text callbacks are told (0 message, 1 goal).
    explicit GameMessageView(GameMessage* model, int kind = 0);
    ~GameMessageView() override;

    virtual void Init();
    virtual void Step(int ms);
    virtual void OnEvent(Event& event);

    void Show();
    void Clear();

    bool IsInterested(Event&) override { return true; }
    void Update(Event& event) override { OnEvent(event); }
    std::string GetName() const override { return "GAMEMESSAGE"; }

    int GetPhase() const { return phase; }
    bool IsShowing() const { return showing; }
    const std::string& GetCurrentKey() const { return currentKey; }
    Ov2::LabelLetters* GetLabel() const { return label.Get(); }
    Ov2::GameNode* GetRoot() const { return root.Get(); }


protected:
    // Puts the text on the label, hides the letters at their rest places and
    // starts the sweep at the first letter.
    void StartLetters(const std::string& text);
    // Sweeps over the letters; reached letters pop in (and bob and scale when
    // bobbing). Returns how many letters the sweep has reached.
    int SweepLetters(int ms, bool bobbing);
    void CancelFadeOut();
    void TellLayout(int phase, const std::string& key) const;

    GameMessage* model;
    int kind;
    Ov2::SmartPtr<Ov2::GameNode> root;
    Ov2::SmartPtr<Ov2::LabelLetters> label;
    float sweepX = 0.0f;
    float sweepSpeed;
    Ov2::OvVector<float> baseY;
    int phase = -1;
    // The hold: at least holdTime, and holdPerCharacter ms for each
    // character of the text, so that a longer text stays longer.
    int holdTime;
    int holdPerCharacter;
    bool showing = false;
    std::string currentKey;
    float scaleMax;
    float scaleMin;
    int scaleTime;
    float sinA;
    float sinB;
    float sinC;
};
