#pragma once
// The square-bracket markup of styled labels: reading a tag out of the text,
// reading tag values, and the handlers that apply tags to a label's layout.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Color.h"
#include "engine/core/base/OvVector.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

class LabelStyle;

// One tag of markup text. The text is held as code points so that every
// index counts characters.
struct StyleTag
{
    std::string name;
    std::string value;
    // Index of the closing "]", or the text's length for a tag that is
    // never closed.
    int end = 0;
};

// Reads the tag whose "[" stands at index open: the name runs up to the
// first "]" or "=", the value from that "=" up to the next "]"; either may
// run to the end of the text.
StyleTag ReadStyleTag(const std::u32string& text, int open);

// True when the "[" at index open is escaped by a backslash right before it.
bool IsEscapedBracket(const std::u32string& text, int open);

// Text that a styled label shows as it is: every "[" becomes "\[".
std::string EscapeMarkup(const std::string& text);

// Reads an integer the way C's "%i" does (decimal, hexadecimal after "0x",
// octal after a leading zero); false when the text does not start with one.
bool ScanStyleInteger(const std::string& text, int& out);

// A colour tag's value: "#AARRGGBB", "0xRRGGBB" or bare hexadecimal digits,
// optionally followed by "," and a font layer (a decimal number, clamped to
// the int range). Unreadable digits give 0.
void ParseStyleColor(const std::string& value, Color& color, int& layer);

// A "tabs" value: the pieces between commas read as "%i"; pieces that are no
// number are skipped.
std::vector<int> ParseTabStops(const std::string& value);

// An image tag's value split into name, section, placement and flow. The
// name is taken only when the value holds a comma.
std::array<std::string, 4> SplitStyleImageValue(const std::string& value);

// Index of value among words; -1 when it is none of them.
int StyleWordIndex(const std::string& value, const std::vector<const char*>& words);

// A handler of one kind of tag. names[0] is the opening form, names[1] (when
// present) the closing or second form.
class StyleFormat
{
public:
    virtual ~StyleFormat() = default;
    virtual void Apply(int nameIndex, const std::string& value, LabelStyle& target) = 0;
    void AddName(const std::string& name) { names.PushBack(name); }

    OvVector<std::string> names;
};

class FormatNewLine : public StyleFormat
{
public:
    FormatNewLine();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatColor : public StyleFormat
{
public:
    FormatColor();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatFont : public StyleFormat
{
public:
    FormatFont();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatImage : public StyleFormat
{
public:
    FormatImage();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatWrapStyle : public StyleFormat
{
public:
    FormatWrapStyle();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatAlignV : public StyleFormat
{
public:
    FormatAlignV();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatAlignH : public StyleFormat
{
public:
    FormatAlignH();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatTab : public StyleFormat
{
public:
    FormatTab();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

class FormatWidth : public StyleFormat
{
public:
    FormatWidth();
    void Apply(int nameIndex, const std::string& value, LabelStyle& target) override;
};

// Finds the handler of a tag name (exact, case-sensitive) and applies it.
class StyleParser : public BaseObject
{
public:
    StyleParser();

    // False when no handler knows the name (nothing happens then).
    bool ApplyTag(const std::string& name, const std::string& value, LabelStyle& target);

private:
    OvVector<std::shared_ptr<StyleFormat>> m_Formats;
};

// The words of the wrapstyle, alignv and alignh tags, by their values.
extern const std::vector<const char*> kWrapStyleWords;
extern const std::vector<const char*> kAlignVWords;
extern const std::vector<const char*> kAlignHWords;

} // namespace Ov2
