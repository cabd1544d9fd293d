#include "engine/core/base/PlatformUtils.h"

#include <gtest/gtest.h>

using namespace Ov2;

TEST(PlatformUtils, Utf8ToUtf16)
{
    struct Case {
        std::string text;
        std::u16string expected;
    } cases[] = {
        {"abc", u"abc"},
        {"gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"gr\u00FC\u00DFe \u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::string("ab\0cd", 5), u"ab"},             // stops at the first zero
        // Characters as the text counts and decodes them (a byte outside
        // 0x80..0xBF starts one), bytes that are not UTF-8 too; only what
        // UTF-16 cannot hold becomes U+FFFD.
        {"\x80x", u"x"},                                // a stray continuation byte is no character
        {"Jos\xE9", u"Jos\u9000"},                     // a Latin-1 byte, cut short by the end
        {"\xE2\x82x", u"\u20B8x"},                      // continuation bytes are not checked
        {"\xC0\xAF", u"\u00C0"},                        // C0 is one byte long
        {"\xE0\x82\xA9", u"\u00A9"},                    // overlong
        {"\xF7\xBF\xBF\xBF", u"\u00F7"},                // F7 is one byte long
        {"\xED\xA0\x80", u"\uFFFD"},                    // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},                // above U+10FFFF
        {"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToWide(c.text), c.expected) << c.text;
}

TEST(PlatformUtils, Utf16ToUtf8)
{
    EXPECT_EQ(FromWide(u"gr\u00FC\u00DFe \u20AC"), "gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_EQ(FromWide(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(FromWide(std::u16string(1, char16_t(0xD83D)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(FromWide(std::u16string(1, char16_t(0xDE00))), "\xEF\xBF\xBD");
    EXPECT_EQ(FromWide(u"a\u20AC").Length(), 2);
}
