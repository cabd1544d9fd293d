#pragma once
// Shared by the animation tests: an animation tree published as the
// application's tree, a scene group, a fake clock that steps and purges the
// tree frame by frame, a recording step and images with frames.

#include "engine/scene/AnimTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "tests/scene/SceneLuaFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
class AnimFixture : public SceneLuaFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SceneLuaFixture::SetUp());
        tree = std::make_shared<Ov2::AnimTree>(state);
        tree->SetRoot(tree);
        scene = Ov2::ModifierGroup::Create("Scene test");
        tree->AddChild(scene);
        Ov2::SceneServices& services = Ov2::SceneServices::Get();
        services.animationTree = tree;
        services.getCurrentSceneGroup = [this] { return scene; };
    }

    void TearDown() override
    {
        nodes.clear();
        scene.reset();
        tree.reset();
        SceneLuaFixture::TearDown();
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

    std::shared_ptr<Ov2::AnimTree> tree;
    std::shared_ptr<Ov2::ModifierGroup> scene;
};

} // namespace test
