/*
 * Exercises the Lua binding of scene nodes and sprites through a fixture that runs script chunks
 * and reads back their results, error texts and log. Each test either registers nodes as script
 * globals or builds a GameTree root, then drives them from Lua and checks both what scripts see
 * and the C++ state. The fixture also routes message boxes into a string for the length of each
 * test, so failing class scripts can be counted. The cases cover argument error texts, per-node
 * method overrides, stale and forged self tables, doOften ticking, set-up and save tables, anchor
 * parsing and drawing-state keys.
 */
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "tests/scene/SceneLuaFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Ov2;

namespace {

// Builds a per-test data folder with a script subfolder for class scripts; mkdir results are
// ignored, so a folder left by an earlier run is reused as it is.
std::string TempFolder(const std::string& name)
{
    const std::string folder = test::TempPath(name);
    mkdir(folder.c_str(), 0700);
    // The class-script tests write GameNode.lua and Sprite.lua into this subfolder before pointing
    // the fixture at the folder.
    mkdir((folder + "/script").c_str(), 0700);
    return folder;
}

// The script fixture, with message boxes collected as well.
class NodeLua : public test::SceneLuaFixture
{
protected:
    void SetUp() override
    {
        // The hook goes in before the base SetUp, so a box raised while the base fixture starts is
        // already captured; the hook that was there before is kept for TearDown.
        m_PreviousBox = Platform::SetMessageBoxHook(
            [this](const std::string& text, const std::string& caption) { boxes += caption + ": " + text + "\n"; });
        SceneLuaFixture::SetUp();
    }

    void TearDown() override
    {
        // The order is the reverse of SetUp: the base fixture is torn down while boxes are still
        // collected, and only then is the earlier hook put back.
        SceneLuaFixture::TearDown();
        Platform::SetMessageBoxHook(m_PreviousBox);
    }

    // Makes a node known to scripts as a global.
    template <class T>
    T* Global(const char* name, T* node)
    {
        // The fixture's nodes list keeps the node alive until it is cleared; clearing it is how
        // tests make a node go away while scripts still hold its self table.
        nodes.push_back(SmartPtr<GameNode>(node));
        // Scripts reach the node only through its Lua self table, and the typed pointer is handed
        // back so callers can use T's own setters.
        state->Global(name).Set(node->GetLuaSelf());
        return node;
    }

    // All captured boxes, one line each, read by the class-script tests.
    std::string boxes;

private:
    // The hook that was in place before SetUp, restored in TearDown.
    Platform::MessageBoxHook m_PreviousBox;
};

} // namespace

TEST_F(NodeLua, ArgumentErrorsKeepTheirTexts)
{
    // A sprite and a plain node, so the class check of sprite methods can be tried on an object of
    // the wrong class.
    Global("s", new Sprite(0, 0, 100, 50));
    Global("n", new GameNode("plain"));
    // Only containment of the fragment is checked, so whatever prefix the Lua error carries is
    // left free.
    struct Case
    {
        const char* code;
        const char* text;
    } cases[] = {
        {"s:setAlpha()", "to 'setAlpha' (too many arguments)"},
        {"s:setAlpha(1, 2)", "to 'setAlpha' (too many arguments)"},
        {"s:setAlpha('x')", "number expected, got string"},
        {"s:firstFrame(1)", "to 'firstFrame' (too many arguments)"},
        {"s:becomeChildOf()", "to 'becomeChildOf' (too many arguments)"},
        {"s.x(5)", "table expected, got number"},
        {"s.x({})", "not a C++ object"},
        {"s:setSkew(0.5)", "table expected, got number"},
        {"s:setSkew()", "value expected"},
        {"s:setScale(1, 2, 3)", "to 'setScale' (too many arguments)"},
        {"s:setScale('big')", "table expected, got string"},
        {"s:isInside()", "to 'isInside' (too few arguments)"},
        {"s:setAnchorPoint('middle')", "invalid option 'middle'"},
        {"s:setAnchorPoint(4)", "invalid option '4'"},
        {"s:setAnchorPoint(true)", "table expected, got boolean"},
        {"s:setAnchorPoint()", "to 'setAnchorPoint' (wrong number of arguments)"},
        {"s:setAnchorPoint(1, 'y')", "number expected, got string"},
        {"s:relocateAnchorPoint('y', 1)", "number expected, got string"},
        {"s:newChildSprite()", "to 'newChildSprite' (must have one table argument)"},
        {"s:setColor()", "to 'setColor' (must have one table argument)"},
        {"s:setColor(1)", "table expected, got number"},
        {"s:child({})", "string expected, got table"},
        {"s:child('a', true, 3)", "to 'child' (too many arguments)"},
        {"s:setName()", "value expected"},
        {"s:setVisible()", "value expected"},
        {"s:setX()", "too many arguments"},
        // A sprite method on a node that is no sprite is refused.
        {"ovx.Sprite.setAlpha(n, 1)", "Sprite expected, got GameNode"},
        {"s.alpha(n)", "Sprite expected, got GameNode"},
    };
    // The second Error call in the message only runs when the check fails, to show the full text
    // next to the chunk.
    for (const Case& c : cases)
        EXPECT_NE(Error(c.code).find(c.text), std::string::npos) << c.code << " gave " << Error(c.code);
}

