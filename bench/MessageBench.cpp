// Delivery of engine messages and one pass of the per-frame tasks.
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/TaskManager.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Ov2;

namespace {

struct Sink : iMessageListener {
    // Adds up the message ids, so each listener does minimal work and its total is used after the
    // loop.
    void OnMessage(const Message& message) override { sum += message.id; }
    long sum = 0;
};

struct Work : iTask {
    // Adds up the elapsed time it is given.
    void Update(int elapsedMs) override { sum += elapsedMs; }
    long sum = 0;
};

void BM_SendToListeners(benchmark::State& state)
{
    MessageSender sender;
    std::vector<std::shared_ptr<Sink>> sinks;
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(std::make_shared<Sink>());
        sender.AddListener(sinks.back());
    }
    // Built once outside the loop, so only delivery to the listeners is timed.
    const Message move(kMsgMouseMove, std::make_shared<MouseMessageData>());
    for (auto _ : state)
        sender.Send(move);
    // Reading the first listener's sum keeps its updates from being optimised away.
    benchmark::DoNotOptimize(sinks.front()->sum);
}
BENCHMARK(BM_SendToListeners)->Arg(8)->Arg(64);

void BM_TaskPass(benchmark::State& state)
{
    TaskManager manager;
    std::vector<std::shared_ptr<Work>> tasks;
    for (int i = 0; i < state.range(0); ++i) {
        tasks.push_back(std::make_shared<Work>());
        manager.AddTask(tasks.back());
    }
    for (auto _ : state)
        manager.Update(16);
    benchmark::DoNotOptimize(tasks.front()->sum);
}
BENCHMARK(BM_TaskPass)->Arg(8)->Arg(64);

} // namespace
