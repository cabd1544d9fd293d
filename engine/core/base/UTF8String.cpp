/*
 * Implements UTF8String, a std::string whose positions are character indexes, along with UTF-8
 * encoding and case mapping. A character is any byte outside 0x80..0xBF together with the
 * continuation bytes after it, so malformed text is still counted and walked rather than rejected.
 * Index methods translate to byte offsets by linear scans. The character count is cached and
 * recomputed only after a change marks it stale.
 */
#include "engine/core/base/UTF8String.h"

#include "engine/core/base/CaseTables.h"
#include "engine/core/base/StringUtils.h"

#include <algorithm>

namespace Ov2 {
namespace {

bool IsContinuation(unsigned char byte)
{
    // Any other byte starts a character, even one that no well-formed text holds, such as 0xC0 or
    // 0xFF.
    return byte >= 0x80 && byte <= 0xBF;
}

// Length in bytes of the sequence that a lead byte starts.
int SequenceLengthOf(unsigned char lead)
{
    // Bytes below 0xC2 and above 0xF4 fall through to 1, so a stray or invalid lead byte decodes
    // on its own.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Calls visit(index, begin, end) for every character (a byte outside
// 0x80..0xBF and the continuation bytes after it) until visit returns true.
// Returns the index of the character that stopped the walk, or -1.
template <class Visit>
int ForEachCharacter(const UTF8String& text, Visit visit)
{
    // Continuation bytes before the first start belong to no character and are never visited. For
    // "aé" (61 C3 A9), visit sees (0, 0, 1) and (1, 1, 3).
    int index = 0;
    for (int begin = text.NextCharStart(-1); begin >= 0; ++index) {
        const int next = text.NextCharStart(begin);
        const size_t end = next < 0 ? text.size() : static_cast<size_t>(next);
        if (visit(index, static_cast<size_t>(begin), end))
            return index;
        begin = next;
    }
    return -1;
}

bool Contains(const std::vector<uint32_t>& set, uint32_t codePoint)
{
    return std::find(set.begin(), set.end(), codePoint) != set.end();
}

std::vector<uint32_t> CodePointsOf(const UTF8String& text)
{
    std::vector<uint32_t> codePoints;
    ForEachCharacter(text, [&](int, size_t begin, size_t) {
        codePoints.push_back(text.CodePointAt(static_cast<int>(begin)));
        return false;
    });
    return codePoints;
}

// Binary search by code point; null when the code point has no record.
const CaseRecord* FindCaseRecord(const CaseRecord* records, size_t count, uint32_t codePoint)
{
    const CaseRecord* end = records + count;
    // lower_bound needs the records sorted by ascending code point.
    const CaseRecord* found = std::lower_bound(
        records, end, codePoint, [](const CaseRecord& r, uint32_t cp) { return r.codePoint < cp; });
    return found != end && found->codePoint == codePoint ? found : nullptr;
}

// Appends the mapped code points of a record; false when there is none.
bool AppendMapped(UTF8String& out, const CaseRecord* records, size_t count, uint32_t codePoint)
{
    const CaseRecord* record = FindCaseRecord(records, count, codePoint);
    if (!record)
        return false;
    for (uint32_t mapped : record->mapped) {
        // A zero ends a mapping that is shorter than the record's array.
        if (mapped == 0)
            break;
        out.AppendCodePoint(mapped);
    }
    return true;
}

const char* const kTrimSet = " \t\xE2\x80\x82\xC2\xA0"; // space, tab, U+2002, U+00A0
// Tab, period, comma and space: the characters FindNextDelimiter stops at.
const char* const kDelimiters = "\t., ";

} // namespace

UTF8String::UTF8String(const std::string& text) : std::string(text), mCountDirty(!text.empty())
{
}

UTF8String::UTF8String(std::string&& text) : std::string(std::move(text))
{
    // Tested on this object rather than on text, which the base constructor has already moved
    // from.
    mCountDirty = !empty();
}

UTF8String::UTF8String(const char* text) : std::string(text ? text : ""), mCountDirty(true)
{
}

UTF8String::UTF8String(UTF8String&& other) noexcept
    : std::string(std::move(static_cast<std::string&>(other))),
      mCountDirty(other.mCountDirty),
      mCachedLength(other.mCachedLength)
{
    // The moved-from string's contents are unspecified, so its count is recomputed on its next
    // use.
    other.mCountDirty = true;
}

UTF8String& UTF8String::operator=(UTF8String&& other) noexcept
{
    std::string::operator=(std::move(static_cast<std::string&>(other)));
    mCountDirty = other.mCountDirty;
    mCachedLength = other.mCachedLength;
    other.mCountDirty = true;
    return *this;
}

UTF8String UTF8String::Concat(const UTF8String& a, const UTF8String& b)
{
    return ConcatStrings(a, b);
}

UTF8String UTF8String::ConcatCString(const UTF8String& text, const char* cString)
{
    UTF8String result(text);
    result += cString;
    return result;
}

UTF8String UTF8String::ConcatStrings(const std::string& a, const std::string& b)
{
    return UTF8String(a + b);
}

void UTF8String::Append(const std::string& bytes)
{
    std::string::append(bytes);
    // Each mutating member here sets the flag, so the next Length call recounts.
    mCountDirty = true;
}

void UTF8String::AppendCodePoint(uint32_t codePoint)
{
    Append(EncodeUTF8(codePoint));
}

UTF8String& UTF8String::operator+=(const std::string& bytes)
{
    Append(bytes);
    return *this;
}

UTF8String& UTF8String::operator+=(const char* bytes)
{
    if (bytes)
        std::string::append(bytes);
    mCountDirty = true;
    return *this;
}

UTF8String& UTF8String::operator+=(char byte)
{
    push_back(byte);
    mCountDirty = true;
    return *this;
}

void UTF8String::clear()
{
    std::string::clear();
    // Empty text has a known count, so the cache is set directly instead of being marked stale.
    mCountDirty = false;
    mCachedLength = 0;
}

int UTF8String::Length() const
{
    // Counts bytes outside 0x80..0xBF: C3 A9 counts as 1, and a lone A9 counts as 0.
    if (mCountDirty) {
        int32_t count = 0;
        for (char c : *this)
            if (!IsContinuation(static_cast<unsigned char>(c)))
                ++count;
        mCachedLength = count;
        mCountDirty = false;
    }
    return mCachedLength;
}

int UTF8String::ByteOffset(int n) const
{
    if (n < 0)
        return -1;
    int seen = 0;
    for (size_t i = 0; i < size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>((*this)[i])))
            continue;
        if (seen == n)
            return static_cast<int>(i);
        ++seen;
    }
    return -1;
}

