/*
 * Implements a drawable scene node: a quad sized by explicit width and height or by the current
 * image frame, positioned through GameNode and offset by the GraphicsSettings anchor and pivot,
 * which are always resolved against the quad's size. Setters of position, size, anchor and pivot
 * mark the matrix dirty only when something changes, and the Relocate methods compensate the
 * position so the drawn picture stays put. Image, frame and autosize form a chain: SetImage picks
 * the first frame, SetImageFrame stores it, and AutoSizeToFrame rebuilds the quad and re-resolves
 * anchor and pivot from it. The sprite is configured from property nodes or Lua tables and saved
 * back to Lua. It holds at most one frame animation, which is cancelled on the animation tree on
 * reset, on replacement and on destruction.
 */
#include "engine/scene/Sprite.h"

#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"
#include "engine/scene/DrawContext.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"

#include <lua.h>

#include <cmath>
#include <cstring>

namespace Ov2 {

namespace {

// Each sprite owns a quad of its own from construction on, so m_Quad is never null in the members
// below.
std::shared_ptr<Quad> NewQuad()
{
    return std::make_shared<Quad>();
}

} // namespace

Sprite::Sprite(float x, float y, const std::shared_ptr<Image>& image)
    : m_Quad(NewQuad())
{
    // Position goes through the overridden setters, which compare against the current value before
    // marking the matrix dirty.
    SetX(x);
    SetY(y);
    // With autosize on by default, a non-null image sizes the quad to its first frame here.
    SetImage(image);
    BindSpriteClass();
}

Sprite::Sprite(float x, float y, float width, float height)
    : m_Quad(NewQuad())
{
    SetX(x);
    SetY(y);
    // Sizes of 0.001 or less in both dimensions leave the quad cleared rather than a zero-sized
    // rectangle.
    SetSize(width, height);
    BindSpriteClass();
}

// The quad is deep-copied so resizing the copy leaves the original alone; clip, image and tooltip
// point to the same objects as the original, and the frame animation is not taken over.
Sprite::Sprite(const Sprite& other)
    : GameNode(other)
    , GraphicsSettings(other)
    , m_Quad(std::make_shared<Quad>(*other.m_Quad))
    , m_Clip(other.m_Clip)
    , m_FrameIndex(other.m_FrameIndex)
    , m_Image(other.m_Image)
    , m_Tooltip(other.m_Tooltip)
{
    BindSpriteClass();
}

Sprite::~Sprite()
{
    // The animation tree first, while the sprite is still whole.
    if (auto animator = SceneServices::Get().animationTree.lock())
        animator->OnNodeRemoved(this);
    // Runs after the tree has been told of the removal; the frame animation pointer is dropped
    // even when the tree no longer exists.
    CancelFrameAnimation();
}

void Sprite::CancelFrameAnimation()
{
    // Without a running frame animation there is nothing to cancel.
    if (!m_FrameAnimation)
        return;
    if (auto animator = SceneServices::Get().animationTree.lock())
        animator->CancelModifier(m_FrameAnimation);
    // Released whether or not the tree could still be reached, so a later SetFrameAnimation starts
    // from an empty slot.
    m_FrameAnimation.reset();
}

void Sprite::SetFrameAnimation(const std::shared_ptr<Modifier>& animation)
{
    // Returning on the same pointer matters: cancelling first would stop the very animation about
    // to be stored.
    if (animation == m_FrameAnimation)
        return;
    CancelFrameAnimation();
    m_FrameAnimation = animation;
}

// ---------------------------------------------------------------------------
// Position and size

void Sprite::SetX(float x)
{
    // Unchanged coordinates skip the dirty mark, so repeated sets cost no matrix rebuild.
    if (x != GameNode::GetX()) {
        GameNode::SetX(x);
        MarkMatrixDirty();
    }
}

void Sprite::SetY(float y)
{
    if (y != GameNode::GetY()) {
        GameNode::SetY(y);
        MarkMatrixDirty();
    }
}

float Sprite::GetWidth() const
{
    return m_Quad->GetBoundingRect().width;
}

float Sprite::GetHeight() const
{
    return m_Quad->GetBoundingRect().height;
}

float Sprite::GetLeft() const
{
    // The anchor is an offset inside the sprite, so with x = 100 and anchor x = 16 the left edge
    // is at 84.
    return GetX() - GetAnchorPoint().x;
}

float Sprite::GetTop() const
{
    return GetY() - GetAnchorPoint().y;
}

void Sprite::SetWidth(float width)
{
    SetSize(width, GetHeight());
}

void Sprite::SetHeight(float height)
{
    SetSize(GetWidth(), height);
}

void Sprite::SetSize(float width, float height)
{
    const RectangleF bounds = m_Quad->GetBoundingRect();
    // Exact equality skips the rebuild, which also keeps anchor and pivot untouched on no-op
    // calls.
    if (bounds.width == width && bounds.height == height)
        return;
    // One dimension above the threshold is enough to keep a rectangle: SetSize(0, 50) gives a 0 by
    // 50 quad, while SetSize(0, 0) clears it.
    if (width > 0.001f || height > 0.001f)
        *m_Quad = Quad(RectangleF(0.0f, 0.0f, width, height));
    else
        m_Quad->Clear();
    // Width and height are read back from the quad, so a cleared quad yields whatever size its
    // empty bounds report.
    const float w = GetWidth(), h = GetHeight();
    MarkMatrixDirty();
    // Anchor and pivot are resolved against the new size, so an anchor at the centre of a 64-wide
    // sprite moves from 32 to 50 after resizing to 100.
    AnchorRef().Set(w, h);
    MarkMatrixDirty();
    PivotRef().Set(w, h);
}

void Sprite::SetClipRect(const RectangleF& rect)
{
    // Each call builds a new quad, so a clip handed out earlier through GetClipQuad keeps the old
    // rectangle.
    m_Clip = std::make_shared<Quad>(rect);
}

// ---------------------------------------------------------------------------
// Anchor and pivot

void Sprite::SetAnchorPoint(int type)
{
    GraphicsSettings::SetAnchorPoint(type);
    // The base class stores the kind; this call turns it into an offset for the current width and
    // height.
    AnchorRef().Set(GetWidth(), GetHeight());
    // The pivot is re-resolved only while it is set to follow the anchor.
    if (PivotFollowsAnchor())
        PivotRef().Set(GetWidth(), GetHeight());
    MarkMatrixDirty();
}

void Sprite::SetAnchorPoint(const AnchorPoint& point)
{
    GraphicsSettings::SetAnchorPoint(point);
    AnchorRef().Set(GetWidth(), GetHeight());
    if (PivotFollowsAnchor())
        PivotRef().Set(GetWidth(), GetHeight());
    MarkMatrixDirty();
}

void Sprite::SetPivotPoint(int type)
{
    GraphicsSettings::SetPivotPoint(type);
    PivotRef().Set(GetWidth(), GetHeight());
    MarkMatrixDirty();
}

void Sprite::SetPivotPoint(const AnchorPoint& point)
{
    GraphicsSettings::SetPivotPoint(point);
    PivotRef().Set(GetWidth(), GetHeight());
    MarkMatrixDirty();
}

void Sprite::RelocateAnchorPoint(int type)
{
    const AnchorPoint old = GetAnchorPoint();
    SetAnchorPoint(type);
    // The position moves by the change of the anchor offset so the left edge stays: anchor x from
    // 0 to 32 moves x from 100 to 132, keeping GetLeft at 100.
    SetX(GetX() + GetAnchorPoint().x - old.x);
    SetY(GetY() + GetAnchorPoint().y - old.y);
}

void Sprite::RelocateAnchorPoint(const AnchorPoint& point)
{
    const AnchorPoint old = GetAnchorPoint();
    SetAnchorPoint(point);
    SetX(GetX() + GetAnchorPoint().x - old.x);
    SetY(GetY() + GetAnchorPoint().y - old.y);
}

void Sprite::RelocatePivotPoint(int type)
{
    // The setter only marks the matrix dirty, so it is rebuilt before and after to compare the
    // translations; the position then absorbs the difference, leaving the drawn picture in place.
    UpdateMatrix();
    const float tx = GetMatrix().m02, ty = GetMatrix().m12;
    SetPivotPoint(type);
    UpdateMatrix();
    SetPosition(GetX() + tx - GetMatrix().m02, GetY() + ty - GetMatrix().m12);
}

void Sprite::RelocatePivotPoint(const AnchorPoint& point)
{
    UpdateMatrix();
    const float tx = GetMatrix().m02, ty = GetMatrix().m12;
    SetPivotPoint(point);
    UpdateMatrix();
    SetPosition(GetX() + tx - GetMatrix().m02, GetY() + ty - GetMatrix().m12);
}

// ---------------------------------------------------------------------------
// Transforms and hit tests

PointF Sprite::GlobalToLocal(float x, float y)
{
    const PointF p = GameNode::GlobalToLocal(x, y);
    // Adding the anchor turns node coordinates into quad coordinates, whose rectangle starts at
    // 0,0 at the sprite's top-left.
    return PointF(p.x + GetAnchorPoint().x, p.y + GetAnchorPoint().y);
}

PointF Sprite::LocalToGlobal(float x, float y)
{
    // Inverse of GlobalToLocal: the anchor is removed before the node transform is applied.
    return GameNode::LocalToGlobal(x - GetAnchorPoint().x, y - GetAnchorPoint().y);
}

bool Sprite::GetInverseTransform(Matrix3x3& m)
{
    // Without a transform the output matrix is left untouched and the caller gets false.
    if (!HasTransform())
        return false;
    m = GetInverseMatrix();
    return true;
}

bool Sprite::GetTransform(Matrix3x3& m)
{
    if (!HasTransform())
        return false;
    m = GetMatrix();
    return true;
}

BoxF Sprite::GetBoundingRect(const Matrix3x3& m)
{
    // A sprite with no positive area has an empty box and is never hit by IsInside either.
    if (GetWidth() <= 0.0f || GetHeight() <= 0.0f)
        return BoxF();
    // The quad is copied so the transform does not alter the sprite's own shape.
    Quad quad(*m_Quad);
    Matrix3x3 matrix(m);
    ApplyDrawTransform(matrix);
    quad.Transform(matrix);
    const RectangleF r = quad.GetBoundingRect();
    // min and max keep the box ordered even when the transformed rectangle has a negative width or
    // height.
    return BoxF(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), std::max(r.x, r.x + r.width),
                std::max(r.y, r.y + r.height));
}

