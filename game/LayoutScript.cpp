// Layout: the script class "Layout" and the callbacks.
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaWrapper.h"
#include "game/GameUtils.h"
#include "game/GameServices.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"

#include <functional>

using namespace Ov2;

namespace {

// Null once the shared Lua state is gone; each caller here returns early on that.
std::shared_ptr<LuaState> LayoutLua()
{
    return SceneServices::Get().luaState.lock();
}

using L = Layout*;
using Plain = std::function<void(L)>;

} // namespace

// Gives the self table the global Layout class as its metatable, so it can reach the defaults
// RegisterLuaClass puts there. Before that registration, or without a Lua state or a self table,
// self is left as it is.
void Layout::BindLayoutSelf()
{
    std::shared_ptr<LuaState> state = LayoutLua();
    LuaVar& self = GetLuaSelf();
    if (!state || !self.IsTable())
        return;
    LuaVar classTable = state->Global("Layout").Value();
    if (classTable.IsTable())
        self.SetMetatable(classTable);
}

// A self that is not a table returns an empty LuaVar; a field that is nil or false returns a value
// on the field's state without calling, so setting a callback to false turns it off. Otherwise the
// function gets self first, then args. The held reference keeps the layout alive if the script
// removes it.
template <class... Args>
LuaVar Layout::CallScript(const char* name, const Args&... args)
{
    SmartPtr<GameNode> keep(this);
    LuaVar self = GetLuaSelf();
    if (!self.IsTable())
        return LuaVar();
    LuaVar function = self.Get(name);
    if (function.IsNil() || (function.IsBoolean() && !function.ToBool()))
        return LuaVar(function.GetState());
    return function.Call(self, args...);
}

// Read with ToBool, not with the lenient reading the tips check uses.
bool Layout::CallScriptTruth(const char* name, float x, float y)
{
    return CallScript(name, x, y).ToBool();
}

