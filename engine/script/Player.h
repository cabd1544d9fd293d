#pragma once
// Player profiles. The game derives its own profile; the engine's Player
// is the profile of a build without the game, so that its player list can
// be read back.

#include "engine/core/base/BaseObject.h"
#include "engine/script/ObjectFactory.h"

#include <string>

namespace Ov2 {

class LuaVar;
class PropertyNode;

class AbstractPlayer : public BaseObject {
public:
    // The player list holds players of every class derived from this one.
    using PlayerFileKind = AbstractPlayer;

    AbstractPlayer() = default;
    explicit AbstractPlayer(const std::string& name) : m_Name(name) {}
    ~AbstractPlayer() override;

    // "name", when present. The node may be null.
    virtual void SetupFromProperties(const PropertyNode* node);
    // The table's field "name".
    virtual void SetupFromLua(const LuaVar& table);
    // Adds the untyped value "name". A subclass also names the node's type
    // after its class, so that the object factory can make it again.
    virtual void SaveToProperties(PropertyNode& node) const;
    // The node "player" of the profile file; nothing here.
    virtual void SaveData(PropertyNode& node) const;
    // The node "player" of the profile file (may be null); nothing here.
    virtual void LoadData(const PropertyNode* node);
    // Called when the player stops being the current player.
    virtual void OnDeselect();

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

private:
    std::string m_Name;
};

// The engine's own profile: just the name, saved under the type "Player".
class Player : public AbstractPlayer {
public:
    static const char* const kTypeName;

    using AbstractPlayer::AbstractPlayer;

    void SaveToProperties(PropertyNode& node) const override;

    class _Factory : public SetupSharedFactory<Player> {};
};

} // namespace Ov2
