#pragma once
// The game's dialog frame: nine pieces whose sides may overlap the centre
// (the centre is cut from the middle of its piece, not tiled), plus an
// optional header above and footer below. Paints in software only, at
// exactly the size the dialog asks for.

#include "engine/gui/DialogPainter.h"

#include <memory>

class TarnwoodPainter : public Ov2::DialogPainter {
public:
    static const char* const kTypeName;

    class _Factory : public Ov2::SetupSharedFactory<TarnwoodPainter> {};

    ~TarnwoodPainter() override;

    // The engine painter's keys, then "sides_offset_x", "sides_offset_y" and
    // the "HEADER" and "FOOTER" nodes ("offset_y", "image", "section").
    void SetupFromProperties(const Ov2::PropertyNode* node) override;
    void SetupFromLua(const Ov2::LuaVar&) override {}
    float FitWidth(float width) override { return width; }
    float FitHeight(float height) override { return height; }
    // Every rectangle is clipped to its piece and to the target, so oversized
    // insets or a small centre piece read and write nothing outside.
    void PaintPixels(Ov2::ImageFrame& frame) override;
    void PaintGraphics(Ov2::Graphics&) override {}

    int m_SidesOffsetX = 0;
    int m_SidesOffsetY = 0;
    std::shared_ptr<Ov2::ImageFrame> m_HeaderImage;
    std::shared_ptr<Ov2::ImageFrame> m_FooterImage;
    int m_HeaderOffsetY = 0;
    int m_FooterOffsetY = 0;
};