int UTF8String::CharIndex(int byteOffset) const
{
    if (byteOffset < 0)
        return -1;
    // Offsets past the end clamp to size, giving Length(). An offset inside a sequence counts that
    // sequence, so in C3 A9 offset 1 gives 1, the same as the offset after it.
    const size_t end = std::min(static_cast<size_t>(byteOffset), size());
    int count = 0;
    for (size_t i = 0; i < end; ++i)
        if (!IsContinuation(static_cast<unsigned char>((*this)[i])))
            ++count;
    return count;
}

int UTF8String::PreviousCharStart(int byteOffset) const
{
    if (byteOffset <= 0)
        return -1;
    int i = std::min(byteOffset - 1, static_cast<int>(size()) - 1);
    while (i >= 0 && IsContinuation(static_cast<unsigned char>((*this)[i])))
        --i;
    return i;
}

int UTF8String::NextCharStart(int byteOffset) const
{
    // An offset of -1 searches from byte 0 inclusive. Any other offset searches strictly after it,
    // so a start at byteOffset itself is skipped.
    for (size_t i = byteOffset < 0 ? 0 : static_cast<size_t>(byteOffset) + 1; i < size(); ++i)
        if (!IsContinuation(static_cast<unsigned char>((*this)[i])))
            return static_cast<int>(i);
    return -1;
}

uint32_t UTF8String::CodePointAt(int byteOffset) const
{
    if (byteOffset < 0 || static_cast<size_t>(byteOffset) >= size())
        return 0;
    const size_t at = static_cast<size_t>(byteOffset);
    // Bytes past the end of the text read as 0.
    auto byte = [this, at](size_t k) -> uint32_t {
        return at + k < size() ? static_cast<unsigned char>((*this)[at + k]) : 0u;
    };
    const uint32_t a = byte(0);
    // Continuation bytes are masked, not checked. C3 A9 gives ((0xC3 << 6) & 0x7FF) | 0x29 = 0xC0
    // | 0x29 = 0xE9, and a lone C3 at the end gives 0xC0.
    switch (SequenceLengthOf(static_cast<unsigned char>(a))) {
    case 2:
        return ((a << 6) & 0x7FF) | (byte(1) & 0x3F);
    case 3:
        return ((a << 12) & 0xFFFF) | ((byte(1) << 6) & 0xFFF) | (byte(2) & 0x3F);
    case 4:
        return ((a << 18) & 0x1FFFFF) | ((byte(1) << 12) & 0x3FFFF) | ((byte(2) << 6) & 0xFFF) | (byte(3) & 0x3F);
    default:
        // Single bytes, including continuation bytes and invalid leads, return their own value.
        return a;
    }
}

