/*
 * Connects the scene and game service hooks to maps and flags the fixture owns. A test fills
 * images, alpha masks, texts, constants, layout data and level objects, then reads back from the
 * journal what the recording hooks were asked. SetUp lets the base animation fixture run first,
 * then builds a SceneGame root with NODE_LAYOUT and NODE_PUZZLES children and registers the Layout
 * Lua class. TearDown releases the fixture's references and puts a default GameServices record in
 * place before the base fixture tears down. AddImage, AddLayoutData and MakeLayout feed the hooks,
 * Step advances the tree and the animation clock together, and Take empties the journal.
 */
#pragma once
// Shared by the game tests: a real Lua state with the "Layout" class, an
// animation tree on a fake clock, images made in memory, and a game services
// record whose level, scene, cursor and audio are stand-ins that record what
// they are asked.

#include "engine/gui/Dialog.h"
#include "engine/gui/Label.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/MaskData.h"
#include "engine/script/Property.h"
#include "game/GameServices.h"
#include "game/Layout.h"
#include "game/ObjectLocationData.h"
#include "game/PuzzleSolve.h"
#include "game/TarnwoodObject.h"
#include "game/TooltipLabel.h"
#include "tests/scene/AnimTestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// The solve banner: Finish() ends its countdown at once.
class StandInBanner : public PuzzleSolve
{
public:
    // Goes straight to CallNative with this banner, without waiting on any Update calls.
    void Finish() { CallNative(this); }
};

// The exit label with its text label.
inline Ov2::SmartPtr<Ov2::GameNode> MakeExitLabel()
{
    // The child is named LABEL_TEXT, the name the label tests find it by. The label is returned as
    // a plain GameNode pointer, so callers that need the label cast it back.
    Ov2::SmartPtr<LocationLabel> label(new LocationLabel());
    auto* text = new Ov2::Label();
    text->SetName("LABEL_TEXT");
    Ov2::GameNode::AddChild(text, label.Get());
    return label;
}

// One object record of a layout file.
struct Record
{
    // An empty image makes AddLayoutData write the object's own name as its image.
    Record(std::string name, float x, float y, int width, int height, std::string image = std::string())
        : name(std::move(name)), x(x), y(y), width(width), height(height), image(std::move(image))
    {
    }
    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    int width = 0;
    int height = 0;
    std::string image;
};

