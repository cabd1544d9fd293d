#include "engine/core/base/StringUtils.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Ov2;

TEST(StringFormat, LongOutputIsReturnedWhole)
{
    for (size_t length : {255u, 256u, 257u, 300u, 5000u})
    {
        const std::string body(length - 2, 'x');
        const std::string out = StringFormat("<%s>", body.c_str());
        EXPECT_EQ(out.size(), length);
        EXPECT_EQ(out, "<" + body + ">");
    }
}

TEST(ParseInt, Cases)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"#ff", 255},
        {"#FF8000", 16744448},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x", 0},
        {"017", 0},
        {"05", 5},
        {"12", 12},
        {"-42", -42},
        {"abc", 0},
        {"0xZZ", 0},
        {"#", 0},
        // The full 32-bit pattern survives for colours with alpha >= 0x80.
        {"#FFFFFFFF", -1},
        {"#80FF0000", static_cast<int>(0x80FF0000u)},
        {"0xFF000000", static_cast<int>(0xFF000000u)},
        {"99999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseDouble, Cases)
{
    EXPECT_DOUBLE_EQ(ParseDouble(""), 0.0);
    EXPECT_DOUBLE_EQ(ParseDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(ParseDouble("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(ParseDouble(" -1e3x"), -1000.0);
}

TEST(NumberPrinting, Cases)
{
    EXPECT_EQ(IntToString(-17), "-17");
    EXPECT_EQ(IntToHexString(0, 255), "FF");
    EXPECT_EQ(IntToHexString(4, 255), "00FF");
    EXPECT_EQ(FormatHex(0x1Au), "0x0000001A");
    EXPECT_EQ(FormatHex(static_cast<uint32_t>(-1)), "0xFFFFFFFF");
    EXPECT_EQ(DoubleToString(0.25), "0.25");
    EXPECT_EQ(DoubleToString(2.5, -1, true), "2.5");
    EXPECT_EQ(DoubleToString(3.0, -1, true), "3");
    EXPECT_EQ(DoubleToString(3.0, -1, false), "3.000000");
    EXPECT_EQ(DoubleToString(1.0 / 3.0, 2, false), "0.33");
    EXPECT_EQ(DoubleToString(100.0, 0, true), "100");
    EXPECT_EQ(DoubleToString(-0.5, 3, true), "-0.5");
    // Trimmed, what prints as zero is "0" whatever its sign.
    EXPECT_EQ(DoubleToString(-0.0, -1, true), "0");
    EXPECT_EQ(DoubleToString(-0.0000004, -1, true), "0");
    EXPECT_EQ(DoubleToString(-0.0004, 3, true), "0");
    EXPECT_EQ(DoubleToString(-0.4, 0, true), "0");
    EXPECT_EQ(DoubleToString(-0.0004, 3, false), "-0.000");
}

TEST_F(CommaLocale, NumbersIgnoreTheProcessLocale)
{
    EXPECT_EQ(StringFormat("%.2f", 1.25), "1.25");
    EXPECT_EQ(DoubleToString(2.5), "2.5");
    EXPECT_EQ(DoubleToString(2.5, -1, true), "2.5");
    EXPECT_DOUBLE_EQ(ParseDouble("2.75"), 2.75);
}

TEST(SplitString, SkipsEmptyPiecesAndAppends)
{
    std::vector<std::string> out{"keep"};
    SplitString("a,,b,", ",", out);
    EXPECT_EQ(out, (std::vector<std::string>{"keep", "a", "b"}));

    out.clear();
    SplitString("x::y::::z", "::", out);
    EXPECT_EQ(out, (std::vector<std::string>{"x", "y", "z"}));

    out.clear();
    SplitString("", ",", out);
    SplitString("whole", "", out);
    EXPECT_EQ(out, (std::vector<std::string>{"whole"}));
}

TEST(ReplaceAll, Cases)
{
    const struct
    {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
        bool replaced;
    } cases[] = {
        {"a\\b\\c", "\\", "/", "a/b/c", true},
        {"a//b", "//", "/", "a/b", true},
        {"a////b///", "//", "/", "a/b/", true}, // runs collapse fully
        {"abc", "x", "y", "abc", false},
        {"abc", "", "y", "abc", false},
        {"aXbX", "X", "", "ab", true},
        // Replacements that contain their pattern end instead of looping.
        {"aa", "a", "aa", "aaaa", true},
        {"%s and %s", "%s", "[%s]", "[%s] and [%s]", true},
        // Nor do replacements that form the pattern with the text after them.
        {"aab", "ab", "bbaa", "abbaa", true},
        {"abab", "ab", "ba", "baba", true},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(ReplaceAll(text, c.pattern, c.replacement), c.replaced) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

// The mended text replaces each byte that belongs to no well-formed
// sequence by U+FFFD, wherever a stray or a well-formed sequence lies
// against the runs of ASCII read eight bytes at a time; its length is known
// without making it.
TEST(ValidUTF8Size, IsTheLengthOfTheMendedText)
{
    const std::string replaced = "\xEF\xBF\xBD";
    const struct {
        std::string piece;
        std::string mended;
    } cases[] = {
        {"", ""},
        {"\xff", replaced},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"cut \xf0\x9f\x8e", "cut " + replaced + replaced + replaced},
        {"\xed\xa0\x80", replaced + replaced + replaced},
        {"\x80\xbf\xc0\xaf", replaced + replaced + replaced + replaced},
        {std::string("nul\0", 4), std::string("nul\0", 4)},
    };
    for (const auto& c : cases)
        for (size_t before = 0; before < 10; ++before)
        {
            const std::string text = std::string(before, 'a') + c.piece + std::string(9 - before, 'b') + c.piece;
            const std::string mended = std::string(before, 'a') + c.mended + std::string(9 - before, 'b') + c.mended;
            EXPECT_EQ(ToValidUTF8(text), mended) << testing::PrintToString(text);
            EXPECT_EQ(ValidUTF8Size(text), mended.size()) << testing::PrintToString(text);
            EXPECT_EQ(ValidUTF8Size(text) == text.size(), IsValidUTF8(text)) << testing::PrintToString(text);
        }
}

// Each byte that is not UTF-8 becomes the overlong form of its value, as
// long as U+FFFD: well-formed text stays, overlong forms and encoded
// surrogates in the text are escaped byte by byte, every lead byte of the
// escaped text is followed by the continuation bytes it announces, and
// unescaping gives the bytes back.
TEST(EscapeBytes, EscapesOnlyIllFormedBytesAndGivesThemBack)
{
    const struct {
        std::string piece;
        std::string escaped;
    } cases[] = {
        {"\xe9", "\xe0\x83\xa9"},
        {"\x80\xff", "\xe0\x82\x80\xe0\x83\xbf"},
        {"\xc3\xa9 \xf0\x9f\x8e\xb5", "\xc3\xa9 \xf0\x9f\x8e\xb5"},
        {"cut \xe2\x82", "cut \xe0\x83\xa2\xe0\x82\x82"},
        {"\xe0\x82\x80", "\xe0\x83\xa0\xe0\x82\x82\xe0\x82\x80"},
        {"\xc0\xaf", "\xe0\x83\x80\xe0\x82\xaf"},
        {"\xed\xa0\x80", "\xe0\x83\xad\xe0\x82\xa0\xe0\x82\x80"},
        {"\xf5\"", "\xe0\x83\xb5\""},
        {std::string("nul\0", 4), std::string("nul\0", 4)},
    };
    for (const auto& c : cases)
        for (size_t before = 0; before < 10; ++before)
        {
            const std::string text = std::string(before, 'a') + c.piece + std::string(9 - before, 'b') + c.piece;
            std::string escaped = text;
            escaped.reserve(ValidUTF8Size(text));
            EscapeBytesInPlace(escaped, ValidUTF8Size(text));
            EXPECT_EQ(escaped, std::string(before, 'a') + c.escaped + std::string(9 - before, 'b') + c.escaped)
                << testing::PrintToString(text);
            EXPECT_EQ(UnescapeBytes(escaped), text) << testing::PrintToString(text);
        }
    // Every byte alone, and the U+FFFD that mending would give.
    for (int byte = 0; byte < 256; ++byte)
    {
        const std::string text(1, static_cast<char>(byte));
        std::string escaped = text;
        EscapeBytesInPlace(escaped, ValidUTF8Size(text));
        EXPECT_EQ(UnescapeBytes(escaped), text) << byte;
        EXPECT_EQ(escaped.size() == 1, byte < 0x80) << byte;
    }
    EXPECT_EQ(UnescapeBytes("\xef\xbf\xbd"), "\xef\xbf\xbd");
}
