#pragma once
// The game's audio on the recording sound library: a Lua state and object
// factory as scene services, a resource section "audio" of TarnwoodSound
// items, an audio file, a seeded random source and virtual time (Step).
#include "engine/core/base/Rand.h"
#include "engine/platform/Log.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"
#include "scenes/AudioManager.h"
#include "scenes/TarnwoodSound.h"
#include "support/MessageBoxCatcher.h"
#include "support/RecordingSoundLibrary.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test {

// Every resource of the section: 1000 ms samples, a 1000 ms stream, a
// sample at half volume, one without panning, one an octave up and a file that does not exist.
inline const char* kAudioResources = R"(<?xml version="1.0"?>
<root><Vector id="Sections"><Section name="audio">
  <TarnwoodSound id="click" file="click.wav"/>
  <TarnwoodSound id="chime" file="chime.wav" volume="0.5"/>
  <TarnwoodSound id="still" file="chime.wav" panning="0"/>
  <TarnwoodSound id="high" file="chime.wav" pitch="2"/>
  <TarnwoodSound id="theme" file="theme.ogg" streamed="true"/>
  <TarnwoodSound id="gone" file="gone.wav"/>
</Section></Vector></root>)";

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        m_OldFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
        static int count = 0;
        const std::string folder = TempPath("audio-" + std::to_string(++count));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        m_PreviousSink = Ov2::Platform::SetLogSink([this](const std::string& entry) { log += entry; });
        library = RecordingSoundLibrary::Install();
        Ov2::SetSoundEnabled(true);
        Ov2::SetRandomSource(std::make_shared<Ov2::Random>(7));
        state = std::make_shared<Ov2::LuaState>();
        factory = std::make_shared<Ov2::ObjectFactory>();
        factory->RegisterSharedFactory("Section", std::make_shared<Ov2::ResourceSection::_Factory>(factory));
        factory->RegisterSharedFactory("TarnwoodSound", std::make_shared<ResourceTarnwoodSound::_Factory>());
        Ov2::SceneServices::Get().luaState = state;
        Ov2::SceneServices::Get().objectFactory = factory;
        for (const char* file : {"click.wav", "chime.wav", "theme.ogg"})
            WriteText(file, "RIFF sound");
        WriteText("resources.xml", kAudioResources);
        resources = Ov2::ResourceManager::Create(nullptr, factory);
        resources->AddDeclarationFile("resources.xml");
        resources->ReadDeclarations();
    }

    void TearDown() override
    {
        audio.reset();
        resources.reset();
        RecordingSoundLibrary::Uninstall();
        SetAudioSystemPresent(false);
        Ov2::SetRandomSource(nullptr);
        Ov2::SceneServices::Get() = Ov2::SceneServices();
        state.reset();
        Ov2::Platform::SetLogSink(m_PreviousSink);
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
    }

    // An audio file with the MixerAudio back end and these definitions
    // (elements of "sound_def_info") and base groups.
    void MakeAudio(const std::string& definitions, const std::string& baseGroups = std::string(),
                   const std::string& system = "MixerAudio")
    {
        std::string text = "<?xml version=\"1.0\"?><root>";
        if (!system.empty())
            text += "<String id=\"AUDIO_SYSTEM\">" + system + "</String>";
        text += "<Integer id=\"MIX_RATE\">44100</Integer><Integer id=\"MAX_SOFTWARE_CHANNELS\">32</Integer>";
        text += "<Vector id=\"sound_def_info\">" + definitions + "</Vector>";
        text += "<Vector id=\"base_group_info\">" + baseGroups + "</Vector></root>";
        WriteText("audio.xml", text);
        audio = std::make_shared<AudioManager>("audio.xml", resources);
    }

    // Advances the sounds and the audio manager in frames of 10 ms.
    void Step(int ms)
    {
        for (; ms > 0; ms -= 10) {
            now += std::min(ms, 10);
            library->Advance(std::min(ms, 10));
            audio->Update(std::min(ms, 10));
        }
    }

    int TrackCount(int type) const { return audio->GetTracks(type).Size(); }
    const AudioTrack& Track(int type, int index = 0) const { return audio->GetTracks(type)[index]; }
    // The library channel of a track, -1 without one.
    int Channel(int type, int index = 0) const { return Track(type, index).GetChannel().number; }

    std::shared_ptr<RecordingSoundLibrary> library;
    std::shared_ptr<Ov2::LuaState> state;
    std::shared_ptr<Ov2::ObjectFactory> factory;
    std::shared_ptr<Ov2::ResourceManager> resources;
    std::shared_ptr<AudioManager> audio;
    BoxCatcher boxes;
    std::string log;
    int now = 0;

private:
    std::string m_OldFolder;
    Ov2::Platform::LogSink m_PreviousSink;
};

// A definition element.
inline std::string Def(const std::string& id, const std::string& attributes, const std::string& inner = "")
{
    return "<SoundDefinition id=\"" + id + "\" " + attributes + ">" + inner + "</SoundDefinition>";
}

} // namespace test
