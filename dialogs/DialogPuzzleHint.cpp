/*
 * Fills the puzzle-tip dialog from the application's text tables and the current level. Titles and
 * prices are looked up by numbered keys, trying the puzzle's own key before the generic one, and
 * the tip count is the number of consecutive tips that have a text. SetupFromProperties places the
 * lock marks and fireflies once. OnShown wires the back and skip buttons and calls Refresh, which
 * redraws the balance, the tip rows, the skip button and the lock marks. Unlock buttons reach
 * OnUnlock through UnlockCallback; OnSkip solves the layout only when no tip is left unbought.
 */
#include "dialogs/DialogPuzzleHint.h"

#include "dialogs/DialogYesNo.h"
#include "engine/core/app/Application.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/ResourceManager.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameUtils.h"
#include "game/Level.h"

#include <algorithm>

using namespace Ov2;

namespace {

// ShowTips looks for at most this many fly sprites per tip, so a price above five still shows five
// flies.
constexpr int kShownFlies = 5;

// For example ("NODE_TIP", 2) gives "NODE_TIP2"; fly names append a second number, so tip 1, fly 3
// is "SPRITE_FLY13".
std::string Numbered(const std::string& prefix, int i)
{
    return prefix + std::to_string(i);
}

// The text of the first key the table holds; false when none.
bool FindText(const std::vector<std::string>& keys, std::string& out)
{
    const std::shared_ptr<BasicProperties> tables = gApplication ? gApplication->GetBasicProperties() : nullptr;
    if (!tables)
        return false;
    // Keys are tried in order, so a puzzle-specific key wins over the generic one that follows it.
    for (const std::string& key : keys) {
        if (tables->hasString(key)) {
            out = tables->getString(key);
            return true;
        }
    }
    return false;
}

// Empty when no layout is current; every key built from it then ends in a bare "_".
std::string PuzzleName()
{
    Layout* layout = GetCurrentLayout();
    return layout ? layout->GetLayoutID() : std::string();
}

int Balance()
{
    Level* level = Game::GetCurrentLevel();
    return level ? level->flies : 0;
}

bool Bought(const std::string& puzzle, int tip)
{
    Level* level = Game::GetCurrentLevel();
    return level && level->IsTipUnlocked(tip, puzzle);
}

// Null when there is no resource manager or no "PUZZLETIPS_IMAGES_<puzzle>" entry in "scenegame";
// the tip sprites are then given a null image.
std::shared_ptr<Image> TipPictures(const std::string& puzzle)
{
    const std::shared_ptr<ResourceManager> resources = gApplication ? gApplication->GetResourceManager() : nullptr;
    const std::string name = "PUZZLETIPS_IMAGES_" + puzzle;
    if (!resources || !resources->HasResource("scenegame", name))
        return nullptr;
    return resources->GetSectionImage("scenegame", name);
}

void SetShown(GameNode* node, bool visible)
{
    if (node)
        node->SetVisible(visible);
}

void SetText(Label* label, const std::string& text)
{
    if (label)
        label->SetText(text);
}

// Every "%s" in the text is replaced, e.g. "You have %s" with balance 7 gives "You have 7".
std::string WithBalance(const std::string& key, int balance)
{
    std::string text = DialogText::Get(key);
    ReplaceAll(text, "%s", std::to_string(balance));
    return text;
}

// Native handler of each unlock button: the sender is the button itself, and OnUnlock reads the
// tip number from its tag.
int UnlockCallback(BaseObject* target, BaseObject* sender)
{
    if (auto* dialog = dynamic_cast<DialogPuzzleHint*>(target))
        dialog->OnUnlock(dynamic_cast<GameNode*>(sender));
    return 0;
}

int SkipCallback(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogPuzzleHint*>(target))
        dialog->OnSkip();
    return 0;
}

// Places the first count nodes at centre + offsets[k] * spacing.
void Spread(const std::vector<GameNode*>& nodes, float centre, float spacing, const std::vector<float>& offsets)
{
    // Stops at the shorter list, so nodes beyond the offsets keep their place and an empty offset
    // list moves nothing.
    for (size_t k = 0; k < offsets.size() && k < nodes.size(); ++k)
        nodes[k]->SetX(centre + offsets[k] * spacing);
}

// Offsets centred on zero for 1 to 4 nodes; e.g. for 3 the offsets are -1, 0, 1, so centre 100 and
// spacing 20 put the nodes at 80, 100, 120. Any other count, 0 included, gives the empty list and
// nothing moves.
const std::vector<float>& OffsetsFor(int count)
{
    static const std::vector<float> none;
    static const std::vector<std::vector<float>> rows = {
        {0.0f}, {-0.5f, 0.5f}, {-1.0f, 0.0f, 1.0f}, {-1.5f, -0.5f, 0.5f, 1.5f}};
    return count >= 1 && count <= 4 ? rows[count - 1] : none;
}

} // namespace

