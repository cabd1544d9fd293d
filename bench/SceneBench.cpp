// Per-frame costs of the scene tree: the update walk, point tests through
// transformed sprites and subtree bounds.
#include "engine/scene/GameTree.h"
#include "engine/scene/Sprite.h"

#include <benchmark/benchmark.h>

using namespace Ov2;

namespace {

// A root with groups of sprites, each group rotated and scaled.
SmartPtr<GameNode> MakeTree(int groups, int perGroup)
{
    // The root is a GameTree and every other node is a Sprite, so the tree holds groups *
    // (perGroup + 1) sprites besides the root.
    SmartPtr<GameNode> root(new GameTree(nullptr));
    for (int g = 0; g < groups; ++g) {
        auto* group = new Sprite(float(g * 10), 20.0f, 100.0f, 100.0f);
        group->SetRotation(0.1f * float(g));
        group->SetScale(1.5f);
        // AddChild takes the child first and the parent second; groups hang from the root, and
        // each group's sprites hang from that group.
        GameNode::AddChild(group, root.Get());
        for (int i = 0; i < perGroup; ++i) {
            auto* sprite = new Sprite(float(i), float(i), 16.0f, 16.0f);
            sprite->SetAnchorPoint(AnchorPoint::Center);
            GameNode::AddChild(sprite, group);
        }
    }
    return root;
}

void UpdateWalk(benchmark::State& state)
{
    SmartPtr<GameNode> root = MakeTree(int(state.range(0)), 50);
    for (auto _ : state)
        GameNode::Tick(root.Get(), 16);
    // 51 counts each group node plus its 50 sprites; the root is left out, so Arg(20) reports
    // 1,020 items per tick.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 51);
}
BENCHMARK(UpdateWalk)->Arg(2)->Arg(20);

void InsideTestOfNestedSprite(benchmark::State& state)
{
    SmartPtr<GameNode> root = MakeTree(1, 50);
    // Group 0 has rotation 0 and scale 1.5; its first child is the 16x16 sprite made at (0, 0)
    // with a centred anchor.
    GameNode* sprite = root->GetFirstChild()->GetFirstChild();
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sprite->IsInside(x, 30.0f));
        // x runs from 0 to 101 and then wraps, so the test sweeps 102 points along y = 30 instead
        // of repeating one point.
        x = x > 100.0f ? 0.0f : x + 1.0f;
    }
}
BENCHMARK(InsideTestOfNestedSprite);

void SubtreeBounds(benchmark::State& state)
{
    // 10 groups of 50 sprites give 510 nodes under the root.
    SmartPtr<GameNode> root = MakeTree(10, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(root->GetGlobalBoundingRect());
}
BENCHMARK(SubtreeBounds);

} // namespace