// Builds the class table: callbacks first, with defaults a script class can override, then the
// native methods and queries, each a function whose first argument is the layout. The table
// becomes the global Layout only at the end, so without a Lua state nothing is registered.
void Layout::RegisterLuaClass()
{
    std::shared_ptr<LuaState> state = LayoutLua();
    if (!state)
        return;
    LuaVar cls = NewSpriteScriptClass(*state);

    // Callbacks with their defaults.
    auto nothing = [&cls](const char* name) { cls[name].SetFunction(Plain([](L) {})); };
    // Callbacks with no default behaviour take the layout and do nothing.
    nothing("onConstruct");
    nothing("onInitialize");
    // Defaults chain the states: showing activates, hiding deactivates, and deactivating clears
    // quickPlay; a script overriding them must do the same itself.
    cls["onShow"].SetFunction(Plain([](L l) { l->Activate(); }));
    nothing("onActivate");
    cls["onDeactivate"].SetFunction(Plain([](L l) { l->quickPlay = false; }));
    cls["onHide"].SetFunction(Plain([](L l) { l->Deactivate(); }));
    // Input callbacks return false by default, and the key and mouse handlers return that result
    // unchanged.
    for (const char* name : {"_onKeyDown", "_onKeyUp"})
        cls[name].SetFunction(std::function<bool(L, int)>([](L, int) { return false; }));
    for (const char* name : {"_onMouseDown", "_onMouseUp", "_onMouseRightDown", "_onMouseRightUp", "_onMouseMoved"})
        cls[name].SetFunction(std::function<bool(L, float, float)>([](L, float, float) { return false; }));
    for (const char* name : {"onScrollStart", "onScrollFinish", "onHelpQueued", "onHelpOpened", "onHelpClosed",
                             "onMenuOpened", "onMenuClosed", "onInventoryOpened", "onInventoryClosed"})
        nothing(name);
    for (const char* name : {"onMessageAbort", "onMessageStart", "onMessageFinish"})
        cls[name].SetFunction(std::function<void(L, std::string, int)>([](L, std::string, int) {}));
    for (const char* name : {"onAnimationStart", "onAnimationFinish", "onMovieStart", "onMovieFinish"})
        cls[name].SetFunction(std::function<void(L, std::string)>([](L, std::string) {}));
    cls["onObjectStateChange"].SetFunction(
        std::function<void(L, TarnwoodObject*, int, int)>([](L, TarnwoodObject*, int, int) {}));
    cls["onTick"].SetFunction(std::function<void(L, int)>([](L, int) {}));
    // Return 0 by default; OnHint reads the result with ToInt.
    for (const char* name : {"onStep", "onHint"})
        cls[name].SetFunction(std::function<int(L)>([](L) { return 0; }));
    // The start and solve hooks do nothing by default. OnStartStart finishes the start itself, but
    // OnSolveStart does not call solveFinish, so a script must, for the layout to reach solved.
    for (const char* name : {"onStart", "onStartStart", "onStartFinish", "onSolve", "onSolveStart", "onSolveFinish",
                             "onStartAudio", "onStopAudio"})
        nothing(name);

    // Methods.
    auto method = [&cls](const char* name, void (Layout::*member)()) {
        // Wraps a no-argument member function; the member pointer is captured by value.
        cls[name].SetFunction(Plain([member](L l) { (l->*member)(); }));
    };
    auto withObject = [&cls](const char* name, void (Layout::*member)(TarnwoodObject*)) {
        cls[name].SetFunction(
            std::function<void(L, TarnwoodObject*)>([member](L l, TarnwoodObject* o) { (l->*member)(o); }));
    };
    auto flag = [&cls](const char* name, std::function<bool(L)> test) { cls[name].SetFunction(std::move(test)); };
    auto number = [&cls](const char* name, std::function<int(L)> value) { cls[name].SetFunction(std::move(value)); };
    method("initialize", &Layout::initialize);
    method("show", &Layout::show);
    method("hide", &Layout::hide);
    method("start", &Layout::start);
    method("startFinish", &Layout::startFinish);
    method("solve", &Layout::solve);
    method("solveFinish", &Layout::solveFinish);
    cls["animationStart"].SetFunction(
        std::function<void(L, std::string)>([](L l, std::string name) { l->animationStart(name); }));
    cls["animationFinish"].SetFunction(
        std::function<void(L, std::string)>([](L l, std::string name) { l->animationFinish(name); }));
    method("showExitArrows", &Layout::showExitArrows);
    withObject("showExitArrow", &Layout::showExitArrow);
    method("showExitLabels", &Layout::showExitLabels);
    withObject("showExitLabel", &Layout::showExitLabel);
    method("removeExitArrows", &Layout::removeExitArrows);
    withObject("removeExitArrowsExcept", &Layout::removeExitArrowsExcept);
    withObject("removeExitArrowByObject", &Layout::removeExitArrowByObject);
    method("removeExitLabels", &Layout::removeExitLabels);
    withObject("removeExitLabelsExcept", &Layout::removeExitLabelsExcept);
    withObject("removeExitLabelByObject", &Layout::removeExitLabelByObject);
    cls["scrollToXY"].SetFunction(std::function<void(L, float, float)>([](L l, float x, float y) { l->scrollToXY(x, y); }));
    withObject("scrollToObject", &Layout::scrollToObject);
    number("getObjectCount", [](L l) { return l->getObjectCount(); });
    cls["getObjectByIdx"].SetFunction(
        std::function<TarnwoodObject*(L, int)>([](L l, int index) { return l->getObjectByIdx(index); }));
    cls["getObjectByName"].SetFunction(std::function<TarnwoodObject*(L, std::string)>(
        [](L l, std::string name) { return l->getObjectByName(name); }));
    cls["getLayoutID"].SetFunction(std::function<std::string(L)>([](L l) { return l->GetLayoutID(); }));
    number("getLayoutState", [](L l) { return static_cast<int>(l->GetLayoutState()); });
    number("getShowCount", [](L l) { return l->showCount; });
    number("getHideCount", [](L l) { return l->hideCount; });
    // The total of left and right scrolls, summed by AddClamped.
    number("getScrollCount", [](L l) { return AddClamped(l->scrollLeftCount, l->scrollRightCount); });
    number("getScrollLeftCount", [](L l) { return l->scrollLeftCount; });
    number("getScrollRightCount", [](L l) { return l->scrollRightCount; });
    method("loadResources", &Layout::loadResources);
    method("unloadResources", &Layout::unloadResources);
    flag("isTop", [](L l) { return l->isTop(); });
    // isPOI and isClosable give the same answer: not fullscreen.
    flag("isPOI", [](L l) { return !l->isFullscreen(); });
    flag("isPuzzle", [](L l) { return l->isPuzzle(); });
    flag("isPuzzling", [](L l) { return l->isPuzzling(); });
    flag("isStarted", [](L l) { return l->started; });
    flag("isStarting", [](L l) { return l->starting; });
    flag("isSolved", [](L l) { return l->solved; });
    flag("isSolving", [](L l) { return l->solving; });
    flag("isSolvedOrSolving", [](L l) { return l->IsSolvedOrSolving(); });
    // A layout counts as seen once it has been shown at least once.
    flag("isSeen", [](L l) { return l->showCount > 0; });
    flag("isQuickPlay", [](L l) { return l->quickPlay; });
    flag("isScrolling", [](L l) { return l->scrolling; });
    flag("isScrollable", [](L l) { return l->isScrollable(); });
    flag("isClosable", [](L l) { return !l->isFullscreen(); });
    flag("isFullscreen", [](L l) { return l->isFullscreen(); });
    // Constructed is any state but NONE, initialized any but NONE and CONSTRUCTED; the last three
    // test one state each.
    flag("isConstructed", [](L l) { return l->state != NONE; });
    flag("isInitialized", [](L l) { return l->state != NONE && l->state != CONSTRUCTED; });
    flag("isHidden", [](L l) { return l->state == HIDDEN; });
    flag("isInactive", [](L l) { return l->state == INACTIVE; });
    flag("isActive", [](L l) { return l->state == ACTIVE; });
    cls["setInputActive"].SetFunction(
        std::function<void(L, bool)>([](L l, bool active) { l->SetInputActiveFromScript(active); }));
    flag("isInputActive", [](L l) { return l->IsSelfInputActive(); });

    // Published last; BindLayoutSelf called before this finds no table and leaves self without a
    // metatable.
    state->Global("Layout").Set(cls);
}

