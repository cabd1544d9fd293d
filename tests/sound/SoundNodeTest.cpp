/*
 * Exercises `SoundNode`, which plays one sound for several callers. It counts users, refuses
 * restarts within a minimum interval or beyond a user limit, and stops its channel when the last
 * user leaves, when forced, or when the sound ends. Time only advances through `Update` calls. The
 * tests also cover setup from properties and from Lua tables (which must agree), panning by the
 * parent's screen position, and the Lua `play`/`stop` methods bound to a node.
 */
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "engine/scene/GameNode.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundNode.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "sound/SoundFixture.h"

#include <SDL.h>

using namespace Ov2;

namespace {

class SoundNodeTest : public test::SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // Every test's node shares this loaded sound, and the comment's 1000 ms length is what
        // `OneUserEndsWithTheSound` relies on.
        WriteSoundFile("s.wav");
        // 1000 ms at 44100 Hz.
        sound = std::make_shared<Sound>(1.0f, 0.5f, 1.0f);
        sound->Load("s.wav", 0);
        node = SmartPtr<SoundNode>(new SoundNode());
        node->SetSound(sound);
    }

    // Plays at the given times (ms since the first play), advancing the
    // node's clock by frame updates between them; true per started play.
    std::vector<bool> PlayAt(std::initializer_list<int> times, bool looped = false)
    {
        // Updates go in 10 ms steps, and the last step is shortened to land exactly on each time.
        // For {0, 150, 250}, 15 updates reach 150 and 10 more reach 250.
        std::vector<bool> started;
        int now = 0;
        for (int t : times) {
            for (; now < t; now += 10)
                node->Update(std::min(10, t - now));
            const int before = node->GetChannel();
            const size_t playing = library->channels.size();
            node->Play(1, 0, 1, looped);
            // A play counts as started if the node's channel changed or the library opened another
            // channel.
            started.push_back(node->GetChannel() != before || library->channels.size() != playing);
        }
        return started;
    }

    std::shared_ptr<Sound> sound;
    SmartPtr<SoundNode> node;
};

