/*
 * Tests ShowMessageBox. With a hook installed, the hook receives text and caption and the call
 * returns 1. With no display, the text goes to the log as one entry tagged with the caption, and
 * the call again returns 1.
 */
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ov2;

TEST(MessageBox, HookReceivesTextAndBoxCountsAsNotShown)
{
    std::vector<std::pair<std::string, std::string>> seen;
    Platform::MessageBoxHook previous = Platform::SetMessageBoxHook(
        [&seen](const std::string& text, const std::string& caption) { seen.emplace_back(text, caption); });
    // With the hook in place the call still returns 1, and an empty caption reaches the hook as it
    // is.
    EXPECT_EQ(ShowMessageBox("Type not found: X", ""), 1);
    EXPECT_EQ(ShowMessageBox("bad", "Error loading XML file."), 1);
    // The previous hook is restored before the asserts, so a failing ASSERT cannot leave this one
    // installed.
    Platform::SetMessageBoxHook(std::move(previous));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "Type not found: X");
    EXPECT_EQ(seen[0].second, "");
    EXPECT_EQ(seen[1].second, "Error loading XML file.");
}

TEST(MessageBox, WithoutDisplayTheTextGoesToTheLog)
{
    // The tests run with the offscreen video driver: there is no display.
    std::vector<std::string> entries;
    Platform::LogSink previous = Platform::SetLogSink([&entries](const std::string& e) { entries.push_back(e); });
    const int result = ShowMessageBox("Graphics failed [3].", "Graphics initialization failed");
    Platform::SetLogSink(std::move(previous));

    EXPECT_EQ(result, 1);
    ASSERT_EQ(entries.size(), 1u);
    // The caption acts as the tag: caption, newline, tab, then the text, with a newline at the
    // end.
    EXPECT_EQ(entries[0], "Graphics initialization failed\n\tGraphics failed [3].\n");
}
