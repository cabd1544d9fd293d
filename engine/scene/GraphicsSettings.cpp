/*
 * Keeps a node's drawing state: colour, tile rectangle, flip bits, blend and draw modes, flags, an
 * image frame, and a transform from position, skew, scale, rotation, anchor and pivot. Transform
 * setters only mark the matrix dirty; UpdateMatrix, reached through HasTransform or
 * ApplyDrawTransform, rebuilds it on use, and GetInverseMatrix builds the inverse only when asked.
 * SetupFromLua and SaveToLua convert to and from script tables, with rotation in degrees there and
 * radians here.
 */
#include "engine/scene/GraphicsSettings.h"

#include "engine/scene/Image.h"
#include "engine/script/LuaVar.h"

#include <cmath>

namespace Ov2 {

namespace {

const float kDegreesToRadians = 0.017453292f;

// A tolerance of 0.001 keeps float noise from counting as a transform: a scale of 1.0004 counts as
// none.
bool Differs(float a, float b)
{
    return std::fabs(a - b) > 0.001f;
}

// Sets field to value; true when that changed it.
bool Change(float& field, float value)
{
    if (value == field)
        return false;
    field = value;
    return true;
}

// A missing frame counts as offset 0, so setting or clearing a frame with zero offsets leaves the
// matrix clean.
float FrameOffsetX(const std::shared_ptr<ImageFrame>& frame)
{
    return frame ? frame->GetOffsetX() : 0.0f;
}

float FrameOffsetY(const std::shared_ptr<ImageFrame>& frame)
{
    return frame ? frame->GetOffsetY() : 0.0f;
}

// A colour value of a script (a packed number or a table of channels), read
// into white.
bool ColorFromLua(const LuaVar& value, Color& color)
{
    if (!value.IsNumber() && !value.IsTable())
        return false;
    // Other value types return false and leave color as it was; resetting it first keeps channels
    // read earlier, such as from "color32" in SetupFromLua, out of the new value.
    color = Color();
    value.ToColor(color);
    return true;
}

} // namespace

// Null-terminated for GetEnumField; a name's position is the stored mode value, and SaveToLua
// indexes these arrays by that value.
const char* const GraphicsSettings::s_BlendModeNames[] = {"blend", "additive", "multiply", "copy",
                                                          "copy_color", "buffer", nullptr};
const char* const GraphicsSettings::s_DrawModeNames[] = {"image", "color", "lines", nullptr};
const char* const GraphicsSettings::s_FlipNames[] = {"none", "horizontal", "vertical", "both", nullptr};

GraphicsSettings::GraphicsSettings() = default;

// The cached matrices are copied but still marked dirty, so the first use rebuilds them from the
// copied state.
GraphicsSettings::GraphicsSettings(const GraphicsSettings& other)
{
    CopyState(other);
    m_Matrix = other.m_Matrix;
    m_InverseMatrix = other.m_InverseMatrix;
    m_InverseDirty = other.m_InverseDirty;
    m_HasTransform = other.m_HasTransform;
    m_MatrixDirty = true;
}

GraphicsSettings::~GraphicsSettings() = default;

// The frame goes through SetImageFrame so that a change of frame offsets marks the matrix dirty;
// cached matrices and dirty flags are left to the callers.
void GraphicsSettings::CopyState(const GraphicsSettings& other)
{
    m_Color = other.m_Color;
    m_TileRect = other.m_TileRect;
    m_Flip = other.m_Flip;
    m_BlendMode = other.m_BlendMode;
    SetImageFrame(other.m_ImageFrame);
    m_SkewX = other.m_SkewX;
    m_SkewY = other.m_SkewY;
    m_ScaleX = other.m_ScaleX;
    m_ScaleY = other.m_ScaleY;
    m_Rotation = other.m_Rotation;
    m_Anchor = other.m_Anchor;
    m_Pivot = other.m_Pivot;
    m_PivotFollowsAnchor = other.m_PivotFollowsAnchor;
    m_Flags = other.m_Flags;
    m_DrawMode = other.m_DrawMode;
}

// Copying onto itself is skipped; the cached matrix is not copied, so it is marked for rebuilding.
void GraphicsSettings::Copy(const GraphicsSettings& other)
{
    if (&other == this)
        return;
    CopyState(other);
    m_MatrixDirty = true;
}

void GraphicsSettings::Reset()
{
    m_SkewX = m_SkewY = 0.0f;
    m_ScaleX = m_ScaleY = 1.0f;
    m_Rotation = 0.0f;
    m_Anchor = AnchorPoint();
    m_Pivot = AnchorPoint();
    m_PivotFollowsAnchor = true;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_InverseDirty = false;
    m_HasTransform = false;
    // Dirty although both matrices were just set to identity, so the next update decides again
    // whether the position alone makes a transform.
    m_MatrixDirty = true;
    m_Color = Color();
    m_TileRect = RectangleF(0.0f, 0.0f, 1.0f, 1.0f);
    m_Flip = 0;
    m_BlendMode = 0;
    m_ImageFrame.reset();
    m_Flags = DefaultFlags;
    m_DrawMode = DrawImage;
}

void GraphicsSettings::SetColorRGB(const Color& color)
{
    m_Color.Set(m_Color.GetAlpha(), color.GetRed(), color.GetGreen(), color.GetBlue());
}

void GraphicsSettings::SetColor32(uint32_t argb)
{
    m_Color = Color(argb);
}

void GraphicsSettings::SetColor(const Color& color)
{
    m_Color = color;
}

void GraphicsSettings::SetAlpha(float alpha)
{
    m_Color.SetAlpha(alpha);
}

void GraphicsSettings::SetTileRect(const RectangleF& rect)
{
    m_TileRect = rect;
}

void GraphicsSettings::SetFlipHorizontal(bool flip)
{
    m_Flip = flip ? (m_Flip | FlipHorizontal) : (m_Flip & ~FlipHorizontal);
}

void GraphicsSettings::SetFlipVertical(bool flip)
{
    m_Flip = flip ? (m_Flip | FlipVertical) : (m_Flip & ~FlipVertical);
}

void GraphicsSettings::SetBlendMode(int mode)
{
    m_BlendMode = mode;
}

void GraphicsSettings::SetFlag(uint32_t flag, bool on)
{
    m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag);
}

