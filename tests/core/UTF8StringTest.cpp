/*
 * Tests UTF8String, a std::string that caches how many characters it holds, a character being any
 * byte outside 0x80..0xBF. Edits made through its own methods keep that count right, while edits
 * made through the std::string base need SetCountDirty. The tests also cover the conversions
 * between character index and byte offset, decoding by the lead-byte table in CodePointAt and
 * UTF8Iterator, searching, Substr and Erase, ReplaceAll, trimming, splitting, and the case tables
 * behind ToLowerCase and ToUpperCase. Positions out of range are clamped or answered with -1, or
 * with 0 for a code point.
 */
#include "engine/core/base/CaseTables.h"
#include "engine/core/base/UTF8String.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

using namespace Ov2;

namespace {

const std::string kEacute = "\xC3\xA9"; // U+00E9
const std::string kEuro = "\xE2\x82\xAC"; // U+20AC
const std::string kGothic = "\xF0\x90\x8C\xB0"; // U+10330

// Split appends to out; the pieces are turned into std::string so they can be compared with plain
// string lists.
std::vector<std::string> Pieces(const UTF8String& text, const std::string& separator, bool keepEmpty)
{
    std::vector<UTF8String> out;
    text.Split(separator, keepEmpty, out);
    return std::vector<std::string>(out.begin(), out.end());
}

} // namespace

TEST(UTF8String, LengthIsCachedAndRecomputedAfterChanges)
{
    // An empty text has length 0, whether it is built empty or from an empty std::string.
    EXPECT_EQ(UTF8String().Length(), 0);
    EXPECT_EQ(UTF8String(std::string()).Length(), 0);

    UTF8String text(kEacute + "A");
    EXPECT_EQ(text.Length(), 2);
    // Each append updates the cached count; kEuro adds three bytes but only one character.
    text.Append(kEuro);
    EXPECT_EQ(text.Length(), 3);
    text.AppendCodePoint(0x10330);
    EXPECT_EQ(text.Length(), 4);
    text += "xy";
    EXPECT_EQ(text.Length(), 6);
    text += 'z';
    EXPECT_EQ(text.Length(), 7);

    UTF8String copy = text;
    EXPECT_EQ(copy.Length(), 7);
    copy.clear();
    EXPECT_EQ(copy.Length(), 0);

    // After a move, the source's contents are unspecified, so its Length is checked against a
    // fresh count of whatever bytes it still holds.
    UTF8String moved = std::move(copy = text);
    EXPECT_EQ(moved.Length(), 7);
    EXPECT_EQ(copy.Length(), UTF8String(static_cast<std::string&>(copy)).Length());
    copy = std::move(moved);
    EXPECT_EQ(copy.Length(), 7);
    EXPECT_EQ(moved.Length(), UTF8String(static_cast<std::string&>(moved)).Length());

    // Changes through std::string need SetCountDirty.
    std::string& bytes = text;
    // Inserting through the base class goes around the cache; SetCountDirty makes the next Length
    // count again, giving 7 + 2 = 9.
    bytes.insert(0, "ab");
    text.SetCountDirty();
    EXPECT_EQ(text.Length(), 9);
}

