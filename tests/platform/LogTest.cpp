/*
 * Tests the log: how LogMessage and LogPrintf shape an entry, that printf numbers ignore the
 * process locale, that long printf output is cut at a character boundary, and that entries from
 * concurrent threads arrive whole. Each test installs a LogCapture, which swaps in a collecting
 * sink and puts the previous one back when it goes out of scope, so a test sees only its own
 * entries.
 */
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"

#include <string>
#include <thread>
#include <vector>

using namespace Ov2;

namespace {

// Collects log entries for the lifetime of a test.
class LogCapture {
public:
    LogCapture()
    {
        // SetLogSink hands back the sink it replaces; keeping it lets the destructor restore it.
        // The lambda captures this, so entries land in this object's vector.
        mPrevious = Platform::SetLogSink([this](const std::string& entry) { entries.push_back(entry); });
    }
    // Without restoring, later logging would still call a lambda that points into this destroyed
    // object.
    ~LogCapture() { Platform::SetLogSink(std::move(mPrevious)); }

    std::vector<std::string> entries;

private:
    Platform::LogSink mPrevious;
};

} // namespace

TEST(Log, EntryIsTagLineEndTabThenText)
{
    LogCapture log;
    // With an empty tag the text is passed on unchanged, trailing newline included.
    LogMessage("", "plain\n");
    // A tag is joined to the text by a newline and a tab, giving "Lua\n\tx".
    LogMessage("Lua", "x");
    LogPrintf("%d-%s", 7, "seven");
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0], "plain\n");
    EXPECT_EQ(log.entries[1], "Lua\n\tx");
    EXPECT_EQ(log.entries[2], "7-seven");
}

// Under the CommaLocale fixture's process locale, the formatted number must still use a point.
TEST_F(CommaLocale, LogNumbersIgnoreTheProcessLocale)
{
    LogCapture log;
    LogPrintf("%.1f", 1.5);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0], "1.5");
}

// Printf output is capped at 1023 bytes. With 1020 plain bytes, a three-byte sequence ends exactly
// at 1023 and stays. With 1021 plain bytes it would end at 1024, so it is dropped and 1021 bytes
// remain.
TEST(Log, PrintfCutsLongTextAtCharacterBoundary)
{
    struct Case {
        std::string text;
        size_t expectedSize;
    } cases[] = {
        {std::string(1023, 'a'), 1023},
        {std::string(1500, 'a'), 1023},
        // a two-byte character straddling byte 1023 is dropped whole
        {std::string(1022, 'a') + "\xC3\xA9" + "zz", 1022},
        // a three-byte character that just fits stays
        {std::string(1020, 'a') + "\xE2\x82\xAC" + "zz", 1023},
        {std::string(1021, 'a') + "\xE2\x82\xAC", 1021},
    };
    for (const Case& c : cases) {
        LogCapture log;
        LogPrintf("%s", c.text.c_str());
        ASSERT_EQ(log.entries.size(), 1u);
        // On failure, the input length is streamed to show which case broke.
        EXPECT_EQ(log.entries[0].size(), c.expectedSize) << c.text.size();
        EXPECT_EQ(log.entries[0], c.text.substr(0, c.expectedSize));
    }
}

// Four threads each log 200 entries, 800 in all, and the sink sees them concurrently.
TEST(Log, EntriesFromManyThreadsStayWhole)
{
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                LogMessage("T" + std::to_string(t), std::string(50, static_cast<char>('a' + t)));
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(log.entries.size(), 800u);
    for (const std::string& entry : log.entries) {
        // Each entry is a two-byte tag such as "T2", then newline and tab, then 50 letters: 2 + 2
        // + 50 = 54.
        ASSERT_EQ(entry.size(), 2u + 2u + 50u);
        // entry[1] is the thread digit. Thread t logs the letter 'a' + t, so the text must match
        // its own tag, which shows that no two entries were interleaved.
        const char letter = static_cast<char>('a' + (entry[1] - '0'));
        EXPECT_EQ(entry.substr(4), std::string(50, letter));
    }
}