void GraphicsSettings::SetImageFrame(const std::shared_ptr<ImageFrame>& frame)
{
    // Dirty only when an offset differs; a frame of another size with the same offsets keeps the
    // cached matrix, and anchors of a named type are not resized here.
    if (frame == m_ImageFrame)
        return;
    if (FrameOffsetX(frame) != FrameOffsetX(m_ImageFrame) || FrameOffsetY(frame) != FrameOffsetY(m_ImageFrame))
        m_MatrixDirty = true;
    m_ImageFrame = frame;
}

int GraphicsSettings::GetWidth() const
{
    return m_ImageFrame ? m_ImageFrame->GetWidth() : 0;
}

int GraphicsSettings::GetHeight() const
{
    return m_ImageFrame ? m_ImageFrame->GetHeight() : 0;
}

// ---------------------------------------------------------------------------
// Transform

void GraphicsSettings::SetSkewX(float value)
{
    // These transform setters share one rule: the matrix is marked dirty only when the value
    // actually changes.
    if (Change(m_SkewX, value))
        m_MatrixDirty = true;
}

void GraphicsSettings::SetSkewY(float value)
{
    if (Change(m_SkewY, value))
        m_MatrixDirty = true;
}

void GraphicsSettings::SetScaleX(float value)
{
    if (Change(m_ScaleX, value))
        m_MatrixDirty = true;
}

void GraphicsSettings::SetScaleY(float value)
{
    if (Change(m_ScaleY, value))
        m_MatrixDirty = true;
}