int UTF8String::FindCodePoint(uint32_t codePoint) const
{
    // Returns the character index of the first match, or -1.
    return ForEachCharacter(*this, [&](int, size_t begin, size_t) {
        return CodePointAt(static_cast<int>(begin)) == codePoint;
    });
}

int UTF8String::Find(const std::string& text, int from) const
{
    from = std::max(from, 0);
    if (from >= Length())
        return -1;
    // The byte search can match anywhere, so the result is turned back into a character index. In
    // "aé b", a space found at byte 3 is index 2.
    const size_t found = find(text, static_cast<size_t>(ByteOffset(from)));
    return found == npos ? -1 : CharIndex(static_cast<int>(found));
}

int UTF8String::FindLastOf(int from, const UTF8String& set) const
{
    // A from of -1 means the last character. The walk then steps back one character start at a
    // time, counting the index down with it.
    if (from == -1)
        from = Length() - 1;
    if (from < 0 || from >= Length())
        return -1;
    const std::vector<uint32_t> wanted = CodePointsOf(set);
    int index = from;
    for (int offset = ByteOffset(from); offset >= 0; offset = PreviousCharStart(offset), --index)
        if (Contains(wanted, CodePointAt(offset)))
            return index;
    return -1;
}

int UTF8String::FindNextDelimiter(int from) const
{
    // The walk always begins at index 0 and only accepts matches from index from on.
    const std::vector<uint32_t> delimiters = CodePointsOf(kDelimiters);
    return ForEachCharacter(*this, [&](int index, size_t begin, size_t) {
        return index >= from && Contains(delimiters, CodePointAt(static_cast<int>(begin)));
    });
}

bool UTF8String::ClampRange(int& pos, int& count) const
{
    // Worked in 64 bits so pos + count cannot overflow. Pos -2 with count 5 becomes 0 and 3; with
    // Length 4, pos 2 with count 10 becomes count 2. A pos past the end leaves a negative count,
    // which returns false.
    int64_t p = pos;
    int64_t c = count;
    if (p < 0) {
        c += p;
        p = 0;
    }
    const int64_t length = Length();
    if (p + c > length)
        c = length - p;
    pos = static_cast<int>(p);
    count = static_cast<int>(std::max<int64_t>(c, 0));
    return c > 0;
}

void UTF8String::ByteRange(int pos, int count, size_t& begin, size_t& end) const
{
    begin = static_cast<size_t>(ByteOffset(pos));
    // Callers run ClampRange first, so pos names an existing character. The range ends at the next
    // character's start, or at the end of the bytes once pos + count reaches Length().
    const int last = ByteOffset(pos + count);
    end = last < 0 ? size() : static_cast<size_t>(last);
}

UTF8String UTF8String::Substr(int pos, int count) const
{
    // An empty or out-of-range request yields an empty string.
    if (!ClampRange(pos, count))
        return UTF8String();
    size_t begin = 0;
    size_t end = 0;
    ByteRange(pos, count, begin, end);
    return UTF8String(substr(begin, end - begin));
}

void UTF8String::Erase(int pos, int count)
{
    if (!ClampRange(pos, count))
        return;
    size_t begin = 0;
    size_t end = 0;
    ByteRange(pos, count, begin, end);
    erase(begin, end - begin);
    mCountDirty = true;
}

void UTF8String::ReplaceAll(const std::string& pattern, const std::string& replacement)
{
    if (Ov2::ReplaceAll(*this, pattern, replacement))
        mCountDirty = true;
}

void UTF8String::Trim(bool alsoEnd)
{
    TrimCharacters(kTrimSet, alsoEnd);
}

void UTF8String::TrimCharacters(const UTF8String& set, bool alsoEnd)
{
    const std::vector<uint32_t> trimmed = CodePointsOf(set);
    const int length = Length();
    int first = -1;
    int last = length - 1;
    int lastKept = -1;
    // One pass records the first and last characters outside the set.
    ForEachCharacter(*this, [&](int index, size_t begin, size_t) {
        if (!Contains(trimmed, CodePointAt(static_cast<int>(begin)))) {
            if (first < 0)
                first = index;
            lastKept = index;
        }
        return false;
    });
    // When nothing is kept, as with empty text or text made only of set members, the result is
    // empty.
    if (first < 0) {
        clear();
        return;
    }
    if (alsoEnd)
        last = lastKept;
    if (first == 0 && last == length - 1)
        return;
    *this = Substr(first, last - first + 1);
}