// A node's calls of its class's methods are answered from its own table
// after the first; a method set on one node's table wins for that node
// alone, set before or after its calls, and clearing it brings the
// class's back. Missing methods and fields stay missing.
TEST_F(NodeLua, AMethodSetOnOneNodeWinsOverItsClass)
{
    Global("a", new Sprite(1, 0, 4, 4));
    Global("b", new Sprite(2, 0, 4, 4));
    // a has x 1 and b has x 2, so the first calls, answered by the class, give 3.
    EXPECT_EQ(Number("return a:x() + b:x()"), 3);
    // The colon form stores x in a's own table; b.rotation is stored in b's table, and rotation
    // takes no arguments, so the missing self does not matter.
    Text("function a:x() return 10 end function b.rotation() return 7 end");
    EXPECT_EQ(Number("return a:x()"), 10);
    // b is untouched by a's override and still answers from the class.
    EXPECT_EQ(Number("return b:x()"), 2);
    EXPECT_EQ(Number("return b:rotation()"), 7);
    // a only overrode x, so its rotation still comes from the class and is 0.
    EXPECT_EQ(Number("return a:rotation()"), 0);
    // Setting the own-table entry to nil removes it, so the next call falls back to the class's x
    // and gives 1.
    Text("a.x = nil");
    EXPECT_EQ(Number("return a:x()"), 1);
    EXPECT_NE(Error("a:nothing()").find("attempt to call method 'nothing' (a nil value)"), std::string::npos);
    EXPECT_TRUE(Truth("return a.nothing == nil and a.flag == nil"));
    // Reading a method through a node gives the very function stored on the class.
    EXPECT_TRUE(Truth("return a.setX == ovx.Sprite.setX and a.setX ~= nil"));
    // The class table keeps to its own entries.
    EXPECT_TRUE(Truth("return rawget(ovx.Sprite, 'setX') == nil"));
}

// Objects of several classes in turn each get their own class's answer.
TEST_F(NodeLua, MethodsOnObjectsOfSeveralClassesInTurn)
{
    Global("s", new Sprite(1, 0, 4, 4));
    // The plain node is moved to x 5 so its answers can be told apart from the sprite's x 1.
    Global("n", new GameNode("plain"))->SetX(5);
    // pcall of ovx.Sprite.alpha succeeds only for the sprite, so each object adds 's' or 'n'
    // followed by its x: s adds s1 and n adds n5, in the order of the list.
    EXPECT_EQ(Text("local out = '' for _, o in ipairs({s, n, s, s, n, n, s}) do"
                   " local ok = pcall(ovx.Sprite.alpha, o) out = out .. (ok and 's' or 'n') .. o:x() end"
                   " return out"),
              "s1n5s1s1n5n5s1");
}

TEST_F(NodeLua, AKeptSelfTableOutlivingItsNodeGivesALuaError)
{
    Sprite* sprite = Global("s", new Sprite(0, 0, 10, 10));
    // Error returns an empty string when the chunk runs, and the global kept now holds the same
    // self table as s.
    EXPECT_EQ(Error("kept = s; return kept:x()"), "");
    nodes.clear(); // the sprite goes away
    (void)sprite;
    // Reading and setting are refused alike once the node behind the table is gone.
    EXPECT_NE(Error("kept:x()").find("not a C++ object"), std::string::npos);
    EXPECT_NE(Error("kept:setAlpha(1)").find("not a C++ object"), std::string::npos);
    // A stale self table still prints through its metatable and gives the text shown rather than
    // raising an error.
    EXPECT_EQ(Text("return tostring(kept)"), "GameNode metatable?");
}

// A self table names its node by slot and generation: a copy of "__cpp"
// dies with the node even after a new node took the slot, and a pointer
// that names no script object (an image's address) is never taken.
TEST_F(NodeLua, HandlesOfGoneNodesAndForeignPointersAreRefused)
{
    // A sprite built from a one-frame image, so that s:getImage() yields a pointer that belongs to
    // no node.
    auto image = std::make_shared<Image>(std::vector<std::shared_ptr<ImageFrame>>{
        std::make_shared<ImageFrame>(0, 0, 8, 8, 0.0f, 0.0f, nullptr, 8, 8)});
    Global("s", new Sprite(3, 0, image));
    // copy and forged share s's metatable, so the only difference between them and s is the __cpp
    // value they carry.
    Text("kept = s copy = setmetatable({__cpp = s.__cpp}, getmetatable(s))"
         " forged = setmetatable({__cpp = s:getImage()}, getmetatable(s))");
    // While s lives, a table holding a copy of its handle acts as s and reads x 3.
    EXPECT_EQ(Number("return copy:x()"), 3);
    // The image pointer is refused even while s lives, because it names no script object.
    EXPECT_NE(Error("forged:x()").find("not a C++ object"), std::string::npos);
    nodes.clear();
    // New nodes take the freed slots.
    for (int i = 0; i < 4; ++i)
        Global("fresh", new Sprite(float(i), 0, 1, 1));
    // Even with the freed slots taken by new sprites, every old handle, the forged one included,
    // is still refused.
    for (const char* code : {"kept:x()", "copy:x()", "copy:setX(1)", "forged:x()"})
        EXPECT_NE(Error(code).find("not a C++ object"), std::string::npos) << code;
    // Each pass overwrites the fresh global, so it ends on the last sprite, made with x 3.
    EXPECT_EQ(Number("return fresh:x()"), 3);
}

