// Level: object animations.
#include "engine/scene/Modifier.h"
#include "game/Level.h"

using namespace Ov2;

ModifierPtr Level::AnimObjectsToShoppingList()
{
    for (const auto& item : flyQueue.Items())
        if (Sprite* sprite = item.second->GetShoppingListSprite())
            sprite->SetVisible(true);
    RequestViewUpdate();
    return nullptr;
}

ModifierPtr Level::AnimObjectToInventory(TarnwoodObject*)
{
    RequestViewUpdate();
    return nullptr;
}

ModifierPtr Level::AnimObjectToHintButton(TarnwoodObject*)
{
    ++flies;
    OnFireflyCollected();
    return nullptr;
}

std::shared_ptr<ModifierGroup> Level::AnimObjectUsedCorrect(TarnwoodObject*, const std::string&)
{
    return nullptr;
}

std::shared_ptr<ModifierGroup> Level::AnimObjectUsedIncorrect(TarnwoodObject*, const std::string&)
{
    return nullptr;
}

ModifierPtr Level::AddSparkleParticle(const ModifierPtr& parent, GameNode*, int, float, float, const std::string&)
{
    return parent;
}
