/*
 * Turns a text into laid-out lines for a font and sizes the sprite to them. The setters and both
 * set-up paths feed Rebuild, which runs BreakLines (cut the text at newlines, then keep, word-wrap
 * or truncate each piece), then LayOutLines (measure, align and stack the lines and pick the
 * padding offset), then sets the sprite size. Draw hands the resulting FontLines to the font
 * through a Graphics context. Fields set straight by SetupFromProperties take effect only at the
 * next Rebuild, which its SetText call at the end usually triggers.
 */
#include "engine/gui/Label.h"

#include "engine/core/base/StringUtils.h"
#include "engine/gui/GuiServices.h"
#include "engine/render/Graphics.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"

#include <lua.h>

#include <algorithm>
#include <cmath>

namespace Ov2 {

// Each list's order matches its enum's values and ends in a null that closes it for the enum
// lookups.
const char* const Label::s_WrapStyleNames[] = {"autowidth", "wordwrap", "truncate", nullptr};
const char* const Label::s_AlignNames[] = {"left", "center", "right", nullptr};
const char* const Label::s_PadStyleNames[] = {"offset", "none", nullptr};

namespace {

// Where word wrap may break a line: before these characters.
bool IsBreakCharacter(uint32_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == 0x20 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

// And after these (unless a digit follows).
bool IsWrapDash(uint32_t c)
{
    return c == 0x2D || c == 0x58A || c == 0x5BE || c == 0x1806 || (c >= 0x2010 && c <= 0x2015) || c == 0x2E17 ||
           c == 0x2E1A || c == 0x301C || c == 0x3030 || c == 0x30A0 || c == 0xFE31 || c == 0xFE32 || c == 0xFE58 ||
           c == 0xFE63 || c == 0xFF0D;
}

// The factors by which the font's padding moves a label of each named anchor.
const float kPadFactors[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Newlines themselves are dropped; each piece becomes one or more lines.
std::vector<UTF8String> SplitLines(const UTF8String& text)
{
    std::vector<UTF8String> pieces;
    text.Split("\n", true, pieces);
    // A newline at the end still starts an (empty) line.
    if (text.empty() || text.back() == '\n')
        pieces.emplace_back();
    return pieces;
}

} // namespace

// The maximum size starts as the given size; without a font no Rebuild runs here.
Label::Label(float x, float y, float width, float height, int wrapStyle, const std::shared_ptr<Font>& font)
    : Sprite(x, y, width, height)
    , m_WrapStyle(wrapStyle)
    , m_MaxWidth(width)
    , m_MaxHeight(height)
{
    SetFlag(RoundPos, true);
    BindLabelClass();
    if (font)
        SetFont(font);
}

Label::~Label() = default;

// ---------------------------------------------------------------------------
// Set-up

void Label::Reset()
{
    // Restores the member defaults without rebuilding; replacing m_Lines also drops the layer
    // colours and the character spacing.
    Sprite::Reset();
    m_Font.reset();
    m_Text.clear();
    m_Lines = FontLines();
    m_PadOffset = PointF();
    m_TextWidth = m_TextHeight = 0.0f;
    m_MaxWidth = m_MaxHeight = 0.0f;
    m_WrapStyle = AutoWidth;
    m_AlignH = AlignLeft;
    m_PadStyle = PadOffset;
    m_LineHeight = -1.0f;
    m_AutoFitHeight = true;
}

void Label::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    Sprite::SetupFromProperties(node);
    // The maximum size is taken from the size the base set-up just read from the node.
    m_MaxWidth = GetWidth();
    m_MaxHeight = GetHeight();
    const GuiServices& gui = GuiServices::Get();
    if (node->HasChild("font") && node->HasChild("section"))
        SetFont(gui.getSectionFont ? gui.getSectionFont(node->GetString("section"), node->GetString("font")) : nullptr);
    // Reads color0, color1 and so on, stopping at the first missing key, so a gap hides every
    // later colour.
    for (int n = 0;; ++n) {
        const std::string key = StringFormat("color%d", n);
        if (!node->HasChild(key))
            break;
        SetLayerColor(Color(uint32_t(ParseInt(node->GetString(key)))), n);
    }
    // These fields are stored directly, without a Rebuild; the SetText below rebuilds only if the
    // text changes.
    if (node->HasChild("wrapstyle"))
        m_WrapStyle = node->GetEnum("wrapstyle", s_WrapStyleNames, -1);
    if (node->HasChild("padstyle"))
        m_PadStyle = node->GetEnum("padstyle", s_PadStyleNames, -1);
    if (node->HasChild("alignh"))
        m_AlignH = node->GetEnum("alignh", s_AlignNames, -1);
    if (node->HasChild("autofitheight"))
        m_AutoFitHeight = node->GetBool("autofitheight");
    if (node->HasChild("lineheight"))
        m_LineHeight = float(ParseDouble(node->GetString("lineheight")));
    if (node->HasChild("charspacing"))
        m_Lines.charSpacing = float(ParseDouble(node->GetString("charspacing")));
    const auto& services = SceneServices::Get();
    // A text id wins over a literal text; without a getText service the text becomes empty.
    if (!node->GetString("textid").empty()) {
        SetText(services.getText ? services.getText(node->GetString("textid")) : std::string());
    } else if (!node->GetString("text").empty()) {
        SetText(node->GetString("text"));
    }
    // RoundPos stays on unless the node names roundpos itself.
    if (!node->HasChild("roundpos"))
        SetFlag(RoundPos, true);
}

void Label::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    Sprite::SetupFromLua(table);
    const GuiServices& gui = GuiServices::Get();
    const LuaVar font = table.Get("font");
    // A string names the font (in the given section, else searched by name); any other non-nil
    // value must carry a Font object.
    if (font.IsString()) {
        std::string section;
        if (table.GetString("section", section))
            SetFont(gui.getSectionFont ? gui.getSectionFont(section, font.ToString()) : nullptr);
        else
            SetFont(gui.getFont ? gui.getFont(font.ToString()) : nullptr);
    } else if (!font.IsNil()) {
        std::shared_ptr<Font> object;
        font.GetCppObject(object);
        SetFont(object);
    }
    // Colours may be numbers or tables; the first key holding neither ends the loop.
    for (int n = 0;; ++n) {
        const LuaVar value = table.Get(StringFormat("color%d", n));
        if (!value.IsNumber() && !value.IsTable())
            break;
        Color color;
        value.ToColor(color);
        SetLayerColor(color, n);
    }
    // Unlike the property path, every field here goes through its setter, so each changed value
    // rebuilds at once.
    int index = table.GetEnumField("wrapstyle|wrapStyle", s_WrapStyleNames);
    if (index >= 0)
        SetWrapStyle(index);
    index = table.GetEnumField("padstyle|padStyle", s_PadStyleNames);
    if (index >= 0)
        SetPadStyle(index);
    index = table.GetEnumField("align|alignh", s_AlignNames);
    if (index >= 0)
        SetAlignH(index);
    bool flag = false;
    if (table.TryGetBoolField("autofitheight|autoFitHeight", flag))
        SetAutoFitHeight(flag);
    float number = 0.0f;
    if (table.GetFloat("lineheight|lineHeight", number))
        SetLineHeight(number);
    if (table.GetFloat("maxwidth|maxWidth", number))
        SetMaxWidth(number);
    if (table.GetFloat("maxheight|maxHeight", number))
        SetMaxHeight(number);
    if (table.GetFloat("charspacing|charSpacing", number))
        m_Lines.charSpacing = number;
    std::string text;
    const auto& services = SceneServices::Get();
    if (table.GetString("textid|textID", text))
        SetText(services.getText ? services.getText(text) : std::string());
    else if (table.GetString("text", text))
        SetText(text);
}

// ---------------------------------------------------------------------------
// Setters

void Label::SetPadStyle(int style)
{
    if (style == m_PadStyle)
        return;
    m_PadStyle = style;
    Rebuild();
}

void Label::SetText(const UTF8String& text)
{
    // Comparing after unescaping means setting the same text again never rebuilds.
    UTF8String unescaped(text);
    unescaped.ReplaceAll("\\n", "\n");
    if (unescaped == m_Text)
        return;
    m_Text = unescaped;
    Rebuild();
}

void Label::SetAlignH(int align)
{
    if (align == m_AlignH)
        return;
    m_AlignH = align;
    Rebuild();
}

void Label::SetMaxWidth(float width)
{
    if (width == m_MaxWidth)
        return;
    m_MaxWidth = width;
    Rebuild();
}

void Label::SetMaxHeight(float height)
{
    if (height == m_MaxHeight)
        return;
    m_MaxHeight = height;
    Rebuild();
}

void Label::SetFont(const std::shared_ptr<Font>& font)
{
    // Rebuilds even when the font is the one already held.
    m_Font = font;
    Rebuild();
}

void Label::SetWrapStyle(int style)
{
    if (style == m_WrapStyle)
        return;
    m_WrapStyle = style;
    Rebuild();
}

void Label::SetAutoFitHeight(bool fit)
{
    if (fit == m_AutoFitHeight)
        return;
    m_AutoFitHeight = fit;
    Rebuild();
}

void Label::SetLineHeight(float height)
{
    if (height == m_LineHeight)
        return;
    m_LineHeight = height;
    Rebuild();
}

void Label::SetLayerColor(const Color& color, int layer)
{
    if (layer < 0 || layer >= kLayerColorCount)
        return;
    std::vector<Color>& colors = m_Lines.layerColors;
    // Entries added to reach the layer start as Color(1, 0, 0, 0).
    if (colors.size() < size_t(layer) + 1)
        colors.resize(size_t(layer) + 1, Color(1.0f, 0.0f, 0.0f, 0.0f));
    Color& entry = colors[size_t(layer)];
    if (entry == color)
        return;
    // Only red, green and blue are taken; the entry keeps its alpha.
    entry.Set(entry.GetAlpha(), color.GetRed(), color.GetGreen(), color.GetBlue());
    Rebuild();
}

void Label::SetAnchorPoint(int type)
{
    // The anchor decides the padding offset and the rounding of line places, so a change rebuilds.
    const AnchorPoint before = GetAnchorPoint();
    Sprite::SetAnchorPoint(type);
    if (!(GetAnchorPoint() == before))
        Rebuild();
}

void Label::SetAnchorPoint(const AnchorPoint& point)
{
    const AnchorPoint before = GetAnchorPoint();
    Sprite::SetAnchorPoint(point);
    if (!(GetAnchorPoint() == before))
        Rebuild();
}

void Label::SetAnchorPoint(float x, float y)
{
    const AnchorPoint before = GetAnchorPoint();
    Sprite::SetAnchorPoint(x, y);
    if (!(GetAnchorPoint() == before))
        Rebuild();
}

// ---------------------------------------------------------------------------
// Layout

float Label::GetEffectiveLineHeight() const
{
    // Without a font the own value is returned even when it is below 0.
    return m_Font && m_LineHeight < 0.0f ? m_Font->GetLineHeight() : m_LineHeight;
}

float Label::MeasureText(const UTF8String& text, int what, int count) const
{
    return m_Font ? m_Font->Measure(text, m_Lines.charSpacing, what, 0, count) : 0.0f;
}

bool Label::Fits(const UTF8String& text) const
{
    // Measures the box right of the whole text, the font's padding included.
    return MeasureText(text, BoxRight, -1) <= m_MaxWidth;
}

void Label::AddLine(const UTF8String& text)
{
    FontLine line;
    line.text = text;
    m_Lines.lines.push_back(std::move(line));
}

void Label::Rebuild()
{
    // Without a font everything laid out is cleared and the sprite shows nothing.
    if (!m_Font) {
        SetImage(nullptr);
        m_Lines.lines.clear();
        m_PadOffset = PointF();
        m_TextWidth = m_TextHeight = 0.0f;
        MarkMatrixDirty();
        return;
    }
    BreakLines();
    // Lines are still broken and laid out before this, so GetLines and the text size stay current
    // even when nothing is shown.
    if (m_Text.empty() || (m_WrapStyle != AutoWidth && m_MaxWidth <= 0.0f)) {
        SetImage(nullptr);
        return;
    }
    // Example: text 130.4 by 41.2, word wrap, maximum width 120, auto-fit height gives the size
    // 120 by 42.
    float width = m_TextWidth, height = m_TextHeight;
    if (m_WrapStyle != AutoWidth && m_MaxWidth < width)
        width = m_MaxWidth;
    if (!m_AutoFitHeight && m_MaxHeight < height)
        height = m_MaxHeight;
    SetSize(std::ceil(width), std::ceil(height));
}

void Label::BreakLines()
{
    m_Lines.lines.clear();
    // A wrap style outside the three leaves no lines.
    switch (m_WrapStyle) {
    case AutoWidth:
        for (const UTF8String& piece : SplitLines(m_Text))
            AddLine(piece);
        break;
    case WordWrap:
        for (const UTF8String& piece : SplitLines(m_Text))
            WrapPiece(piece);
        break;
    case Truncate:
        for (const UTF8String& piece : SplitLines(m_Text))
            TruncatePiece(piece);
        break;
    default:
        break;
    }
    LayOutLines();
}

void Label::WrapPiece(const UTF8String& piece)
{
    if (piece.empty() || Fits(piece)) {
        AddLine(piece);
        return;
    }
    // The piece's characters and where each starts, so that the remaining
    // text is cut out of it without walking it from its start again.
    std::vector<uint32_t> codes;
    std::vector<size_t> bytes;
    // NextCharStart(-1) gives the first character's start; a negative result ends the walk.
    for (int at = piece.NextCharStart(-1); at >= 0; at = piece.NextCharStart(at)) {
        codes.push_back(piece.CodePointAt(at));
        bytes.push_back(size_t(at));
    }
    const int n = int(codes.size());
    // The end byte is appended so that text(from, n) reaches the piece's end.
    bytes.push_back(piece.size());
    auto text = [&](int from, int to) { return UTF8String(piece.substr(bytes[size_t(from)], bytes[size_t(to)] - bytes[size_t(from)])); };
    auto isLeadingSpace = [](uint32_t c) { return c == 0x20 || c == '\t' || c == 0x2002 || c == 0xA0; };

    FontCharPositions positions;
    int start = 0;
    while (start < n) {
        // The box of the remaining text's first i characters ends at the
        // largest right of their positions; they are laid out a window at
        // a time, as the text that remains.
        const int remaining = n - start;
        // The window doubles while all its characters fit: with 200 left, 64 then 128 then 200
        // characters are laid out until one overflows.
        int window = std::min(remaining, 64);
        int fitting = 0;
        for (;;) {
            positions.Clear();
            m_Font->GetCharPositions(text(start, start + window), positions, m_Lines.charSpacing, 0, window);
            float right = 0.0f;
            fitting = 0;
            // fitting counts the leading characters whose running largest right stays within the
            // maximum width.
            for (const FontCharPosition& p : positions) {
                right = std::max(right, p.right);
                if (right > m_MaxWidth)
                    break;
                ++fitting;
            }
            if (fitting < window || window == remaining)
                break;
            window = std::min(remaining, window * 2);
        }
        // Only here can the loop end with text left over, which the last line of the method adds.
        if (fitting == remaining)
            break; // the rest fits
        int breakPos = 0;
        // Later break points replace earlier ones, so the line ends at the last one found: before
        // a break character, or just after a dash.
        for (int i = 1; i <= fitting; ++i) {
            const uint32_t c = codes[size_t(start + i)];
            if (IsBreakCharacter(c)) {
                breakPos = i;
            } else if (IsWrapDash(c)) {
                const bool digitFollows = start + i + 1 < n && codes[size_t(start + i + 1)] >= '0' &&
                                          codes[size_t(start + i + 1)] <= '9';
                if (!digitFollows)
                    breakPos = i + 1;
            }
        }
        // Without a break point the line is cut at the last fitting character, and at least one
        // character goes on it so the loop always advances.
        if (breakPos == 0)
            breakPos = std::max(fitting, 1);
        AddLine(text(start, start + breakPos));
        start += breakPos;
        // Only these four spacing characters are dropped from the start of the next line.
        while (start < n && isLeadingSpace(codes[size_t(start)]))
            ++start;
    }
    if (start < n)
        AddLine(text(start, n));
}

void Label::TruncatePiece(const UTF8String& piece)
{
    if (piece.empty() || Fits(piece)) {
        AddLine(piece);
        return;
    }
    // Uses the font's own ellipsis character when it has one, else three full stops.
    const UTF8String ellipsis = m_Font->HasChar(0x2026) ? UTF8String("\xE2\x80\xA6") : UTF8String("...");
    std::vector<uint32_t> codes;
    for (int at = piece.NextCharStart(-1); at >= 0; at = piece.NextCharStart(at))
        codes.push_back(piece.CodePointAt(at));
    const int n = int(codes.size());
    UTF8String best;
    for (int i = 1; i <= n; ++i) {
        // Candidates whose kept text ends in a space character are skipped, so the ellipsis
        // follows visible text.
        while (i < n && IsSpaceCharacter(codes[size_t(i) - 1]))
            ++i;
        const UTF8String candidate = piece.Substr(0, i) + ellipsis;
        // Stops at the first candidate that no longer fits; if even one character with the
        // ellipsis is too wide the line is empty.
        if (!Fits(candidate))
            break;
        best = candidate;
    }
    AddLine(best);
}

void Label::LayOutLines()
{
    const float lh = GetEffectiveLineHeight();
    const bool round = GetAnchorPoint().roundDown;
    float widest = 0.0f;
    for (size_t k = 0; k < m_Lines.lines.size(); ++k) {
        FontLine& line = m_Lines.lines[k];
        line.width = MeasureText(line.text, BoxRight, -1);
        // Lines stack by the effective line height from 0; x is set against the widest line below.
        line.y = float(k) * lh;
        widest = std::max(widest, line.width);
    }
    for (FontLine& line : m_Lines.lines) {
        switch (m_AlignH) {
        case AlignCenter: line.x = (widest - line.width) * 0.5f; break;
        case AlignRight: line.x = widest - line.width; break;
        default: line.x = 0.0f; break;
        }
        if (round) {
            line.x = std::floor(line.x);
            line.y = std::floor(line.y);
        }
    }
    m_TextWidth = widest;
    const size_t count = m_Lines.lines.size();
    // Example: three lines, text height 20, line height 24 give 20 + 2 x 24 = 68.
    m_TextHeight = m_Font->GetTextHeight() + lh * float(count > 0 ? count - 1 : 0);
    const int anchor = GetAnchorPoint().type;
    // Example: padding 2 and factors {1, -1} give the offset (2, -2); custom anchors and the none
    // style get no offset.
    if (m_PadStyle == PadOffset && anchor >= AnchorPoint::TopLeft && anchor < AnchorPoint::Custom) {
        const float padding = m_Font->GetPadding();
        m_PadOffset = PointF(padding * kPadFactors[anchor][0], padding * kPadFactors[anchor][1]);
    } else {
        m_PadOffset = PointF();
    }
    MarkMatrixDirty();
}

// ---------------------------------------------------------------------------
// Drawing and animation

void Label::Draw(iDrawContext& context)
{
    // Only a Graphics context can draw the lines; any other context draws nothing.
    auto* graphics = dynamic_cast<Graphics*>(&context);
    if (!graphics || !m_Font || m_Lines.lines.empty())
        return;
    // The pad offset shifts where the node is drawn, not the laid-out lines.
    graphics->TakeNodeState(*this, GetX() + m_PadOffset.x, GetY() + m_PadOffset.y);
    // The label's colour tints every layer once, through the stack; the
    // font sets the layer colours into the context's own colour.
    graphics->SetColor(Color());
    graphics->PushColor(GetColor());
    m_Font->Draw(*graphics, m_Lines);
    graphics->PopColor();
    // Tells the context its state was changed by this node.
    graphics->SetChangedByNode();
}

std::shared_ptr<Modifier> Label::Animate(const std::shared_ptr<AnimTree>& builder, lua_State* interpreter,
                                         int duration)
{
    std::shared_ptr<Modifier> last = Sprite::Animate(builder, interpreter, duration);
    // The base Animate leaves the step's table on the Lua stack top; without it only the base
    // steps are returned.
    if (!builder || !lua_istable(interpreter, -1))
        return last;
    lua_getfield(interpreter, -1, "text");
    // A number is accepted too; lua_tostring turns it into its string form.
    if (lua_type(interpreter, -1) == LUA_TSTRING || lua_type(interpreter, -1) == LUA_TNUMBER) {
        const std::string text = lua_tostring(interpreter, -1);
        using SetPlainText = void (Label::*)(const std::string&);
        // The cast picks the std::string overload of SetText for the step, which sets the text
        // once.
        last = builder->AddAnimation(
            this, ModifierMethodParamRef<Label, std::string>::Create(this, text, static_cast<SetPlainText>(&Label::SetText)),
            0);
    }
    // Pops the field pushed by lua_getfield so the stack is as the caller left it.
    lua_pop(interpreter, 1);
    return last;
}

std::string Label::ToString() const
{
    // Adds the label's text in quotes to the base description.
    return Sprite::ToString() + " \"" + m_Text + "\"; ";
}

std::string Label::ToShortString() const
{
    return Sprite::ToShortString() + " \"" + m_Text + "\"; ";
}

} // namespace Ov2
