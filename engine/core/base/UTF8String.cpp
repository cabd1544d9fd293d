#include "engine/core/base/UTF8String.h"

#include "engine/core/base/CaseTables.h"
#include "engine/core/base/StringUtils.h"

#include <algorithm>

namespace Ov2 {
namespace {

// One character: a well-formed sequence, or a single byte that starts none
// (a stray continuation byte, a lead byte whose sequence is overlong, a
// surrogate, past U+10FFFF or cut off), which reads as U+FFFD.
struct Character {
    size_t length;
    uint32_t codePoint;
};

// The character that starts at byte at (inside the text).
Character DecodeAt(const std::string& text, size_t at)
{
    const auto byte = [&text, at](size_t k) -> uint32_t { return static_cast<unsigned char>(text[at + k]); };
    if (byte(0) < 0x80)
        return {1, byte(0)};
    switch (WellFormedUTF8Length(text, at)) {
    case 2:
        return {2, ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)};
    case 3:
        return {3, ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)};
    case 4:
        return {4, ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F)};
    default:
        return {1, 0xFFFD};
    }
}

// Calls visit(index, begin, character) for every character until visit
// returns true. Returns the index of the character that stopped the walk,
// or -1.
template <class Visit>
int ForEachCharacter(const std::string& text, Visit visit)
{
    int index = 0;
    for (size_t begin = 0; begin < text.size(); ++index) {
        const Character character = DecodeAt(text, begin);
        if (visit(index, begin, character))
            return index;
        begin += character.length;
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
    ForEachCharacter(text, [&](int, size_t, const Character& character) {
        codePoints.push_back(character.codePoint);
        return false;
    });
    return codePoints;
}

// Binary search by code point; null when the code point has no record.
const CaseRecord* FindCaseRecord(const CaseRecord* records, size_t count, uint32_t codePoint)
{
    const CaseRecord* end = records + count;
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
        if (mapped == 0)
            break;
        out.AppendCodePoint(mapped);
    }
    return true;
}

const char* const kTrimSet = " \t\xE2\x80\x82\xC2\xA0"; // space, tab, U+2002, U+00A0
const char* const kDelimiters = "\t., ";

} // namespace

UTF8String::UTF8String(const std::string& text) : std::string(text), mCountDirty(!text.empty())
{
}

UTF8String::UTF8String(std::string&& text) : std::string(std::move(text))
{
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
    mCountDirty = false;
    mCachedLength = 0;
}

int UTF8String::Length() const
{
    if (mCountDirty) {
        int32_t count = 0;
        ForEachCharacter(*this, [&](int, size_t, const Character&) {
            ++count;
            return false;
        });
        mCachedLength = count;
        mCountDirty = false;
    }
    return mCachedLength;
}

int UTF8String::ByteOffset(int n) const
{
    int offset = -1;
    ForEachCharacter(*this, [&](int index, size_t begin, const Character&) {
        if (index == n)
            offset = static_cast<int>(begin);
        return index == n;
    });
    return offset;
}

int UTF8String::CharIndex(int byteOffset) const
{
    if (byteOffset < 0)
        return -1;
    const int found = ForEachCharacter(*this, [&](int, size_t begin, const Character&) {
        return begin >= static_cast<size_t>(byteOffset);
    });
    return found < 0 ? Length() : found;
}

uint32_t UTF8String::CodePointAt(int byteOffset) const
{
    if (byteOffset < 0 || static_cast<size_t>(byteOffset) >= size())
        return 0;
    return DecodeAt(*this, static_cast<size_t>(byteOffset)).codePoint;
}

int UTF8String::FindCodePoint(uint32_t codePoint) const
{
    return ForEachCharacter(*this, [&](int, size_t, const Character& character) {
        return character.codePoint == codePoint;
    });
}

int UTF8String::Find(const std::string& text, int from) const
{
    from = std::max(from, 0);
    if (from >= Length())
        return -1;
    const size_t found = find(text, static_cast<size_t>(ByteOffset(from)));
    return found == npos ? -1 : CharIndex(static_cast<int>(found));
}

int UTF8String::FindLastOf(int from, const UTF8String& set) const
{
    if (from == -1)
        from = Length() - 1;
    if (from < 0 || from >= Length())
        return -1;
    const std::vector<uint32_t> wanted = CodePointsOf(set);
    int found = -1;
    ForEachCharacter(*this, [&](int index, size_t, const Character& character) {
        if (index > from)
            return true;
        if (Contains(wanted, character.codePoint))
            found = index;
        return false;
    });
    return found;
}

int UTF8String::FindNextDelimiter(int from) const
{
    const std::vector<uint32_t> delimiters = CodePointsOf(kDelimiters);
    return ForEachCharacter(*this, [&](int index, size_t, const Character& character) {
        return index >= from && Contains(delimiters, character.codePoint);
    });
}

bool UTF8String::ClampRange(int& pos, int& count) const
{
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
    const int last = ByteOffset(pos + count);
    end = last < 0 ? size() : static_cast<size_t>(last);
}

UTF8String UTF8String::Substr(int pos, int count) const
{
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
    ForEachCharacter(*this, [&](int index, size_t, const Character& character) {
        if (!Contains(trimmed, character.codePoint)) {
            if (first < 0)
                first = index;
            lastKept = index;
        }
        return false;
    });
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
    if (!separator.empty()) {
        const int separatorLength = UTF8String(separator).Length();
        while (start < length) {
            const size_t found = find(separator, static_cast<size_t>(ByteOffset(start)));
            if (found == npos)
                break;
            const int i = CharIndex(static_cast<int>(found));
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
    right.insert(0, left);
    return UTF8String(std::move(right));
}

UTF8String operator+(const UTF8String& left, const char* right)
{
    return UTF8String::ConcatCString(left, right);
}

UTF8Iterator::UTF8Iterator(const UTF8String& text, int n) : mText(text)
{
    Read();
    for (int i = 0; i < n && !AtEnd(); ++i)
        Advance();
}

void UTF8Iterator::Advance()
{
    if (AtEnd())
        return;
    mPosition += mSequenceLength;
    ++mIndex;
    Read();
}

void UTF8Iterator::Read()
{
    if (AtEnd()) {
        mSequenceLength = 0;
        mCodePoint = 0;
        return;
    }
    const Character character = DecodeAt(mText, static_cast<size_t>(mPosition));
    mSequenceLength = static_cast<int>(character.length);
    mCodePoint = character.codePoint;
}

std::string EncodeUTF8(uint32_t codePoint)
{
    std::string out;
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
        return codePoint >= 0x2010 && codePoint <= 0x2015;
    }
}

UTF8String ToLowerCase(uint32_t codePoint)
{
    UTF8String out;
    if (codePoint != 0 && !AppendMapped(out, kLowerCaseRecords, kLowerCaseRecordCount, codePoint))
        out.AppendCodePoint(codePoint);
    return out;
}

UTF8String ToUpperCase(const std::string& text)
{
    const UTF8String source(text);
    UTF8String out;
    // A character without a mapping keeps its bytes, also one that is not UTF-8.
    ForEachCharacter(source, [&](int, size_t begin, const Character& character) {
        if (!AppendMapped(out, kUpperCaseRecords, kUpperCaseRecordCount, character.codePoint))
            out.Append(source.substr(begin, character.length));
        return false;
    });
    return out;
}

} // namespace Ov2