bool Sprite::IsInside(float x, float y)
{
    if (GetWidth() <= 0.0f || GetHeight() <= 0.0f)
        return false;
    return m_Quad->ContainsPoint(GlobalToLocal(x, y));
}

void Sprite::Draw(iDrawContext& context)
{
    // The context takes the node's state before the quad is set and drawn, then is told the node
    // changed it.
    context.TakeNodeState(*this, GetX(), GetY());
    context.SetCurrentQuad(m_Quad, false);
    context.Draw();
    context.SetChangedByNode();
}

// ---------------------------------------------------------------------------
// Image and frames

int Sprite::GetFrameCount() const
{
    // A sprite without an image still counts as one frame, so frame ranges computed from it end at
    // 0.
    return m_Image ? m_Image->GetFrameCount() : 1;
}

void Sprite::SetTooltip(const std::string& text)
{
    // An empty text removes the tooltip, so HasTooltip turns false; otherwise an existing string
    // is overwritten in place.
    if (text.empty())
        m_Tooltip.reset();
    else if (m_Tooltip)
        *m_Tooltip = UTF8String(text);
    else
        m_Tooltip = std::make_shared<UTF8String>(text);
}

void Sprite::SetFrame(int index)
{
    if (index == m_FrameIndex)
        return;
    // The index is stored even without an image, so it takes effect only on frames read later from
    // the index.
    m_FrameIndex = index;
    if (m_Image)
        SetImageFrame(m_Image->GetFrame(index));
}