TEST_F(NodeLua, NodeMethods)
{
    // The GameTree root sets the gameTree global that the chunks below use.
    SmartPtr<GameNode> root(new GameTree(state));
    // The tree is root -> a -> x, and root -> x after a, so two nodes share the name x at
    // different depths.
    auto* a = new GameNode("a");
    GameNode::AddChild(a, root.Get());
    auto* deep = new GameNode("x");
    GameNode::AddChild(deep, a);
    auto* x = new GameNode("x");
    GameNode::AddChild(x, root.Get());
    a->SetPosition(10, 20);

    // The default search goes into a's subtree before reaching the later direct child, so it finds
    // the x under a.
    EXPECT_TRUE(Truth("return gameTree:child('x') == gameTree:child('a'):child('x')"));
    // With false only direct children are searched, which finds the x that follows a.
    EXPECT_TRUE(Truth("return gameTree:child('x', false) == gameTree:child('a'):sibling()"));
    // nil as the second argument acts as false, so this finds the direct child rather than the
    // nested one.
    EXPECT_TRUE(Truth("return gameTree:child('x', nil) ~= gameTree:child('x')"));
    EXPECT_TRUE(Truth("return gameTree:child('nothing') == nil"));
    // parentX of the nested x is the x of its parent a, set to 10 above.
    EXPECT_EQ(Number("return gameTree:child('a'):child('x'):parentX()"), 10);
    EXPECT_TRUE(Truth("return gameTree:child('a'):parent() == gameTree"));
    // The root has no parent, and the call gives nil.
    EXPECT_TRUE(Truth("return gameTree:parent() == nil"));

    // Flags: a boolean or "flip"; anything else changes nothing.
    EXPECT_FALSE(Truth("local n = gameTree:child('a') n:setVisible('flip') return n:visible()"));
    // The second flip, in its own chunk, undoes the first, so the node is visible again; isVisible
    // answers the same as visible.
    EXPECT_TRUE(Truth("local n = gameTree:child('a') n:setVisible('flip') return n:isVisible()"));
    // 1 is neither a boolean nor "flip", so visibility stays as it was, visible.
    EXPECT_TRUE(Truth("local n = gameTree:child('a') n:setVisible(1) return n:visible()"));
    EXPECT_TRUE(Truth("local n = gameTree:child('a') n:setSuspended(true) return n:suspended()"));
    // A number name is stored as its text, "12".
    Text("gameTree:child('a'):setName(12)");
    EXPECT_EQ(a->GetName(), "12");
    // A table is not taken as a name, so the name stays "12".
    Text("gameTree:child('12'):setName({})");
    EXPECT_EQ(a->GetName(), "12");

    Text("gameTree:child('12'):removeFromParent()");
    // removeFromParent marks the node obsolete.
    EXPECT_TRUE(a->IsObsolete());
    EXPECT_EQ(Text("return gameTree:child('x', false):name()"), "x");
    // The tostring text of a node shows its name in double quotes.
    EXPECT_NE(Text("return tostring(gameTree:child('x', false))").find("\"x\""), std::string::npos);
}

TEST_F(NodeLua, LinkingFromScriptsRefusesCycles)
{
    SmartPtr<GameNode> root(new GameTree(state));
    auto* a = new GameNode("a");
    GameNode::AddChild(a, root.Get());
    auto* b = new GameNode("b");
    GameNode::AddChild(b, a);
    a->SetPosition(100, 50);
    b->SetPosition(5, 5);
    // b is a's own child, so linking a under it would make a cycle and is refused; both parents
    // stay as they were.
    Text("local a = gameTree:child('a') a:becomeChildOf(a:child('b'))");
    EXPECT_EQ(a->GetParent(), root.Get());
    EXPECT_EQ(b->GetParent(), a);
    // b moves from a to the root and keeps its place on screen: its x becomes 100 + 5 = 105.
    Text("local b = gameTree:child('b') b:becomeChildOf(gameTree)");
    EXPECT_EQ(b->GetParent(), root.Get());
    EXPECT_FLOAT_EQ(b->GetX(), 105);
    Text("gameTree:child('b'):moveBehind(gameTree:child('a'))");
    // moveBehind puts b ahead of a in the root's child order, so b is first.
    EXPECT_EQ(root->GetFirstChild(), b);
    Text("gameTree:child('b'):bringToFront()");
    // bringToFront moves b away from the first place, which leaves a first again.
    EXPECT_EQ(root->GetFirstChild(), a);
}

