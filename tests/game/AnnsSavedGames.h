#pragma once
// The players and saved games of one player, Ann, as the game reaches them
// through the application and writes them.

#include "engine/core/app/Application.h"
#include "engine/core/base/MessageSender.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerManager.h"
#include "game/GameServices.h"

#include <memory>
#include <string>

namespace test {

// An application that holds only its players.
class PlayersOnlyApplication : public Ov2::Application
{
public:
    explicit PlayersOnlyApplication(const std::shared_ptr<Ov2::PlayerManager>& players)
        : Ov2::Application(std::string())
    {
        m_PlayerManager = players;
    }
};

// Ann, of version "1.0", the current player of the application; the game
// saves in that version. The caller resets gApplication.
inline std::shared_ptr<Ov2::PlayerManager> UseAnnsPlayers()
{
    GameServices::Get().getSaveVersion = [] { return "1.0"; };
    auto players = std::make_shared<Ov2::PlayerManager>("1.0", std::make_shared<Ov2::ObjectFactory>());
    players->GetPlayers().PushBack(std::make_shared<Ov2::Player>("Ann"));
    players->SetCurrentPlayerDirect(players->GetPlayers()[0]);
    // The application's making replaces these.
    const auto readFrameAlpha = Ov2::SceneServices::Get().readFrameAlpha;
    const std::shared_ptr<Ov2::MessageSender> sender = Ov2::GetMainMessageSender();
    Ov2::gApplication = std::make_shared<PlayersOnlyApplication>(players);
    Ov2::SceneServices::Get().readFrameAlpha = readFrameAlpha;
    Ov2::SetMainMessageSender(sender);
    return players;
}

} // namespace test