TEST(UTF8String, JoiningKeepsTheTextType)
{
    const UTF8String right(kEuro);
    // Every mix of + that has a UTF8String operand gives a UTF8String, so Length stays available
    // on the result.
    static_assert(std::is_same<decltype(std::string("a") + right), UTF8String>::value, "");
    static_assert(std::is_same<decltype("a" + right), UTF8String>::value, "");
    static_assert(std::is_same<decltype(right + right), UTF8String>::value, "");
    static_assert(std::is_same<decltype(UTF8String("a") + right), UTF8String>::value, "");
    std::string left = "l";
    static_assert(std::is_same<decltype(left + right), UTF8String>::value, "");
    static_assert(std::is_same<decltype(right + "a"), UTF8String>::value, "");
    static_assert(std::is_same<decltype(right + left), UTF8String>::value, "");
    static_assert(std::is_same<decltype(std::move(left) + right + "a"), UTF8String>::value, "");

    const UTF8String joined = std::string("ab") + right;
    EXPECT_EQ(joined, "ab" + kEuro);
    EXPECT_EQ(joined.Length(), 3);
    // Bytes and characters differ: "x" with kEuro is four bytes but two characters.
    EXPECT_EQ(("x" + right).Length(), 2);
    EXPECT_EQ((right + "x").Length(), 2);
    EXPECT_EQ((right + std::string("xy")).Length(), 3);
    EXPECT_EQ(UTF8String::Concat(right, right).Length(), 2);
    // ConcatCString joins the two texts exactly as given, with no separator added.
    EXPECT_EQ(UTF8String::ConcatCString("/data/", "*.*"), "/data/*.*");
    EXPECT_EQ(UTF8String::ConcatStrings(kEacute, "b").Length(), 2);
}

TEST(UTF8String, PositionConversions)
{
    const UTF8String text("a" + kEacute + kEuro + kGothic); // bytes 0, 1, 3, 6; size 10
    EXPECT_EQ(text.Length(), 4);

    const int offsets[] = {0, 1, 3, 6};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(text.ByteOffset(n), offsets[n]);
        EXPECT_EQ(text.CharIndex(offsets[n]), n);
        EXPECT_EQ(text.CodePointAt(offsets[n]), UTF8Iterator(text, n).CodePoint());
        // NextCharStart gives the byte offset of the next character, or -1 from the last one.
        EXPECT_EQ(text.NextCharStart(offsets[n]), n < 3 ? offsets[n + 1] : -1);
    }
    EXPECT_EQ(text.ByteOffset(4), -1);
    EXPECT_EQ(text.ByteOffset(-1), -1);
    EXPECT_EQ(text.CharIndex(-1), -1);
    EXPECT_EQ(text.CharIndex(2), 2); // inside é: counts its lead byte
    EXPECT_EQ(text.CharIndex(1000), 4);
    EXPECT_EQ(text.CodePointAt(-1), 0u);
    EXPECT_EQ(text.CodePointAt(10), 0u);
    // An offset before the text gives the start of the first character.
    EXPECT_EQ(text.NextCharStart(-5), 0);
    EXPECT_EQ(text.NextCharStart(4), 6); // from inside the euro sign
    EXPECT_EQ(text.NextCharStart(1000), -1);

    // From min(byteOffset - 1, size - 1) back to a byte outside 0x80..0xBF.
    const struct {
        std::string text;
        int byteOffset;
        int previous;
    } previous[] = {
        {text, 0, -1},
        {text, -3, -1},
        {text, 1, 0},
        {text, 3, 1},
        {text, 5, 3},  // inside the euro sign: its own start
        {text, 10, 6},
        {text, 500, 6},
        {"\x80\x81", 2, -1}, // continuation bytes first: no character before them
        {"", 3, -1},
        {"a\x80\x80", 3, 0}, // stray continuation bytes belong to the character before
    };
    for (const auto& c : previous)
        EXPECT_EQ(UTF8String(c.text).PreviousCharStart(c.byteOffset), c.previous) << c.text << " " << c.byteOffset;
}