TEST_F(NodeLua, DoOftenRunsEveryTickUntilCleared)
{
    SmartPtr<GameNode> root(new GameTree(state));
    // The function gets the node and the elapsed milliseconds of each tick.
    Text("total = 0 gameTree:doOften(function(self, ms) total = total + ms end)");
    GameNode::Tick(root.Get(), 16);
    GameNode::Tick(root.Get(), 20);
    // Two ticks of 16 and 20 ms add up to 36.
    EXPECT_EQ(Number("return total"), 36);
    // A failing per-frame function only fails that call, and is logged.
    Text("gameTree:doOften(function() error('boom') end)");
    GameNode::Tick(root.Get(), 16);
    // The failing function replaced the adding one, so total stays 36 while the error goes to the
    // log under "Lua call failed".
    EXPECT_NE(log.find("Lua call failed"), std::string::npos) << log;
    EXPECT_NE(log.find("boom"), std::string::npos) << log;
    // The function is looked up in the self table on each call; a callable
    // table counts, a value that cannot be called is left alone.
    Text("gameTree:doOften(function() end)"
         " gameTree.__doOften = setmetatable({}, {__call = function(f, self, ms) total = total + ms end})");
    // The stored value lives in the self table under __doOften, and a table with __call is run
    // like a function: 36 + 4 = 40.
    GameNode::Tick(root.Get(), 4);
    EXPECT_EQ(Number("return total"), 40);
    log.clear();
    Text("gameTree.__doOften = 5");
    // A number cannot be called, so the tick skips it and logs nothing.
    GameNode::Tick(root.Get(), 4);
    EXPECT_EQ(log, "");
    Text("total = 36");
    // Passing nil clears the function, which HasDoOften reports as false.
    Text("gameTree:doOften(nil)");
    EXPECT_FALSE(root->HasDoOften());
    GameNode::Tick(root.Get(), 16);
    // With no function set, the tick leaves total at 36.
    EXPECT_EQ(Number("return total"), 36);
}

// Plain nodes are updated only for their doOften: one set, moved or
// suspended after walks that passed its subtree by is run where it is.
TEST_F(NodeLua, DoOftenOfPlainNodesRunsWhereverTheyAreLinked)
{
    SmartPtr<GameNode> root(new GameTree(state));
    auto* group = new GameNode("group");
    auto* inner = new GameNode("inner");
    auto* other = new GameNode("other");
    GameNode::AddChild(group, root.Get());
    GameNode::AddChild(inner, group);
    GameNode::AddChild(other, root.Get());
    // Two ticks before any doOften is set, so later changes meet walks that already passed these
    // nodes.
    GameNode::Tick(root.Get(), 16);
    GameNode::Tick(root.Get(), 16);
    Text("calls = '' record = function(self) calls = calls .. self:name() .. ';' end"
         " gameTree:child('inner'):doOften(record)");
    // Only inner has a function, so one tick records it once.
    GameNode::Tick(root.Get(), 16);
    EXPECT_EQ(Text("return calls"), "inner;");
    GameNode::AddChild(inner, other);
    Text("gameTree:child('group'):doOften(record)");
    // group comes before other among the root's children, so group runs first and then inner, now
    // linked under other.
    GameNode::Tick(root.Get(), 16);
    EXPECT_EQ(Text("return calls"), "inner;group;inner;");
    other->SetSuspended(true);
    // With other suspended, inner under it is skipped, and only group adds to the record.
    GameNode::Tick(root.Get(), 16);
    other->SetSuspended(false);
    Text("gameTree:child('group'):doOften(nil)");
    GameNode::Tick(root.Get(), 16);
    // After group is cleared, one more tick runs inner alone, giving the trace shown.
    EXPECT_EQ(Text("return calls"), "inner;group;inner;group;inner;");
}