void Sprite::SetImage(const std::shared_ptr<Image>& image)
{
    if (image == m_Image)
        return;
    // Stored before the frame is chosen so GetFrameCount and SetFrame already see the new image.
    m_Image = image;
    SetImageFrame(image ? image->GetFirstFrame() : nullptr);
    // This runs even when the first frame equals the current one, a case where SetImageFrame
    // returns without resizing.
    if (m_AutoSize)
        AutoSizeToFrame();
    // Applies frame 0 of the new image only when another frame index was current; otherwise the
    // first frame set above stands.
    SetFrame(0);
}

void Sprite::SetImageFrame(const std::shared_ptr<ImageFrame>& frame)
{
    if (frame == GetImageFrame())
        return;
    GraphicsSettings::SetImageFrame(frame);
    if (m_AutoSize)
        AutoSizeToFrame();
}

void Sprite::AutoSizeToFrame()
{
    const std::shared_ptr<ImageFrame> frame = GetImageFrame();
    if (!frame) {
        // No frame clears the quad through SetSize, which also re-resolves anchor and pivot.
        SetSize(0.0f, 0.0f);
        return;
    }
    *m_Quad = Quad(RectangleF(0.0f, 0.0f, float(frame->GetWidth()), float(frame->GetHeight())));
    const float w = float(frame->GetWidth()) + 2.0f * frame->GetOffsetX();
    const float h = float(frame->GetHeight()) + 2.0f * frame->GetOffsetY();
    MarkMatrixDirty();
    AnchorRef().Set(w, h);
    MarkMatrixDirty();
    PivotRef().Set(w, h);
}

