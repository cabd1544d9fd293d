// The level's object animations: flights into the shopping list, the
// inventory and the hint button, the use feedback and the hint sparkle.

#include "engine/core/base/Polygon.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierGuiMethod.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierLua.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaVar.h"
#include "game/GameServices.h"
#include "game/Level.h"
#include "game/ObjectLocationData.h"
#include "game/Trail.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

namespace {

// Copies get the kAnchorCentre anchor so that their positions name their middle. kEaseBack is the
// easing passed to the pop's scale steps. kHighlightTrack is the command the top layout runs at
// each shopping-list pop.
constexpr int kAnchorCentre = 4;
constexpr int kEaseBack = 4;
const char* const kHighlightTrack = "playTrack track=OBJECT_HIGHLIGHT";

// Logs why a step was skipped instead of failing; the caller then returns null or carries on
// without the missing node.
void LogSkip(const std::string& what)
{
    LogMessage("Level", what + "; the animation step is skipped");
}

// Null when there is no game scene or no node of that name below it.
GameNode* GameSceneNode(const char* name)
{
    GameNode* scene = GameServices::GameScene();
    return scene ? scene->FindChild(name, true) : nullptr;
}

// The short-lived animation nodes live below the game scene's floaters layer.
GameNode* Floaters()
{
    GameNode* floaters = GameSceneNode("NODE_FLOATERS");
    if (!floaters)
        LogSkip("the game scene has no \"NODE_FLOATERS\"");
    return floaters;
}

// A particle effect of the section "particles", appended to the parent; the
// animation decides when it goes, not the emitter.
ParticleEffect* AddEffect(GameNode* parent, const std::string& resource)
{
    // When there is no particle library service the effect is built from null, but the node is
    // still added so that the steps aimed at it have a target.
    const auto& lookup = SceneServices::Get().getParticleLibrary;
    auto* effect = new ParticleEffect(lookup ? lookup("particles", resource) : nullptr);
    effect->SetRemoveWhenFinished(false);
    GameNode::AddChild(effect, parent);
    return effect;
}

// An unnamed node under the floaters that holds one flight's nodes; removing it at the end takes
// the whole flight away with it.
GameNode* AddContainer(GameNode* floaters)
{
    auto* container = new GameNode(std::string());
    GameNode::AddChild(container, floaters);
    return container;
}

// A copy of an image centred on (x, y) in the parent's space.
Sprite* AddCopy(GameNode* parent, const std::shared_ptr<Image>& image, const std::string& name, float x, float y)
{
    auto* copy = new Sprite();
    GameNode::AddChild(copy, parent);
    copy->SetImage(image);
    copy->SetName(name);
    copy->SetPosition(x, y);
    copy->RelocateAnchorPoint(kAnchorCentre);
    return copy;
}

// Maps (x, y) in node's space into space by way of global coordinates; both nodes must be
// non-null.
PointF ToLocal(GameNode* space, GameNode* node, float x, float y)
{
    const PointF global = node->LocalToGlobal(x, y);
    return space->GlobalToLocal(global.x, global.y);
}

// Milliseconds to cover the distance at "LAYOUT_OBJECT_SPEED"; 0 when the
// speed is 0 or less.
int FlightTime(const PointF& from, const PointF& to)
{
    const float speed = GameServices::ConstantFloat("LAYOUT_OBJECT_SPEED");
    if (!(speed > 0.0f))
        return 0;
    // Example: 300 px at speed 0.5 gives 600 ms; a distance too large for an int is held at
    // 2000000000 ms.
    const double ms = std::round(std::hypot(from.x - to.x, from.y - to.y) / speed);
    return ms < 2.0e9 ? static_cast<int>(ms) : 2000000000;
}

// Location steps aimed at an effect move its emitter.
template <class Step>
std::shared_ptr<Step> MovingEmitter(std::shared_ptr<Step> step)
{
    // The setter hands the coordinates to SetEmitterLocation, so a location step moves the emitter
    // rather than setting the node's position.
    step->SetPositionSetter([](GameNode& node, float x, float y, bool, bool) {
        ParticleEffect::SetEmitterLocation(node, x, y, true, true);
    });
    return step;
}

// Adds the obsolete-target option to the step and keeps the options it already had.
ModifierPtr WithRemoval(ModifierPtr step)
{
    step->SetOptions(step->GetOptions() | Modifier::kOptionObsoleteTarget);
    return step;
}

ModifierPtr FadeTo(Sprite* sprite, float to, int ms)
{
    return ModifierAlpha::Create(sprite, to, ms);
}

ModifierPtr Show(GameNode* node, bool visible)
{
    return ModifierVisible::Create(node, visible);
}

ModifierPtr ScaleFromTo(Sprite* sprite, float from, float to, int ms, int easing = 0)
{
    return ModifierScale::Create(sprite, from, to, ms, easing);
}

// Callback shape for ModifierGuiMethod: the target is used only when it is a Level, and the result
// is always 0.
int RequestViewUpdateOf(BaseObject* target, BaseObject*)
{
    if (auto* level = dynamic_cast<Level*>(target))
        level->RequestViewUpdate();
    return 0;
}

// Same shape as RequestViewUpdateOf; it ends a hint-button flight.
int FireflyCollectedOf(BaseObject* target, BaseObject*)
{
    if (auto* level = dynamic_cast<Level*>(target))
        level->OnFireflyCollected();
    return 0;
}

// The step only sets the level's flag; the event itself is posted by the next Tick.
ModifierPtr ViewUpdateStep(Level* level)
{
    return ModifierGuiMethod::Create(level, &RequestViewUpdateOf);
}

// An object's picture as the player sees it: its middle in global
// coordinates, its scale and its turn.
struct DrawnPicture {
    TarnwoodObject* object = nullptr;
    PointF centre;
    // Found from where one local unit along x lands in global space: an object drawn at half size
    // and not turned gives 0.5 and a rotation of 0.
    float scale = 1.0f;
    float rotation = 0.0f;
};

// Whether the object's picture is drawn in the game area now: the object and
// every node above it up to the game scene shown, its middle on the screen.
// A group is drawn where its first drawn active part is.
bool FindDrawnPicture(TarnwoodObject& object, DrawnPicture& drawn)
{
    // A group itself is never measured. Its ACTIVE parts are tried in order, recursing into nested
    // groups.
    if (object.IsGroup()) {
        for (TarnwoodObject* part : object.GetGroupChildren())
            if (part->GetState() == ACTIVE && FindDrawnPicture(*part, drawn))
                return true;
        return false;
    }
    GameNode* scene = GameServices::GameScene();
    // No image, zero alpha, or a zero or negative size counts as not drawn; the negated
    // comparisons also reject NaN.
    if (!scene || !object.GetImage() || !(object.GetAlpha() > 0.0f) || !(object.GetWidth() > 0.0f) ||
        !(object.GetHeight() > 0.0f))
        return false;
    GameNode* node = &object;
    // Walks up to the scene. Reaching null means the object is not under the game scene at all,
    // which also counts as not drawn.
    for (; node && node != scene; node = node->GetParent())
        if (!node->IsVisible())
            return false;
    if (!node || !scene->IsVisible())
        return false;
    const float halfWidth = object.GetWidth() / 2.0f, halfHeight = object.GetHeight() / 2.0f;
    const PointF centre = object.LocalToGlobal(halfWidth, halfHeight);
    const GameServices& services = GameServices::Get();
    // The middle must lie within 0..screenWidth and 0..screenHeight, edges included, so a picture
    // half off the screen still counts when its middle is on it.
    if (centre.x < 0.0f || centre.y < 0.0f || centre.x > static_cast<float>(services.screenWidth) ||
        centre.y > static_cast<float>(services.screenHeight))
        return false;
    // The global point one local unit right of the middle gives the scale and the turn. At twice
    // the size and turned a quarter, across minus centre is (0, 2), so the scale is 2 and the
    // rotation is pi/2.
    const PointF across = object.LocalToGlobal(halfWidth + 1.0f, halfHeight);
    drawn.object = &object;
    drawn.centre = centre;
    drawn.scale = std::hypot(across.x - centre.x, across.y - centre.y);
    drawn.rotation = std::atan2(across.y - centre.y, across.x - centre.x);
    return true;
}

} // namespace