TEST_F(NodeLua, SpriteMethods)
{
    // Three frames of 100 by 50, the width and height used by the anchor checks below.
    auto image = std::make_shared<Image>(std::vector<std::shared_ptr<ImageFrame>>{
        std::make_shared<ImageFrame>(0, 0, 100, 50, 0.0f, 0.0f, nullptr, 100, 400),
        std::make_shared<ImageFrame>(0, 50, 100, 50, 0.0f, 0.0f, nullptr, 100, 400),
        std::make_shared<ImageFrame>(0, 100, 100, 50, 0.0f, 0.0f, nullptr, 100, 400)});
    Sprite* s = Global("s", new Sprite(200, 100, image));
    EXPECT_EQ(Number("return s:frameCount()"), 3);
    // Frames are counted from 0, so lastFrame of three frames lands on 2.
    EXPECT_EQ(Number("s:lastFrame() return s:frame()"), 2);
    // The frame setters return no values to scripts.
    EXPECT_EQ(Number("return select('#', s:setFrame(1))"), 0);
    EXPECT_EQ(Number("return select('#', s:firstFrame())"), 0);
    EXPECT_EQ(s->GetFrame(), 0);

    Text("s:setAnchorPoint('center')");
    // With x 200 and width 100, a centre anchor puts the left edge at 150.
    EXPECT_FLOAT_EQ(s->GetLeft(), 150);
    Text("s:relocateAnchorPoint('topleft')");
    // Moving the anchor to the top left keeps the sprite where it is: x becomes 150 and y becomes
    // 100 - 25 = 75.
    EXPECT_FLOAT_EQ(s->GetX(), 150);
    EXPECT_FLOAT_EQ(s->GetY(), 75);
    // A table with only x gives a custom point, and the missing y is 0.
    Text("s:setPivotPoint({x = 7})");
    EXPECT_EQ(s->GetPivotPoint().type, AnchorPoint::Custom);
    EXPECT_FLOAT_EQ(s->GetPivotPoint().x, 7);
    EXPECT_FLOAT_EQ(s->GetPivotPoint().y, 0);

    // One number sets both axes.
    Text("s:setScale(2)");
    EXPECT_EQ(Text("local t = s:scale() return t.x .. ',' .. t.y"), "2,2");
    // A table changes only the axes it names, so x keeps 2.
    Text("s:setScale({y = 3})");
    EXPECT_EQ(Text("local t = s:scale() return t.x .. ',' .. t.y"), "2,3");
    // With no argument the scale goes back to 1,1.
    Text("s:setScale()");
    EXPECT_EQ(Text("local t = s:scale() return t.x .. ',' .. t.y"), "1,1");
    // A numeric string is taken as a number, and the y left out stays 0.
    Text("s:setSkew({x = '0.5'})");
    EXPECT_EQ(Text("local t = s:skew() return t.x .. ',' .. t.y"), "0.5,0");

    // Only red changes; green and alpha keep 1.
    Text("s:setColor({red = 0})");
    EXPECT_FLOAT_EQ(s->GetColor().GetRed(), 0);
    EXPECT_FLOAT_EQ(s->GetColor().GetGreen(), 1);
    EXPECT_FLOAT_EQ(s->GetAlpha(), 1);
    Text("s:setAlpha(0.25)");
    EXPECT_FLOAT_EQ(float(Number("return s:alpha()")), 0.25f);
    Text("s:setRotation(1.5)");
    EXPECT_FLOAT_EQ(s->GetRotation(), 1.5f);
    // 1 counts as true for the horizontal flip, and nil turns the vertical one off.
    Text("s:setFlipImageHorizontal(1) s:setFlipImageVertical(nil)");
    EXPECT_EQ(s->GetFlip(), GraphicsSettings::FlipHorizontal);

    Text("s:setRotation(0) s:setScale() s:setSkew(0, 0)");
    // isInside takes two numbers or one point table with the same result.
    EXPECT_EQ(Truth("return s:isInside(160, 80)"), Truth("return s:isInside({x = 160, y = 80})"));
    // The sprite spans 150 to 250 across and 75 to 125 down, so the point 160, 80 is inside.
    EXPECT_TRUE(Truth("return s:isInside(160, 80)"));

    EXPECT_TRUE(Truth("return s:getImage() ~= nil"));
    Text("img = s:getImage() s:setImage(nil)");
    EXPECT_EQ(s->GetImage(), nullptr);
    // Without an image the sprite reports a width of 0.
    EXPECT_EQ(Number("return s:width()"), 0);
    Text("s:setImage(img)");
    // Setting the kept value back gives the same shared image object.
    EXPECT_EQ(s->GetImage(), image);
    // Any other light userdata is no image.
    Text("s:setImage(ovx.GameNode.__cppFake or s.__cpp)");
    EXPECT_EQ(s->GetImage(), nullptr);
}

TEST_F(NodeLua, NewSpritesAndChildSprites)
{
    Global("parent", new Sprite(0, 0, 10, 10));
    // With a dot the first argument is x; with a colon the class table comes first and x stays 0.
    EXPECT_EQ(Number("local s = ovx.Sprite.new(5) return s:x()"), 5);
    EXPECT_EQ(Number("local s = ovx.Sprite:new() return s:x()"), 0);
    // The answers are concatenated in order: "kid" .. 3 .. 4 .. 5 gives "kid345".
    EXPECT_EQ(Text("local c = parent:newChildSprite({name = 'kid', x = 3, width = 4, height = 5}) "
                   "return c:name() .. c:x() .. c:width() .. c:height()"),
              "kid345");
    EXPECT_TRUE(Truth("return parent:child('kid'):parent() == parent"));
    // A class that makes no sprite gives nil and links nothing.
    EXPECT_TRUE(Truth("return parent:newChildSprite({class = 'GameNode', name = 'plain'}) == nil"));
    EXPECT_TRUE(Truth("return parent:child('plain') == nil"));
    EXPECT_TRUE(Truth("return parent:newChildSprite({class = 'Nothing'}) == nil"));
    // The builder methods are there before any animation tree is made; used
    // without one they raise an error.
    EXPECT_TRUE(Truth("return type(parent.beginAnimation) == 'function' and "
                      "type(parent.endSimultaneousAnimation) == 'function'"));
    // The builder raises an error when no animation tree exists.
    EXPECT_NE(Error("parent:beginAnimation()").find("there is no animation tree"), std::string::npos);
}