DialogPuzzleHint::DialogPuzzleHint(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

// Counts tips 0, 1, 2, ... until the first with no puzzle-specific text (an empty text counts as
// none), so a text for tip 3 is not counted when tip 2 has none.
int DialogPuzzleHint::TipCount(const std::string& puzzle)
{
    int count = 0;
    while (!TipText(puzzle, count).empty())
        ++count;
    return count;
}

std::string DialogPuzzleHint::TipTitle(const std::string& puzzle, int tip)
{
    const std::string key = Numbered("TEXT_PUZZLEHINT_HEADER_TIP", tip);
    std::string text;
    FindText({key + "_" + puzzle, key}, text);
    return text;
}

// Unlike the title and the price, the text has no generic fallback key.
std::string DialogPuzzleHint::TipText(const std::string& puzzle, int tip)
{
    std::string text;
    FindText({Numbered("TEXT_PUZZLEHINT_TEXT_TIP", tip) + "_" + puzzle}, text);
    return text;
}

int DialogPuzzleHint::TipPrice(const std::string& puzzle, int tip)
{
    const std::string key = Numbered("TEXT_PUZZLEHINT_COST_TIP", tip);
    std::string text;
    if (!FindText({key + "_" + puzzle, key}, text))
        return 0;
    return std::max(0, ParseInt(text));
}

void DialogPuzzleHint::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    const std::string puzzle = PuzzleName();
    const int tips = TipCount(puzzle);

    GameNode* lock0 = FindChild("SPRITE_LOCK0", true);
    GameNode* lock1 = FindChild("SPRITE_LOCK1", true);
    const float centre = GetWidth() / 2.0f;
    // One tip centres the first lock. Two tips keep the locks' current gap and centre the pair,
    // e.g. locks at 40 and 100 in a 300-wide dialog move to 120 and 180. Other counts leave the
    // locks where they are.
    if (tips == 1 && lock0)
        lock0->SetX(centre);
    else if (tips == 2 && lock0 && lock1)
        Spread({lock0, lock1}, centre, lock1->GetX() - lock0->GetX(), OffsetsFor(2));

    // Walks the tip nodes until the first missing "NODE_TIP<i>"; the flies of each are collected
    // up to the first missing index.
    for (int i = 0; FindChild(Numbered("NODE_TIP", i), true); ++i) {
        std::vector<GameNode*> flies;
        while (GameNode* fly = FindChild(Numbered("SPRITE_FLY", i) + std::to_string(flies.size()), true))
            flies.push_back(fly);
        // Two flies at least give the spacing.
        if (flies.size() < 2)
            continue;
        const float spacing = flies[1]->GetX() - flies[0]->GetX();
        // The middle fly is index 2 of five and index 1 of four. E.g. flies at 10, 30, 50, 70, 90
        // with price 3 get spacing 20 and middle 50, so flies 0 to 2 move to 30, 50, 70; a price
        // of 0 or above 4 moves none.
        const float middle = flies[(flies.size() - 1) / 2]->GetX();
        Spread(flies, middle, spacing, OffsetsFor(TipPrice(puzzle, i)));
    }
}

bool DialogPuzzleHint::OnShown()
{
    SetComponentHandler("BUTTON_BACK", this, &DialogTarnwood::DismissCallback);
    SetComponentHandler("BUTTON_SKIP", this, &SkipCallback);
    Refresh();
    SetText(Find<Label>("PUZZLE_HEADER"), DialogText::Get("TEXT_" + PuzzleName()));
    DialogTarnwood::OnShown();
    return true;
}

void DialogPuzzleHint::Refresh()
{
    ShowBalance();
    ShowTips();
    // The lock marks show only when the skip button does.
    ShowLockMarks(ShowSkipButton());
}

void DialogPuzzleHint::ShowBalance()
{
    const int balance = Balance();
    SetText(Find<Label>("LABEL_BALANCE"), WithBalance("TEXT_PUZZLEHINT_BALANCE", balance));
    const int tips = TipCount(PuzzleName());
    // Each unlock label of a tip in range gets the same whole-balance text.
    for (int i = 0; i < tips; ++i)
        SetText(Find<Label>(Numbered("LABEL_UNLOCK_TIP", i)), WithBalance("TEXT_PUZZLEHINT_UNLOCK", balance));
}