// ---------------------------------------------------------------------------
// Reset and set-up

void Sprite::Reset()
{
    // Both bases are reset first, then the sprite's own state returns to that of a new sprite
    // without image, with autosize on.
    GameNode::Reset();
    GraphicsSettings::Reset();
    m_Quad->Clear();
    m_Clip.reset();
    m_Image.reset();
    m_Tooltip.reset();
    m_FrameIndex = 0;
    m_Command.clear();
    m_AutoSize = true;
    CancelFrameAnimation();
}

void Sprite::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    // A null node leaves the sprite unchanged, not even the GameNode part is set up.
    if (!node)
        return;
    GameNode::SetupFromProperties(node);
    // Numbers arrive as text and are parsed for each key that is present.
    auto number = [&](const char* id) { return float(ParseDouble(node->GetString(id))); };
    if (node->HasChild("width"))
        SetWidth(number("width"));
    if (node->HasChild("height"))
        SetHeight(number("height"));
    if (node->HasChild("alpha"))
        SetAlpha(number("alpha"));
    if (node->HasChild("color")) {
        // The parsed integer is taken as a packed ARGB value.
        const uint32_t argb = uint32_t(ParseInt(node->GetString("color")));
        SetColorRGB(Color(argb));
    }
    if (node->HasChild("rotation"))
        SetRotation(number("rotation"));
    if (node->HasChild("skewx"))
        SetSkewX(number("skewx"));
    if (node->HasChild("skewy"))
        SetSkewY(number("skewy"));
    if (node->HasChild("roundpos"))
        SetFlag(RoundPos, node->GetBool("roundpos"));
    if (node->HasChild("usealphachannel"))
        SetFlag(UseAlpha, node->GetBool("usealphachannel"));
    // A uniform "scale" wins; "scalex" and "scaley" are read only without it.
    if (node->HasChild("scale")) {
        SetScaleX(number("scale"));
        SetScaleY(number("scale"));
    } else {
        if (node->HasChild("scalex"))
            SetScaleX(number("scalex"));
        if (node->HasChild("scaley"))
            SetScaleY(number("scaley"));
    }
    if (node->HasChild("flip")) {
        const std::string& flip = node->GetString("flip");
        // Flips are only switched on here; a value other than the three names leaves both flags as
        // they were.
        if (flip == "both" || flip == "horizontal")
            SetFlipHorizontal(true);
        if (flip == "both" || flip == "vertical")
            SetFlipVertical(true);
    }
    if (node->HasChild("blendmode"))
        SetBlendMode(node->GetEnum("blendmode", s_BlendModeNames, GetBlendMode()));
    // An image needs its section; without one the key is skipped.
    const auto& services = SceneServices::Get();
    if (node->HasChild("image") && node->HasChild("section") && services.getSectionImage) {
        std::shared_ptr<Image> image = services.getSectionImage(node->GetString("section"), node->GetString("image"));
        SetImage(image);
        if (image) {
            // Frame 0 and the autosize are applied again because SetImage returns early when the
            // image did not change.
            SetFrame(0);
            if (m_AutoSize)
                AutoSizeToFrame();
        }
    }
    if (node->HasChild("currentframe"))
        SetFrame(ParseInt(node->GetString("currentframe")));
    if (node->HasChild("frametime")) {
        const int frameTime = ParseInt(node->GetString("frametime"));
        auto animator = services.animationTree.lock();
        // A zero or negative frame time, or no animation tree, starts nothing and leaves any
        // running frame animation alone.
        if (frameTime > 0 && animator) {
            // At most one frame animation runs; the previous one is cancelled before the new one
            // is stored.
            CancelFrameAnimation();
            static const char* const directions[] = {"forward", "backward", nullptr};
            // An absent or unknown direction is passed on as -1.
            const int direction = node->GetEnum("framedirection", directions, -1);
            m_FrameAnimation = animator->StartFrameAnimation(*this, frameTime, direction);
        }
    }
    if (node->HasChild("anchorpoint")) {
        // A named anchor wins over numeric coordinates; an unknown name keeps the current anchor
        // kind.
        SetAnchorPoint(node->GetEnum("anchorpoint", AnchorPoint::s_Names, GetAnchorPoint().type));
    } else if (node->HasChild("anchorpointx") || node->HasChild("anchorpointy")) {
        SetAnchorPoint(number("anchorpointx"), number("anchorpointy"));
    }
    if (node->HasChild("pivotpoint")) {
        SetPivotPoint(node->GetEnum("pivotpoint", AnchorPoint::s_Names, GetPivotPoint().type));
    } else if (node->HasChild("pivotpointx") || node->HasChild("pivotpointy")) {
        SetPivotPoint(number("pivotpointx"), number("pivotpointy"));
    }
    if (node->HasChild("tooltip") && services.getText)
        SetTooltip(services.getText(node->GetString("tooltip")));
    if (node->HasChild("command"))
        m_Command = node->GetString("command");
}