void GraphicsSettings::SetRotation(float radians)
{
    if (Change(m_Rotation, radians))
        m_MatrixDirty = true;
}

void GraphicsSettings::SetScale(float value)
{
    SetScaleX(value);
    SetScaleY(value);
}

void GraphicsSettings::UpdateMatrix()
{
    if (!m_MatrixDirty)
        return;
    const float turn = 6.2831855f;
    // Rotation is reduced to [0, 2π) before the tolerance test: -2π gives -2π - floor(-1)·2π = 0,
    // and a value just under 2π is caught by the second Differs.
    const float reduced = m_Rotation - std::floor(m_Rotation / turn) * turn;
    const bool rotated = Differs(reduced, 0.0f) && Differs(reduced, turn);
    // With every part inside tolerance both matrices are identity and clean; otherwise only the
    // forward matrix is built and the inverse waits for GetInverseMatrix.
    m_HasTransform = Differs(GetX(), 0.0f) || Differs(GetY(), 0.0f) || Differs(m_SkewX, 0.0f) ||
                     Differs(m_SkewY, 0.0f) || Differs(m_ScaleX, 1.0f) || Differs(m_ScaleY, 1.0f) || rotated;
    if (!m_HasTransform) {
        m_Matrix.SetIdentity();
        m_InverseMatrix.SetIdentity();
        m_InverseDirty = false;
    } else {
        // The pivot relative to the anchor: anchor (32, 16) and pivot (0, 0) give (-32, -16).
        const PointF pivot(m_Pivot.x - m_Anchor.x, m_Pivot.y - m_Anchor.y);
        m_Matrix.SetTransform(pivot, GetX(), GetY(), m_Rotation, m_ScaleX, m_ScaleY, m_SkewX, m_SkewY);
        m_InverseDirty = true;
    }
    m_MatrixDirty = false;
}

// Const but refreshes the cache; the inverse is built from the same parameters rather than by
// inverting m_Matrix.
const Matrix3x3& GraphicsSettings::GetInverseMatrix() const
{
    // Callers bring the matrix up to date first (HasTransform, UpdateMatrix).
    if (m_InverseDirty) {
        const PointF pivot(m_Pivot.x - m_Anchor.x, m_Pivot.y - m_Anchor.y);
        m_InverseMatrix.SetInverseTransform(pivot, GetX(), GetY(), m_Rotation, m_ScaleX, m_ScaleY, m_SkewX,
                                            m_SkewY);
        m_InverseDirty = false;
    }
    return m_InverseMatrix;
}

bool GraphicsSettings::HasTransform()
{
    UpdateMatrix();
    return m_HasTransform;
}

