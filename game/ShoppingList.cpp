/*
 * The shopping list model. Create gives every level object this list as its owner. OnEvent adds an
 * object when it switches to HIDDEN or ACTIVE and the grouping rules allow it, removes it on any
 * other state, handles the scroll events, and always finishes by running the scroll animation. The
 * first listing also fades in the heading label.
 */
#include "game/ShoppingList.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/Sprite.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/GameServices.h"
#include "game/Level.h"
#include "game/ShoppingListView.h"
#include "game/TarnwoodObject.h"

#include <cmath>

using namespace Ov2;

ShoppingList::ShoppingList(const InventoryData& description, Level* level) : InventoryBase(description, level)
{
    objectScale = GameServices::ConstantFloat("SHOPPINGLIST_OBJECT_SCALE");
}

std::shared_ptr<ShoppingList> ShoppingList::Create(const InventoryData& description, Level* level)
{
    // Built first and then wired, so each object gets the address of the finished list.
    auto list = std::make_shared<ShoppingList>(description, level);
    ShoppingList* self = list.get();
    self->ForEachLevelObject(
        [self](TarnwoodObject& object, const std::shared_ptr<ObjectLocationData>&) { object.SetShoppingList(self); });
    return list;
}

void ShoppingList::CreateView()
{
    view = std::make_shared<ShoppingListView>(this);
    // The view is set up before it is handed to the ViewManager, and it counts remaining parts
    // only after that.
    view->Init();
    if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
        views->AddView(view);
    view->SetCountsRemaining(true);
}

namespace {

// Whether a HIDDEN or ACTIVE object belongs on the list: a part shows unless
// its parent shows as a group, a parent only when it does.
bool Listed(const TarnwoodObject& object)
{
    if (object.IsPartOfGroup()) {
        TarnwoodObject* parent = object.GetGroupParent();
        // A part is listed only when its parent exists and is not shown as a group. A group is
        // listed only when it is shown as a group. Anything else is always listed.
        return parent && !parent->IsShownAsGroupInShoppingList();
    }
    if (object.IsGroup())
        return object.IsShownAsGroupInShoppingList();
    return true;
}

} // namespace

void ShoppingList::FadeInHeading()
{
    GameNode* scene = GameServices::GameScene();
    auto* heading = dynamic_cast<Sprite*>(scene ? scene->FindChild("LABEL_ITEMSTOFIND", true) : nullptr);
    // Only a heading still at alpha 0 (within 0.001) is faded. A missing or already visible
    // heading is left alone.
    if (!heading || std::fabs(heading->GetAlpha()) > 0.001f)
        return;
    // While the level loads, the heading appears at once with no animation.
    if (level && level->loading) {
        heading->SetAlpha(1.0f);
        return;
    }
    // The named group marks a fade in progress, so repeated events start only one.
    if (AnimTree::FindModifier("FadeInItemsToFindLabel"))
        return;
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("FadeInItemsToFindLabel");
    group->AddChild(ModifierAlpha::Create(heading, 1.0f, GameServices::ConstantInt("DIALOG_FADE_TIME")));
}

void ShoppingList::OnEvent(Event& event)
{
    switch (event.GetType()) {
    case EVENT_OBJECT_STATESWITCHED: {
        // A script may throw this event with any parameters.
        TarnwoodObject* object = level && Event::HasParameter(event, "object")
                                     ? level->GetObject(Event::GetParameter(event, "object"))
                                     : nullptr;
        // Objects without inventory data never enter the list.
        if (!object || !object->GetInventoryData())
            break;
        // The hold keeps the object alive while adding or removing it runs further code.
        SmartPtr<GameNode> hold(object);
        const int state = object->GetState();
        // HIDDEN and ACTIVE mean still to be found. An object already listed or filtered out by
        // Listed is not added twice.
        if (state == HIDDEN || state == ACTIVE) {
            FadeInHeading();
            if (!Contains(*object) && Listed(*object))
                AddObject(object, false);
        } else if (Contains(*object)) {
            RemoveObject(object);
        }
        break;
    }
    case EVENT_SHOPPINGLIST_SCROLLINC:
        ScrollInc();
        break;
    case EVENT_SHOPPINGLIST_SCROLLDEC:
        ScrollDec();
        break;
    default:
        break;
    }
    // This runs after every event, including ones the switch ignores.
    AnimateScroll();
}
