// Every dialog of the demo data, opened one after another in the running game
// on the demo data: each label's text, measured with its own font, lies
// inside its box (a wrap width, or the button it captions) and inside the
// dialog's frame (the goal popup's inside its border); a title lies on the
// frame's plaque, clear of the plaque's nails; no text shares pixels with
// another text, a button or a picture of the same dialog; a question over
// another dialog lies inside that dialog's frame, clear of its plaque; a
// short question takes one line; the settings' sliders fill on their tracks,
// which stand out from the dialog. The puzzle's solve banner: each text large,
// on its plaque. The inventory's object label: its text on its plaque, clear
// of the panel's frame and of a thought written above the panel. A fault
// names the dialog, the label and the overflow in pixels.
#include "app/AppTestSupport.h"
#include "dialogs/DialogHelp.h"
#include "dialogs/DialogHint.h"
#include "dialogs/DialogPlayers.h"
#include "dialogs/DialogYesNo.h"
#include "dialogs/TarnwoodPainter.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelLetters.h"
#include "engine/gui/SceneManager.h"
#include "engine/render/ImageData.h"
#include "engine/scene/Image.h"
#include "engine/script/Property.h"
#include "game/Game.h"
#include "game/GameMessage.h"
#include "game/GameServices.h"
#include "game/Inventory.h"
#include "game/InventoryBaseView.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"
#include "scenes/SceneGame.h"
#include "scenes/SteppedGame.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

using namespace Ov2;