// Builds one scene group for the whole queue with one subgroup per object, all timed from the
// constants read below. Returns the removal step of the last object flown, the batch itself when
// no object had a slot, or null when the floaters layer or the top layout is missing.
ModifierPtr Level::AnimObjectsToShoppingList()
{
    const GameServices& services = GameServices::Get();
    if (services.playSound)
        services.playSound("OBJECT_SWOOSH");
    GameNode* floaters = Floaters();
    Layout* top = Layout::GetTopLayout();
    if (!floaters || !top) {
        // Floaters() logs its own miss, so only a missing top layout is logged here.
        if (!top)
            LogSkip("the shopping-list flight has no top layout");
        return nullptr;
    }
    std::shared_ptr<ModifierGroup> batch = AnimTree::CreateSceneGroup("animObjectsToShoppingList");
    ModifierPtr last = batch;

    const int popDelayStep = GameServices::ConstantInt("SHOPPINGLIST_ANIM_POPDELAY");
    const int popDuration = GameServices::ConstantInt("SHOPPINGLIST_ANIM_POPDURATION");
    const int pathDuration = GameServices::ConstantInt("SHOPPINGLIST_ANIM_PATHDURATION");
    const int pathDelay = GameServices::ConstantInt("SHOPPINGLIST_ANIM_PATHDELAY");
    const int shineDelay = GameServices::ConstantInt("SHOPPINGLIST_ANIM_SHINEDELAY");
    const int trailAlphaOut = GameServices::ConstantInt("SHOPPINGLIST_ANIM_TRAILALPHAOUT");
    const float objectWidth = static_cast<float>(GameServices::ConstantInt("SHOPPINGLIST_ANIM_OBJECTWIDTH"));
    const float pathDx = static_cast<float>(GameServices::ConstantInt("SHOPPINGLIST_ANIM_PATHDX"));
    const int smoothFactor = GameServices::ConstantInt("SHOPPINGLIST_ANIM_SMOOTHFACTOR");
    const float startScale = GameServices::ConstantFloat("SHOPPINGLIST_ANIM_OBJECTSCALE");
    const float endScale = GameServices::ConstantFloat("SHOPPINGLIST_OBJECT_SCALE");
    const float rowX = GameServices::ConstantFloat("SHOPPINGLIST_ANIM_NONPOISTARTX");
    const float rowY = GameServices::ConstantFloat("SHOPPINGLIST_ANIM_NONPOISTARTY");
    const std::shared_ptr<PropertyNode> trailSetup =
        services.getPropertyNode ? services.getPropertyNode("TRAIL_OBJECT_TO_SHOPPINGLIST") : nullptr;

    // Stagger example with every object having a slot: 3 queued, popDelayStep 100, WAITDELAY 200
    // and PATHDELAY 150. Object 0 pops at 300 and flies at 500, object 1 pops at 200 and flies at
    // 650, and object 2 pops at 100 and flies at 800. Later entries pop earlier but leave later.
    const int count = static_cast<int>(flyQueue.Size());
    int popDelay = count * popDelayStep;
    int flightStart = popDelay + GameServices::ConstantInt("SHOPPINGLIST_ANIM_WAITDELAY");
    // The queue may change while steps run: hold its objects.
    const auto queued = flyQueue.Items();
    for (int i = 0; i < count; ++i) {
        TarnwoodObject* object = queued[static_cast<size_t>(i)].second.Get();
        Sprite* slot = object ? object->GetShoppingListSprite() : nullptr;
        // An object without a shopping-list sprite is skipped and does not advance the stagger.
        if (!slot)
            continue;
        // The entry stays hidden until the arrival step fades it in and shows it.
        slot->SetVisible(false);
        std::shared_ptr<ModifierGroup> group =
            ModifierGroup::CreateIn(batch, "blockShoppingListUpdate_" + object->GetID());

        GameNode* container = AddContainer(floaters);
        // The default start is the top layout's bottom-left corner, in the container's space.
        PointF start = ToLocal(container, top, 0.0f, top->GetHeight());
        PointF target = ToLocal(container, slot, 0.5f * slot->GetWidth(), 0.5f * slot->GetHeight());
        // The slot's place is shifted back by the shopping-list view's scroll offset, so the copy
        // lands where the scrolled entry is drawn.
        if (services.getViewScrollOffset) {
            const PointF scroll = services.getViewScrollOffset(InventoryModel::ShoppingList);
            target.x -= scroll.x;
            target.y -= scroll.y;
        }

        // Drawing order: trail, trail particles, pop, copy on top. An object
        // drawn on the screen lifts off as a copy that covers it and turns and
        // shrinks to its entry's size on the way; any other flies in from the
        // row (a full-screen room) or from the close-up's corner.
        auto* copy = new Sprite();
        DrawnPicture drawn;
        float fromScale = startScale, toScale = endScale;
        if (FindDrawnPicture(*object, drawn)) {
            copy->SetImage(drawn.object->GetImage());
            copy->SetFrame(drawn.object->GetFrame());
            fromScale = drawn.scale;
            // The copy's image is fitted into the slot and then scaled by
            // SHOPPINGLIST_OBJECT_SCALE. A 200x100 image and a 50x50 slot give endScale times
            // min(0.25, 0.5).
            if (copy->GetWidth() > 0.0f && copy->GetHeight() > 0.0f)
                toScale = endScale * std::min(slot->GetWidth() / copy->GetWidth(), slot->GetHeight() / copy->GetHeight());
            start = container->GlobalToLocal(drawn.centre.x, drawn.centre.y);
        } else {
            copy->SetImage(slot->GetImage());
            const float width = copy->GetWidth();
            const float height = copy->GetHeight();
            // Full-screen example: count 3 and objectWidth 80 give start x values of rowX+120,
            // rowX+40 and rowX-40 for i 0, 1 and 2.
            if (top->isFullscreen()) {
                start.x = rowX + objectWidth * static_cast<float>(count) / 2.0f - objectWidth * static_cast<float>(i);
                start.y = rowY;
            } else {
                // In a close-up each copy moves right of the corner by half its width plus
                // objectWidth for each later entry; i 0 of 3 moves 2*objectWidth further.
                start.x += width / 2.0f + objectWidth * static_cast<float>(count - i - 1);
            }
            // Both fallback starts move by half the copy's height in y.
            start.y -= height / 2.0f;
        }
        copy->SetScale(fromScale);
        copy->RelocateAnchorPoint(kAnchorCentre);
        // For the fallback the rotation is 0, because drawn keeps its default.
        copy->SetRotation(drawn.rotation);
        copy->SetPosition(start.x, start.y);
        copy->SetVisible(false);
        // The trail starts where the copy starts.
        auto* trail = new Trail(copy);
        trail->SetupFromProperties(trailSetup);
        GameNode::AddChild(trail, container);
        // Both effects use the same trail resource: particles follows the path, and pop marks the
        // start and later the slot.
        ParticleEffect* particles = AddEffect(container, "PARTICLE_OBJECT_SHOPPINGLIST_TRAIL");
        ParticleEffect* pop = AddEffect(container, "PARTICLE_OBJECT_SHOPPINGLIST_TRAIL");
        GameNode::AddChild(copy, container);
        particles->SetEmitterOffset(start.x, start.y);
        particles->SetVisible(false);
        pop->SetPosition(start.x, start.y);
        pop->SetVisible(false);
        particles->CreateEmitter();
        pop->CreateEmitter();

        // The path bulges right, never past the game area's right edge.
        const PointF corner = container->GlobalToLocal(static_cast<float>(services.screenWidth),
                                                       static_cast<float>(services.screenHeight));
        // The path has three points: the start, a middle point pathDx past the farther-right end
        // at half the height difference, and the target. Start x 100, target x 600, pathDx 150 and
        // a corner at 1024 give a middle x of 750.
        auto path = std::make_shared<PolygonF>();
        path->SetClosed(false);
        path->AddPoint(VertexPoint(start.x, start.y));
        path->AddPoint(VertexPoint(std::min(std::max(start.x, target.x) + pathDx, corner.x),
                                   start.y + (target.y - start.y) / 2.0f));
        path->AddPoint(VertexPoint(target.x, target.y));
        // With a positive smooth factor, the points are rebuilt as a smoothed curve from a copy of
        // the three, and the result is set open again.
        if (smoothFactor > 0) {
            const PolygonF points = *path;
            SmoothPath(points, *path, 0, 2, smoothFactor, false);
            path->SetClosed(false);
        }

        // The pop.
        ModifierPtr step = group->AddChild(ModifierDelay::Create(popDelay));
        step = step->AddChild(ModifierMethodParamRef<Layout, std::string>::Create(top, kHighlightTrack,
                                                                                  &Layout::OnCommandNoSender));
        step = step->AddChild(FadeTo(pop, 1.0f, popDuration));
        Modifier::InsertAfter(step, Show(pop, true));
        // The end of the pop.
        step = group->AddChild(ModifierDelay::Create(flightStart - popDuration));
        step = step->AddChild(FadeTo(pop, 0.0f, popDuration));
        step->AddChild(Show(pop, false));
        // The copy appears.
        step = group->AddChild(ModifierDelay::Create(popDelay));
        step = step->AddChild(FadeTo(copy, 1.0f, popDuration));
        Modifier::InsertAfter(step, Show(copy, true));
        // The flight.
        step = group->AddChild(ModifierDelay::Create(flightStart));
        ModifierPtr emitterPath =
            step->AddChild(MovingEmitter(ModifierLocationPolygonicPath::Create(particles, path, pathDuration, 1, 0)));
        Modifier::InsertAfter(emitterPath, ModifierLocationPolygonicPath::Create(copy, path, pathDuration, 1, 0));
        Modifier::InsertAfter(emitterPath, ScaleFromTo(copy, fromScale, toScale, pathDuration));
        // The turn step exists only for a copy lifted from a turned picture.
        if (drawn.rotation != 0.0f)
            Modifier::InsertAfter(emitterPath,
                                  ModifierRotation::Create(copy, drawn.rotation, 0.0f, pathDuration, GetEasingCurves(0)));
        Modifier::InsertAfter(emitterPath, FadeTo(particles, 1.0f, popDuration));
        Modifier::InsertAfter(emitterPath, Show(particles, true));
        // Arrival.
        step = emitterPath->AddChild(FadeTo(slot, 1.0f, 0));
        Modifier::InsertAfter(step, Show(slot, true));
        step = step->AddChild(ModifierLocationLine::Create(pop, target.x, target.y, 0, false, 0));
        ModifierPtr trailOut = step->AddChild(FadeTo(particles, 0.0f, trailAlphaOut));
        Modifier::InsertAfter(trailOut, FadeTo(pop, 1.0f, popDuration));
        Modifier::InsertAfter(trailOut, Show(pop, true));
        step = trailOut->AddChild(Show(particles, false));
        step = step->AddChild(ModifierDelay::Create(shineDelay));
        step = step->AddChild(FadeTo(pop, 0.0f, popDuration));
        step = step->AddChild(Show(pop, false));
        step = step->AddChild(ViewUpdateStep(this));
        last = step->AddChild(WithRemoval(Show(container, false)));

        // Advances the stagger for the next object that has a slot.
        popDelay -= popDelayStep;
        flightStart += pathDelay;
    }
    return last;
}