class GameFixture : public AnimFixture
{
protected:
    void SetUp() override
    {
        // If the base SetUp failed, this stops here, so no hook is ever installed over a
        // half-built state.
        ASSERT_NO_FATAL_FAILURE(AnimFixture::SetUp());
        Ov2::SceneServices& scene = Ov2::SceneServices::Get();
        // Images are keyed by "section:name", the same key AddImage stores under. An unknown pair
        // yields nullptr.
        scene.getSectionImage = [this](const std::string& section, const std::string& name) {
            auto found = images.find(section + ":" + name);
            return found == images.end() ? nullptr : found->second;
        };
        // Masks are keyed by frame address, so a lookup only matches the exact frame object that
        // AddImage registered, not an equal frame.
        scene.readFrameAlpha = [this](const Ov2::ImageFrame& frame) {
            // A new copy per read, as reading the frame gives.
            auto found = alpha.find(&frame);
            return found == alpha.end() ? nullptr : std::make_shared<Ov2::MaskData>(*found->second);
        };
        // A missing key gives an empty string, so code that must tell a missing text from an empty
        // one has to ask hasText.
        scene.getText = [this](const std::string& key) {
            auto found = texts.find(key);
            return found == texts.end() ? std::string() : found->second;
        };
        scene.hasText = [this](const std::string& key) { return texts.count(key) > 0; };
        Ov2::SmartPtr<Ov2::GameNode> root(new Ov2::GameNode("SceneGame"));
        // nodeLayout and nodePuzzles below are plain pointers into the tree that gameScene holds.
        gameScene = root;
        nodeLayout = new Ov2::GameNode("NODE_LAYOUT");
        Ov2::GameNode::AddChild(nodeLayout, gameScene.Get());
        nodePuzzles = new Ov2::GameNode("NODE_PUZZLES");
        Ov2::GameNode::AddChild(nodePuzzles, gameScene.Get());

        GameServices& game = GameServices::Get();
        // Each posted object event becomes one journal line: the event type, the object ID and its
        // state name, joined by single spaces.
        game.postObjectEvent = [this](const std::string& type, TarnwoodObject& object) {
            journal.push_back(type + " " + object.GetID() + " " + TarnwoodObject::GetStateName(object.GetState()));
        };
        // The state is written as its integer, so state 2 of layout roomA gives
        // "EVENT_LAYOUT_STATESWITCHED roomA 2".
        game.postLayoutStateSwitched = [this](Layout& layout) {
            journal.push_back("EVENT_LAYOUT_STATESWITCHED " + layout.GetLayoutID() + " " +
                              std::to_string(layout.GetLayoutState()));
        };
        game.findObject = [this](const std::string& id) -> TarnwoodObject* {
            auto found = level.find(id);
            return found == level.end() ? nullptr : found->second.Get();
        };
        // addObject and findObject share the level map keyed by ID. emplace keeps the first object
        // under an ID, so a second add with the same ID is ignored.
        game.addObject = [this](const Ov2::SmartPtr<TarnwoodObject>& object) {
            level.emplace(object->GetID(), object);
        };
        game.isLoading = [this] { return loading; };
        game.removeSparkle = [this](const std::string& id) { journal.push_back("removeSparkle " + id); };
        game.notifyGoal = [this](const std::string& goal) { journal.push_back("notify " + goal); };
        game.getLayoutData = [this](const std::string& name) -> std::shared_ptr<LayoutData> {
            auto found = layoutData.find(name);
            return found == layoutData.end() ? nullptr : found->second;
        };
        game.getGameScene = [this] { return gameScene.Get(); };
        game.isCutscenePlaying = [this] { return cutscene; };
        // Records the key code and its direction, then returns false, so the scene never reports a
        // key as handled.
        game.sceneKey = [this](const Ov2::KeyboardMessageData* key, bool down) {
            journal.push_back(std::string("scene key ") + (down ? "down " : "up ") + std::to_string(key->key));
            return false;
        };
        game.isClickFrenzy = [this] { return frenzy; };
        game.isDragPickup = [this] { return dragPickup; };
        game.createObject = [this](const std::string& blueprint) -> Ov2::SmartPtr<Ov2::GameNode> {
            // With blueprints false, every blueprint yields nullptr, so tests can cover failed
            // creation. Unknown blueprint names also yield nullptr.
            if (!blueprints)
                return nullptr;
            if (blueprint == "DEFAULT_LOCATION_ARROW")
                return Ov2::SmartPtr<Ov2::GameNode>(new Ov2::Sprite(0, 0, 20, 20));
            if (blueprint == "DEFAULT_LOCATION_LABEL")
                return MakeExitLabel();
            if (blueprint == "DEFAULT_PUZZLE_SOLVE") {
                // The puzzle-solve blueprint also keeps the new banner in banner, so a test can
                // call Finish on it. Each creation replaces the previous one.
                banner = Ov2::SmartPtr<StandInBanner>(new StandInBanner());
                return banner;
            }
            return nullptr;
        };
        // A missing constant comes back as an empty string.
        game.getConstant = [this](const std::string& key) {
            auto found = constants.find(key);
            return found == constants.end() ? std::string() : found->second;
        };
        game.screenWidth = 800;
        game.screenHeight = 600;
        // Runs only after the base SetUp has made the Lua state that MakeLayout and the scripts
        // use.
        Layout::RegisterLuaClass();
    }

    void TearDown() override
    {
        // The fixture's own references are released before the base TearDown runs.
        banner = Ov2::SmartPtr<StandInBanner>();
        layouts.clear();
        level.clear();
        gameScene = Ov2::SmartPtr<Ov2::GameNode>();
        // A default record drops every hook that captured this fixture, so a later test can never
        // call into a destroyed one.
        GameServices::Get() = GameServices();
        AnimFixture::TearDown();
    }

