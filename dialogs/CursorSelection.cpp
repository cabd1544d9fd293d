/*
 * Shows the picture of the object the cursor holds. The view's constructor builds a node tree from
 * blueprints through the game services, puts a cursor-object node under its items node and
 * attaches the tree to the game scene's drag-items layer. Update then positions, shows or hides
 * the tree from the cursor properties, and the destructor marks it obsolete. CursorSelection owns
 * at most one view and replaces it on CreateView.
 */
#include "dialogs/CursorSelection.h"

#include "dialogs/TarnwoodCursorProperties.h"
#include "engine/platform/Log.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"
#include "game/GameServices.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

using namespace Ov2;

CursorSelectionView::CursorSelectionView(CursorSelection* owner) : m_Owner(owner)
{
    GameServices& services = GameServices::Get();
    // Without a createObject service m_Root stays null, and the view does nothing, since Update
    // returns at once.
    if (services.createObject)
        m_Root = services.createObject("DEFAULT_CURSORSELECTION");
    if (!m_Root) {
        LogPrintf("CursorSelectionView: no blueprint \"DEFAULT_CURSORSELECTION\"\n");
        return;
    }
    m_Items = m_Root->FindChild("NODE_ITEMS", true);
    if (!m_Items)
        LogPrintf("CursorSelectionView: \"DEFAULT_CURSORSELECTION\" has no \"NODE_ITEMS\"\n");
    else if (SmartPtr<GameNode> holder = services.createObject("DEFAULT_CURSOROBJECT"))
        GameNode::AddChild(holder.Get(), m_Items);
    GameNode* scene = GameServices::GameScene();
    // Without a scene or a drag-items layer the tree is built but never attached.
    if (GameNode* layer = GetDragItemsNode(scene))
        GameNode::AddChild(m_Root.Get(), layer);
}

CursorSelectionView::~CursorSelectionView()
{
    // The tree is marked obsolete here, not detached.
    if (m_Root)
        m_Root->SetObsolete(true);
}

GameNode* CursorSelectionView::GetDragItemsNode(GameNode* root)
{
    return root ? root->FindChild("NODE_DRAGITEMS", true) : nullptr;
}

void CursorSelectionView::Update(const TarnwoodCursorProperties& properties)
{
    if (!m_Root)
        return;
    TarnwoodObject* held = properties.GetSelection();
    if (!held) {
        m_Root->SetVisible(false);
        return;
    }
    m_Root->SetVisible(properties.m_SelectionVisible);
    m_Root->SetPosition(properties.m_X + properties.m_SelectionOffsetX,
                        properties.m_Y + properties.m_SelectionOffsetY);
    auto* sprite = dynamic_cast<Sprite*>(m_Root->FindChild("SPRITE_OBJECT", true));
    const std::shared_ptr<ObjectLocationData>& record = held->GetInventoryData();
    // An object without inventory record (a script's choice) shows no picture.
    if (!sprite || !record)
        return;
    const std::shared_ptr<Image> image = record->GetImage();
    // Alpha and scale are set only when the held picture changes; the same image returns early.
    if (image == sprite->GetImage())
        return;
    sprite->SetImage(image);
    sprite->SetAlpha(record->alpha);
    sprite->SetScale(GameServices::ConstantFloat("CURSOR_SELECTION_SCALE"));
}

void CursorSelection::CreateView()
{
    // Resetting first lets the old view's destructor mark its tree obsolete before the new view
    // builds and attaches its own.
    m_View.reset();
    m_View = std::make_shared<CursorSelectionView>(this);
}
