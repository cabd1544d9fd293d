#pragma once
// UTF-8 text that answers questions in characters.

#include <cstdint>
#include <string>
#include <vector>

namespace Ov2 {

// A std::string of UTF-8 bytes with a cached character count. A character
// starts at every byte outside 0x80..0xBF; its code point is decoded by the
// lead-byte rules (CodePointAt), without validating what follows, so text
// that is not UTF-8 reads as computed rather than being rejected. Positions
// ("pos", "from", "n") count characters from 0; byte offsets count bytes.
// The std::string members that change the length are hidden; code that
// changes the bytes through a std::string reference must call SetCountDirty().
class UTF8String : public std::string {
public:
    UTF8String() = default;
    UTF8String(const std::string& text);
    UTF8String(std::string&& text);
    UTF8String(const char* text);
    UTF8String(const UTF8String& other) = default;
    UTF8String& operator=(const UTF8String& other) = default;
    // The moved-from text counts its characters again.
    UTF8String(UTF8String&& other) noexcept;
    UTF8String& operator=(UTF8String&& other) noexcept;

    static UTF8String Concat(const UTF8String& a, const UTF8String& b);
    static UTF8String ConcatCString(const UTF8String& text, const char* cString);
    static UTF8String ConcatStrings(const std::string& a, const std::string& b);

    void Append(const std::string& bytes);
    void AppendCodePoint(uint32_t codePoint);
    UTF8String& operator+=(const std::string& bytes);
    UTF8String& operator+=(const char* bytes);
    UTF8String& operator+=(char byte);
    void clear();

    // Marks the cached character count stale.
    void SetCountDirty() { mCountDirty = true; }

    // Number of characters (bytes outside 0x80..0xBF).
    int Length() const;
    // Byte offset of character n; -1 when there is no character n.
    int ByteOffset(int n) const;
    // Number of characters that start before byteOffset; -1 for a negative offset.
    int CharIndex(int byteOffset) const;
    // Byte offset of the character that starts before byteOffset; -1 when none.
    int PreviousCharStart(int byteOffset) const;
    // Byte offset of the first character that starts after byteOffset (a
    // negative offset gives the first character); -1 when none.
    int NextCharStart(int byteOffset) const;
    // The code point whose sequence starts at byteOffset, its length taken
    // from the lead byte alone; bytes missing at the end of the text count
    // as 0; 0 outside the text.
    uint32_t CodePointAt(int byteOffset) const;

    // Searches; the results are character indices, -1 when nothing is found.
    int FindCodePoint(uint32_t codePoint) const;
    int Find(const std::string& text, int from) const;
    // Backwards from character from (-1: the last) to the first character
    // whose code point occurs in set.
    int FindLastOf(int from, const UTF8String& set) const;
    // Forwards from character from to the first tab, full stop, comma or space.
    int FindNextDelimiter(int from) const;

    UTF8String Substr(int pos, int count) const;
    void Erase(int pos, int count);
    // Replaces every occurrence as Ov2::ReplaceAll does: inserted text is not
    // searched again, so a replacement may contain the pattern.
    void ReplaceAll(const std::string& pattern, const std::string& replacement);
    // Removes space, tab, en space and no-break space from the start (and the
    // end when alsoEnd is set).
    void Trim(bool alsoEnd);
    void TrimCharacters(const UTF8String& set, bool alsoEnd);
    // Appends the pieces between occurrences of separator to out; a separator
    // at the end gives no empty last piece.
    void Split(const std::string& separator, bool keepEmpty, std::vector<UTF8String>& out) const;

private:
    using std::string::append;
    using std::string::assign;
    using std::string::erase;
    using std::string::insert;
    using std::string::pop_back;
    using std::string::push_back;
    using std::string::replace;
    using std::string::resize;
    using std::string::swap;

    // Clamps a character range to the text; false when it is empty.
    bool ClampRange(int& pos, int& count) const;
    // Byte range [begin, end) of the clamped character range.
    void ByteRange(int pos, int count, size_t& begin, size_t& end) const;

    mutable bool mCountDirty = false;
    mutable int32_t mCachedLength = 0;
};

// Joining with a UTF8String on either side gives a UTF8String.
UTF8String operator+(const std::string& left, const UTF8String& right);
UTF8String operator+(std::string&& left, const UTF8String& right);
UTF8String operator+(const char* left, const UTF8String& right);
UTF8String operator+(const UTF8String& left, const UTF8String& right);
// By value, so that it is a better match than std::string's own operators
// for an rvalue on the right as well.
UTF8String operator+(const UTF8String& left, std::string right);
UTF8String operator+(const UTF8String& left, const char* right);

// Position over the characters of a text, stepping by the lead-byte table:
// in well-formed UTF-8 its steps are the characters; elsewhere a stray
// continuation byte is a step of its own and a lead byte takes the bytes it
// announces, so the steps need not be what Length counts.
class UTF8Iterator {
public:
    // Stands after n steps from the start (at most at the end of the text);
    // n <= 0 gives the start.
    UTF8Iterator(const UTF8String& text, int n);

    // Byte length of the sequence at the position by its lead byte, cut at the
    // end of the text; 0 at the end.
    int SequenceLength() const;
    // Moves to the next sequence; does nothing at the end.
    void Advance();

    bool AtEnd() const { return mPosition >= static_cast<int>(mText.size()); }
    int Position() const { return mPosition; }
    int Index() const { return mIndex; }
    // CodePointAt the position, 0 at the end.
    uint32_t CodePoint() const { return mCodePoint; }

private:
    const UTF8String& mText;
    int mPosition = 0;
    int mIndex = 0;
    uint32_t mCodePoint = 0;
};

// 1 to 4 bytes; empty for code points above 0x1FFFFF.
std::string EncodeUTF8(uint32_t codePoint);

// True for the dash punctuation of Unicode (a line may break after it).
bool IsDashCharacter(uint32_t codePoint);

// The lower-case mapping of one code point as text; empty for 0.
UTF8String ToLowerCase(uint32_t codePoint);

// Every character replaced by its upper-case mapping.
UTF8String ToUpperCase(const std::string& text);

} // namespace Ov2
