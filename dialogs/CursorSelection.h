#pragma once
// The held object's picture at the mouse: the level's model and its node
// tree in the game scene's "NODE_DRAGITEMS" layer. The cursor manager moves
// and restyles the picture every frame.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/scene/GameNode.h"

#include <memory>

class CursorSelection;
class TarnwoodCursorProperties;

class CursorSelectionView : public Ov2::BaseObject
{
public:
    // Builds the tree from "DEFAULT_CURSORSELECTION" with a
    // "DEFAULT_CURSOROBJECT" under its "NODE_ITEMS" and hangs it in the game
    // scene. A blueprint without "NODE_ITEMS" is logged and left unfilled.
    explicit CursorSelectionView(CursorSelection* owner);
    ~CursorSelectionView() override;

    // The first "NODE_DRAGITEMS" below the root; null when none.
    static Ov2::GameNode* GetDragItemsNode(Ov2::GameNode* root);

    // Shows the held object of the properties at the mouse plus the
    // selection offset; hides the picture when nothing is held.
    void Update(const TarnwoodCursorProperties& properties);

    Ov2::GameNode* GetRoot() const { return m_Root.Get(); }

private:
    CursorSelection* m_Owner;
    Ov2::SmartPtr<Ov2::GameNode> m_Root;
    Ov2::GameNode* m_Items = nullptr;
};

class CursorSelection : public Ov2::BaseObject
{
public:
    ~CursorSelection() override = default;

    // A new view in place of the previous one.
    void CreateView();
    std::shared_ptr<CursorSelectionView> GetView() const { return m_View; }

private:
    std::shared_ptr<CursorSelectionView> m_View;
};