TEST_F(SoundNodeTest, RestartsOnlyAfterTheMinimumInterval)
{
    // The play at 150 ms is refused but still adds a user, so the users total 3. The minimum
    // interval therefore lies above 150 ms and at most 250 ms.
    EXPECT_EQ(PlayAt({0, 150, 250}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(node->GetUsers(), 3);
}

TEST_F(SoundNodeTest, LoopedNodeAtItsUserLimitNeverRestarts)
{
    EXPECT_EQ(PlayAt({0, 300, 900}, true), (std::vector<bool>{true, false, false}));
    // Later looped plays start nothing, so the library only ever had the first channel.
    EXPECT_EQ(library->channels.size(), 1u);
}

// A forced looped restart stops the loop it replaces.
TEST_F(SoundNodeTest, LoopedRestartStopsThePreviousLoop)
{
    auto state = std::make_shared<LuaState>();
    // `forcedRestart` lets a looped play start again at once, without waiting for the interval or
    // the user limit.
    node->SetupFromLua(state->DoString("return {forcedRestart = true}"));
    const int first = node->Play(1, 0, 1, true);
    const int second = node->Play(1, 0, 1, true);
    EXPECT_NE(first, second);
    EXPECT_FALSE(library->IsPlaying(first));
    EXPECT_TRUE(library->IsPlaying(second));
}

TEST_F(SoundNodeTest, StopReleasesOneUserUnlessForced)
{
    node->Play(1, 0, 1, false);
    node->Play(1, 0, 1, false);
    const int channel = node->GetChannel();
    // With two users, an unforced stop only drops one and returns false while the channel keeps
    // playing.
    EXPECT_FALSE(node->Stop(false));
    EXPECT_EQ(node->GetUsers(), 1);
    EXPECT_TRUE(library->IsPlaying(channel));
    // Releasing the last user stops the channel, resets it to −1 and returns true. A further stop
    // finds nothing and returns false.
    EXPECT_TRUE(node->Stop(false));
    EXPECT_FALSE(library->IsPlaying(channel));
    EXPECT_EQ(node->GetChannel(), -1);
    EXPECT_FALSE(node->Stop(false));

    node->Play(1, 0, 1, false);
    node->Play(1, 0, 1, false);
    // A forced stop clears all users at once.
    EXPECT_TRUE(node->Stop(true));
    EXPECT_EQ(node->GetUsers(), 0);
}

TEST_F(SoundNodeTest, OneUserEndsWithTheSound)
{
    node->Play(1, 0, 1, false);
    const int channel = node->GetChannel();
    for (int t = 0; t < 990; t += 10)
        node->Update(10);
    // After 99 updates (990 ms), the single user is still held.
    EXPECT_EQ(node->GetUsers(), 1);
    node->Update(10);
    // The 100th update reaches the sound's 1000 ms length, which releases the user and stops the
    // channel.
    EXPECT_EQ(node->GetUsers(), 0);
    EXPECT_FALSE(library->IsPlaying(channel));
}

TEST_F(SoundNodeTest, WithoutSoundOrWithSoundOffNothingPlays)
{
    SmartPtr<SoundNode> silent(new SoundNode());
    // With no sound, `Play` returns −1 and adds no user, yet pan is still stored and the length
    // reads 0.
    EXPECT_EQ(silent->Play(1, 0, 1, false), -1);
    EXPECT_EQ(silent->GetUsers(), 0);
    silent->SetPan(0.5f);
    EXPECT_FLOAT_EQ(silent->GetPanning(), 0.5f);
    EXPECT_EQ(silent->GetSoundLength(), 0);

    SetSoundEnabled(false);
    // Turning sound off makes the same node refuse to play and report a length of 0.
    EXPECT_EQ(node->Play(1, 0, 1, false), -1);
    EXPECT_EQ(node->GetUsers(), 0);
    EXPECT_FALSE(node->Stop(true));
    EXPECT_EQ(node->GetSoundLength(), 0);
}

TEST_F(SoundNodeTest, DestroyingTheNodeStopsItsChannel)
{
    const int channel = node->Play(1, 0, 1, true);
    node = SmartPtr<SoundNode>();
    // The sound is looped and would never end by itself, so the stop must come from the node's
    // destruction.
    EXPECT_FALSE(library->IsPlaying(channel));
}

// The parent's screen position sets the pan (times the sound's default
// pan), within the pan bounds.
TEST_F(SoundNodeTest, PansByTheParentsScreenPosition)
{
    // A real video window is needed because the pan is taken from the main game window's width
    // (1280 here).
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    auto window = GameWindowSDL::CreateGameWindow("Test", 1280, 720, std::make_shared<MessageSender>());
    SetMainGameWindow(window);
    SmartPtr<GameNode> parent(new GameNode());
    GameNode::AddChild(node.Get(), parent.Get());
    auto state = std::make_shared<LuaState>();
    node->SetupFromLua(state->DoString("return {screenPosPanning = true}"));
    const int channel = node->Play(1, 0, 1, true);

    struct Case {
        float x;
        float pan;
        int libraryPan;
    };
    // Pan is the parent's x over the window width, held within −1..1: 640 gives 0.5, 1280 gives
    // 1.0, and −2000 gives −1.0. The library gets pan × 0.5 × 127 + 128, so 0.5 becomes 159.75,
    // stored as 159.
    for (const Case& c : {Case{640, 0.5f, int(0.5f * 0.5f * 127 + 128)}, Case{-2000, -1.0f, int(-0.5f * 127 + 128)},
                          Case{1280, 1.0f, int(0.5f * 127 + 128)}}) {
        parent->SetX(c.x);
        node->Update(10);
        EXPECT_FLOAT_EQ(node->GetPanning(), c.pan) << c.x;
        EXPECT_EQ(library->Find(channel)->pan, c.libraryPan) << c.x;
    }
    // The node is detached and the main window cleared before the window is destroyed.
    GameNode::Detach(node.Get());
    SetMainGameWindow(nullptr);
    window->DestroyWindow();
}

TEST_F(SoundNodeTest, SetupKeys)
{
    // Only section "fx" with name "wings" resolves, so a lookup that skipped the section would
    // yield no sound.
    SceneServices::Get().getSound = [this](const std::string& section,
                                           const std::string& name) -> std::shared_ptr<iPlayableSound> {
        return section == "fx" && name == "wings" ? sound : nullptr;
    };
    auto node = std::make_shared<PropertyNode>("bird", "SoundNode");
    const std::pair<const char*, const char*> values[] = {
        {"sound", "wings"}, {"section", "fx"}, {"looped", "true"}, {"volume", "0.5"}, {"panning", "0.25"},
        {"pitch", "2"}, {"screenpospanning", "true"}, {"panminx", "10"}, {"panmaxx", "20"},
        {"panminvalue", "-0.5"}, {"panmaxvalue", "0.5"}, {"forcedrestart", "true"}, {"forcedstop", "true"},
        {"maxusers", "3"}, {"minstartinterval", "50"}};
    for (const auto& v : values)
        node->AddValue(PropertyValue::FromString(v.first, v.second, true));
    SmartPtr<SoundNode> fromXml(new SoundNode());
    fromXml->SetupFromProperties(node);

    auto state = std::make_shared<LuaState>();
    SmartPtr<SoundNode> fromLua(new SoundNode());
    fromLua->SetupFromLua(state->DoString(
        "return {sound='wings', section='fx', looped=true, volume=0.5, panning=0.25, pitch=2, screenPosPanning=true,"
        " panMinX=10, panMaxX=20, panMinValue=-0.5, panMaxValue=0.5, forcedRestart=true, forcedStop=true,"
        " maxUsers=3, minStartInterval=50}"));
    for (SoundNode* n : {fromXml.Get(), fromLua.Get()}) {
        EXPECT_EQ(n->GetSound(), sound);
        EXPECT_TRUE(n->IsLooped());
        EXPECT_FLOAT_EQ(n->GetVolume(), 0.5f);
        EXPECT_FLOAT_EQ(n->GetPanning(), 0.25f);
        EXPECT_FLOAT_EQ(n->GetPitch(), 2.0f);
        EXPECT_TRUE(n->HasScreenPosPanning());
        EXPECT_EQ(n->GetPanMinX(), 10);
        EXPECT_EQ(n->GetPanMaxX(), 20);
        EXPECT_FLOAT_EQ(n->GetPanMinValue(), -0.5f);
        EXPECT_FLOAT_EQ(n->GetPanMaxValue(), 0.5f);
        EXPECT_TRUE(n->IsForcedRestart());
        EXPECT_TRUE(n->IsForcedStop());
        EXPECT_EQ(n->GetMaxUsers(), 3);
        EXPECT_EQ(n->GetMinStartInterval(), 50);
    }

    // A named sound needs its section; a table that is no bound sound gives none.
    SmartPtr<SoundNode> unnamed(new SoundNode());
    unnamed->SetupFromLua(state->DoString("return {sound='wings'}"));
    // Without a section the lookup never returns "wings", so the node has no sound.
    EXPECT_FALSE(unnamed->GetSound());
    unnamed->SetupFromLua(state->DoString("return {sound={__cpp=1}}"));
    // A table that is not a bound sound object leaves the node without a sound.
    EXPECT_FALSE(unnamed->GetSound());
}

} // namespace

namespace {

TEST_F(SoundNodeTest, ScriptsPlayAndStopTheNode)
{
    auto state = std::make_shared<LuaState>();
    state->DoString("ovx = {}");
    // Publishing the state in the scene services gives `GetLuaSelf` a state to create the node's
    // Lua object in.
    SceneServices::Get().luaState = state;
    SmartPtr<SoundNode> scripted(new SoundNode());
    scripted->SetSound(sound);
    state->Global("wings").Set(scripted->GetLuaSelf());
    // `play(true)` returns the node's channel and makes the node looped.
    const int channel = state->DoString("return wings:play(true)").ToInt();
    EXPECT_EQ(channel, scripted->GetChannel());
    EXPECT_TRUE(scripted->IsLooped());
    EXPECT_TRUE(state->DoString("return wings:stop(true)").ToBool());
    EXPECT_FALSE(library->IsPlaying(channel));
    // Calling `play` on a plain table raises an error, so `pcall` returns false.
    EXPECT_FALSE(state->DoString("return pcall(wings.play, {})").ToBool());
}

} // namespace