std::shared_ptr<Image> Sprite::ImageFromLua(const LuaVar& value)
{
    // A light userdata is taken as the address of an image, the form SaveToLua writes.
    if (value.IsLightUserData())
        return Image::FromAddress(value.ToCppObject());
    const auto& services = SceneServices::Get();
    if (value.IsString() && services.getImage)
        return services.getImage(value.ToString());
    // Any other value, or a string without the image service, gives no image.
    return nullptr;
}

void Sprite::SetupFromLua(const LuaVar& table)
{
    // A non-table argument changes nothing, not even the bases.
    if (!table.IsTable())
        return;
    GameNode::SetupFromLua(table);
    GraphicsSettings::SetupFromLua(table);
    const auto& services = SceneServices::Get();
    LuaVar image = table.Get("image");
    if (image.IsLightUserData()) {
        SetImage(ImageFromLua(image));
    } else if (image.IsTable() && LuaObject::FromCppAddress(image.ToCppObject())) {
        // A script object, and images have no self tables: no image.
        SetImage(nullptr);
    } else if (image.IsString()) {
        const std::string name = image.ToString();
        std::string section;
        // A name with ":" names its section itself; a bare name needs a "section" key beside it.
        if (name.find(':') != std::string::npos) {
            if (services.getImage)
                SetImage(services.getImage(name));
        } else if (table.GetString("section", section) && services.getSectionImage) {
            SetImage(services.getSectionImage(section, name));
        }
    }
    // Order matters below: the image is set before autosize is read, so "autosize" in the same
    // table applies only to later image changes, and width, height and shape come last so they
    // override any size the image gave.
    int frame = 0;
    if (table.GetInt("currentframe|currentFrame", frame))
        SetFrame(frame);
    std::string text;
    if (table.GetString("command", text))
        m_Command = text;
    bool autoSize = true;
    if (table.TryGetBoolField("autosize|autoSize", autoSize))
        m_AutoSize = autoSize;
    if (table.GetString("tooltip", text)) {
        // A text key; a text that is no key (as saved) is the tooltip itself.
        std::string tooltip = services.getText ? services.getText(text) : std::string();
        SetTooltip(tooltip.empty() ? text : tooltip);
    }
    float number = 0.0f;
    if (table.GetFloat("width", number))
        SetWidth(number);
    if (table.GetFloat("height", number))
        SetHeight(number);
    LuaVar shape = table.Get("shape");
    if (shape.IsTable())
        *m_Quad = shape.ToQuad();
}

void Sprite::SaveToLua(LuaVar& table)
{
    GameNode::SaveToLua(table);
    GraphicsSettings::SaveToLua(table);
    if (m_Image) {
        if (lua_State* L = table.Interpreter()) {
            // The image is saved as its raw address, which ImageFromLua turns back into the image.
            lua_pushlightuserdata(L, m_Image.get());
            table["image"].Set(LuaVar::FromStack(table.GetState(), -1));
        }
    }
    // Frame 0, autosize on and an empty command are the defaults, so they are not written.
    if (m_FrameIndex != 0)
        table["currentFrame"].SetFloat(m_FrameIndex);
    if (!m_Command.empty())
        table["command"].SetString(m_Command);
    if (!m_AutoSize)
        table["autoSize"].SetBool(false);
    // The saved tooltip is the resolved text, which SetupFromLua takes as the tooltip itself when
    // it is no text key.
    if (m_Tooltip && !m_Tooltip->empty())
        table["tooltip"].SetString(*m_Tooltip);
}

std::string Sprite::ToString() const
{
    // Appends position and size with one decimal, for example "(10.0, 20.0, 64.0, 32.0) ".
    return GameNode::ToString() +
           StringFormat("(%.1f, %.1f, %.1f, %.1f) ", GetX(), GetY(), GetWidth(), GetHeight());
}

} // namespace Ov2