// Returns the view-update step that ends the flight. It hangs on the pop's end, or on a step one
// flight-time later when there is an inventory view. Returns null when there is no object or no
// floaters layer.
ModifierPtr Level::AnimObjectToInventory(TarnwoodObject* object)
{
    GameNode* floaters = object ? Floaters() : nullptr;
    if (!floaters)
        return nullptr;
    const GameServices& services = GameServices::Get();
    std::shared_ptr<ModifierGroup> flight = AnimTree::CreateSceneGroup("animObjectToInventory_" + object->GetName());
    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(flight, "blockInventoryUpdate_" + object->GetID());

    TarnwoodObject* slotObject = object;
    bool groupMode = false;
    bool firstPart = true;
    bool labelUpdate = false;
    // A part of a group shown as one entry flies to the parent's slot. firstPart is true when this
    // is the group's only used or found part, as with used 0 plus found 1. Only the first part
    // makes the slot grow and shine; later parts update the count label instead.
    if (object->IsPartOfGroup()) {
        TarnwoodObject* parent = object->GetGroupParent();
        if (parent && parent->IsShownAsGroupInInventory()) {
            slotObject = parent;
            groupMode = true;
            firstPart = parent->CountUsedChildren() + parent->CountFoundChildren() == 1;
            labelUpdate = !firstPart;
        }
    }

    const PointF start = ToLocal(floaters, object, 0.0f, 0.0f);
    ParticleEffect* particles = AddEffect(floaters, "PARTICLE_OBJECT_INVENTORY_TRAIL");
    particles->SetEmitterOffset(start.x, start.y);
    particles->SetAlpha(0.0f);
    particles->CreateEmitter();
    Sprite* copy = AddCopy(floaters, object->GetImage(), object->GetName() + "_COPY", start.x, start.y);

    // The pop; its end is where everything else attaches.
    ModifierPtr pop = group->AddChild(ScaleFromTo(copy, 1.0f, 1.5f, 300, kEaseBack));
    pop = pop->AddChild(ScaleFromTo(copy, 1.5f, 1.0f, 300, kEaseBack));
    ModifierPtr popEnd = pop->AddChild(ModifierDelay::Create(500));
    ModifierPtr attach = popEnd;

    Sprite* slot = slotObject->GetInventorySprite();
    // With no slot sprite, the copy just fades out where it is and is removed, and the trail
    // effect is discarded unused.
    if (!slot) {
        popEnd->AddChild(WithRemoval(MakeAlphaModifier(copy, 1.0f, 0.0f, 300)));
        particles->SetObsolete(true);
    } else {
        const PointF from = copy->GetPosition();
        const PointF to = ToLocal(copy->GetParent(), slot, 0.0f, 0.0f);
        const int ms = FlightTime(from, to);
        // third is 30% of the flight: for 1000 ms it is 300, so the copy starts fading after 300
        // ms and takes another 300 ms to vanish.
        const int third = static_cast<int>(std::lround(0.3 * ms));

        ModifierPtr move = popEnd->AddChild(ModifierLocationLine::Create(copy, from.x, from.y, to.x, to.y, ms));
        Modifier::InsertAfter(move, ScaleFromTo(copy, 1.0f, 0.0f, ms));
        Modifier::InsertAfter(move, ModifierDelay::Create(third))
            ->AddChild(WithRemoval(MakeAlphaModifier(copy, 1.0f, 0.0f, third)));

        ModifierPtr trail =
            popEnd->AddChild(MovingEmitter(ModifierLocationLine::Create(particles, from.x, from.y, to.x, to.y, ms)));
        ModifierPtr trailFade =
            Modifier::InsertAfter(trail, FadeTo(particles, 1.0f, GameServices::ConstantInt("INVENTORY_ANIM_TRAILALPHAIN")));
        trailFade = trailFade->AddChild(FadeTo(particles, 0.0f, GameServices::ConstantInt("INVENTORY_ANIM_TRAILALPHAOUT")));
        trailFade->AddChild(WithRemoval(Show(particles, false)));

        GameNode* view = services.getViewRoot ? services.getViewRoot(InventoryModel::Inventory) : nullptr;
        // wait is half the flight plus 200 ms, so a 1000 ms flight gives 700; the slot, shine and
        // label all appear after it.
        const int wait = ms / 2 + 200;
        if (firstPart) {
            const float scale = GameServices::ConstantFloat("INVENTORY_OBJECT_SCALE");
            // The slot overshoots to 1.2 times INVENTORY_OBJECT_SCALE and settles back in 150 ms.
            // Its alpha starts at 0, so the slot stays hidden until the wait ends.
            slot->SetAlpha(0.0f);
            ModifierPtr grow = popEnd->AddChild(ModifierDelay::Create(wait));
            grow = grow->AddChild(ScaleFromTo(slot, 0.0f, 1.2f * scale, 300));
            Modifier::InsertAfter(grow, MakeAlphaModifier(slot, 0.0f, 1.0f, 300));
            grow->AddChild(ScaleFromTo(slot, 1.2f * scale, scale, 150));

            auto* background = dynamic_cast<Sprite*>(view ? view->FindChild("SPRITE_BACKGROUND", true) : nullptr);
            if (!background) {
                LogSkip("the inventory view has no \"SPRITE_BACKGROUND\" for the slot shine");
            } else {
                const PointF centre = ToLocal(background, slot, 0.5f * slot->GetWidth(), 0.5f * slot->GetHeight());
                ParticleEffect* shine = AddEffect(background, "PARTICLE_OBJECT_INVENTORY_SHINE");
                shine->SetPosition(centre.x, centre.y);
                shine->SetAlpha(0.0f);
                shine->CreateEmitter();
                ModifierPtr step = popEnd->AddChild(ModifierDelay::Create(wait));
                step = step->AddChild(FadeTo(shine, 1.0f, 300));
                step = step->AddChild(ModifierDelay::Create(400));
                step->AddChild(WithRemoval(FadeTo(shine, 0.0f, 300)));
            }
        }
        Label* label = slotObject->GetInventoryCountLabel();
        if (label && labelUpdate) {
            // The old count fades and shrinks over a time scaled by its alpha: a fully shown label
            // takes 300 ms, a half-faded one 150 ms.
            const int shrink = static_cast<int>(std::lround(300.0 * label->GetAlpha()));
            group->AddChild(FadeTo(label, 0.0f, shrink));
            group->AddChild(ScaleFromTo(label, label->GetScaleX(), 0.0f, shrink));
        }
        if (label && groupMode) {
            // A label animation still running from an earlier part is cancelled by name before a
            // new one is made under the same name.
            AnimTree::CancelNamed("animInventoryLabelIn");
            // Only the first part hides the label; for a later part the label is already fading
            // from its current alpha.
            if (!labelUpdate)
                label->SetAlpha(0.0f);
            std::shared_ptr<ModifierGroup> labelIn = ModifierGroup::CreateIn(popEnd, "animInventoryLabelIn");
            ModifierPtr step = labelIn->AddChild(ModifierDelay::Create(wait));
            step = step->AddChild(ScaleFromTo(label, 0.0f, 1.2f, 300));
            Modifier::InsertAfter(step, MakeAlphaModifier(label, 0.0f, 1.0f, 300));
            step->AddChild(ScaleFromTo(label, 1.2f, 1.0f, 150));
        }
        if (view) {
            // With an inventory view the update waits for the whole flight. Any running
            // factor-close animation is cancelled, and the inventory button animation, when its
            // service exists, hangs on that step.
            AnimTree::CancelNamed("animInventoryFactorClose");
            attach = popEnd->AddChild(ModifierDelay::Create(ms));
            if (services.createInventoryButtonAnimation)
                services.createInventoryButtonAnimation(attach);
        }
    }
    return attach->AddChild(ViewUpdateStep(this));
}