TEST_F(NodeLua, SavedNodesReadBackTheSame)
{
    Sprite* s = Global("s", new Sprite(12, 34, 100, 50));
    s->SetName("SPRITE_A");
    s->SetTag(7);
    s->SetVisible(false);
    s->SetRotation(0.5f);
    s->SetAlpha(0.5f);
    s->SetColorRGB(Color(0xFF804020u));
    s->SetAnchorPoint(AnchorPoint::Center);
    s->SetPivotPoint(AnchorPoint(AnchorPoint::Bottom, 0, 0, false));
    s->SetScaleX(2);
    s->SetFlipVertical(true);
    s->SetBlendMode(1);
    s->SetTooltip("Not a text key");
    s->SetCommand("open");
    s->SetAutoSize(false);

    LuaVar saved = state->NewTable();
    s->SaveToLua(saved);
    // The anchor is saved by name, the pivot point as a table carrying its type name.
    EXPECT_EQ(saved.Get("anchorPoint").ToString(), "center");
    EXPECT_EQ(saved.Get("pivotPoint").Get("type").ToString(), "bottom");

    // The copy starts from other values, so each match below has to come from the saved table.
    SmartPtr<Sprite> copy(new Sprite(0, 0, 100, 50));
    copy->SetupFromLua(saved);
    EXPECT_EQ(copy->GetName(), "SPRITE_A");
    EXPECT_FLOAT_EQ(copy->GetX(), 12);
    EXPECT_FLOAT_EQ(copy->GetY(), 34);
    EXPECT_EQ(copy->GetTag(), 7);
    EXPECT_FALSE(copy->IsVisible());
    // Rotation is compared with a tolerance, since it may not come back bit for bit.
    EXPECT_NEAR(copy->GetRotation(), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(copy->GetAlpha(), 0.5f);
    EXPECT_EQ(copy->GetColor(), s->GetColor());
    EXPECT_EQ(copy->GetAnchorPoint(), s->GetAnchorPoint());
    EXPECT_EQ(copy->GetPivotPoint(), s->GetPivotPoint());
    EXPECT_FLOAT_EQ(copy->GetScaleX(), 2);
    // Only the x scale was changed, and y reads back as 1.
    EXPECT_FLOAT_EQ(copy->GetScaleY(), 1);
    EXPECT_EQ(copy->GetFlip(), GraphicsSettings::FlipVertical);
    EXPECT_EQ(copy->GetBlendMode(), 1);
    ASSERT_TRUE(copy->HasTooltip());
    EXPECT_EQ(*copy->GetTooltip(), "Not a text key");
    EXPECT_EQ(copy->GetCommand(), "open");
    EXPECT_FALSE(copy->GetAutoSize());

    // A default node saves nothing; an invisible one only "visible".
    SmartPtr<GameNode> plain(new GameNode());
    LuaVar empty = state->NewTable();
    plain->SaveToLua(empty);
    // A default node writes no keys at all.
    EXPECT_TRUE(empty.Begin() == empty.End());
    plain->SetVisible(false);
    plain->SaveToLua(empty);
    // A chunk still runs after the save.
    EXPECT_EQ(Text("return 1"), "1");
    int keys = 0;
    for (LuaTableIterator it = empty.Begin(); it != empty.End(); ++it)
        ++keys;
    // Saving again into the same table after hiding the node leaves exactly one key.
    EXPECT_EQ(keys, 1);
}

TEST_F(NodeLua, TooltipKeysAreLookedUp)
{
    // Any other key gives an empty string.
    SceneServices::Get().getText = [](const std::string& key) {
        return key == "TEXT_DOOR" ? std::string("The door") : std::string();
    };
    Sprite* s = Global("s", new Sprite());
    s->SetupFromLua(state->DoString("return {tooltip = 'TEXT_DOOR'}"));
    EXPECT_EQ(*s->GetTooltip(), "The door");
}

TEST_F(NodeLua, SetUpTablesChildrenAndLoops)
{
    SmartPtr<Sprite> s(new Sprite());
    // The setup table supplies alpha 0.5 and x 1, the outer table overrides x with 2, rotation is
    // in degrees, and the children list holds two usable entries among others.
    s->SetupFromLua(state->DoString(
        "local shared = {alpha = 0.5, x = 1} "
        "return {setup = shared, x = 2, rotation = 90, anchorPoint = {10, 20}, image = 'noColon', "
        "children = {{name = 'c1'}, {class = 'GameNode', name = 'c2'}, 5, {class = 'Unknown'}}}"));
    EXPECT_FLOAT_EQ(s->GetAlpha(), 0.5f);
    // A key in the outer table wins over the same key in its setup table.
    EXPECT_FLOAT_EQ(s->GetX(), 2);
    // 90 degrees turn into 1.5707963 radians.
    EXPECT_NEAR(s->GetRotation(), 1.5707963f, 1e-5f);
    // Two positional numbers give a custom anchor at 10, 20.
    EXPECT_EQ(s->GetAnchorPoint().type, AnchorPoint::Custom);
    EXPECT_FLOAT_EQ(s->GetAnchorPoint().y, 20);
    EXPECT_NE(s->FindChild("c1", false), nullptr);
    EXPECT_NE(s->FindChild("c2", false), nullptr);
    // A set-up table that names itself does not recurse forever.
    SmartPtr<Sprite> looped(new Sprite());
    // The table names itself as its setup, and x 3 is still applied.
    looped->SetupFromLua(state->DoString("local t = {x = 3} t.setup = t return t"));
    EXPECT_FLOAT_EQ(looped->GetX(), 3);
    // A chain of children deeper than a scene needs is cut off.
    SmartPtr<Sprite> nested(new Sprite());
    nested->SetupFromLua(state->DoString(
        "local top = {} local t = top for i = 1, 100 do local c = {} t.children = {c} t = c end return top"));
    int levels = 0;
    for (GameNode* n = nested.Get(); n->GetFirstChild(); n = n->GetFirstChild())
        ++levels;
    // The loop counts links down the first-child chain: 64 of the 100 levels are built.
    EXPECT_EQ(levels, 64);
    EXPECT_NE(log.find("children nested deeper than 64 levels"), std::string::npos);
    // "set" takes a table from scripts.
    state->Global("s").Set(s->GetLuaSelf());
    Text("s:set({y = 9, visible = false})");
    EXPECT_FLOAT_EQ(s->GetY(), 9);
    EXPECT_FALSE(s->IsVisible());
    Text("s:reset()");
    EXPECT_TRUE(s->IsVisible());
    // reset brings back visibility and y 0.
    EXPECT_FLOAT_EQ(s->GetY(), 0);
}

namespace {

// Counts a node and all nodes under it, itself included.
int CountNodes(GameNode* node)
{
    int count = 1;
    for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        count += CountNodes(child);
    return count;
}

} // namespace

// Set-up tables that reach a table again: on their own path they are left
// out; shared by many children they make no more than the cap of nodes.
TEST_F(NodeLua, SetUpTablesThatReachATableTwiceStayBounded)
{
    struct Case {
        const char* code;
        int nodes;
        const char* logged;
    };
    // Each case gives the chunk, the node count expected under a fresh root, and a log fragment,
    // or nullptr when the log must stay empty.
    const Case cases[] = {
        {"local t = {} t.children = {t} return t", 1, "contains itself"},
        {"local t = {} t.children = {t, t} return t", 1, "contains itself"},
        {"local t = {} t.children = {{setup = t}, {setup = t}} return t", 3, "contains itself"},
        {"local t = {} t.setup = {setup = {setup = t}} return t", 1, "contains itself"},
        {"local a = {} a.children = {{children = {a}}} return a", 2, "contains itself"},
        // No table on its own path, but each level doubles: 2^40 nodes uncapped.
        {"local t = {} for i = 1, 40 do t = {children = {t, t}} end return t", 100001, "at most 100000 nodes"},
        // Shared tables that do not multiply are set up wherever they occur.
        {"local s = {name = 'shared'} return {children = {s, s, {children = {s}}}}", 5, nullptr},
    };
    // The log is cleared for each case, so a fragment found belongs to that chunk alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        SmartPtr<GameNode> node(new GameNode());
        node->SetupFromLua(state->DoString(c.code));
        // Traced counts: t.children = {t} skips t, leaving 1; two children whose setup is t keep
        // the children but skip their setup, giving 3; the 40-fold doubling stops at 100000 made
        // nodes plus the root, 100001; the shared s gives the root, three children and one
        // grandchild, 5.
        EXPECT_EQ(CountNodes(node.Get()), c.nodes);
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(NodeLua, ClassScriptsDecidePrecedence)
{
    const std::string folder = TempFolder("precedence");
    // The node script gives ovx.GameNode an x that clashes with a native method, and a hello
    // method of its own.
    test::WriteText(folder + "/script/GameNode.lua",
              "ovx.GameNode = {x = function() return 'script x' end, hello = function(self) return 'hi' end}");
    // The sprite script gives a width that clashes with a native method, and a wave method.
    test::WriteText(folder + "/script/Sprite.lua",
              "ovx.Sprite = {width = function() return 'script width' end, wave = function() return 'wave' end}");
    UseDataFolder(folder);
    Global("n", new GameNode());
    Global("s", new Sprite(0, 0, 10, 10));
    // For GameNode the script's x wins over the native one.
    EXPECT_EQ(Text("return n:x()"), "script x");   // the node's class script wins
    EXPECT_EQ(Text("return n:hello()"), "hi");
    // For Sprite the native width wins over the script's.
    EXPECT_EQ(Number("return s:width()"), 10);      // the sprite's native wins
    EXPECT_EQ(Text("return s:wave()"), "wave");
    // Sprites inherit hello from the node class script.
    EXPECT_EQ(Text("return s:hello()"), "hi");      // inherited
    EXPECT_EQ(Text("return tostring(ovx.Sprite)"), "GameNode metatable?");
}

TEST_F(NodeLua, AFailingSpriteScriptIsReportedOnceAndLeavesNoHalfClass)
{
    const std::string folder = TempFolder("badsprite");
    test::WriteText(folder + "/script/GameNode.lua", "ovx.GameNode = {}");
    test::WriteText(folder + "/script/Sprite.lua", "this is not lua");
    UseDataFolder(folder);
    Global("a", new Sprite(0, 0, 10, 10));
    Global("b", new Sprite(0, 0, 10, 10));
    // The caption of the box names setupMetatableForClass.
    EXPECT_NE(boxes.find("setupMetatableForClass: "), std::string::npos) << boxes;
    // A search from index 1 finds no second caption, though two sprites were made.
    EXPECT_EQ(boxes.find("setupMetatableForClass", 1), std::string::npos) << "reported twice: " << boxes;
    // No class entry for sprites is left in the registry.
    EXPECT_TRUE(Truth("return debug.getregistry()['ovx.Sprite'] == nil"));
    // The sprites keep the node class: node methods work, sprite methods are absent.
    EXPECT_EQ(Number("return a:x()"), 0);
    EXPECT_TRUE(Truth("return a.width == nil"));
}

TEST_F(NodeLua, AFailingNodeScriptIsReportedAndNodesStillWork)
{
    const std::string folder = TempFolder("badnode");
    test::WriteText(folder + "/script/GameNode.lua", "error('broken node script')");
    UseDataFolder(folder);
    Global("n", new GameNode("first"));
    Global("m", new GameNode("second"));
    EXPECT_NE(boxes.find("broken node script"), std::string::npos) << boxes;
    // The error appears once across two nodes.
    EXPECT_EQ(boxes.find("broken node script", boxes.find("broken node script") + 1), std::string::npos);
    // Native node methods still answer after the class script failed.
    EXPECT_EQ(Text("return n:name() .. m:name()"), "firstsecond");
}

TEST_F(NodeLua, GameTreeIsTheGlobal)
{
    SmartPtr<GameNode> root(new GameTree(state));
    // The root is the gameTree global, and its name is empty.
    EXPECT_TRUE(Truth("return gameTree ~= nil and gameTree:name() == ''"));
}

TEST_F(NodeLua, AnchorValuesFromScripts)
{
    struct Case
    {
        const char* value;
        int type;
        float x, y;
        bool roundDown;
    } cases[] = {
        {"{10, 20}", AnchorPoint::Custom, 10, 20, true},
        {"{x = 10, y = 20}", AnchorPoint::Custom, 10, 20, true},
        {"{3, y = 4, roundDown = false}", AnchorPoint::Custom, 3, 4, false},
        {"'center'", AnchorPoint::Center, 0, 0, true},
        {"{type = 'bottom', roundDown = false}", AnchorPoint::Bottom, 0, 0, false},
        {"{x = 10}", AnchorPoint::TopLeft, 0, 0, true},
        {"'nowhere'", AnchorPoint::TopLeft, 0, 0, true},
        {"4.7", AnchorPoint::Center, 0, 0, true},
        {"12", AnchorPoint::TopLeft, 0, 0, true}, // beyond "custom": rejected
        {"-1", AnchorPoint::TopLeft, 0, 0, true},
    };
    // Each value is read through a chunk that returns it, so strings, numbers and tables all
    // arrive as real Lua values; the cases show that a table with x but no y, an unknown name and
    // out-of-range numbers all fall back to TopLeft, roundDown true.
    for (const Case& c : cases) {
        const AnchorPoint point = AnchorPoint::FromLua(state->DoString(std::string("return ") + c.value));
        EXPECT_EQ(point, AnchorPoint(c.type, c.x, c.y, c.roundDown)) << c.value;
    }
}

TEST_F(NodeLua, DrawingStateKeys)
{
    GraphicsSettings settings;
    // Rotation 180 is in degrees, scale sets both axes before scaleY sets y to 3, and flip 'both'
    // sets both flip bits.
    settings.SetupFromLua(state->DoString(
        "return {color32 = 0x80FF0000, color = {g = 0.5}, rotation = 180, scale = 2, scaleY = 3, skewX = 0.25, "
        "flip = 'both', blendMode = 'multiply', draw = 'lines', roundPos = true, alphaChildren = false, "
        "tileRect = {x = 0.25, y = 0.5, width = 0.5, height = 0.25}}"));
    // The alpha comes from color32, and the color table only changes green.
    EXPECT_NEAR(settings.GetAlpha(), 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(settings.GetColor().GetRed(), 1.0f);
    EXPECT_FLOAT_EQ(settings.GetColor().GetGreen(), 0.5f);
    EXPECT_FLOAT_EQ(settings.GetColor().GetBlue(), 1.0f);
    EXPECT_NEAR(settings.GetRotation(), 3.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(settings.GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(settings.GetScaleY(), 3.0f);
    EXPECT_FLOAT_EQ(settings.GetSkewX(), 0.25f);
    EXPECT_EQ(settings.GetFlip(), GraphicsSettings::FlipHorizontal | GraphicsSettings::FlipVertical);
    EXPECT_EQ(settings.GetBlendMode(), 2);
    EXPECT_EQ(settings.GetDrawMode(), GraphicsSettings::DrawLines);
    // roundPos true and alphaChildren false leave exactly these two flags set.
    EXPECT_EQ(settings.GetFlags(), uint32_t(GraphicsSettings::RoundPos | GraphicsSettings::UseAlpha));
    EXPECT_EQ(settings.GetTileRect(), RectangleF(0.25f, 0.5f, 0.5f, 0.25f));

    // Names that are none of the known ones, and values of other types, change nothing.
    settings.SetupFromLua(
        state->DoString("return {flip = 'sideways', blendMode = 'glow', draw = 'dots', alpha = 'half', roundPos = 1}"));
    // Unknown names, a string alpha and a number for roundPos leave every value as the first table
    // set it.
    EXPECT_EQ(settings.GetFlip(), GraphicsSettings::FlipHorizontal | GraphicsSettings::FlipVertical);
    EXPECT_EQ(settings.GetBlendMode(), 2);
    EXPECT_EQ(settings.GetDrawMode(), GraphicsSettings::DrawLines);
    EXPECT_NEAR(settings.GetAlpha(), 128.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(settings.GetFlags() & GraphicsSettings::RoundPos);
}
