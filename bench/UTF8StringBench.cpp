/*
 * Times the UTF-8 string's character count, both when it is cached and when it is recounted, a
 * 20-character substring taken at a character position, upper-casing of the whole text, and
 * lower-casing of single code points. All benchmarks but the last share one sample text built from
 * 40 copies of one phrase.
 */
#include "engine/core/base/UTF8String.h"

#include <benchmark/benchmark.h>

using namespace Ov2;

namespace {

UTF8String SampleText()
{
    UTF8String text;
    for (int i = 0; i < 40; ++i)
        text.Append("Gr\xC3\xBC\xC3\x9F" "e aus der Stra\xC3\x9F" "e \xE2\x82\xAC ");
    return text;
}

void BM_LengthCached(benchmark::State& state)
{
    const UTF8String text = SampleText();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.Length());
}
BENCHMARK(BM_LengthCached);

void BM_LengthAfterChange(benchmark::State& state)
{
    UTF8String text = SampleText();
    for (auto _ : state) {
        // Marking the count stale before each Length makes every iteration pay for a recount
        // instead of reading the cached value.
        text.SetCountDirty();
        benchmark::DoNotOptimize(text.Length());
    }
}
BENCHMARK(BM_LengthAfterChange);

void BM_SubstrByCharacter(benchmark::State& state)
{
    const UTF8String text = SampleText();
    // The middle is a character index, not a byte offset, so Substr has to locate that character
    // within the text.
    const int middle = text.Length() / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.Substr(middle, 20));
}
BENCHMARK(BM_SubstrByCharacter);

void BM_ToUpperCase(benchmark::State& state)
{
    const UTF8String text = SampleText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ToUpperCase(text));
}
BENCHMARK(BM_ToUpperCase);

void BM_ToLowerCaseOfKeyStroke(benchmark::State& state)
{
    uint32_t codePoint = 0x41;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ToLowerCase(codePoint));
        // Cycles through the 26 code points 0x41 to 0x5A and wraps back to 0x41.
        codePoint = codePoint == 0x5A ? 0x41 : codePoint + 1;
    }
}
BENCHMARK(BM_ToLowerCaseOfKeyStroke);

} // namespace