// flies is counted before any check, so it grows even when no flight is built. Returns the
// container's removal step, or null when there is no object or no floaters layer.
ModifierPtr Level::AnimObjectToHintButton(TarnwoodObject* object)
{
    ++flies;
    GameNode* floaters = object ? Floaters() : nullptr;
    if (!floaters)
        return nullptr;
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("AnimObjectToHintButton_" + object->GetName());

    GameNode* container = AddContainer(floaters);
    const PointF start = ToLocal(container, object, 0.0f, 0.0f);
    auto* copy = new Sprite();
    copy->SetImage(object->GetImage());
    copy->SetName(object->GetName() + "_COPY");
    copy->SetPosition(start.x, start.y);
    copy->RelocateAnchorPoint(kAnchorCentre);
    TrailSettings settings;
    settings.timePoll = 0.02f;
    settings.timeLife = 0.2f;
    settings.radiusStart = 7.0f;
    settings.radiusEnd = 3.0f;
    settings.alphaStart = 0.7f;
    settings.alphaEnd = 0.0f;
    settings.blend = "blend";
    settings.colorStart = Color(0xFFFFFFFFu);
    settings.colorEnd = Color(0xFFFFFFFFu);
    GameNode::AddChild(new Trail(settings, copy), container);
    ParticleEffect* particles = AddEffect(container, "PARTICLE_OBJECT_INVENTORY_TRAIL");
    particles->SetEmitterOffset(start.x, start.y);
    particles->SetVisible(false);
    particles->CreateEmitter();
    GameNode::AddChild(copy, container);

    // The first meter place not shown yet; the fifth when all are taken.
    GameNode* front = GameSceneNode("NODE_UI_FRONT");
    int place = 4;
    // Example: meters 0 and 1 visible, meter 2 hidden and a FIREFLY2 button present give place 2.
    // A hidden meter without its button falls back to 4, as does an absent NODE_UI_FRONT.
    for (int i = 0; front && i < 5; ++i) {
        GameNode* meter = front->FindChild("FIREFLY_METER" + std::to_string(i), true);
        if (meter && meter->IsVisible())
            continue;
        place = front->FindChild("FIREFLY" + std::to_string(i), true) ? i : 4;
        break;
    }
    auto* meter = dynamic_cast<Sprite*>(front ? front->FindChild("FIREFLY_METER" + std::to_string(place), true) : nullptr);
    auto* button = dynamic_cast<Button*>(front ? front->FindChild("FIREFLY" + std::to_string(place), true) : nullptr);
    if (!meter || !button)
        LogSkip("the firefly meter place " + std::to_string(place) + " lacks its meter or button");
    // Both are made visible but transparent, so the place is taken now and fades in only at the
    // flight's end.
    for (Sprite* shown : {static_cast<Sprite*>(meter), static_cast<Sprite*>(button)}) {
        if (shown) {
            shown->SetVisible(true);
            shown->SetAlpha(0.0f);
        }
    }

    const PointF from = copy->GetPosition();
    // Without a button the target is the start, so FlightTime gives 0.
    const PointF to = button ? container->GlobalToLocal(button->GetGlobalX(), button->GetGlobalY()) : from;
    const int ms = FlightTime(from, to);
    // A 900 ms flight gives 450, so the copy fades out over the second half while it shrinks.
    const int half = static_cast<int>(std::lround(ms / 2.0));

    ModifierPtr popEnd = group->AddChild(ScaleFromTo(copy, 1.0f, 1.5f, 300, kEaseBack));
    popEnd = popEnd->AddChild(ScaleFromTo(copy, 1.5f, 1.0f, 300, kEaseBack));

    const int trailFade = GameServices::ConstantInt("HINT_ANIM_TRAILALPHA_DURATION");
    ModifierPtr trail =
        popEnd->AddChild(MovingEmitter(ModifierLocationLine::Create(particles, from.x, from.y, to.x, to.y, ms)));
    Modifier::InsertAfter(trail, Show(particles, true));
    Modifier::InsertAfter(trail, FadeTo(particles, 1.0f, trailFade));
    trail->AddChild(FadeTo(particles, 0.0f, trailFade))->AddChild(Show(particles, false));

    ModifierPtr move = popEnd->AddChild(ModifierLocationLine::Create(copy, from.x, from.y, to.x, to.y, ms));
    Modifier::InsertAfter(move, ScaleFromTo(copy, 1.0f, 0.0f, ms));
    Modifier::InsertAfter(move, ModifierDelay::Create(half))->AddChild(MakeAlphaModifier(copy, 1.0f, 0.0f, half));
    ModifierPtr step = move->AddChild(Show(copy, false));
    if (button && meter) {
        // On arrival the button is enabled and both parts of the meter place jump to full alpha.
        step = step->AddChild(ModifierMethodParam<Button, bool>::Create(button, true, &Button::SetEnabled));
        step = step->AddChild(FadeTo(button, 1.0f, 0));
        Modifier::InsertAfter(step, FadeTo(meter, 1.0f, 0));
    }
    // OnFireflyCollected runs after arrival even when the meter place lacked its meter or button.
    step = step->AddChild(ModifierGuiMethod::Create(this, &FireflyCollectedOf));
    return step->AddChild(WithRemoval(Show(container, false)));
}

