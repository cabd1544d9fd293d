// The game's button and switch play their event sounds as the audio
// manager's definitions; the engine's button with the same keys plays the
// engine's resource sound instead.
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"
#include "engine/sound/SoundLibrary.h"
#include "scenes/AudioManager.h"
#include "scenes/AudioSystem.h"
#include "scenes/TarnwoodButton.h"
#include "scenes/TarnwoodMain.h"
#include "scenes/TarnwoodSound.h"
#include "support/RecordingSoundLibrary.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Ov2;
using namespace test;

namespace {

// The game with the fixture's resources and an audio manager made by its
// "audiomanager" command.
class GameWithAudio : public TarnwoodMain {
public:
    // Takes the fixture's resource manager in place of its own, then runs the same command a
    // manifest entry would: a node named "audiomanager" whose "audio_file" is "audio.xml". That
    // command makes the audio manager that TarnwoodMain::GetAudioManager returns to the tests.
    GameWithAudio(const std::shared_ptr<ResourceManager>& resources) : TarnwoodMain("application.xml")
    {
        // Set before the command runs, so the command works with these resources and not with ones
        // the game would make.
        m_ResourceManager = resources;
        auto command = std::make_shared<PropertyNode>("audio", "Node");
        command->AddValue(PropertyValue::FromString("name", "audiomanager", true));
        command->AddValue(PropertyValue::FromString("audio_file", "audio.xml", true));
        ExecuteCommand(command);
    }
};

// A game with an audio file of one effect, "chime", on the recording sound
// library; engine resource sounds are recorded by name.
class TarnwoodButtonTest : public ::testing::Test {
protected:
    // Each test runs in a new temporary folder, numbered by a static counter so two tests in one
    // run never share one. mkdir fails on an existing folder, and then the test stops before
    // writing anything. Every file below is written relative to this folder.
    void SetUp() override
    {
        char cwd[4096];
        // The old folder is kept so TearDown can go back to it; "." stands in when getcwd fails,
        // for instance on a path longer than the buffer.
        m_OldFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
        static int count = 0;
        const std::string folder = TempPath("tarnwood-button-" + std::to_string(++count));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        library = RecordingSoundLibrary::Install();
        SetSoundEnabled(true);
        auto factory = std::make_shared<ObjectFactory>();
        // The section factory is given the factory itself, so the entries inside a section, here
        // the TarnwoodSound, are made by the same factory.
        factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
        factory->RegisterSharedFactory("TarnwoodSound", std::make_shared<ResourceTarnwoodSound::_Factory>());
        SceneServices::Get().luaState = std::make_shared<LuaState>();
        SceneServices::Get().objectFactory = factory;
        WriteText("chime.wav", "RIFF sound");
        // One section "audio" holding one TarnwoodSound "chime" on chime.wav. audio.xml then names
        // the MixerAudio system and defines "chime" as an sfx on that resource.
        WriteText("resources.xml", "<root><Vector id=\"Sections\"><Section name=\"audio\">"
                                   "<TarnwoodSound id=\"chime\" file=\"chime.wav\"/></Section></Vector></root>");
        WriteText("audio.xml", "<root><String id=\"AUDIO_SYSTEM\">MixerAudio</String>"
                               "<Vector id=\"sound_def_info\"><SoundDefinition id=\"chime\" resource_id=\"chime\" "
                               "section=\"audio\" type=\"sfx\"/></Vector></root>");
        // The declarations are read before the game is made, because the game's constructor
        // already runs the audiomanager command.
        resources = ResourceManager::Create(nullptr, factory);
        resources->AddDeclarationFile("resources.xml");
        resources->ReadDeclarations();
        gApplication = std::make_shared<GameWithAudio>(resources);
        // Engine buttons ask this hook for their sound. It records "section:name" and returns no
        // sound, so nothing plays, but the request can still be checked.
        SceneServices::Get().getSound = [this](const std::string& section, const std::string& name) {
            engineSounds.push_back(section + ":" + name);
            return std::shared_ptr<iPlayableSound>();
        };
    }
    void TearDown() override
    {
        // The game goes first, taking its audio manager with it, then the resources and the
        // recording library. The audio system flag and the shared scene services are reset so the
        // next test starts from nothing.
        gApplication.reset();
        resources.reset();
        RecordingSoundLibrary::Uninstall();
        SetAudioSystemPresent(false);
        SceneServices::Get() = SceneServices();
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
    }

    // A button made by the factory from a node with these sound keys.
    template <class T>
    SmartPtr<Button> Make(const std::string& clickSound)
    {
        // Only "clicksound" is set, so every other event slot has no sound. A made object that is
        // not a Button gives a null pointer, which the tests assert against.
        auto node = std::make_shared<PropertyNode>("b", "Button");
        node->AddValue(PropertyValue::FromString("clicksound", clickSound, true));
        node->AddValue(PropertyValue::FromString("soundsection", "audio", true));
        SmartPtr<GameNode> made = typename T::_Factory().CreateFromProperties(node);
        return SmartPtr<Button>(dynamic_cast<Button*>(made.Get()));
    }

    // Advances the audio manager by 10 before counting its sfx tracks. The tests use only the
    // difference between two counts.
    int GameSfxTracks()
    {
        TarnwoodMain::GetAudioManager()->Update(10);
        return TarnwoodMain::GetAudioManager()->GetTracks(AudioManager::kSfx).Size();
    }

    std::shared_ptr<RecordingSoundLibrary> library;
    std::shared_ptr<ResourceManager> resources;
    std::vector<std::string> engineSounds;

private:
    std::string m_OldFolder;
};

TEST_F(TarnwoodButtonTest, EventSoundsAreAudioDefinitions)
{
    ASSERT_TRUE(TarnwoodMain::GetAudioManager());
    struct Case {
        const char* name;
        SmartPtr<Button> button;
        const char* slot;
        int tracks;
    };
    // "over" gives 0 because the node sets only a click sound. "nothing" gives 0 because no
    // definition has that name. The engine Button gives 0 game tracks, since it goes through the
    // engine hook instead.
    const Case cases[] = {
        {"game button click", Make<TarnwoodButton>("chime"), "click", 1},
        {"game switch click", Make<TarnwoodSwitch>("chime"), "click", 1},
        {"no sound for the event", Make<TarnwoodButton>("chime"), "over", 0},
        {"not a defined sound", Make<TarnwoodButton>("nothing"), "click", 0},
        {"engine button", Make<Button>("chime"), "click", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.button) << c.name;
        // Counted anew for each case, so tracks still playing from an earlier case do not count.
        const int before = GameSfxTracks();
        c.button->PlaySound(c.slot);
        EXPECT_EQ(GameSfxTracks() - before, c.tracks) << c.name;
    }
    // Only the engine button asked for the engine's resource sound.
    EXPECT_EQ(engineSounds, std::vector<std::string>{"audio:chime"});
}

TEST_F(TarnwoodButtonTest, WithoutAudioManagerNothingPlays)
{
    // With no application there is no audio manager. The game button then plays nothing and does
    // not fall back to the engine's resource sound either.
    gApplication.reset();
    SmartPtr<Button> button = Make<TarnwoodButton>("chime");
    button->PlaySound("click");
    EXPECT_TRUE(engineSounds.empty());
}

} // namespace