bool GraphicsSettings::ApplyDrawTransform(Matrix3x3& m)
{
    bool changed = false;
    if (HasTransform()) {
        m.Multiply(m_Matrix);
        changed = true;
    }
    // A shift by the frame offset minus the anchor: anchor (32, 16) with frame offset (2, 0) gives
    // (-30, -16); shifts under 0.001 are skipped. The result is true when m was multiplied at all.
    const float shiftX = -m_Anchor.x + FrameOffsetX(m_ImageFrame);
    const float shiftY = -m_Anchor.y + FrameOffsetY(m_ImageFrame);
    if (std::fabs(shiftX) > 0.001f || std::fabs(shiftY) > 0.001f) {
        Matrix3x3 shift;
        shift.m02 = shiftX;
        shift.m12 = shiftY;
        m.Multiply(shift);
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Anchor and pivot

void GraphicsSettings::SetAnchorPoint(int type)
{
    m_Anchor.type = type;
    // A named type is resolved against the current frame size, 0 by 0 without a frame; unlike the
    // other overloads this always marks the matrix dirty.
    m_Anchor.Set(float(GetWidth()), float(GetHeight()));
    if (m_PivotFollowsAnchor) {
        m_Pivot.type = type;
        m_Pivot.Set(float(GetWidth()), float(GetHeight()));
    }
    m_MatrixDirty = true;
}

void GraphicsSettings::SetAnchorPoint(const AnchorPoint& point)
{
    // The same named type is a no-op whatever the stored coordinates; Custom also needs equal x
    // and y.
    if (point.type == m_Anchor.type && (point.type != AnchorPoint::Custom || (point.x == m_Anchor.x && point.y == m_Anchor.y)))
        return;
    m_Anchor = point;
    if (m_PivotFollowsAnchor)
        m_Pivot = point;
    m_MatrixDirty = true;
}

void GraphicsSettings::SetAnchorPoint(float x, float y)
{
    if (m_Anchor.type == AnchorPoint::Custom && m_Anchor.x == x && m_Anchor.y == y)
        return;
    m_Anchor.type = AnchorPoint::Custom;
    m_Anchor.x = x;
    m_Anchor.y = y;
    if (m_PivotFollowsAnchor)
        m_Pivot = m_Anchor;
    m_MatrixDirty = true;
}

void GraphicsSettings::SetPivotPoint(int type)
{
    m_Pivot.type = type;
    m_Pivot.Set(float(GetWidth()), float(GetHeight()));
    // Any explicit pivot detaches it from the anchor until Reset or a copy restores the flag.
    m_PivotFollowsAnchor = false;
    m_MatrixDirty = true;
}

void GraphicsSettings::SetPivotPoint(const AnchorPoint& point)
{
    // The equality shortcut applies only once detached, so the first explicit pivot always takes
    // effect even when it equals the anchor-following one.
    if (!m_PivotFollowsAnchor && point.type == m_Pivot.type &&
        (point.type != AnchorPoint::Custom || (point.x == m_Pivot.x && point.y == m_Pivot.y)))
        return;
    m_PivotFollowsAnchor = false;
    m_Pivot = point;
    m_MatrixDirty = true;
}

void GraphicsSettings::SetPivotPoint(float x, float y)
{
    SetPivotPoint(AnchorPoint(AnchorPoint::Custom, x, y, m_Pivot.roundDown));
}

// ---------------------------------------------------------------------------
// Script set-up and saving

void GraphicsSettings::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    // Order matters: "color32" sets all four channels, "alpha" then overrides alpha, and "color"
    // replaces only red, green and blue; {color32=..., alpha=0.5} ends at alpha 0.5.
    Color color;
    if (ColorFromLua(table.Get("color32"), color))
        SetColor(color);
    float number = 0.0f;
    if (table.GetFloat("alpha", number))
        SetAlpha(number);
    if (ColorFromLua(table.Get("color"), color))
        SetColorRGB(color);
    LuaVar value = table.Get("anchorpoint|anchorPoint");
    if (!value.IsNil())
        SetAnchorPoint(AnchorPoint::FromLua(value));
    value = table.Get("pivotpoint|pivotPoint");
    if (!value.IsNil())
        SetPivotPoint(AnchorPoint::FromLua(value));
    if (table.GetFloat("skewx|skewX", number))
        SetSkewX(number);
    if (table.GetFloat("skewy|skewY", number))
        SetSkewY(number);
    if (table.GetFloat("rotation", number))
        SetRotation(number * kDegreesToRadians);
    // "scale" sets both axes and the per-axis keys after it win: {scale=2, scaleY=3} gives 2 by 3.
    if (table.GetFloat("scale", number))
        SetScale(number);
    if (table.GetFloat("scalex|scaleX", number))
        SetScaleX(number);
    if (table.GetFloat("scaley|scaleY", number))
        SetScaleY(number);
    value = table.Get("tilerect|tileRect");
    if (value.IsTable())
        value.ToRectangle(m_TileRect);
    const int flip = table.GetEnumField("flip", s_FlipNames);
    // Negative means no usable value; otherwise the index is split into its horizontal and
    // vertical bits.
    if (flip >= 0) {
        SetFlipHorizontal((flip & FlipHorizontal) != 0);
        SetFlipVertical((flip & FlipVertical) != 0);
    }
    const int blend = table.GetEnumField("blendmode|blendMode", s_BlendModeNames);
    if (blend >= 0)
        SetBlendMode(blend);
    const int draw = table.GetEnumField("draw", s_DrawModeNames);
    if (draw >= 0)
        m_DrawMode = draw;
    bool flag = false;
    if (table.TryGetBoolField("roundpos|roundPos", flag))
        SetFlag(RoundPos, flag);
    if (table.TryGetBoolField("colorchildren|colorChildren", flag))
        SetFlag(ColorChildren, flag);
    if (table.TryGetBoolField("alphachildren|alphaChildren", flag))
        SetFlag(AlphaChildren, flag);
    if (table.TryGetBoolField("usealpha|useAlpha", flag))
        SetFlag(UseAlpha, flag);
    // Dirty unconditionally, so a set-up without transform fields still forces a rebuild.
    m_MatrixDirty = true;
}

void GraphicsSettings::SaveToLua(LuaVar& table)
{
    if (!table.IsTable())
        table.MakeTable();
    // Writes only non-default values; the image frame and tile rectangle are not saved.
    if (m_Anchor.type != AnchorPoint::TopLeft)
        m_Anchor.WriteToLua(table, "anchorPoint");
    if (m_Pivot.type != AnchorPoint::TopLeft)
        m_Pivot.WriteToLua(table, "pivotPoint");
    if (m_SkewX != 0.0f)
        table["skewX"].SetFloat(m_SkewX);
    if (m_SkewY != 0.0f)
        table["skewY"].SetFloat(m_SkewY);
    // Written in degrees, the unit that SetupFromLua reads.
    if (m_Rotation != 0.0f)
        table["rotation"].SetFloat(m_Rotation / kDegreesToRadians);
    // The bounds keep the index inside the names and past the default 0 ("blend"); the draw mode
    // below works the same way.
    if (m_BlendMode > 0 && m_BlendMode < 6)
        table["blendMode"].SetCString(s_BlendModeNames[m_BlendMode]);
    if (m_DrawMode > 0 && m_DrawMode < 3)
        table["draw"].SetCString(s_DrawModeNames[m_DrawMode]);
    if (m_Flags & RoundPos)
        table["roundPos"].SetBool(true);
    if (m_Flags & ColorChildren)
        table["colorChildren"].SetBool(true);
    // These two flags are written only when off, RoundPos and ColorChildren only when on.
    if (!(m_Flags & AlphaChildren))
        table["alphaChildren"].SetBool(false);
    if (!(m_Flags & UseAlpha))
        table["useAlpha"].SetBool(false);
    if (m_Color.GetRed() != 1.0f || m_Color.GetGreen() != 1.0f || m_Color.GetBlue() != 1.0f) {
        LuaVar color = table.NewTable();
        m_Color.WriteToLua(color);
        table["color"].Set(color);
    }
    // "color" is read back without its alpha, so the alpha goes on its own.
    if (m_Color.GetAlpha() != 1.0f)
        table["alpha"].SetFloat(m_Color.GetAlpha());
    // Equal scales go out as one "scale": (2, 2) writes scale = 2, while (2, 1) writes only scaleX
    // = 2.
    if (m_ScaleX == m_ScaleY) {
        if (m_ScaleX != 1.0f)
            table["scale"].SetFloat(m_ScaleX);
    } else {
        if (m_ScaleX != 1.0f)
            table["scaleX"].SetFloat(m_ScaleX);
        if (m_ScaleY != 1.0f)
            table["scaleY"].SetFloat(m_ScaleY);
    }
    if (m_Flip & 3)
        table["flip"].SetCString(s_FlipNames[m_Flip & 3]);
}

} // namespace Ov2
