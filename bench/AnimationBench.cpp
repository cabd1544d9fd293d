// Per-frame costs of the animation tree: stepping many running steps, and
// building and purging short sequences.
#include "engine/core/base/Polygon.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/Sprite.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Ov2;

namespace {

// Endless spins and path moves on count sprites, in groups of 50.
void StepRunningSteps(benchmark::State& state)
{
    auto tree = std::make_shared<AnimTree>(nullptr);
    tree->SetRoot(tree);
    auto path = std::make_shared<PolygonF>();
    for (int i = 0; i < 16; ++i)
        path->AddPoint(VertexPoint(float(i % 4) * 50.0f, float(i / 4) * 50.0f));
    path->SetDirty();
    std::vector<SmartPtr<Sprite>> sprites;
    std::shared_ptr<ModifierGroup> group;
    for (int i = 0; i < state.range(0); ++i) {
        if (i % 50 == 0)
            group = tree->AddGroup("group");
        sprites.emplace_back(new Sprite(0, 0, 16, 16));
        group->AddChild(ModifierRotation::CreateContinuous(sprites.back().Get(), 1000, true, 0.0f, EasingPair()));
        group->AddChild(ModifierLocationPolygonicPath::Create(sprites.back().Get(), path, 3000, 0, 1));
    }
    for (auto _ : state) {
        tree->Step(16);
        AnimTree::Purge(tree);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(StepRunningSteps)->Arg(100)->Arg(2000);

// A sequence of ten instant steps, built, run to its end and purged.
void BuildRunAndPurgeASequence(benchmark::State& state)
{
    auto tree = std::make_shared<AnimTree>(nullptr);
    tree->SetRoot(tree);
    SmartPtr<Sprite> sprite(new Sprite(0, 0, 16, 16));
    for (auto _ : state) {
        ModifierPtr holder = ModifierGroup::CreateIn(tree, "sequence");
        for (int i = 0; i < 10; ++i)
            Modifier::ChainChild(holder, ModifierVisible::Create(sprite.Get(), 2));
        for (int frame = 0; frame < 12; ++frame) {
            tree->Step(16);
            AnimTree::Purge(tree);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BuildRunAndPurgeASequence);

} // namespace
