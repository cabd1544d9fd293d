#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Color.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/Rectangle.h"
#include "engine/script/ObjectFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

class Graphics;
class ImageFrame;
class LuaVar;
class PropertyNode;

// What a dialog holds to paint its own background.
class AbstractPainter : public BaseObject {
public:
    virtual void SetupFromProperties(const PropertyNode* node) = 0;
    virtual void SetupFromLua(const LuaVar& table) = 0;
    // Paints the whole frame; true on success, which clears the dirty mark.
    virtual bool Paint(const std::shared_ptr<ImageFrame>& frame) = 0;
    virtual std::shared_ptr<ImageFrame> GetPiece(int index) = 0;
    // The smallest size of at least width (height) that the frame fills
    // without stretching.
    virtual float FitWidth(float width) = 0;
    virtual float FitHeight(float height) = 0;
    // The plain-texture path, with the frame's pixels locked.
    virtual void PaintPixels(ImageFrame& frame) = 0;
    // The render-target path.
    virtual void PaintGraphics(Graphics& graphics) = 0;

    // The painter must paint again.
    bool m_Dirty = true;
};

// The engine's painter: composes a frame of any size from nine pieces
// (0 top-left, 1 top, 2 top-right, 3 left, 4 centre, 5 right, 6 bottom-left,
// 7 bottom, 8 bottom-right), tiling the edges and the centre.
class DialogPainter : public AbstractPainter {
public:
    // The distances of the centre area from the frame's edges.
    struct Insets {
        int32_t left = 0, right = 0, top = 0, bottom = 0;
    };

    // Made by the object factory ("DialogPainter") as a shared object.
    class _Factory : public SetupSharedFactory<DialogPainter> {};

    DialogPainter();
    ~DialogPainter() override;

    void SetupFromProperties(const PropertyNode* node) override;
    void SetupFromLua(const LuaVar& table) override;
    bool Paint(const std::shared_ptr<ImageFrame>& frame) override;
    std::shared_ptr<ImageFrame> GetPiece(int index) override;
    float FitWidth(float width) override;
    float FitHeight(float height) override;
    void PaintPixels(ImageFrame& frame) override;
    void PaintGraphics(Graphics& graphics) override;

    void SetSection(const std::string& section);
    void SetImageNames(const std::vector<std::string>& names) { m_ImageNames = names; }
    const std::string& GetSection() const { return m_Section; }
    const std::vector<std::string>& GetImageNames() const { return m_ImageNames; }
    const Color& GetCenterColor() const { return m_CenterColor; }
    const Color& GetClearColor() const { return m_ClearColor; }
    bool GetCenterImages() const { return m_CenterImages; }
    void SetCenterImages(bool center) { m_CenterImages = center; }
    const Insets* GetInsets() const { return m_Insets.get(); }

protected:
    // Tiles the rectangle of the locked frame with the piece (centred when
    // centre images is on); nothing outside the rectangle is written.
    void TileImage(ImageFrame& frame, ImageFrame& piece, int x, int y, int width, int height);

private:
    // The rectangles of the pieces and of the centre area on a frame of
    // that size, and how each is drawn.
    struct Part {
        int piece;
        RectangleF rect;
    };
    std::vector<Part> EdgesAndCorners(int width, int height);
    RectangleF CenterArea(int width, int height);
    float PieceWidth(int index);
    float PieceHeight(int index);
    // Calls place(x, y, sourceX, sourceY, w, h) for each tile of the
    // rectangle, clipped to it.
    template <class Place>
    void ForEachTile(int x, int y, int width, int height, int tileWidth, int tileHeight, Place place) const;
    void TileGraphics(Graphics& graphics, const std::shared_ptr<ImageFrame>& piece, const RectangleF& rect);

    bool m_PiecesLoaded = false;
    std::string m_Section;
    std::vector<std::string> m_ImageNames;
    std::vector<std::shared_ptr<ImageFrame>> m_Pieces;
    Color m_CenterColor{1.0f, 0.0f, 0.0f, 0.0f};
    Color m_ClearColor{1.0f, 0.0f, 0.0f, 0.0f};
    bool m_CenterImages = false;
    std::unique_ptr<Insets> m_Insets;
    // The size of the frame Paint paints through a drawing context.
    Point_t<int> m_PaintSize;
};

} // namespace Ov2