void UTF8String::Split(const std::string& separator, bool keepEmpty, std::vector<UTF8String>& out) const
{
    const int length = Length();
    int start = 0;
    // An empty separator leaves the whole text as one piece.
    if (!separator.empty()) {
        const int separatorLength = UTF8String(separator).Length();
        while (start < length) {
            const size_t found = find(separator, static_cast<size_t>(ByteOffset(start)));
            if (found == npos)
                break;
            const int i = CharIndex(static_cast<int>(found));
            // Adjacent separators give an empty piece only with keepEmpty: "a,,b" split on ","
            // gives a, b, or a, "", b. A trailing separator adds no empty piece in either case.
            if (i > start)
                out.push_back(Substr(start, i - start));
            else if (keepEmpty)
                out.push_back(UTF8String());
            start = i + separatorLength;
        }
    }
    if (start < length)
        out.push_back(Substr(start, length - start));
}

UTF8String operator+(const std::string& left, const UTF8String& right)
{
    return UTF8String::ConcatStrings(left, right);
}

UTF8String operator+(std::string&& left, const UTF8String& right)
{
    // The rvalue left string is extended in place and moved into the result.
    left += right;
    return UTF8String(std::move(left));
}

UTF8String operator+(const UTF8String& left, const UTF8String& right)
{
    return UTF8String::Concat(left, right);
}

UTF8String operator+(const char* left, const UTF8String& right)
{
    return UTF8String::ConcatStrings(left ? left : "", right);
}

UTF8String operator+(const UTF8String& left, std::string right)
{
    // Right is already a copy, so the left text is put in front of it without another copy.
    right.insert(0, left);
    return UTF8String(std::move(right));
}

UTF8String operator+(const UTF8String& left, const char* right)
{
    return UTF8String::ConcatCString(left, right);
}

UTF8Iterator::UTF8Iterator(const UTF8String& text, int n) : mText(text)
{
    mCodePoint = mText.CodePointAt(0);
    for (int i = 0; i < n && !AtEnd(); ++i)
        Advance();
}

int UTF8Iterator::SequenceLength() const
{
    // Unlike ForEachCharacter, steps follow the lead byte's declared length, clamped to the bytes
    // left. So a lone continuation byte is one step, and a truncated sequence at the end does not
    // run past it.
    const int remaining = static_cast<int>(mText.size()) - mPosition;
    if (remaining <= 0)
        return 0;
    return std::min(SequenceLengthOf(static_cast<unsigned char>(mText[mPosition])), remaining);
}

void UTF8Iterator::Advance()
{
    if (AtEnd())
        return;
    mPosition += SequenceLength();
    ++mIndex;
    // At the end, CodePointAt is given an offset past the bytes and returns 0.
    mCodePoint = mText.CodePointAt(mPosition);
}

std::string EncodeUTF8(uint32_t codePoint)
{
    std::string out;
    // Encodes any value up to 0x1FFFFF, including surrogates and values above 0x10FFFF, without
    // checking; anything larger gives an empty string. For example, 0x20AC gives E2 82 AC.
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x1FFFFF) {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

bool IsDashCharacter(uint32_t codePoint)
{
    switch (codePoint) {
    case 0x002D: case 0x058A: case 0x05BE: case 0x1806:
    case 0x2E17: case 0x2E1A: case 0x301C: case 0x3030: case 0x30A0:
    case 0xFE31: case 0xFE32: case 0xFE58: case 0xFE63: case 0xFF0D:
        return true;
    default:
        // Besides the listed code points, U+2010..U+2015 all count.
        return codePoint >= 0x2010 && codePoint <= 0x2015;
    }
}

UTF8String ToLowerCase(uint32_t codePoint)
{
    UTF8String out;
    // Code point 0 gives empty text, and one without a record comes back as itself. A record may
    // map to several code points.
    if (codePoint != 0 && !AppendMapped(out, kLowerCaseRecords, kLowerCaseRecordCount, codePoint))
        out.AppendCodePoint(codePoint);
    return out;
}

UTF8String ToUpperCase(const std::string& text)
{
    const UTF8String source(text);
    UTF8String out;
    // Bytes before the first character start (stray continuation bytes) stay.
    const size_t firstStart = std::min(source.size(), static_cast<size_t>(source.ByteOffset(0)));
    out.Append(source.substr(0, firstStart));
    ForEachCharacter(source, [&](int, size_t begin, size_t end) {
        const uint32_t codePoint = source.CodePointAt(static_cast<int>(begin));
        if (!AppendMapped(out, kUpperCaseRecords, kUpperCaseRecordCount, codePoint))
            out.Append(source.substr(begin, end - begin));
        return false;
    });
    return out;
}

} // namespace Ov2
