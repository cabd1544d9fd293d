/*
 * Reads a player's name from a property node or a Lua table and writes it back as an untyped
 * "name" value; Player also sets the node's type to "Player" before writing.
 */
#include "engine/script/Player.h"

#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

namespace Ov2 {

AbstractPlayer::~AbstractPlayer() = default;

void AbstractPlayer::SetupFromProperties(const PropertyNode* node)
{
    // Without a "name" child, the name keeps its previous value.
    if (node && node->HasChild("name"))
        m_Name = node->GetString("name");
}

void AbstractPlayer::SetupFromLua(const LuaVar& table)
{
    table.GetString("name", m_Name);
}

void AbstractPlayer::SaveToProperties(PropertyNode& node) const
{
    node.AddValue(PropertyValue::FromString("name", m_Name, true));
}

void AbstractPlayer::SaveData(PropertyNode&) const {}

void AbstractPlayer::LoadData(const PropertyNode*) {}

void AbstractPlayer::OnDeselect() {}

const char* const Player::kTypeName = "Player";

void Player::SaveToProperties(PropertyNode& node) const
{
    node.SetType(kTypeName);
    AbstractPlayer::SaveToProperties(node);
}

} // namespace Ov2