namespace {

// The two use feedbacks differ only in their names, nodes and timings.
struct UseFeedback
{
    // correct picks which effects are built. group, layoutAnimation and suffix build the
    // scene-group name and the layout animation name; object "KEY" used correctly gives
    // "UsedCorrectly_KEY_blocking".
    bool correct;
    const char* group;
    const char* layoutAnimation;
    const char* suffix;
};

// Starts the layout animation at once and builds the effects at the mouse position. Returns the
// scene group, or null when there is no object, no floaters layer or no top layout.
std::shared_ptr<ModifierGroup> AnimObjectUsed(TarnwoodObject* object, const std::string& function,
                                              const UseFeedback& kind)
{
    Layout* top = Layout::GetTopLayout();
    GameNode* floaters = object ? Floaters() : nullptr;
    if (!floaters || !top) {
        if (!top)
            LogSkip("the use feedback has no top layout");
        return nullptr;
    }
    const std::string name = object->GetName();
    std::shared_ptr<ModifierGroup> sceneGroup = AnimTree::CreateSceneGroup(kind.group + name);
    const std::string animation = kind.layoutAnimation + name + kind.suffix;
    top->animationStart(animation);

    GameNode* container = AddContainer(floaters);
    // For a correct use the container starts hidden and the group's first step shows it; for an
    // incorrect use it is shown at once.
    container->SetVisible(!kind.correct);
    const GameServices& services = GameServices::Get();
    const PointF mouse = services.getMousePosition ? services.getMousePosition() : PointF();
    const PointF at = container->GlobalToLocal(mouse.x, mouse.y);

    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(sceneGroup, std::string());
    ModifierPtr appear;
    const auto addEffect = [&](const char* resource) {
        ParticleEffect* effect = AddEffect(container, resource);
        effect->SetPosition(at.x, at.y);
        effect->CreateEmitter();
        return effect;
    };
    // The function is looked up on the layout's script table before any step runs.
    const LuaVar scriptFunction = top->GetLuaSelf().Get(function);
    if (kind.correct) {
        ParticleEffect* vortex = addEffect("PARTICLE_OBJECT_USED_VORTEX");
        ParticleEffect* shine = addEffect("PARTICLE_OBJECT_USED_SHINE");
        const std::shared_ptr<ObjectLocationData>& record = object->GetInventoryData();
        if (!record)
            LogSkip("object " + object->GetID() + " has no inventory record for its copy");
        // Without an inventory record the copy gets no image, but its steps still run.
        Sprite* copy = AddCopy(container, record ? record->GetImage() : nullptr, name + "_COPY", at.x, at.y);
        group->AddChild(Show(container, true));
        for (auto* effect : {static_cast<Sprite*>(shine), static_cast<Sprite*>(vortex)}) {
            group->AddChild(FadeTo(effect, 1.0f, 150));
            group->AddChild(ScaleFromTo(effect, 0.3f, 1.0f, 150));
        }
        group->AddChild(FadeTo(copy, 1.0f, 150));
        appear = group->AddChild(ScaleFromTo(copy, 0.5f, 1.5f, 150));
        // For a correct use, everything appears in 150 ms, holds 800 ms after the copy's grow,
        // then fades and shrinks in 350 ms.
        ModifierPtr vanishAt = appear->AddChild(ModifierDelay::Create(800));
        vanishAt->AddChild(FadeTo(copy, 0.0f, 350));
        vanishAt->AddChild(ScaleFromTo(copy, 1.5f, 0.5f, 350));
        for (auto* effect : {static_cast<Sprite*>(shine), static_cast<Sprite*>(vortex)}) {
            vanishAt->AddChild(FadeTo(effect, 0.0f, 350));
            vanishAt->AddChild(ScaleFromTo(effect, 1.0f, 0.3f, 350));
        }
    } else {
        ParticleEffect* negative = addEffect("PARTICLE_OBJECT_USED_SHINE_NEGATIVE");
        group->AddChild(FadeTo(negative, 1.0f, 150));
        appear = group->AddChild(ScaleFromTo(negative, 0.3f, 1.0f, 150));
        ModifierPtr vanishAt = appear->AddChild(ModifierDelay::Create(800));
        vanishAt->AddChild(FadeTo(negative, 0.0f, 500));
        // An incorrect use finishes the layout animation and removes the container within its own
        // chain, so only the script step follows the group.
        ModifierPtr end = vanishAt->AddChild(ScaleFromTo(negative, 1.0f, 0.3f, 500));
        end = end->AddChild(ModifierMethodParamRef<Layout, std::string>::Create(top, animation, &Layout::animationFinish));
        end = end->AddChild(Show(container, false));
        end->AddChild(ModifierObsolete::Create(container));
    }
    // After the whole group: the layout's script, then (when used correctly)
    // the end of the blocking animation and the container's removal.
    ModifierPtr step = group;
    // step becomes the script step when the layout has that function; a missing function is logged
    // only when a name was given.
    if (scriptFunction.IsFunction())
        step = Modifier::AddChildBase(step, ModifierLuaFunction::Create(top, scriptFunction));
    else if (!function.empty())
        LogSkip("layout " + top->GetLayoutID() + " has no script function \"" + function + "\"");
    if (kind.correct) {
        const auto finish = ModifierMethodParamRef<Layout, std::string>::Create(top, animation, &Layout::animationFinish);
        // With no script step, finish is attached to the group through AddChildBase, as the script
        // step would be. Otherwise it follows the script step, so the blocking animation ends
        // after the script.
        step = step == group ? Modifier::AddChildBase(group, finish) : step->AddChild(finish);
        step = step->AddChild(Show(container, false));
        step->AddChild(ModifierObsolete::Create(container));
    }
    return sceneGroup;
}

} // namespace