namespace {

struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

Rect Intersection(const Rect& a, const Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The node's rectangle of local size w x h in game coordinates.
Rect Global(GameNode* node, float left, float top, float right, float bottom)
{
    const PointF a = node->LocalToGlobal(left, top), b = node->LocalToGlobal(right, bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rect Box(Sprite* sprite)
{
    return Global(sprite, 0, 0, sprite->GetWidth(), sprite->GetHeight());
}

// How far the rectangle reaches out of the frame (the largest side), 0 when inside.
int Overflow(const Rect& inner, const Rect& frame)
{
    const float out = std::max({frame.left - inner.left, inner.right - frame.right, frame.top - inner.top,
                                inner.bottom - frame.bottom, 0.0f});
    return static_cast<int>(std::ceil(out - 0.01f));
}

bool Shown(GameNode* node, GameNode* dialog)
{
    for (; node && node != dialog; node = node->GetParent())
        if (!node->IsVisible() || node->IsObsolete())
            return false;
    return node == dialog;
}

// The glyph boxes of the label's lines (the font's padding left out), in
// the label's own coordinates.
Rect TextBox(Label& label)
{
    const std::shared_ptr<Font> font = label.GetFont();
    Rect box{1e9f, 1e9f, -1e9f, -1e9f};
    if (!font)
        return {};
    const float pad = font->GetPadding();
    for (const FontLine& line : label.GetLines().lines) {
        if (line.text.Length() == 0)
            continue;
        const float end = label.MeasureText(line.text, InkEnd, line.text.Length());
        box.left = std::min(box.left, line.x + pad);
        box.right = std::max(box.right, line.x + end);
        box.top = std::min(box.top, line.y + pad);
        box.bottom = std::max(box.bottom, line.y + font->GetTextHeight() - pad);
    }
    return box;
}

// How far a text keeps from a nail of the plaque: the title's dark outline
// reaches 3 px past its letters, and the nails need air beside it.
constexpr float kNailClearance = 12.0f;

// The plaque picture's nails: its bright brass studs, each box grown by the
// stud's dark rim, in the picture's pixels.
std::vector<Rect> NailsOf(const ImageFrame& picture)
{
    std::vector<Rect> nails;
    const std::shared_ptr<ImageData>& data = picture.GetImageData();
    if (!data || !data->Lock(false))
        return nails;
    const int w = picture.GetWidth(), h = picture.GetHeight();
    // 0xAARRGGBB pixels.
    auto brass = [&](int x, int y) {
        const uint32_t p = *picture.PixelAddress(x, y);
        return (p >> 24) > 128 && ((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 190;
    };
    std::vector<bool> seen(static_cast<size_t>(w) * h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[y * w + x] || !brass(x, y))
                continue;
            Rect box{float(x), float(y), float(x), float(y)};
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[y * w + x] = true;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                box = {std::min(box.left, float(px)), std::min(box.top, float(py)), std::max(box.right, float(px)),
                       std::max(box.bottom, float(py))};
                for (const auto& [nx, ny] : {std::pair{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}})
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[ny * w + nx] && brass(nx, ny)) {
                        seen[ny * w + nx] = true;
                        todo.push_back({nx, ny});
                    }
            }
            nails.push_back({box.left - 1, box.top - 1, box.right + 2, box.bottom + 2});
        }
    data->Unlock();
    return nails;
}

struct Piece {
    std::string name;
    GameNode* node;
    Rect box;
};

// The node's name; a label's with its text.
std::string NameOf(GameNode* node)
{
    std::string name = node->GetName();
    if (auto* label = dynamic_cast<Label*>(node))
        name += (name.empty() ? "\"" : " \"") + static_cast<const std::string&>(label->GetText()).substr(0, 24) + "\"";
    return name.empty() ? "(unnamed)" : name;
}

bool IsAncestor(GameNode* ancestor, GameNode* node)
{
    for (GameNode* n = node; n; n = n->GetParent())
        if (n == ancestor)
            return true;
    return false;
}

// The faults of the texts below root, one line each: "panel / label / what
// overflow px". Texts lie inside inner, or on the plaque when they start
// above inner, and keep clear of the nails; top is the panel whose hidden
// parts are left out. Returns how many texts it checked.
size_t CheckTexts(const std::string& title, GameNode* top, GameNode* root, const Rect& inner, const Rect& plaque,
                  const std::vector<Rect>& nails, std::vector<std::string>& faults)
{
    auto fault = [&](const std::string& label, const std::string& what, int px) {
        std::ostringstream line;
        line << title << " / " << label << " / " << what << " " << px << " px";
        faults.push_back(line.str());
    };
    Sprite* dialog = dynamic_cast<Sprite*>(top);
    std::vector<Piece> texts, things;
    std::vector<GameNode*> walk{root};
    while (!walk.empty()) {
        GameNode* node = walk.back();
        walk.pop_back();
        for (GameNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            walk.push_back(c);
        if (!Shown(node, dialog))
            continue;
        if (auto* label = dynamic_cast<Label*>(node)) {
            const Rect local = TextBox(*label);
            if (local.Empty())
                continue;
            const Rect global = Global(label, local.left, local.top, local.right, local.bottom);
            texts.push_back({NameOf(node), node, global});
            // Its own box: the wrap width, or the button it captions.
            if (label->GetWrapStyle() != Label::AutoWidth && label->GetMaxWidth() > 0)
                if (int px = static_cast<int>(std::ceil(local.right - label->GetMaxWidth() - 0.01f)); px > 0)
                    fault(NameOf(node), "wider than its box by", px);
            for (GameNode* up = node->GetParent(); up && up != dialog; up = up->GetParent())
                if (auto* button = dynamic_cast<Button*>(up)) {
                    if (int px = Overflow(global, Box(button)); px > 0)
                        fault(NameOf(node), "out of its button " + NameOf(up) + " by", px);
                    break;
                }
        } else if (auto* sprite = dynamic_cast<Sprite*>(node)) {
            if (sprite->GetImage() || dynamic_cast<Button*>(node))
                if (sprite->GetWidth() > 0 && sprite->GetHeight() > 0)
                    things.push_back({NameOf(node), node, Box(sprite)});
        }
    }

    for (const Piece& text : texts) {
        const bool onPlaque = !plaque.Empty() && !Intersection(text.box, plaque).Empty() && text.box.top < inner.top;
        if (onPlaque) {
            if (int px = Overflow(text.box, plaque); px > 0)
                fault(text.name, "off its plaque by", px);
        } else if (int px = Overflow(text.box, inner); px > 0) {
            fault(text.name, "out of the dialog by", px);
        }
        if (!onPlaque && !plaque.Empty())
            if (const Rect both = Intersection(text.box, plaque); !both.Empty())
                fault(text.name, "under the plaque by", static_cast<int>(std::ceil(both.bottom - both.top)));
        const Rect clearance{text.box.left - kNailClearance, text.box.top - kNailClearance,
                             text.box.right + kNailClearance, text.box.bottom + kNailClearance};
        for (const Rect& nail : nails)
            if (const Rect both = Intersection(clearance, nail); !both.Empty())
                fault(text.name, "near a nail of the plaque by",
                      static_cast<int>(std::ceil(std::min(both.right - both.left, both.bottom - both.top))));
        auto overlap = [&](const Piece& other, bool picture) {
            if (IsAncestor(other.node, text.node) || IsAncestor(text.node, other.node))
                return;
            const Rect both = Intersection(text.box, other.box);
            // A picture around the whole text is its backdrop or its ring.
            if (picture && Overflow(text.box, other.box) == 0)
                return;
            if (!both.Empty())
                fault(text.name, "over " + other.name + " by",
                      static_cast<int>(std::ceil(std::min(both.right - both.left, both.bottom - both.top))));
        };
        for (const Piece& thing : things)
            overlap(thing, true);
        for (const Piece& other : texts)
            if (&other < &text)
                overlap(other, false);
    }
    return texts.size();
}

struct Frame {
    Rect outer, inner, plaque;
    std::vector<Rect> nails;
};

// The dialog's box, the inside of its frame's sides and the plaque on its
// top edge with its nails.
Frame FrameOf(Dialog* dialog)
{
    Frame frame{Box(dialog), Box(dialog), Rect{}, {}};
    auto* painter = dynamic_cast<TarnwoodPainter*>(dialog->GetPainter().get());
    if (painter) {
        auto piece = [&](int i) { return painter->GetPiece(i); };
        Rect& inner = frame.inner;
        inner.left += (piece(3) ? piece(3)->GetWidth() : 0) - painter->m_SidesOffsetX;
        inner.right -= (piece(5) ? piece(5)->GetWidth() : 0) - painter->m_SidesOffsetX;
        inner.top += (piece(1) ? piece(1)->GetHeight() : 0) - painter->m_SidesOffsetY;
        inner.bottom -= (piece(7) ? piece(7)->GetHeight() : 0) - painter->m_SidesOffsetY;
        if (const std::shared_ptr<ImageFrame>& header = painter->m_HeaderImage) {
            const float w = header->GetWidth(), x = std::floor(dialog->GetWidth() / 2) - std::floor(w / 2);
            const float y = painter->m_HeaderOffsetY;
            frame.plaque = Global(dialog, x, y, x + w, y + header->GetHeight());
            for (const Rect& nail : NailsOf(*header))
                frame.nails.push_back(
                    Global(dialog, x + nail.left, y + nail.top, x + nail.right, y + nail.bottom));
        }
    }
    return frame;
}

// A dialog's texts: inside the frame's sides, or on the plaque on its top
// edge clear of its nails.
void CheckDialog(const std::string& title, Dialog* dialog, std::vector<std::string>& faults)
{
    const Frame frame = FrameOf(dialog);
    if (!frame.plaque.Empty() && frame.nails.empty())
        faults.push_back(title + " / - / no nails on the plaque 0 px");
    CheckTexts(title, dialog, dialog->GetComponentsNode(), frame.inner, frame.plaque, frame.nails, faults);
}

// A dialog opened over another lies, plaque and all, inside the other's
// frame (clear of its sides and rivets) and clear of its plaque.
void CheckOver(const std::string& title, Dialog* top, Dialog* under, std::vector<std::string>& faults)
{
    const Frame above = FrameOf(top), below = FrameOf(under);
    Rect all = above.outer;
    if (!above.plaque.Empty())
        all = {std::min(all.left, above.plaque.left), std::min(all.top, above.plaque.top),
               std::max(all.right, above.plaque.right), std::max(all.bottom, above.plaque.bottom)};
    const std::string name = NameOf(under);
    if (int px = Overflow(all, below.inner); px > 0)
        faults.push_back(title + " / " + name + " / over the frame under it by " + std::to_string(px) + " px");
    if (const Rect both = Intersection(all, below.plaque); !both.Empty())
        faults.push_back(title + " / " + name + " / over the plaque under it by " +
                         std::to_string(static_cast<int>(std::ceil(both.bottom - both.top))) + " px");
}

// The goal popup's panel: its texts inside the wooden border.
void CheckGoalPopup(GameNode* panel, std::vector<std::string>& faults)
{
    auto* sprite = dynamic_cast<Sprite*>(panel);
    if (!sprite || !sprite->IsVisible()) {
        faults.push_back("goal popup / - / not shown 0 px");
        return;
    }
    constexpr float kBorder = 10.0f;
    Rect inner = Box(sprite);
    inner.left += kBorder;
    inner.top += kBorder;
    inner.right -= kBorder;
    inner.bottom -= kBorder;
    if (CheckTexts("goal popup", sprite, sprite, inner, Rect{}, {}, faults) == 0)
        faults.push_back("goal popup / - / no text 0 px");
}

// The solve banner's text (a plaque with its label): the text lies inside
// the plaque's rim and the plaque on the screen; the text is large.
void CheckBannerText(const std::string& title, Sprite* text, std::vector<std::string>& faults)
{
    constexpr float kRim = 10.0f, kScreenW = 1024.0f, kScreenH = 768.0f;
    // Taller than the dialogs' titles (34-pixel letters).
    constexpr float kLargeText = 50.0f;
    if (!text || !text->GetImage()) {
        faults.push_back(title + " / - / no plaque 0 px");
        return;
    }
    Rect inner = Box(text);
    if (int px = Overflow(inner, Rect{0, 0, kScreenW, kScreenH}); px > 0)
        faults.push_back(title + " / plaque / off the screen by " + std::to_string(px) + " px");
    inner.left += kRim;
    inner.top += kRim;
    inner.right -= kRim;
    inner.bottom -= kRim;
    if (CheckTexts(title, text, text, inner, Rect{}, {}, faults) == 0)
        faults.push_back(title + " / - / no text 0 px");
    for (GameNode* c = text->GetFirstChild(); c; c = c->GetNextSibling())
        if (auto* label = dynamic_cast<Label*>(c)) {
            const Rect local = TextBox(*label);
            const Rect global = Global(label, local.left, local.top, local.right, local.bottom);
            if (const float h = global.bottom - global.top; h < kLargeText)
                faults.push_back(title + " / " + NameOf(label) + " / smaller than large by " +
                                 std::to_string(static_cast<int>(std::ceil(kLargeText - h))) + " px");
        }
}

// The relative luminance of the picture's opaque pixels: the brightest, or
// the mean; -1 when its pixels cannot be read.
float Luminance(const ImageFrame& picture, bool brightest)
{
    const std::shared_ptr<ImageData>& data = picture.GetImageData();
    if (!data || !data->Lock(false))
        return -1.0f;
    auto linear = [](uint32_t c) {
        const float v = static_cast<float>(c & 0xFF) / 255.0f;
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    float most = 0.0f, sum = 0.0f;
    int count = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const uint32_t p = *picture.PixelAddress(x, y);
            if ((p >> 24) < 0xF0)
                continue;
            const float l = 0.2126f * linear(p >> 16) + 0.7152f * linear(p >> 8) + 0.0722f * linear(p);
            most = std::max(most, l);
            sum += l;
            ++count;
        }
    data->Unlock();
    return brightest ? most : count ? sum / static_cast<float>(count) : 0.0f;
}

// Each slider of the settings: its fill lies on its track, and the track's
// rim stands out from the dialog's parchment (a contrast of 3 to 1 at least).
void CheckSliders(Dialog* settings, std::vector<std::string>& faults)
{
    constexpr float kLeastContrast = 3.0f;
    auto* painter = dynamic_cast<TarnwoodPainter*>(settings->GetPainter().get());
    const std::shared_ptr<ImageFrame> parchment = painter ? painter->GetPiece(4) : nullptr;
    const float ground = parchment ? Luminance(*parchment, false) : -1.0f;
    for (const auto& [slider, fill] : {std::pair{"SLIDER_FXVOL", "SLIDER_FXFULL"},
                                       std::pair{"SLIDER_MUSICVOL", "SLIDER_MUSICFULL"}}) {
        auto* track = dynamic_cast<Sprite*>(settings->FindChild(slider, true));
        auto* bar = dynamic_cast<Sprite*>(settings->FindChild(fill, true));
        if (!track || !bar || !track->GetImage()) {
            faults.push_back(std::string("settings / ") + slider + " / no track or fill 0 px");
            continue;
        }
        if (int px = Overflow(Box(bar), Box(track)); px > 0)
            faults.push_back(std::string("settings / ") + fill + " / off its track by " + std::to_string(px) + " px");
        const float rim = Luminance(*track->GetImage()->GetFirstFrame(), true);
        if (rim < 0.0f || ground < 0.0f) {
            faults.push_back(std::string("settings / ") + slider + " / pixels not readable 0 px");
            continue;
        }
        const float contrast = (std::max(rim, ground) + 0.05f) / (std::min(rim, ground) + 0.05f);
        if (contrast < kLeastContrast) {
            std::ostringstream line;
            line << "settings / " << slider << " / track contrast " << contrast << " to 1 0 px";
            faults.push_back(line.str());
        }
    }
}

// The question's message takes lines lines.
void CheckLines(const std::string& title, Dialog* question, size_t lines, std::vector<std::string>& faults)
{
    auto* message = dynamic_cast<Label*>(question->FindChild("MESSAGE", true));
    if (!message) {
        faults.push_back(title + " / - / no message 0 px");
        return;
    }
    size_t count = 0;
    for (const FontLine& line : message->GetLines().lines)
        count += line.text.Length() > 0 ? 1 : 0;
    if (count != lines)
        faults.push_back(title + " / " + NameOf(message) + " / " + std::to_string(count) + " lines, not " +
                         std::to_string(lines) + " 0 px");
}

// The line of the thought on screen: the box of its shown letters, grown by
// the height of their bob; empty without one.
Rect ThoughtLine()
{
    Level* level = Game::GetCurrentLevel();
    const std::shared_ptr<GameMessageView> view = level ? level->GetGameMessage()->GetView() : nullptr;
    LabelLetters* text = view ? view->GetLabel() : nullptr;
    Rect line{1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; text && text->IsVisible() && i < text->GetLetters().Size(); ++i) {
        Sprite* letter = text->GetLetters()[i].Get();
        if (!letter->IsVisible())
            continue;
        const Rect box = Box(letter);
        line = {std::min(line.left, box.left), std::min(line.top, box.top), std::max(line.right, box.right),
                std::max(line.bottom, box.bottom)};
    }
    if (line.Empty())
        return {};
    const float bob = GameServices::ConstantFloat("GAMEMESSAGE_SIN_A");
    return {line.left, line.top - bob, line.right, line.bottom + bob};
}

// The inventory's object label over the slot of a found object, made as the
// pointer makes it: its text on its plaque, and text and plaque inside the
// screen, clear of the open panel's wooden frame and of the thought's line.
void CheckObjectLabel(GameNode* label, TarnwoodObject& object, const Rect& thought, std::vector<std::string>& faults)
{
    constexpr float kBorder = 10.0f, kScreenW = 1024.0f, kScreenH = 768.0f;
    const std::string title = "object label";
    if (thought.Empty())
        faults.push_back(title + " / - / no thought shown 0 px");
    auto* text = label ? dynamic_cast<Label*>(label->FindChild("LABEL_TEXT", true)) : nullptr;
    const InventoryBaseView* view = InventoryBase::ViewHolding(object, InventoryModel::Inventory);
    Sprite* panel = view ? view->GetBackground() : nullptr;
    if (!text || !panel) {
        faults.push_back(title + " / - / no label or panel 0 px");
        return;
    }
    const Rect local = TextBox(*text);
    std::vector<Piece> pieces{{NameOf(text), text, Global(text, local.left, local.top, local.right, local.bottom)}};
    for (GameNode* c = label->GetFirstChild(); c; c = c->GetNextSibling())
        if (auto* plaque = dynamic_cast<Sprite*>(c); plaque && plaque->GetImage()) {
            pieces.push_back({"plaque", plaque, Box(plaque)});
            if (int px = Overflow(pieces.front().box, pieces.back().box); px > 0)
                faults.push_back(title + " / " + pieces.front().name + " / off its plaque by " + std::to_string(px) +
                                 " px");
        }
    const Rect frame = Box(panel);
    const Rect inner{frame.left + kBorder, frame.top + kBorder, frame.right - kBorder, frame.bottom - kBorder};
    for (const Piece& piece : pieces) {
        if (int px = Overflow(piece.box, Rect{0, 0, kScreenW, kScreenH}); px > 0)
            faults.push_back(title + " / " + piece.name + " / off the screen by " + std::to_string(px) + " px");
        const Rect both = Intersection(piece.box, frame);
        if (!both.Empty() && Overflow(piece.box, inner) > 0)
            faults.push_back(title + " / " + piece.name + " / on the panel's frame by " +
                             std::to_string(static_cast<int>(std::ceil(both.bottom - both.top))) + " px");
        if (const Rect over = Intersection(piece.box, thought); !over.Empty())
            faults.push_back(title + " / " + piece.name + " / over the thought by " +
                             std::to_string(static_cast<int>(std::ceil(over.bottom - over.top))) + " px");
    }
}

using DialogLayoutTest = DemoGameFixture;

// Frames for a dialog's fade-in.
constexpr int kSettleFrames = 20;
// Frames for the goal popup's letters to come out.
constexpr int kLetterFrames = 150;
// More than the story's help texts.
constexpr int kMostHints = 40;
// Frames for the inventory's slide and an object's flight into it.
constexpr int kInventoryFrames = 120;
// Frames for a thought's letters to come out, at most.
constexpr int kThoughtFrames = 400;

} // namespace

TEST_F(DialogLayoutTest, EveryTextOfEveryDialogLiesInsideItsFrame)
{
    std::vector<std::string> faults, checked;
    Scene* scene = nullptr;
    SmartPtr<Dialog> open;
    std::string title;
    std::vector<std::function<void()>> steps;
    // The dialog under the one checked, when make opened one.
    SmartPtr<Dialog> under;
    // The lines of each question's message: a short one on one line.
    const std::map<std::string, size_t> messageLines = {{"quit", 1},          {"saved game", 1},
                                                        {"skip refused", 1},  {"stop the game", 3},
                                                        {"remove player", 2}, {"remove player over players", 2},
                                                        {"name taken", 2}};

    // Opens the dialog that make gives, lets it settle, checks and closes it.
    auto add = [&](const std::string& name, std::function<Dialog*()> make) {
        steps.push_back([&, name, make] {
            title = name;
            open = make();
            // A hint number beyond the story's list makes none.
            if (!open) {
                if (name.rfind("hint ", 0) != 0)
                    faults.push_back(name + " / - / not made 0 px");
                return;
            }
            if (!open->GetParent())
                scene->OpenDialog(open.Get());
        });
        for (int i = 0; i < kSettleFrames; ++i)
            steps.push_back([] {});
        steps.push_back([&] {
            if (open) {
                CheckDialog(title, open.Get(), faults);
                if (title == "settings")
                    CheckSliders(open.Get(), faults);
                if (const auto lines = messageLines.find(title); lines != messageLines.end())
                    CheckLines(title, open.Get(), lines->second, faults);
                if (under)
                    CheckOver(title, open.Get(), under.Get(), faults);
                checked.push_back(title);
                scene->RemoveDialog(open.Get());
                open = nullptr;
            }
            if (under) {
                scene->RemoveDialog(under.Get());
                under = nullptr;
            }
        });
        steps.push_back([] {});
    };
    auto named = [&](const char* name) { return [&, name] { return scene->createDialog(name); }; };
    auto question = [&](const char* message, const char* header) {
        return [&, message, header]() -> Dialog* {
            return DialogYesNo::Ask(message, header, nullptr, nullptr, nullptr, nullptr, scene).Get();
        };
    };

    // The game scene of the story, the puzzle the current layout for its tips.
    steps.push_back([&] { PlayAsANewPlayer("ANNA"); });
    for (int i = 0; i < kSettleFrames; ++i)
        steps.push_back([] {});
    steps.push_back([&] {
        scene = SceneGame::GetInstance();
        ASSERT_TRUE(scene);
        if (!SceneGame::GetCutsceneName().empty())
            SceneGame::GetInstance()->EndCutscene();
    });

    add("settings", named("DIALOG_SETTINGS"));
    add("credits", named("DIALOG_CREDITS"));
    for (int page = 0; page < 3; ++page)
        add("help page " + std::to_string(page + 1), [&, page]() -> Dialog* {
            auto* help = dynamic_cast<DialogHelp*>(scene->createDialog("DIALOG_HELP"));
            if (help) {
                scene->OpenDialog(help);
                for (int i = 0; i < page; ++i)
                    help->NextPage();
            }
            return help;
        });
    add("players", named("DIALOG_PLAYERSELECT"));
    add("new player", named("DIALOG_NEWPLAYER"));
    add("high scores", named("DIALOG_HIGHSCORE"));
    add("in-game menu", named("DIALOG_MENU"));
    add("end of game", named("DIALOG_END_GAME"));
    add("quit", question("CTEXT_QUESTION_QUIT", "TEXT_QUIT_HEADER"));
    add("saved game", question("CTEXT_START_SAVEGAME", "TEXT_SAVEGAME_HEADER"));
    add("stop the game", question("CTEXT_MENU_STOP", "TEXT_MENU_STOP_HEADER"));
    add("remove player", question("CTEXT_REMOVE_PLAYER", "TEXT_REMOVE_PLAYER_HEADER"));
    // The remove-player question as the players dialog's Remove opens it.
    add("remove player over players", [&]() -> Dialog* {
        under = scene->createDialog("DIALOG_PLAYERSELECT");
        auto* players = dynamic_cast<DialogPlayerSelect*>(under.Get());
        if (!players)
            return nullptr;
        scene->OpenDialog(players);
        players->OnRemove();
        return scene->FindDialog("CTEXT_REMOVE_PLAYER");
    });
    add("name taken", [&]() -> Dialog* {
        return DialogYesNo::AskOk("TEXT_PLAYER_EXISTS_HEADER", "CTEXT_PLAYER_EXISTS", scene).Get();
    });
    add("skip refused", [&]() -> Dialog* {
        return DialogYesNo::AskOk("TEXT_PUZZLESKIP_HEADER", "TEXT_PUZZLESKIP_MESSAGE", scene).Get();
    });
    // Every help text of the story in the hint window.
    for (int hint = 0; hint < kMostHints; ++hint)
        add("hint " + std::to_string(hint), [&, hint]() -> Dialog* {
            const auto& list = GameServices::Get().getPropertyList;
            const std::shared_ptr<PropertyVector> nodes = list ? list("HINT_NODES") : nullptr;
            const std::shared_ptr<PropertyNode> node = nodes && hint < nodes->GetCount() ? nodes->GetNode(hint) : nullptr;
            if (!node || node->GetString("text").empty())
                return nullptr;
            auto* dialog = dynamic_cast<DialogHint*>(scene->createDialog("DIALOG_HINT"));
            if (dialog)
                dialog->SetText(node->GetString("text"));
            return dialog;
        });
    // The tips of the puzzle, with enough fireflies for every tip, then all bought.
    for (const bool bought : {false, true})
        add(bought ? "puzzle tips, bought" : "puzzle tips", [&, bought]() -> Dialog* {
            Level* level = Game::GetCurrentLevel();
            if (!level)
                return nullptr;
            const auto& rooms = level->layouts.Items();
            for (size_t i = 0; i < rooms.size(); ++i)
                if (rooms[i].first == "layoutGears") {
                    rooms[i].second->SetSuspended(false);
                    level->currentLayoutIndex = static_cast<int>(i);
                }
            level->flies = 5;
            if (bought)
                for (int tip = 0; tip < 3; ++tip)
                    level->UnlockTip("layoutGears", tip);
            return scene->createDialog("DIALOG_PUZZLETIPS");
        });
    // The goal popup, opened by the goal button once its letters are out.
    steps.push_back([&] { SceneGame::GetInstance()->HandleGoalClicked(); });
    for (int i = 0; i < kLetterFrames; ++i)
        steps.push_back([] {});
    steps.push_back([&] {
        GameNode* floaters = scene->FindChild("NODE_FLOATERS", true);
        CheckGoalPopup(floaters ? floaters->FindChild("BACKGROUND", true) : nullptr, faults);
        checked.push_back("goal popup");
    });
    // The puzzle's solve banner at the puzzle's centre, each text at its full size.
    SmartPtr<GameNode> banner;
    steps.push_back([&] {
        const auto& create = GameServices::Get().createObject;
        banner = create ? create("DEFAULT_PUZZLE_SOLVE") : SmartPtr<GameNode>();
        GameNode* puzzles = scene->FindChild("NODE_PUZZLES", true);
        if (!banner || !puzzles) {
            faults.push_back("solve banner / - / not made 0 px");
            return;
        }
        GameNode::AddChild(banner.Get(), puzzles);
        banner->SetPosition(512, 384);
    });
    steps.push_back([] {});
    steps.push_back([&] {
        if (!banner)
            return;
        const std::pair<const char*, const char*> texts[] = {{"TEXT_WELLDONE", "TEXT_SKIPPED"},
                                                             {"TEXT_SKIPPED", "TEXT_WELLDONE"}};
        for (const auto& [shown, hidden] : texts) {
            if (GameNode* other = banner->FindChild(hidden, true))
                other->SetVisible(false);
            auto* text = dynamic_cast<Sprite*>(banner->FindChild(shown, true));
            if (text)
                text->SetVisible(true);
            CheckBannerText(std::string("solve banner ") + shown, text, faults);
            checked.push_back(shown);
        }
        banner->SetObsolete(true);
    });
    // The inventory's object label over a found object in the open panel,
    // with a thought written out above the panel.
    TarnwoodObject* found = nullptr;
    SmartPtr<GameNode> label;
    steps.push_back([&] {
        Level* level = Game::GetCurrentLevel();
        found = level ? level->GetObject("objectSpring") : nullptr;
        if (!found || !level->GetInventory()) {
            faults.push_back("object label / - / no object 0 px");
            return;
        }
        found->SwitchState(FOUND);
        level->GetInventory()->SetOpened(0, true);
    });
    for (int i = 0; i < kInventoryFrames; ++i)
        steps.push_back([] {});
    steps.push_back([&] {
        const GameServices& services = GameServices::Get();
        Sprite* slot = found && services.getSlotSprite ? services.getSlotSprite(*found, InventoryModel::Inventory)
                                                       : nullptr;
        GameNode* floaters = scene->FindChild("NODE_FLOATERS", true);
        label = slot && floaters && services.createObject ? services.createObject("DEFAULT_INVENTORY_LABEL")
                                                          : SmartPtr<GameNode>();
        if (!label || !services.setupObjectLabel) {
            faults.push_back("object label / - / not made 0 px");
            return;
        }
        services.setupObjectLabel(*label, *slot, "TEXT_" + found->GetName());
        GameNode::AddChild(label.Get(), floaters);
        // The in-game menu, removed above without its fade-out, left the
        // game paused; the thought is written only while it runs.
        SceneGame::GetInstance()->ResumeGame();
        game->GetLuaState()->DoString("think('MESSAGE_INVENTORYOBJECT_INCOMPLETE')");
    });
    // Checked once every letter of the thought is out, while it is held.
    for (int i = 0; i < kThoughtFrames; ++i)
        steps.push_back([&] {
            Level* level = Game::GetCurrentLevel();
            const std::shared_ptr<GameMessageView> view = level ? level->GetGameMessage()->GetView() : nullptr;
            if (!label || !view || view->GetPhase() <= 0)
                return;
            CheckObjectLabel(label.Get(), *found, ThoughtLine(), faults);
            checked.push_back("object label");
            label->SetObsolete(true);
            label = nullptr;
        });
    steps.push_back([&] {
        if (label)
            faults.push_back("object label / - / the thought was not written out 0 px");
    });
    steps.push_back([&] { game->Stop(); });

    game->steps = steps;
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here";
    EXPECT_GE(checked.size(), 18u);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}
