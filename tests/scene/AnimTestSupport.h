#pragma once
// Shared by the animation tests: an animation tree published as the
// application's tree, a scene group, a fake clock that steps and purges the
// tree frame by frame, a recording step and images with frames.

#include "engine/platform/Log.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace test {

// Records what the tree does with it; finishes after its length in ms
// (0: in its first update).
class Probe : public Ov2::Modifier
{
public:
    Probe(std::string label, int length, std::vector<std::string>* journal = nullptr)
        : label(std::move(label)), length(length), journal(journal)
    {
    }

    void OnStart() override
    {
        ++starts;
        Note("start");
    }
    void Update(int ms) override
    {
        ++updates;
        elapsed += ms;
        Note("update");
        if (elapsed >= length)
            Finish();
    }
    void Finish() override
    {
        ++finishes;
        Note("finish");
        Ov2::Modifier::Finish();
    }

    void Note(const char* what)
    {
        if (journal)
            journal->push_back(label + " " + what);
    }

    std::string label;
    int length;
    std::vector<std::string>* journal;
    int starts = 0;
    int updates = 0;
    int finishes = 0;
    int elapsed = 0;
};

inline std::shared_ptr<Probe> MakeProbe(const std::string& label, int length,
                                        std::vector<std::string>* journal = nullptr)
{
    return std::make_shared<Probe>(label, length, journal);
}

inline std::shared_ptr<Ov2::Image> MakeFrames(int count, int width = 10, int height = 10)
{
    std::vector<std::shared_ptr<Ov2::ImageFrame>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(std::make_shared<Ov2::ImageFrame>(i * width, 0, width, height, 0.0f, 0.0f, nullptr,
                                                           width * count, height));
    return std::make_shared<Ov2::Image>(frames);
}

// A Lua state with "ovx", the application's animation tree and a current
// scene group; Frame() is one frame of the loop: step, then purge.
class AnimFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousSink = Ov2::Platform::SetLogSink([this](const std::string& entry) { log += entry; });
        // The class scripts come from the demo's data folder.
        char cwd[4096];
        m_OldFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_EQ(chdir((std::string(OV_TEST_SOURCE_DIR) + "/../data").c_str()), 0);
        state = std::make_shared<Ov2::LuaState>();
        state->DoString("ovx = {}");
        factory = std::make_shared<Ov2::ObjectFactory>();
        factory->RegisterFactory("Sprite", std::make_shared<Ov2::Sprite::_Factory>());
        factory->RegisterFactory("GameNode", std::make_shared<Ov2::GameNode::_Factory>());
        tree = std::make_shared<Ov2::AnimTree>(state);
        tree->SetRoot(tree);
        scene = Ov2::ModifierGroup::Create("Scene test");
        tree->AddChild(scene);
        Ov2::SceneServices& services = Ov2::SceneServices::Get();
        services.luaState = state;
        services.objectFactory = factory;
        services.animationTree = tree;
        services.getCurrentSceneGroup = [this] { return scene; };
    }

    void TearDown() override
    {
        nodes.clear();
        Ov2::SceneServices::Get() = Ov2::SceneServices();
        scene.reset();
        tree.reset();
        state.reset();
        Ov2::Platform::SetLogSink(m_PreviousSink);
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
    }

    void Frame(int ms = 100)
    {
        tree->Step(ms);
        Ov2::AnimTree::Purge(tree);
    }
    void Frames(int count, int ms = 100)
    {
        for (int i = 0; i < count; ++i)
            Frame(ms);
    }

    // A sprite owned by the test, known to scripts as a global when named.
    Ov2::Sprite* AddSprite(const char* global = nullptr, Ov2::Sprite* sprite = nullptr)
    {
        if (!sprite)
            sprite = new Ov2::Sprite(0, 0, 10, 10);
        nodes.push_back(Ov2::SmartPtr<Ov2::GameNode>(sprite));
        if (global)
            state->Global(global).Set(sprite->GetLuaSelf());
        return sprite;
    }

    std::string Text(const std::string& code) { return state->DoString(code).ToString(); }
    bool Truth(const std::string& code) { return state->DoString(code).ToBool(); }
    double Number(const std::string& code) { return state->DoString(code).ToNumber(); }
    // The error message of running code, empty when it ran.
    std::string Error(const std::string& code)
    {
        return Text("local ok, e = pcall(function() " + code + " end) if ok then return '' end return e");
    }

    std::shared_ptr<Ov2::LuaState> state;
    std::shared_ptr<Ov2::ObjectFactory> factory;
    std::shared_ptr<Ov2::AnimTree> tree;
    std::shared_ptr<Ov2::ModifierGroup> scene;
    std::vector<Ov2::SmartPtr<Ov2::GameNode>> nodes;
    std::string log;

private:
    Ov2::Platform::LogSink m_PreviousSink;
    std::string m_OldFolder;
};

} // namespace test
