// Layout: puzzles, tips, the per-frame update, commands and text keys.
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Button.h"
#include "engine/gui/Dialog.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"
#include "game/GameServices.h"
#include "game/Layout.h"
#include "game/PuzzleSolve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

using namespace Ov2;

namespace {

// Hides, removes and suspends the node of that name below the game scene.
void RetireSceneNode(const char* name)
{
    // With no game scene or no node of that name this does nothing, so callers can retire a node
    // whether or not it was ever added.
    GameNode* scene = GameServices::GameScene();
    if (GameNode* node = scene ? scene->FindChild(name, true) : nullptr) {
        node->SetVisible(false);
        node->SetObsolete(true);
        node->SetSuspended(true);
    }
}

// Lenient truth of a script result: true, a number other than 0, or "true".
bool LenientTruth(const LuaVar& value)
{
    // Checked in this order: a boolean as is, a number by != 0 (so NaN counts as true), otherwise
    // only the exact string "true"; nil, tables and "1" all give false.
    if (value.IsBoolean())
        return value.ToBool();
    if (value.IsNumber())
        return value.ToNumber() != 0.0;
    return value.IsString() && value.ToString() == "true";
}

constexpr int kTipsHighlightMs = 2000;

// The settings after the leading command word: key=value pieces.
std::map<std::string, std::string> ParseCommand(const std::string& command, const std::string& word)
{
    // Example: "playTrack track=a volume=0.5" drops the word, splits " track=a volume=0.5" on
    // spaces and keeps {track: a, volume: 0.5}; a repeated key keeps its last value.
    std::map<std::string, std::string> settings;
    std::vector<std::string> pieces;
    SplitString(command.substr(word.size()), " ", pieces);
    for (const std::string& piece : pieces) {
        std::vector<std::string> parts;
        SplitString(piece, "=", parts);
        // Only pieces with exactly one '=' that split into two parts count, so "a=b=c" and pieces
        // without '=' are dropped.
        if (parts.size() == 2 && piece.find('=') == piece.rfind('='))
            settings[parts[0]] = parts[1];
    }
    return settings;
}

std::string Setting(const std::map<std::string, std::string>& settings, const char* key)
{
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

void RemoveAll(std::string& text, const std::string& part)
{
    // Each search restarts at the front, so a match formed by an erasure goes too: "TETEXT_XT_"
    // loses "TEXT_" at 2, leaving "TEXT_", which is then removed as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, part.size());
}

} // namespace

bool Layout::isPuzzle()
{
    // Only a boolean true in mPuzzle marks a puzzle; a number or string there does not.
    LuaVar value = GetLuaSelf().Get("mPuzzle");
    return value.IsBoolean() && value.ToBool();
}

bool Layout::isPuzzling() const
{
    return started && !startingAnimation && !solvingAnimation && !solving && !solved;
}

void Layout::start()
{
    // The flags advance startingAnimation, then starting, then started; a call while any is set,
    // including one from the OnStart script, does nothing.
    if (startingAnimation || starting || started)
        return;
    // Holds a reference so the layout outlives the script calls below even if a script removes it.
    SmartPtr<GameNode> keep(this);
    startingAnimation = true;
    OnStart();
    RetireSceneNode("DEFAULT_PUZZLE_START");
    // If startingAnimation was cleared while OnStart ran, the start stops here; otherwise it moves
    // to starting, and OnStartStart in turn calls startFinish.
    if (startingAnimation) {
        startingAnimation = false;
        starting = true;
        OnStartStart();
    }
}

void Layout::startFinish()
{
    if (!starting || started)
        return;
    starting = false;
    started = true;
    OnStartFinish();
}

// Moves solvingAnimation to solving when the banner ends, or at once without a banner; solving
// becomes solved only when solveFinish is called.
void Layout::solve()
{
    SmartPtr<GameNode> keep(this);
    if (!solvingAnimation && !solving && !solved) {
        solvingAnimation = true;
        const GameServices& services = GameServices::Get();
        SmartPtr<GameNode> banner =
            services.createObject ? services.createObject("DEFAULT_PUZZLE_SOLVE") : SmartPtr<GameNode>();
        auto* sprite = dynamic_cast<PuzzleSolve*>(banner.Get());
        GameNode* scene = GameServices::GameScene();
        GameNode* puzzles = scene ? scene->FindChild("NODE_PUZZLES", true) : nullptr;
        const bool bannerRuns = sprite && puzzles;
        if (bannerRuns) {
            GameNode::AddChild(sprite, puzzles);
            sprite->SetName("DEFAULT_PUZZLE_SOLVE");
            const PointF global = GetGlobalPosition();
            // Centres the banner on the layout: global position minus anchor is the top-left
            // corner, plus half the size. Example: global (100, 50), anchor (0, 0), size 200x100
            // gives (200, 100).
            sprite->SetPosition(global.x - GetAnchorPoint().x + 0.5f * GetWidth(),
                                global.y - GetAnchorPoint().y + 0.5f * GetHeight());
            sprite->SetVisible(true);
            sprite->SetTarget(this);
            sprite->m_NativeFunction = &Layout::OnSolveBannerFinished;
            sprite->Play();
        }
        OnSolve();
        // Without a banner nothing would end the solve request: end it now.
        if (!bannerRuns)
            OnSolveBannerFinished(this, nullptr);
    }
    if (Button* tips = GetTipsButton()) {
        tips->SetEnabled(false);
        tips->SetVisible(false);
    }
}

// Retires the banner by name, then advances only a layout still in solvingAnimation, so a second
// call or a target that is not a Layout changes nothing. Always returns 0.
int Layout::OnSolveBannerFinished(BaseObject* target, BaseObject*)
{
    RetireSceneNode("DEFAULT_PUZZLE_SOLVE");
    auto* layout = dynamic_cast<Layout*>(target);
    if (layout && layout->solvingAnimation) {
        SmartPtr<GameNode> keep(layout);
        layout->solvingAnimation = false;
        layout->solving = true;
        layout->OnSolveStart();
    }
    return 0;
}

void Layout::solveFinish()
{
    if (!solving)
        return;
    solving = false;
    solved = true;
    OnSolveFinish();
}

// Tips need an item "PUZZLETIPS_IMAGES_" plus the layout ID in the "scenegame" section. Then a nil
// or false script field means yes; anything else is called with self and its result read
// leniently, so a returned 1 counts as true.
bool Layout::IsTippableBy(const char* field)
{
    std::shared_ptr<ResourceManager> resources = GameServices::Get().resources.lock();
    std::shared_ptr<ResourceSection> section = resources ? resources->FindSection("scenegame") : nullptr;
    if (!section || !section->HasItem("PUZZLETIPS_IMAGES_" + layoutID))
        return false;
    LuaVar function = GetLuaSelf().Get(field);
    if (!function.ToBool())
        return true;
    return LenientTruth(function.Call(GetLuaSelf()));
}

bool Layout::IsTippable()
{
    return IsTippableBy("isTippable");
}

bool Layout::IsSkippable()
{
    return IsTippableBy("isSkippable");
}

// Always returns 0; with no game scene, or a created object that is not a Dialog, nothing is
// shown.
int Layout::OnClickTipsButton(BaseObject*, BaseObject*)
{
    const GameServices& services = GameServices::Get();
    GameNode* scene = GameServices::GameScene();
    SmartPtr<GameNode> dialog = services.createDialog ? services.createDialog("DIALOG_PUZZLETIPS") : nullptr;
    auto* shown = dynamic_cast<Dialog*>(dialog.Get());
    if (!shown || !scene)
        return 0;
    GameNode::AddChild(shown, scene);
    shown->Show();
    return 0;
}

bool Layout::Update(int ms)
{
    Tick(ms);
    return true;
}

void Layout::Tick(int ms)
{
    SmartPtr<GameNode> keep(this);
    // The countdown runs only outside the start and solve steps, before solving, and while
    // IsTippable holds; OnTick below runs every frame regardless.
    if (!starting && !startingAnimation && !solving && !solvingAnimation && !solved && IsTippable()) {
        // 0 means not yet armed: mTipsTime is read as whole seconds, clamped to 0..kMaxTipsSeconds
        // and turned into ms. Example: 7.9 gives 7000; -3 or 0 gives 0, so the timer is re-read
        // each tick and never runs out.
        if (tipsTimer == 0) {
            LuaVar seconds = GetLuaSelf().Get("mTipsTime");
            const double given = seconds.IsNumber() ? std::trunc(seconds.ToNumber()) : NAN;
            // No number (NaN too) waits the default time.
            const double value = std::isnan(given) ? GameServices::ConstantInt("PUZZLE_TIMERTIPS_DEFAULT") : given;
            tipsTimer = static_cast<int>(std::clamp(value, 0.0, static_cast<double>(kMaxTipsSeconds))) * 1000;
        }
        if (tipsTimer > 0) {
            tipsTimer -= ms;
            // Reaching zero or below sets -1, the offered state, which this branch never re-arms.
            if (tipsTimer <= 0) {
                tipsTimer = -1;
                if (Button* tips = GetTipsButton()) {
                    tips->SetVisible(true);
                    tips->SetEnabled(true);
                }
                StartTipsFadeIn();
            }
        }
    }
    OnTick(ms);
    mouseDownArmed = true;
    mouseUpArmed = true;
}

void Layout::StartTipsFadeIn()
{
    Button* tips = GetTipsButton();
    ParticleEffect* highlight = GetTipsHighlight();
    if (!tips || !highlight)
        return;
    const int duration = GameServices::ConstantInt("PUZZLE_BUTTONTIPS_FADEIN_DURATION");
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("FadeInTipsPuzzleButton");
    // The group holds the emitter start and both fade-ins; under the emitter step hang the delay,
    // then the highlight fade-out, then the emitter release, so the button stays at full alpha
    // while the highlight goes.
    ModifierPtr emitter = group->AddChild(ModifierMethod<ParticleEffect>::Create(highlight, &ParticleEffect::CreateEmitter));
    auto highlightIn = std::make_shared<ModifierAlpha>(0.0f, 1.0f, duration);
    highlightIn->SetTarget(highlight);
    group->AddChild(highlightIn);
    auto buttonIn = std::make_shared<ModifierAlpha>(0.0f, 1.0f, duration);
    buttonIn->SetTarget(tips);
    group->AddChild(buttonIn);
    ModifierPtr wait = emitter->AddChild(std::make_shared<ModifierDelay>(kTipsHighlightMs));
    auto highlightOut = std::make_shared<ModifierAlpha>(1.0f, 0.0f, duration);
    highlightOut->SetTarget(highlight);
    wait->AddChild(highlightOut)->AddChild(
        ModifierMethod<ParticleEffect>::Create(highlight, &ParticleEffect::ReleaseEmitter));
}

// ---------------------------------------------------------------------------
// Commands and text keys

void Layout::OnCommand(const std::string& command, GameNode*)
{
    // Matches on the first nine characters only, so "playTracks ..." also plays; any other command
    // is ignored.
    if (command.compare(0, 9, "playTrack") == 0)
        PlayTrack(command);
    else if (command.compare(0, 9, "stopTrack") == 0)
        StopTrack(command);
}

void Layout::PlayTrack(const std::string& command)
{
    const auto settings = ParseCommand(command, "playTrack");
    AudioSettings audio;
    bool hasSettings = false;
    if (settings.count("volume")) {
        audio.SetVolume(static_cast<float>(ParseDouble(Setting(settings, "volume"))));
        hasSettings = true;
    }
    if (settings.count("pan")) {
        audio.SetPan(static_cast<float>(ParseDouble(Setting(settings, "pan"))));
        hasSettings = true;
    }
    if (settings.count("pitch")) {
        audio.SetPitch(static_cast<float>(ParseDouble(Setting(settings, "pitch"))));
        hasSettings = true;
    }
    const AudioSettings* passed = hasSettings ? &audio : nullptr;
    const std::string track = Setting(settings, "track");
    const std::string group = Setting(settings, "group");
    const std::string tag = Setting(settings, "tag");
    const GameServices& services = GameServices::Get();
    // Example: "playTrack track=theme group=music volume=0.5" calls playInGroup("music", "",
    // "theme", volume 0.5); without a group, playTagged gets tag and track. A missing service does
    // nothing.
    if (!group.empty()) {
        if (services.playInGroup)
            services.playInGroup(group, tag, track, passed);
    } else if (services.playTagged) {
        services.playTagged(tag, track, passed);
    }
}

void Layout::StopTrack(const std::string& command)
{
    const auto settings = ParseCommand(command, "stopTrack");
    const std::string tag = Setting(settings, "tag");
    const std::string group = Setting(settings, "group");
    const GameServices& services = GameServices::Get();
    // A tag wins over a group: "stopTrack tag=a group=b" stops only tag a. "stopTrack group=music
    // fade=500" passes 500 to stopGroup; with neither key nothing stops.
    if (!tag.empty()) {
        if (services.stopTagged)
            services.stopTagged(tag);
    } else if (!group.empty()) {
        if (services.stopGroup)
            services.stopGroup(group, ParseInt(Setting(settings, "fade")));
    }
}

void Layout::OnText(const std::string& key, int kind, int phase)
{
    // Only kind 0 with phase 0 (abort) or 2 (finish), as the message callbacks pass them, and a
    // key containing "_THOUGHTS" go on; the start phase 1 is skipped.
    if ((phase != 0 && phase != 2) || kind != 0 || key.find("_THOUGHTS") == std::string::npos)
        return;
    std::string goal = key;
    // "TEXT_DOOR_THOUGHTS" becomes "DOOR".
    RemoveAll(goal, "TEXT_");
    RemoveAll(goal, "_THOUGHTS");
    const GameServices& services = GameServices::Get();
    if (services.notifyGoal)
        services.notifyGoal(goal);
}