void DialogPuzzleHint::ShowTips()
{
    const std::string puzzle = PuzzleName();
    const int tips = TipCount(puzzle);
    const int balance = Balance();
    const std::shared_ptr<Image> pictures = TipPictures(puzzle);
    // Wide: the prices come from the data.
    long long running = balance;
    for (int i = 0; i < tips; ++i) {
        const bool bought = Bought(puzzle, i);
        const bool previous = i == 0 || Bought(puzzle, i - 1);
        const int price = TipPrice(puzzle, i);
        const bool affordable = running >= price;
        // Only tip 0 or a tip right after a bought one is buyable; in the example above tip 1 is
        // affordable but waits for tip 0.
        const bool buyable = !bought && affordable && previous;

        SetShown(FindChild(Numbered("NODE_TIP", i), true), true);
        if (auto* unlock = Find<Button>(Numbered("BUTTON_UNLOCK", i))) {
            unlock->SetTag(i);
            unlock->SetTarget(this);
            unlock->m_NativeFunction = &UnlockCallback;
            unlock->SetVisible(!bought);
            unlock->SetEnabled(buyable);
        }
        SetText(Find<Label>(Numbered("LABEL_HEADER_TIP", i)), TipTitle(puzzle, i));
        if (auto* text = Find<Label>(Numbered("LABEL_TEXT_TIP", i))) {
            text->SetText(TipText(puzzle, i));
            text->SetVisible(bought);
        }
        // For an unbought tip one label shows: unlock when buyable, locked when unaffordable,
        // previous when affordable but the tip before is unbought. The locked sprite covers both
        // non-buyable cases.
        SetShown(FindChild(Numbered("LABEL_UNLOCK_TIP", i), true), buyable);
        SetShown(FindChild(Numbered("LABEL_LOCKED_TIP", i), true), !bought && !affordable);
        SetShown(FindChild(Numbered("LABEL_PREVIOUS_TIP", i), true), !bought && affordable && !previous);
        SetShown(FindChild(Numbered("SPRITE_UNLOCK", i), true), buyable);
        SetShown(FindChild(Numbered("SPRITE_LOCKED", i), true), !bought && !(affordable && previous));
        if (auto* image = Find<Sprite>(Numbered("SPRITE_IMAGE", i))) {
            image->SetVisible(bought);
            image->SetImage(pictures);
            image->SetFrame(i);
        }
        // Fly j shows on an unbought tip when j is below the price, and takes frame 1 when the tip
        // before is bought and j is below the whole balance, not the running one.
        for (int j = 0; j < kShownFlies; ++j) {
            if (auto* fly = Find<Sprite>(Numbered("SPRITE_FLY", i) + std::to_string(j))) {
                fly->SetVisible(!bought && j < price);
                fly->SetFrame(previous && j < balance ? 1 : 0);
            }
        }
        if (!bought)
            running -= price;
    }
}

bool DialogPuzzleHint::ShowSkipButton()
{
    Layout* layout = GetCurrentLayout();
    // Whether the skip button shows depends on the layout alone; the bought tips are checked only
    // when it is pressed.
    const bool skippable = layout && layout->IsSkippable();
    if (auto* skip = Find<Button>("BUTTON_SKIP")) {
        skip->SetVisible(skippable);
        skip->SetEnabled(skippable);
    }
    return skippable;
}

void DialogPuzzleHint::ShowLockMarks(bool skippable)
{
    const std::string puzzle = PuzzleName();
    const int tips = TipCount(puzzle);
    // Covers every tip node in the layout; marks past TipCount stay hidden, and frame 1 marks a
    // bought tip.
    for (int i = 0; FindChild(Numbered("NODE_TIP", i), true); ++i) {
        if (auto* lock = Find<Sprite>(Numbered("SPRITE_LOCK", i))) {
            lock->SetVisible(skippable && i < tips);
            lock->SetFrame(Bought(puzzle, i) ? 1 : 0);
        }
    }
}

void DialogPuzzleHint::OnUnlock(GameNode* button)
{
    Level* level = Game::GetCurrentLevel();
    if (!button || !level)
        return;
    const std::string puzzle = PuzzleName();
    const int tip = button->GetTag();
    const int price = TipPrice(puzzle, tip);
    // The button may be stale (a second click, a changed balance): buy only
    // what the rules allow now.
    if (tip < 0 || tip >= TipCount(puzzle) || level->IsTipUnlocked(tip, puzzle) ||
        (tip > 0 && !level->IsTipUnlocked(tip - 1, puzzle)) || level->flies < price) {
        LogMessage("DialogPuzzleHint", "tip " + std::to_string(tip) + " of " + puzzle + " cannot be bought now");
        Refresh();
        return;
    }
    // The balance is lowered after the tip is unlocked and clamped at zero; Refresh then redraws
    // with the new balance before the fireflies event is posted for other listeners.
    level->UnlockTip(puzzle, tip);
    level->flies = std::max(0, level->flies - price);
    Refresh();
    if (const std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->PostTypedEvent(EVENT_FLIES_UPDATE, "DialogPuzzleHint::OnUnlock", __FILE__, __LINE__);
}

void DialogPuzzleHint::OnSkip()
{
    const std::string puzzle = PuzzleName();
    const int tips = TipCount(puzzle);
    // With no tips at all the loop finds nothing unbought and the skip goes ahead at once.
    for (int i = 0; i < tips; ++i) {
        if (!Bought(puzzle, i)) {
            Scene* scene = CurrentScene();
            // The first unbought tip opens an OK notice in the current scene and leaves the layout
            // untouched.
            SmartPtr<DialogYesNo> notice = DialogYesNo::AskOk("TEXT_PUZZLESKIP_HEADER", "TEXT_PUZZLESKIP_MESSAGE", scene);
            OpenInScene(notice.Get(), scene);
            return;
        }
    }
    // keep holds a reference to the dialog across Dismiss, which may close it at once, so the rest
    // of the method runs on a live object; the layout is held the same way while it is solved.
    SmartPtr<GameNode> keep(this);
    Dismiss();
    SmartPtr<Layout> layout(GetCurrentLayout());
    if (!layout)
        return;
    layout->SetSkipped(true);
    layout->solve();
}