namespace {

struct DecodingCase {
    // Used as the trace label for the case's failures.
    const char* what;
    std::string bytes;
    // CodePointAt each character (each byte outside 0x80..0xBF): Length is
    // their number.
    std::vector<uint32_t> characters;
    // The code points the iterator steps through by the lead-byte table.
    std::vector<uint32_t> steps;
};

// Decoding as computed: the lead byte alone sets the sequence's length,
// continuation bytes are not checked, and nothing is read past the end.
const DecodingCase kDecodingCases[] = {
    {"ASCII", "A", {'A'}, {'A'}},
    {"a two-byte character and a letter", "\xC3\xA9\x41", {0xE9, 'A'}, {0xE9, 'A'}},
    {"the euro sign", kEuro, {0x20AC}, {0x20AC}},
    {"a four-byte character", kGothic, {0x10330}, {0x10330}},
    {"the highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}, {0x10FFFF}},
    {"a lone C0", "\xC0", {0xC0}, {0xC0}},
    {"C0 is one byte long", "\xC0\xAF", {0xC0}, {0xC0, 0xAF}},
    {"C1 is one byte long", "\xC1\xBF", {0xC1}, {0xC1, 0xBF}},
    {"an overlong copyright sign", "\xE0\x82\xA9", {0xA9}, {0xA9}},
    {"an overlong slash", "\xE0\x80\xAF", {0x2F}, {0x2F}},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", {0xFFFF}, {0xFFFF}},
    {"a surrogate", "\xED\xA0\x80", {0xD800}, {0xD800}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {0x110000}, {0x110000}},
    {"F7 is one byte long", "\xF7\xBF\xBF\xBF", {0xF7}, {0xF7, 0xBF, 0xBF, 0xBF}},
    {"F5 is one byte long", "\xF5\x80", {0xF5}, {0xF5, 0x80}},
    {"a lone FF", "\xFF", {0xFF}, {0xFF}},
    {"continuation bytes first", "\x80\x80" "a", {'a'}, {0x80, 0x80, 'a'}},
    {"a stray continuation byte after a letter", "a\x82", {'a'}, {'a', 0x82}},
    {"unchecked continuation bytes", "\xC3\x41", {0xC1, 'A'}, {0xC1}},
    {"a Latin-1 byte before a comma", "Jos\xE9,", {'J', 'o', 's', 0x9B00, ','}, {'J', 'o', 's', 0x9B00}},
    {"a lead byte with a continuation byte too many", "\xC3\xA9\xA9z", {0xE9, 'z'}, {0xE9, 0xA9, 'z'}},
    // Cut short by the end: the missing bytes read as 0.
    {"two-byte cut off", "\xC3", {0xC0}, {0xC0}},
    {"three-byte cut off after one byte", "\xE2", {0x2000}, {0x2000}},
    {"three-byte cut off after two bytes", "\xE2\x82", {0x2080}, {0x2080}},
    {"four-byte cut off", "\xF0\x90\x8C", {0x10300}, {0x10300}},
    {"a four-byte lead alone", "\xF4", {0x100000}, {0x100000}},
    {"a letter before a cut sequence", "x\xF0\x90", {'x', 0x10000}, {'x', 0x10000}},
};

} // namespace

// For each case, Length must equal the number of characters. ByteOffset and CharIndex must be
// inverses on each character, and the iterator's steps must agree with CodePointAt. In "unchecked
// continuation bytes", the lead 0xC3 claims two bytes, so the step reads (0xC3 & 0x1F) << 6 |
// (0x41 & 0x3F) = 0xC1 and takes the 'A' in with it. Length still counts the 'A' on its own,
// because 0x41 is not a continuation byte.
TEST(UTF8String, DecodingFollowsTheLeadByteTable)
{
    for (const DecodingCase& c : kDecodingCases) {
        SCOPED_TRACE(c.what);
        const UTF8String text(c.bytes);
        const int length = static_cast<int>(c.characters.size());
        EXPECT_EQ(text.Length(), length);
        std::vector<uint32_t> characters;
        for (int i = 0; i < length; ++i) {
            const int at = text.ByteOffset(i);
            ASSERT_GE(at, 0) << i;
            EXPECT_EQ(text.CharIndex(at), i);
            characters.push_back(text.CodePointAt(at));
        }
        EXPECT_EQ(text.ByteOffset(length), -1);
        EXPECT_EQ(characters, c.characters);
        // Searching for the last character's code point must land on the last character index.
        EXPECT_EQ(text.FindCodePoint(c.characters.back()), length - 1);

        std::vector<uint32_t> steps;
        int stepped = 0;
        for (UTF8Iterator it(text, 0); !it.AtEnd(); it.Advance()) {
            steps.push_back(it.CodePoint());
            EXPECT_EQ(it.CodePoint(), text.CodePointAt(it.Position()));
            EXPECT_GE(it.SequenceLength(), 1);
            stepped += it.SequenceLength();
        }
        EXPECT_EQ(steps, c.steps);
        // The steps end at the end, never past it.
        EXPECT_EQ(stepped, static_cast<int>(c.bytes.size()));
        // Built far past the end, the iterator is clamped to the byte size and reads code point 0.
        UTF8Iterator end(text, 100);
        EXPECT_EQ(end.Position(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(end.CodePoint(), 0u);
    }

    // Stray continuation bytes alone are no character, yet each is a step.
    const UTF8String stray(std::string(64, '\x80'));
    // Sixty-four continuation bytes make no character, so Length is 0 and ByteOffset(0) is -1. Yet
    // the iterator's 63rd step lands on the last byte and reads 0x80.
    EXPECT_EQ(stray.Length(), 0);
    EXPECT_EQ(stray.ByteOffset(0), -1);
    EXPECT_EQ(UTF8Iterator(stray, 63).CodePoint(), 0x80u);
    EXPECT_TRUE(UTF8Iterator(stray, 64).AtEnd());
}

// EncodeUTF8 writes up to four bytes for values up to 0x1FFFFF and nothing above that. Surrogate
// values are encoded like any other value. The round trips cover each boundary between sequence
// lengths.
TEST(UTF8String, EncodingAndDashes)
{
    EXPECT_EQ(EncodeUTF8(0x41), "A");
    EXPECT_EQ(EncodeUTF8(0xE9), kEacute);
    EXPECT_EQ(EncodeUTF8(0x20AC), kEuro);
    EXPECT_EQ(EncodeUTF8(0x10FFFF), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(EncodeUTF8(0x1FFFFF), "\xF7\xBF\xBF\xBF");
    EXPECT_EQ(EncodeUTF8(0x200000), "");
    EXPECT_EQ(EncodeUTF8(0xD800), "\xED\xA0\x80");
    for (uint32_t cp : {0x10330u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u})
        EXPECT_EQ(UTF8String(EncodeUTF8(cp)).CodePointAt(0), cp);

    // Only the listed values are checked each way.
    for (uint32_t cp : {0x2Du, 0x58Au, 0x2010u, 0x2015u, 0x2E1Au, 0x301Cu, 0xFF0Du})
        EXPECT_TRUE(IsDashCharacter(cp)) << std::hex << cp;
    for (uint32_t cp : {0x2212u, 0x2016u, 0x200Fu, 0x5Fu, 0u})
        EXPECT_FALSE(IsDashCharacter(cp)) << std::hex << cp;
}

// The iterator's second argument counts steps from the start. Index counts the steps taken,
// Advance at the end stays at the byte size, and at the end both CodePoint and SequenceLength are
// 0.
TEST(UTF8String, Iterator)
{
    const UTF8String text("a" + kEacute + kGothic);
    UTF8Iterator it(text, 0);
    EXPECT_EQ(it.CodePoint(), 'a');
    EXPECT_EQ(it.SequenceLength(), 1);
    it.Advance();
    EXPECT_EQ(it.CodePoint(), 0xE9u);
    EXPECT_EQ(it.Position(), 1);
    EXPECT_EQ(it.Index(), 1);
    EXPECT_EQ(it.SequenceLength(), 2);
    it.Advance();
    EXPECT_EQ(it.CodePoint(), 0x10330u);
    it.Advance();
    EXPECT_TRUE(it.AtEnd());
    EXPECT_EQ(it.CodePoint(), 0u);
    EXPECT_EQ(it.SequenceLength(), 0);
    it.Advance();
    EXPECT_EQ(it.Position(), static_cast<int>(text.size()));
    EXPECT_EQ(it.Index(), 3);

    // A negative start is clamped to 0. Two steps pass 'a' and the two bytes of kEacute, landing
    // on kGothic.
    EXPECT_EQ(UTF8Iterator(text, -3).Position(), 0);
    EXPECT_EQ(UTF8Iterator(text, 2).CodePoint(), 0x10330u);
    EXPECT_TRUE(UTF8Iterator(text, 50).AtEnd());

    // A lead byte whose sequence the end cuts off stops at the end.
    const UTF8String cut("x\xF0\x90");
    // The four-byte lead has only two bytes left, so the sequence length is cut to 2 and Advance
    // stops exactly at byte 3.
    UTF8Iterator at(cut, 1);
    EXPECT_EQ(at.SequenceLength(), 2);
    at.Advance();
    EXPECT_TRUE(at.AtEnd());
    EXPECT_EQ(at.Position(), 3);
}

// All searches here count in characters, not bytes: kEuro is character 7 but starts at byte 8.
TEST(UTF8String, Searching)
{
    const UTF8String text("a" + kEacute + "b, c." + kEuro + "\td");
    EXPECT_EQ(text.FindCodePoint(0xE9), 1);
    EXPECT_EQ(text.FindCodePoint(0x20AC), 7);
    EXPECT_EQ(text.FindCodePoint('z'), -1);

    EXPECT_EQ(text.Find("b", 0), 2);
    // A negative start is clamped to 0; a start at or past Length finds nothing.
    EXPECT_EQ(text.Find(kEuro, -5), 7);
    EXPECT_EQ(text.Find("b", 3), -1);
    EXPECT_EQ(text.Find("a", text.Length()), -1);
    EXPECT_EQ(text.Find("a", 100), -1);

    // A start of -1 searches the whole text and returns the last character found from the set; a
    // start of Length finds nothing.
    EXPECT_EQ(text.FindLastOf(-1, "a" + kEacute), 1);
    EXPECT_EQ(text.FindLastOf(0, kEacute), -1);
    EXPECT_EQ(text.FindLastOf(-1, "xyz"), -1);
    EXPECT_EQ(text.FindLastOf(text.Length(), "a"), -1);
    EXPECT_EQ(text.FindLastOf(-1, kEuro), 7);

    // Comma, space, full stop and tab count as delimiters, and the search includes the start
    // itself; kEuro at 7 is not a delimiter, so 7 finds the tab at 8.
    EXPECT_EQ(text.FindNextDelimiter(0), 3);  // the comma
    EXPECT_EQ(text.FindNextDelimiter(4), 4);  // the space
    EXPECT_EQ(text.FindNextDelimiter(5), 6);  // the full stop
    EXPECT_EQ(text.FindNextDelimiter(7), 8);  // the tab
    EXPECT_EQ(text.FindNextDelimiter(9), -1);
}

// Substr and Erase take a character position and count, and the range is clipped to the text. {-1,
// 2} covers -1 and 0, which leaves "a". INT_MIN + INT_MAX is -1, so that range ends before
// character 0 and is empty, without overflowing.
TEST(UTF8String, SubstrAndEraseClampTheirRange)
{
    const UTF8String text("a" + kEacute + kEuro);
    struct Case {
        int pos;
        int count;
        std::string expected;
    } cases[] = {
        {1, 100, kEacute + kEuro},
        {-1, 2, "a"},
        {5, 1, ""},
        {0, 0, ""},
        {1, 1, kEacute},
        {2, INT_MAX, kEuro},
        {INT_MIN, INT_MAX, ""},
        {0, 3, text},
    };
    for (const Case& c : cases) {
        const UTF8String piece = text.Substr(c.pos, c.count);
        EXPECT_EQ(piece, c.expected) << c.pos << "," << c.count;
        EXPECT_EQ(piece.Length(), UTF8String(c.expected).Length());

        UTF8String erased = text;
        erased.Erase(c.pos, c.count);
        std::string expectedRest = text;
        // Erase must remove exactly the piece that Substr returned; for an empty piece, find gives
        // 0 and nothing is erased.
        expectedRest.erase(text.find(c.expected), c.expected.size());
        EXPECT_EQ(erased, expectedRest) << c.pos << "," << c.count;
        EXPECT_EQ(erased.Length(), UTF8String(expectedRest).Length());
    }
}

// Each match is replaced once, so "xx" with x→xx ends at "xxxx" and does not grow without end,
// while a run such as "a///b" still shrinks to "a/b". An empty pattern changes nothing.
TEST(UTF8String, ReplaceAllGoesOnAfterTheInsertedText)
{
    struct Case {
        std::string text, pattern, replacement, expected;
    } cases[] = {
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"xx", "x", "xx", "xxxx"}, // replacement holding the pattern
        {"aaa", "a", "ba", "bababa"},
        {"ab" + kEuro + "ab", kEuro, "-", "ab-ab"},
        {"abc", "", "x", "abc"},
        {"abc", "z", "x", "abc"},
        {"abab", "ab", "", ""},
        {"a///b", "//", "/", "a/b"},
        {"aab", "ab", "bbaa", "abbaa"},
    };
    for (const Case& c : cases) {
        UTF8String text(c.text);
        ASSERT_GE(text.Length(), 0);
        text.ReplaceAll(c.pattern, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text;
        // After every replacement, the cached count must agree with a fresh count of the result.
        EXPECT_EQ(text.Length(), UTF8String(c.expected).Length());
    }
}

// Trim always removes leading white space, including the no-break and en spaces here, and removes
// trailing white space only when alsoEnd is set. Text that is all white space therefore becomes
// empty either way.
TEST(UTF8String, Trimming)
{
    const std::string nbsp = "\xC2\xA0";
    const std::string enSpace = "\xE2\x80\x82";
    struct Case {
        std::string text;
        bool alsoEnd;
        std::string expected;
    } cases[] = {
        {"  x  ", false, "x  "},
        {"  x  ", true, "x"},
        {" \t \t", true, ""},
        {" \t \t", false, ""},
        {"", true, ""},
        {"x", true, "x"},
        {nbsp + enSpace + kEacute + " " + kEacute + nbsp, true, kEacute + " " + kEacute},
        {"x\t", false, "x\t"},
    };
    for (const Case& c : cases) {
        UTF8String text(c.text);
        text.Trim(c.alsoEnd);
        EXPECT_EQ(text, c.expected) << "'" << c.text << "' " << c.alsoEnd;
        EXPECT_EQ(text.Length(), UTF8String(c.expected).Length());
    }

    UTF8String text("--" + kEuro + "-x-" + kEuro);
    // With true, every character from the set is removed from both ends, so the inner '-' before
    // 'x' goes but nothing inside "x" is touched.
    text.TrimCharacters("-" + kEuro, true);
    EXPECT_EQ(text, "x");
}

// keepEmpty keeps empty pieces between separators and a leading one, but ",a," gives no trailing
// empty piece. Empty text gives no pieces at all.
TEST(UTF8String, Splitting)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Pieces("a,,b", ",", false), (V{"a", "b"}));
    EXPECT_EQ(Pieces("a,,b", ",", true), (V{"a", "", "b"}));
    EXPECT_EQ(Pieces(",a,", ",", true), (V{"", "a"}));
    EXPECT_EQ(Pieces("a" + kEuro + kEacute + kEuro + "b", kEuro, false), (V{"a", kEacute, "b"}));
    EXPECT_EQ(Pieces("a::b", "::", false), (V{"a", "b"}));
    EXPECT_EQ(Pieces("abc", ",", false), (V{"abc"}));
    EXPECT_EQ(Pieces("", ",", true), V{});
    // An empty separator cannot split: the whole text is the one piece.
    EXPECT_EQ(Pieces("abc", "", true), (V{"abc"}));

    // Split appends to out: the one kept entry plus two new pieces makes three.
    std::vector<UTF8String> out{UTF8String("kept")};
    UTF8String("x;y").Split(";", false, out);
    EXPECT_EQ(out.size(), 3u);
}

// Each table is sorted by strictly rising code point. Each record maps to at most three code
// points, ended by a zero at mapped[3], and mapped[0] is never zero. multi counts the records that
// map to more than one code point: 1 in the lower-case table and 102 in the upper-case table.
TEST(CaseMapping, TablesAreSortedAndComplete)
{
    struct Table {
        const CaseRecord* records;
        size_t count;
        uint32_t first, last;
        size_t expectedCount, multi;
    } tables[] = {
        {kLowerCaseRecords, kLowerCaseRecordCount, 0x41, 0x10427, 880, 1},
        {kUpperCaseRecords, kUpperCaseRecordCount, 0x61, 0x1044F, 963, 102},
    };
    for (const Table& t : tables) {
        ASSERT_EQ(t.count, t.expectedCount);
        EXPECT_EQ(t.records[0].codePoint, t.first);
        EXPECT_EQ(t.records[t.count - 1].codePoint, t.last);
        size_t multi = 0;
        for (size_t i = 0; i < t.count; ++i) {
            if (i > 0) {
                EXPECT_LT(t.records[i - 1].codePoint, t.records[i].codePoint);
            }
            EXPECT_NE(t.records[i].mapped[0], 0u);
            EXPECT_EQ(t.records[i].mapped[3], 0u);
            if (t.records[i].mapped[1] != 0)
                ++multi;
        }
        EXPECT_EQ(multi, t.multi);
    }
}

// Returns UTF-8. A code point with no record comes back encoded as it is, and 0 gives the empty
// string.
TEST(CaseMapping, LowerCaseOfOneCodePoint)
{
    struct Case {
        uint32_t codePoint;
        std::string expected;
    } cases[] = {
        {'A', "a"},
        {'a', "a"},
        {'1', "1"},
        {0xC9, kEacute},
        {0x130, "i\xCC\x87"},              // U+0069 U+0307
        {0x1C5, "\xC7\x86"},               // title case to U+01C6
        {0x24B6, "\xE2\x92\xB6"},          // circled letter: itself
        {0x2160, "\xE2\x85\xA0"},          // Roman numeral: itself
        {0x10400, "\xF0\x90\x90\xA8"},     // U+10428
        {0x1E9E, "\xE1\xBA\x9E"},          // assigned after 5.0: itself
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToLowerCase(c.codePoint), c.expected) << std::hex << c.codePoint;
}

// One character can become several, as in the STRASSE case. Stray bytes are copied through
// unchanged, the overlong a is decoded like a plain a, and the cached length of each result
// matches a fresh count.
TEST(CaseMapping, UpperCaseOfText)
{
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"Anna-Lena 3", "ANNA-LENA 3"},
        {"stra\xC3\x9F" "e", "STRASSE"},
        {"\xC5\x89", "\xCA\xBC" "N"},                         // U+0149
        {"\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"},             // U+0390
        {"\xC7\x85", "\xC7\x84"},                             // U+01C5
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
        {"\xE2\x93\x90", "\xE2\x93\x90"},                     // circled a stays
        {"\xC9\x90", "\xC9\x90"},                             // capital added after 5.0
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},             // U+10428
        {"", ""},
        {"\x80" "a\xE2", "\x80" "A\xE2"},                     // stray bytes are kept
        {"\xE0\x81\xA1", "A"},                                 // an overlong a is an a
    };
    for (const Case& c : cases) {
        const UTF8String upper = ToUpperCase(c.text);
        EXPECT_EQ(upper, c.expected) << c.text;
        EXPECT_EQ(upper.Length(), UTF8String(c.expected).Length());
    }
}
