#pragma once

#include "engine/core/base/InputListener.h"
#include "engine/core/base/OvVector.h"
#include "engine/scene/BoxF.h"
#include "game/SpriteExt.h"

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace Ov2 {
class Button;
class ParticleEffect;
} // namespace Ov2

class TarnwoodObject;

// One room, close-up or puzzle: a scriptable sprite that owns its objects by
// name, runs a life cycle of five states, takes input through its script
// callbacks, scrolls by pages, shows exits, runs puzzles and saves its state.
class Layout : public SpriteExt, public Ov2::iInputListener
{
public:
    enum LayoutState
    {
        NONE = 0,
        CONSTRUCTED = 1,
        HIDDEN = 2,
        INACTIVE = 3,
        ACTIVE = 4
    };

    explicit Layout(const std::string& layoutID);
    ~Layout() override;

    // Node and sprite.
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    void SetupFromLua(const Ov2::LuaVar& table) override;
    bool IsInputListener() const override { return true; }
    void OnCommand(const std::string& command, Ov2::GameNode* sender) override;
    bool Update(int ms) override;

    // Life cycle.
    virtual void construct();
    virtual void initialize();
    virtual void show();
    virtual void hide();
    virtual void QuickShow();
    virtual void MarkImagesDirty() { imagesDirty = true; }
    virtual void OnCommandNoSender(const std::string& command) { OnCommand(command, nullptr); }
    // kind 0 game message, 1 goal message; phase 0 aborted, 1 started, 2 finished.
    virtual void OnText(const std::string& key, int kind, int phase);
    void Activate();
    void Deactivate();
    void SetLayoutState(LayoutState newState);

    // Objects.
    TarnwoodObject* getObjectByName(const std::string& name) const;
    // Null outside 0 .. count - 1.
    TarnwoodObject* getObjectByIdx(int index) const;
    int getObjectCount() const { return static_cast<int>(objects.size()); }
    void LoadObjectImages();
    void loadResources();
    void unloadResources();
    void WaitForResources();

    // Queries.
    bool isFullscreen() const;
    bool isTop() const;
    static Layout* GetTopLayout();
    // The node "NODE_LAYOUT" below the game scene; null without one.
    static Ov2::GameNode* GetNodeLayout();
    LayoutState GetLayoutState() const { return state; }
    const std::string& GetLayoutID() const { return layoutID; }
    const std::string& GetSectionName() const { return sectionName; }
    const Ov2::OvVector<std::string>& GetObjectNames() const { return objectNames; }
    const Ov2::BoxF& GetBounds() const { return bounds; }
    int GetShowCount() const { return showCount; }
    int GetHideCount() const { return hideCount; }
    int GetScrollLeftCount() const { return scrollLeftCount; }
    int GetScrollRightCount() const { return scrollRightCount; }
    int GetTipsTimer() const { return tipsTimer; }
    bool IsQuickPlay() const { return quickPlay; }
    bool IsScrolling() const { return scrolling; }
    bool IsLuaConstructed() const { return luaConstructed; }
    bool IsImagesDirty() const { return imagesDirty; }
    int GetBlockingAnimationCount() const { return static_cast<int>(blockingAnimations.Size()); }
    Ov2::Button* GetCloseButton() const;
    Ov2::Button* GetTipsButton() const;
    Ov2::ParticleEffect* GetTipsHighlight() const;

    // Script class "Layout": a new class table with the sprite's entries,
    // the callbacks' defaults and the methods.
    static void RegisterLuaClass();

    // Callbacks: the script callback of the same name, then the native steps.
    void OnConstruct();
    void OnInitialize();
    void OnShow();
    void OnActivate();
    void OnDeactivate();
    void OnHide();
    bool OnKeyDownScript(int key);
    bool OnKeyUpScript(int key);
    bool OnMouseDown(float x, float y);
    bool OnMouseUp(float x, float y);
    bool OnMouseRightDown(float x, float y);
    bool OnMouseRightUp(float x, float y);
    bool OnMouseMoved(float x, float y);
    void OnScrollStart();
    void OnScrollFinish();
    void OnHelpQueued();
    void OnHelpOpened();
    void OnHelpClosed();
    void OnMenuOpened();
    void OnMenuClosed();
    void OnMessageAbort(const std::string& key, int kind);
    void OnMessageStart(const std::string& key, int kind);
    void OnMessageFinish(const std::string& key, int kind);
    void OnMovieStart(const std::string& name);
    void OnMovieFinish(const std::string& name);
    void OnObjectStateChange(TarnwoodObject* object, int oldState, int newState);
    void OnTick(int ms);
    int OnHint();
    void OnStart();
    void OnStartStart();
    void OnStartFinish();
    void OnSolve();
    void OnSolveStart();
    void OnSolveFinish();
    void OnStartAudio();
    void OnStopAudio();

    // Input.
    bool CanAcceptInput() const;
    void UpdateInput();
    void SetInputActiveFromScript(bool active);
    bool OnKeyDown(const Ov2::KeyboardMessageData* key) override;
    bool OnKeyUp(const Ov2::KeyboardMessageData* key) override;
    bool OnMouseMove(const Ov2::MouseMessageData* mouse) override;
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    bool OnLeftUp(const Ov2::MouseMessageData* mouse) override;
    bool OnRightDown(const Ov2::MouseMessageData* mouse) override;
    bool OnRightUp(const Ov2::MouseMessageData* mouse) override;
    void OnInputDeactivated() override {}
    void animationStart(const std::string& name);
    void animationFinish(const std::string& name);

