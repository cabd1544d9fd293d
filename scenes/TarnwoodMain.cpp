#include "scenes/TarnwoodMain.h"

#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/app/GameSettings.h"
#include "engine/core/base/TaskManager.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "dialogs/TarnwoodPainter.h"
#include "game/SpriteExt.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/AudioManager.h"
#include "scenes/TarnwoodButton.h"
#include "scenes/TarnwoodSound.h"
#include "scenes/StoryServices.h"
#include "scenes/TarnwoodSoundManager.h"

using namespace Ov2;

TarnwoodMain::TarnwoodMain(const std::string& manifestPath) : Application(manifestPath) {}

TarnwoodMain::~TarnwoodMain()
{
    m_AudioManager.reset();
}

std::shared_ptr<TarnwoodMain> TarnwoodMain::GetInstance()
{
    return std::dynamic_pointer_cast<TarnwoodMain>(gApplication);
}

std::shared_ptr<AudioManager> TarnwoodMain::GetAudioManager()
{
    const std::shared_ptr<TarnwoodMain> main = GetInstance();
    return main ? main->m_AudioManager : nullptr;
}

void TarnwoodMain::RegisterFactories()
{
    Application::RegisterFactories();
    RegisterGameFactories(*m_ObjectFactory);
    m_ObjectFactory->RegisterSharedFactory(TarnwoodPlayer::kTypeName, std::make_shared<TarnwoodPlayer::_Factory>());
    m_ObjectFactory->RegisterSharedFactory(TarnwoodScoreEntry::kTypeName,
                                           std::make_shared<TarnwoodScoreEntry::_Factory>());
    m_ObjectFactory->RegisterSharedFactory(TarnwoodPainter::kTypeName, std::make_shared<TarnwoodPainter::_Factory>());
    m_ObjectFactory->RegisterSharedFactory("TarnwoodSound", std::make_shared<ResourceTarnwoodSound::_Factory>());
    m_ObjectFactory->RegisterSharedFactory("TarnwoodCustomCursor", std::make_shared<TarnwoodCustomCursor::_Factory>());
    m_ObjectFactory->RegisterFactory("TarnwoodButton", std::make_shared<TarnwoodButton::_Factory>());
    m_ObjectFactory->RegisterFactory("TarnwoodSwitch", std::make_shared<TarnwoodSwitch::_Factory>());
}

void TarnwoodMain::ExecuteCommand(const std::shared_ptr<PropertyNode>& command)
{
    const std::string name = command && command->HasChild("name") ? command->GetString("name") : std::string();
    if (name == "tarnwoodsoundmanager") {
        ReplaceSoundManager([this] { return SoundManager::Create<TarnwoodSoundManager>(m_LuaState); });
    } else if (name == "audiomanager") {
        if (!command->HasChild("audio_file")) {
            LogPrintf("Manifest command \"audiomanager\" lacks its value \"audio_file\" and is skipped\n");
            return;
        }
        // The old manager goes first: its release clears the audio-ready flag.
        m_AudioManager.reset();
        m_AudioManager = std::make_shared<AudioManager>(command->GetString("audio_file"), m_ResourceManager);
        if (m_Settings) {
            m_AudioManager->SetSfxVolume(m_Settings->GetSoundVolume());
            m_AudioManager->SetMusicVolume(m_Settings->GetMusicVolume());
            m_AudioManager->SetAmbientVolume(m_Settings->GetSoundVolume());
        }
    } else {
        Application::ExecuteCommand(command);
    }
}

void TarnwoodMain::SetupTasks()
{
    Application::SetupTasks();
    if (m_AudioManager && m_TaskManager)
        m_TaskManager->AddTask(m_AudioManager);
}

void TarnwoodMain::OnStarted()
{
    Application::OnStarted();
    if (!m_LuaState)
        return;
    CreateCursorManager();
    BindStoryServices();
    LuaGlobal("getAudioManager").SetFunction(std::function<LuaVar()>([]() {
        const std::shared_ptr<AudioManager> audio = GetAudioManager();
        return audio ? audio->GetLuaSelf() : LuaVar();
    }));
    LuaGlobal("getCursor").SetFunction(std::function<LuaVar()>([]() {
        const std::shared_ptr<TarnwoodCursorManager> cursors = TarnwoodCursorManager::GetInstance();
        return cursors ? cursors->GetProperties().GetLuaSelf() : LuaVar();
    }));
}

void TarnwoodMain::CreateCursorManager()
{
    const std::shared_ptr<TarnwoodCursorManager> cursors = TarnwoodCursorManager::CreateInstance(m_LuaState);
    if (m_ObjectFactory)
        cursors->LoadCursors(*m_ObjectFactory, m_DataManager.get());
}

void TarnwoodMain::ReleaseAll()
{
    TarnwoodCursorManager::DestroyInstance();
    m_AudioManager.reset();
    Application::ReleaseAll();
}
