/*
 * Wraps the inventory list in a panel that slides between a closed place and an open place, both
 * taken from the view when CreateView runs. Create ties the level's listed objects to the
 * inventory. The toggle button posts an inventory-toggle event through OnClickToggle, and
 * SetOpened queues a delayed slide in the "InventoryAnimations" group. Load restores the opened
 * flag and replays it as an immediate slide.
 */
#include "game/Inventory.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/script/Property.h"
#include "engine/scene/GuiMethod.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/GameServices.h"
#include "game/InventoryView.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

Inventory::Inventory(const InventoryData& description, Level* level) : InventoryBase(description, level)
{
    objectScale = GameServices::ConstantFloat("INVENTORY_OBJECT_SCALE");
}

std::shared_ptr<Inventory> Inventory::Create(const InventoryData& description, Level* level)
{
    auto inventory = std::make_shared<Inventory>(description, level);
    Inventory* self = inventory.get();
    self->ForEachLevelObject([self](TarnwoodObject& object, const std::shared_ptr<ObjectLocationData>& record) {
        object.SetInventoryData(record);
        object.SetInventory(self);
        object.SetName(object.GetID());
    });
    return inventory;
}

void Inventory::CreateView()
{
    view = std::make_shared<InventoryView>(this);
    view->Init();
    if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
        views->AddView(view);
    if (auto* toggle = dynamic_cast<iGuiMethod*>(view->GetToggleButton())) {
        toggle->SetTarget(this);
        toggle->m_NativeFunction = &Inventory::OnClickToggle;
    }
    if (GameNode* panel = view->GetRoot()) {
        // Without a panel the closed place keeps its previous values. Example: closedY 700 and a
        // view height of 150 give openY 550.
        closedX = panel->GetX();
        closedY = panel->GetY();
    }
    openX = closedX;
    openY = closedY - view->GetDimensions().height;
    view->SetCountsRemaining(false);
}

int Inventory::OnClickToggle(BaseObject* target, BaseObject*)
{
    auto* inventory = dynamic_cast<Inventory*>(target);
    if (!inventory)
        return 0;
    const auto& fireflyState = GameServices::Get().getFireflyState;
    const int firefly = fireflyState ? fireflyState() : -1;
    // With no state hook (-1), clicks always pass. Otherwise only states 1 to 3 (idle, shake,
    // movement) pass, and state 0 or any flying state swallows the click.
    if (firefly >= 0 && (firefly < 1 || firefly > 3))
        return 0;
    if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->Post(Event::CreateForInventory(EVENT_INVENTORY_TOGGLE, inventory->name), "Inventory::OnClickToggle",
                     ".\\game\\Inventory", 106);
    return 0;
}

GameNode* Inventory::GetInventoryNode(GameNode* sprite)
{
    return sprite ? sprite->FindChild("NODE_INVENTORY", true) : nullptr;
}

void Inventory::SetOpened(int delay, bool open)
{
    // The flag changes even when no panel exists, so Save still records the request.
    opened = open;
    GameNode* panel = view ? view->GetRoot() : nullptr;
    if (!panel)
        return;
    if (std::shared_ptr<AnimTree> tree = AnimTree::GetApplicationTree())
        tree->OnNodeRemoved(panel);
    // Slides share one "InventoryAnimations" group, reused when it exists and otherwise made in
    // the game scene group. Each call adds a delay of the given ms and hangs the slide after it.
    std::shared_ptr<ModifierGroup> animations = AnimTree::FindModifier("InventoryAnimations");
    if (!animations)
        animations = ModifierGroup::CreateIn(GameServices::GameSceneGroup(), "InventoryAnimations");
    ModifierPtr wait = animations->AddChild(ModifierDelay::Create(delay));
    if (open)
        AnimateOpen(wait);
    else
        AnimateClose(wait);
}

namespace {

// The slide of the panel root to the target under its own named group, made
// the parent's successor.
void Slide(GameNode& panel, const ModifierPtr& parent, const char* name, float targetX, float targetY)
{
    // Cancelling both names first keeps an open and a close from running together; the newest call
    // wins.
    AnimTree::CancelNamed("animInventoryClose");
    AnimTree::CancelNamed("animInventoryOpen");
    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(nullptr, name);
    Modifier::AddChildBase(parent, group);
    const float x = panel.GetX();
    const float y = panel.GetY();
    // The longer axis sets the time: from (0, 700) to (0, 550) the distance is 150, turned into ms
    // at INVENTORY_OPENCLOSE_SPEED. At 0 ms no line modifier is added and the panel stays put.
    const float distance = std::max(std::fabs(targetX - x), std::fabs(targetY - y));
    const int duration = GameServices::DurationAtSpeed(distance, "INVENTORY_OPENCLOSE_SPEED");
    if (duration > 0)
        group->AddChild(ModifierLocationLine::Create(&panel, x, y, targetX, targetY, duration));
}

// Never backwards along the axis from closed to open.
float OpenTarget(float open, float closed, float current)
{
    // Example: open 550, closed 700. At current 600 the target is 550, but at 500, already past
    // open, it stays 500, so the panel is not pulled back.
    return open >= closed ? std::max(open, current) : std::min(open, current);
}

} // namespace

void Inventory::AnimateOpen(const ModifierPtr& parent)
{
    GameNode& panel = *view->GetRoot();
    Slide(panel, parent, "animInventoryOpen", OpenTarget(openX, closedX, panel.GetX()),
          OpenTarget(openY, closedY, panel.GetY()));
}

void Inventory::AnimateClose(const ModifierPtr& parent)
{
    Slide(*view->GetRoot(), parent, "animInventoryClose", closedX, closedY);
}

void Inventory::Save(PropertyNode& node) const
{
    node.AddBool("opened", opened, false);
    InventoryBase::Save(node);
}

void Inventory::Load(const PropertyNode& node)
{
    InventoryBase::Load(node);
    bool open = opened;
    // Any saved string other than "false" means open; with no value the current flag stays. The
    // panel then slides with no delay.
    if (std::shared_ptr<PropertyValue> value = node.GetValue("opened"))
        open = value->GetString() != "false";
    SetOpened(0, open);
}