    // Scrolling and pages.
    void scrollToXY(float x, float y);
    void scrollToObject(TarnwoodObject* object);
    void ScrollToPage(int page);
    void AnimateScroll(float x0, float y0, float x1, float y1);
    int GetPageCount() const;
    int GetCurrentPage() const;
    int GetObjectPage(TarnwoodObject* object) const;
    int GetObjectVerticalPage(TarnwoodObject* object) const;
    bool isScrollable() const;

    // Exits.
    void showExitArrows();
    void showExitArrow(TarnwoodObject* object);
    void showExitLabels();
    void showExitLabel(TarnwoodObject* object);
    void removeExitArrows();
    void removeExitArrowsExcept(TarnwoodObject* object);
    void removeExitArrowByObject(TarnwoodObject* object);
    void removeExitLabels();
    void removeExitLabelsExcept(TarnwoodObject* object);
    void removeExitLabelByObject(TarnwoodObject* object);
    int GetExitArrowCount() const { return static_cast<int>(exitArrows.size()); }
    int GetExitLabelCount() const { return static_cast<int>(exitLabels.size()); }

    // Puzzles and tips.
    bool isPuzzle();
    void start();
    void startFinish();
    void solve();
    void solveFinish();
    bool isPuzzling() const;
    bool IsStarted() const { return started; }
    bool IsStarting() const { return starting; }
    bool IsSolved() const { return solved; }
    bool IsSolving() const { return solving; }
    bool IsSolvedOrSolving() const { return solved || solving || solvingAnimation; }
    bool IsSkipped() const { return skipped; }
    void SetSkipped(bool value) { skipped = value; }
    bool IsTippable();
    bool IsSkippable();
    static int OnClickTipsButton(Ov2::BaseObject* target, Ov2::BaseObject* sender);
    static int OnSolveBannerFinished(Ov2::BaseObject* target, Ov2::BaseObject* sender);
    void Tick(int ms);

    // Commands.
    void PlayTrack(const std::string& command);
    void StopTrack(const std::string& command);

    // Saved games. Load is Take, then FinishRestore: Take sets what the
    // node holds as it is saved, a running scroll and a puzzle's steps
    // included (so Save writes the node back); FinishRestore then ends the
    // scroll and runs the interrupted puzzle steps on.
    static void Save(Layout& layout, Ov2::PropertyNode& node);
    static void Load(Layout& layout, const Ov2::PropertyNode& node);
    static void Take(Layout& layout, const Ov2::PropertyNode& node);
    void FinishRestore();
    static std::string LuaSerialize(Layout& layout);

private:
    // The longest wait for the puzzle tips, so that its milliseconds fit an int.
    static constexpr int kMaxTipsSeconds = INT_MAX / 1000;

    void BindLayoutSelf();
    void InputOff();
    // The script callback name, called as a method with the arguments.
    template <class... Args>
    Ov2::LuaVar CallScript(const char* name, const Args&... args);
    bool CallScriptTruth(const char* name, float x, float y);
    bool IsTippableBy(const char* field);
    Ov2::LuaVar ExitEntry(TarnwoodObject* object);
    bool ShowsExit(TarnwoodObject* object);
    using ExitNodes = std::map<const TarnwoodObject*, Ov2::WeakPtr<Ov2::GameNode>>;
    static void RemoveExitNode(ExitNodes& nodes, const TarnwoodObject* object);
    Ov2::PointF RootCentreInLayout(TarnwoodObject* object);
    void CreateButtons();
    void StartTipsFadeIn();
    void RestoreParticles(const Ov2::PropertyNode& node);

    LayoutState state = NONE;
    std::string layoutID;
    std::string sectionName;
    std::unordered_map<std::string, Ov2::WeakPtr<Ov2::GameNode>> objects;
    Ov2::OvVector<std::string> objectNames;
    Ov2::BoxF bounds{};
    Ov2::WeakPtr<Ov2::GameNode> closeButton;
    Ov2::WeakPtr<Ov2::GameNode> tipsButton;
    Ov2::WeakPtr<Ov2::GameNode> tipsHighlight;
    Ov2::OvVector<std::string> blockingAnimations;
    // Keyed by the object's address only; the objects are looked up by name.
    // The marks themselves are kept: one added during a frame's walk may not
    // be linked below the layout yet when it is removed again.
    ExitNodes exitArrows;
    ExitNodes exitLabels;
    int tipsTimer = 0;
    int showCount = 0;
    int hideCount = 0;
    int scrollLeftCount = 0;
    int scrollRightCount = 0;
    float scrollTargetX = -1.0f;
    float scrollTargetY = -1.0f;
    bool scrolling = false;
    bool startingAnimation = false;
    bool starting = false;
    bool started = false;
    bool solvingAnimation = false;
    bool solving = false;
    bool solved = false;
    bool skipped = false;
    bool quickPlay = false;
    bool luaConstructed = false;
    bool imagesDirty = true;
    bool mouseDownArmed = true;
    bool mouseUpArmed = true;
};
