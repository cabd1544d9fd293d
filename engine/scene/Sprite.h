#pragma once

#include "engine/core/base/UTF8String.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GraphicsSettings.h"

#include <memory>
#include <string>

struct lua_State;

namespace Ov2 {

class AnimTree;
class Image;
class Modifier;
class Quad;

// The drawable node: shows one frame of an image stretched over its quad,
// can clip its subtree, carries a tooltip and a command text, and resizes
// itself to its image frame while autosize is on.
class Sprite : public GameNode, public GraphicsSettings
{
public:
    // Creates sprites for the object factory ("Sprite").
    class _Factory : public SetupNodeFactory<Sprite> {};

    Sprite(float x = 0.0f, float y = 0.0f, const std::shared_ptr<Image>& image = nullptr);
    Sprite(float x, float y, float width, float height);
    Sprite(const Sprite& other);
    ~Sprite() override;

    // GameNode
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void SaveToLua(LuaVar& table) override;
    std::shared_ptr<Quad> GetClipQuad() override { return m_Clip; }
    void Draw(iDrawContext& context) override;
    float GetX() const override { return GameNode::GetX(); }
    void SetX(float x) override;
    float GetY() const override { return GameNode::GetY(); }
    void SetY(float y) override;
    PointF GlobalToLocal(float x, float y) override;
    bool GetInverseTransform(Matrix3x3& m) override;
    PointF LocalToGlobal(float x, float y) override;
    bool GetTransform(Matrix3x3& m) override;
    BoxF GetBoundingRect(const Matrix3x3& m) override;
    bool IsInside(float x, float y) override;
    bool HasTooltip() const override { return m_Tooltip != nullptr; }

    // GraphicsSettings: the anchor and pivot are placed on the sprite's size.
    using GraphicsSettings::SetAnchorPoint;
    using GraphicsSettings::SetPivotPoint;
    void SetAnchorPoint(int type) override;
    void SetAnchorPoint(const AnchorPoint& point) override;
    void SetPivotPoint(int type) override;
    void SetPivotPoint(const AnchorPoint& point) override;

    virtual float GetLeft() const;
    virtual float GetTop() const;
    virtual void SetWidth(float width);
    virtual void SetHeight(float height);
    virtual void SetSize(float width, float height);
    // Change the anchor or pivot without moving the picture.
    virtual void RelocateAnchorPoint(int type);
    virtual void RelocateAnchorPoint(const AnchorPoint& point);
    virtual void RelocatePivotPoint(int type);
    virtual void RelocatePivotPoint(const AnchorPoint& point);
    virtual void SetTooltip(const std::string& text);
    virtual void SetFrame(int index);
    virtual std::shared_ptr<Image> GetImage() const { return m_Image; }
    virtual void SetImage(const std::shared_ptr<Image>& image);
    virtual void SetImageFrame(const std::shared_ptr<ImageFrame>& frame);
    // Builds the modifiers that the animation description on the stack top
    // asks for, each placed by the builder with the duration, and returns
    // the last (none: empty). Option errors are Lua errors: call it from a
    // native function called by Lua.
    virtual std::shared_ptr<Modifier> Animate(const std::shared_ptr<AnimTree>& builder, lua_State* interpreter,
                                              int duration);

    float GetWidth() const;
    float GetHeight() const;
    void SetClipRect(const RectangleF& rect);
    // Replaces the clip shape; an empty pointer removes it.
    void SetClip(const std::shared_ptr<Quad>& clip) { m_Clip = clip; }
    const std::shared_ptr<Quad>& GetQuad() const { return m_Quad; }
    int GetFrame() const { return m_FrameIndex; }
    // Frames of the image; 1 without an image.
    int GetFrameCount() const;
    const std::shared_ptr<UTF8String>& GetTooltip() const { return m_Tooltip; }
    const std::string& GetCommand() const { return m_Command; }
    void SetCommand(const std::string& command) { m_Command = command; }
    bool GetAutoSize() const { return m_AutoSize; }
    void SetAutoSize(bool autoSize) { m_AutoSize = autoSize; }
    // The endless frame animation that a property node's "frametime" started.
    const std::shared_ptr<Modifier>& GetFrameAnimation() const { return m_FrameAnimation; }
    void SetFrameAnimation(const std::shared_ptr<Modifier>& animation);

    std::string ToString() const override;

    // An image given from a script: a light userdata holding an image, or a
    // resource name ("section:item", or an item of any section).
    static std::shared_ptr<Image> ImageFromLua(const LuaVar& value);

private:
    void BindSpriteClass();
    void AutoSizeToFrame();
    void CancelFrameAnimation();

    std::shared_ptr<Quad> m_Quad;
    std::shared_ptr<Quad> m_Clip;
    int m_FrameIndex = 0;
    std::shared_ptr<Image> m_Image;
    std::shared_ptr<UTF8String> m_Tooltip;
    std::string m_Command;
    bool m_AutoSize = true;
    std::shared_ptr<Modifier> m_FrameAnimation;
};

// For native methods: the sprite of the self table at a stack index;
// raises the Lua argument errors ("not a C++ object", ...) otherwise,
// also for a node that is no sprite.
Sprite* checkSprite(lua_State* interpreter, int index);

} // namespace Ov2