    // An image of one w x h frame registered as section:name; with a visible
    // column, only that column of its alpha is set.
    std::shared_ptr<Ov2::Image> AddImage(const std::string& section, const std::string& name, int w, int h,
                                         int visibleColumn = -1)
    {
        auto image = MakeFrames(1, w, h);
        auto mask = std::make_shared<Ov2::MaskData>(h, 8, w);
        // The mask is h rows of w bytes in row-major order, at index y * w + x. For example, with
        // w 4 and visibleColumn 1, indices 1, 5, 9 and so on are 255 and all others are 0. The
        // size_t cast keeps the row offset out of int arithmetic.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mask->GetData()[static_cast<size_t>(y) * w + x] = visibleColumn < 0 || x == visibleColumn ? 255 : 0;
        // Only the first frame gets a mask, and its address is the key that readFrameAlpha looks
        // up.
        alpha[image->GetFirstFrame().get()] = mask;
        images[section + ":" + name] = image;
        return image;
    }

    // Builds a property tree shaped like a layout file: a name value and an "objects" vector with
    // one node per record. Every record takes the section that GetLayoutSectionName derives from
    // the layout name. Adding the same name twice replaces the earlier data.
    void AddLayoutData(const std::string& name, const std::vector<Record>& records)
    {
        auto node = std::make_shared<Ov2::PropertyNode>("layout", "Node");
        node->AddValue(Ov2::PropertyValue::FromString("name", name, true));
        auto list = node->AddVector("objects");
        for (const Record& r : records) {
            auto element = list->AddNode("", "Node");
            element->AddValue(Ov2::PropertyValue::FromString("name", r.name, true));
            element->AddValue(Ov2::PropertyValue::FromString("image", r.image.empty() ? r.name : r.image, true));
            element->AddValue(Ov2::PropertyValue::FromString("section", GetLayoutSectionName(name), true));
            element->AddValue(Ov2::PropertyValue::FromFloat("x", r.x));
            element->AddValue(Ov2::PropertyValue::FromFloat("y", r.y));
            element->AddValue(Ov2::PropertyValue::FromInt("width", r.width, true));
            element->AddValue(Ov2::PropertyValue::FromInt("height", r.height, true));
        }
        layoutData[name] = std::make_shared<LayoutData>(node);
    }

    // A constructed layout below NODE_LAYOUT as the global L, the script run,
    // then its "onConstruct".
    Layout* MakeLayout(const std::string& name, const std::string& script = std::string())
    {
        Ov2::SmartPtr<Layout> layout(new Layout(name));
        // The layout is attached under NODE_LAYOUT and kept in layouts before construct runs.
        Ov2::GameNode::AddChild(layout.Get(), nodeLayout);
        layouts.push_back(layout);
        layout->construct();
        state->Global("L").Set(layout->GetLuaSelf());
        if (!script.empty())
            state->DoString(script);
        layout->OnConstruct();
        // The raw pointer stays valid while the layouts vector holds the layout, which is until
        // TearDown clears it.
        return layout.Get();
    }

    // One frame: the tree update (layouts tick), then the animation step.
    void Step(int ms)
    {
        // Ticks the scene tree before advancing the animation tree by the same ms, so layouts
        // update within a frame before animations step.
        Ov2::GameNode::Tick(gameScene.Get(), ms);
        Frame(ms);
    }

    // Returns the journal so far and leaves it empty, so each check sees only the lines written
    // since the previous Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(journal);
        return taken;
    }

    std::map<std::string, std::shared_ptr<Ov2::Image>> images;
    std::map<const Ov2::ImageFrame*, std::shared_ptr<Ov2::MaskData>> alpha;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> constants;
    std::map<std::string, std::shared_ptr<LayoutData>> layoutData;
    // Level objects keyed by ID, filled by addObject and read by findObject.
    std::map<std::string, Ov2::SmartPtr<TarnwoodObject>> level;
    // Keeps every MakeLayout layout alive until TearDown.
    std::vector<Ov2::SmartPtr<Layout>> layouts;
    std::vector<std::string> journal;
    Ov2::SmartPtr<Ov2::GameNode> gameScene;
    Ov2::GameNode* nodeLayout = nullptr;
    Ov2::GameNode* nodePuzzles = nullptr;
    Ov2::SmartPtr<StandInBanner> banner;
    // The matching hook reads each flag on every call, so a test can flip one between calls.
    bool loading = false;
    bool cutscene = false;
    bool frenzy = false;
    bool dragPickup = false;
    bool blueprints = true;
};

} // namespace test