std::shared_ptr<ModifierGroup> Level::AnimObjectUsedCorrect(TarnwoodObject* object, const std::string& function)
{
    return AnimObjectUsed(object, function, {true, "AnimObjectUsedCorrect_", "UsedCorrectly_", "_blocking"});
}

std::shared_ptr<ModifierGroup> Level::AnimObjectUsedIncorrect(TarnwoodObject* object, const std::string& function)
{
    return AnimObjectUsed(object, function, {false, "AnimObjectUsedIncorrect_", "UsedIncorrectly_", ""});
}

// Always returns parent. Without a parent or node nothing is added. Otherwise the effect is shown,
// lives for duration ms and is then made obsolete. It carries the object's name so RemoveSparkle
// can find it.
ModifierPtr Level::AddSparkleParticle(const ModifierPtr& parent, GameNode* node, int duration, float x, float y,
                                      const std::string& name)
{
    if (!parent || !node)
        return parent;
    ParticleEffect* effect = AddEffect(node, "PARTICLE_LAYOUT_SPARKLE");
    effect->SetPosition(x, y);
    effect->SetVisible(false);
    effect->SetName(name);
    effect->CreateEmitter();
    ModifierPtr step = parent->AddChild(Show(effect, true));
    step = step->AddChild(ModifierDelay::Create(duration));
    step->AddChild(ModifierObsolete::Create(effect));
    return parent;
}