// ---------------------------------------------------------------------------
// Native side of the callbacks

void Layout::OnConstruct()
{
    CallScript("onConstruct");
    // Set after the script call, whether or not the script defines onConstruct.
    luaConstructed = true;
}

void Layout::OnInitialize()
{
    CallScript("onInitialize");
}

void Layout::OnShow()
{
    CallScript("onShow");
    // After onShow, which by default activates, a puzzle neither started nor starting begins its
    // start step; start itself ignores a call while its animation runs.
    if (isPuzzle() && !started && !starting)
        start();
    LoadObjectImages();
    UpdateInput();
    GameServices::CancelHintSparkle();
    // Audio starts on show and stops on hide, each through its script hook.
    OnStartAudio();
}

void Layout::OnActivate()
{
    CallScript("onActivate");
    // Each state change refreshes input after its script hook and cancels the hint sparkle.
    UpdateInput();
    GameServices::CancelHintSparkle();
}

void Layout::OnDeactivate()
{
    CallScript("onDeactivate");
    UpdateInput();
    GameServices::CancelHintSparkle();
}

void Layout::OnHide()
{
    CallScript("onHide");
    UpdateInput();
    GameServices::CancelHintSparkle();
    OnStopAudio();
}

bool Layout::OnKeyDownScript(int key)
{
    return CallScript("_onKeyDown", key).ToBool();
}

bool Layout::OnKeyUpScript(int key)
{
    return CallScript("_onKeyUp", key).ToBool();
}

bool Layout::OnMouseDown(float x, float y)
{
    const GameServices& services = GameServices::Get();
    // During a click frenzy the press is refused without asking the script; a missing check counts
    // as no frenzy.
    if (services.isClickFrenzy && services.isClickFrenzy())
        return false;
    return CallScriptTruth("_onMouseDown", x, y);
}

bool Layout::OnMouseUp(float x, float y)
{
    return CallScriptTruth("_onMouseUp", x, y);
}

bool Layout::OnMouseRightDown(float x, float y)
{
    return CallScriptTruth("_onMouseRightDown", x, y);
}

bool Layout::OnMouseRightUp(float x, float y)
{
    return CallScriptTruth("_onMouseRightUp", x, y);
}

bool Layout::OnMouseMoved(float x, float y)
{
    return CallScriptTruth("_onMouseMoved", x, y);
}

void Layout::OnHelpQueued()
{
    CallScript("onHelpQueued");
    UpdateInput();
}

void Layout::OnHelpOpened()
{
    CallScript("onHelpOpened");
    UpdateInput();
}

void Layout::OnHelpClosed()
{
    CallScript("onHelpClosed");
    UpdateInput();
}

void Layout::OnMenuOpened()
{
    CallScript("onMenuOpened");
    UpdateInput();
}

void Layout::OnMenuClosed()
{
    CallScript("onMenuClosed");
    UpdateInput();
}

void Layout::OnMessageAbort(const std::string& key, int kind)
{
    CallScript("onMessageAbort", key, kind);
    // Abort, start and finish pass phases 0, 1 and 2 to OnText, which acts on 0 and 2 only.
    OnText(key, kind, 0);
}

void Layout::OnMessageStart(const std::string& key, int kind)
{
    CallScript("onMessageStart", key, kind);
    OnText(key, kind, 1);
}

void Layout::OnMessageFinish(const std::string& key, int kind)
{
    CallScript("onMessageFinish", key, kind);
    OnText(key, kind, 2);
}

void Layout::OnMovieStart(const std::string& name)
{
    CallScript("onMovieStart", name);
    UpdateInput();
    GameServices::CancelHintSparkle();
}

void Layout::OnMovieFinish(const std::string& name)
{
    CallScript("onMovieFinish", name);
    UpdateInput();
}

void Layout::OnObjectStateChange(TarnwoodObject* object, int oldState, int newState)
{
    CallScript("onObjectStateChange", object, oldState, newState);
}

void Layout::OnTick(int ms)
{
    CallScript("onTick", ms);
}

int Layout::OnHint()
{
    return CallScript("onHint").ToInt();
}

void Layout::OnStart()
{
    CallScript("onStart");
    UpdateInput();
}

void Layout::OnStartStart()
{
    CallScript("onStartStart");
    UpdateInput();
    // Ends the start step right after its script hook; if a script already called startFinish,
    // starting is cleared and this call returns early.
    startFinish();
}

void Layout::OnStartFinish()
{
    CallScript("onStartFinish");
    UpdateInput();
}

void Layout::OnSolve()
{
    CallScript("onSolve");
    UpdateInput();
}

void Layout::OnSolveStart()
{
    CallScript("onSolveStart");
    UpdateInput();
}

void Layout::OnSolveFinish()
{
    CallScript("onSolveFinish");
    UpdateInput();
}

void Layout::OnStartAudio()
{
    CallScript("onStartAudio");
}

void Layout::OnStopAudio()
{
    CallScript("onStopAudio");
}
