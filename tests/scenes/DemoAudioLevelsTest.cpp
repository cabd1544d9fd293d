// The demo's sound levels as the game mixes them at its fresh settings: each
// effect of the story stands clearly above a room's music and ambience and
// is not harsh. A level is the decoded file's power times every volume on
// its way: the definition's (properties/audio.xml), its base group's, the
// resource's and the game setting of its type.
#include "dialogs/DialogSettings.h"
#include "scenes/AudioFixture.h"

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Ov2;

namespace {

// The mean power and the peak of the file's samples, all channels; power -1
// when it does not decode.
struct FileLevel {
    double power = -1.0;
    double peak = 0.0;
};

FileLevel MeasureFile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    FileLevel level;
    if (!file)
        return level;
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    if (read <= 0)
        return level;
    samples.resize(static_cast<size_t>(read * info.channels));
    double sum = 0.0;
    for (const float s : samples) {
        sum += static_cast<double>(s) * s;
        level.peak = std::max(level.peak, static_cast<double>(std::fabs(s)));
    }
    level.power = sum / static_cast<double>(samples.size());
    return level;
}

class DemoAudioLevelsTest : public test::AudioFixture {
protected:
    // The game's audio file and sound resources, read in the demo's data folder.
    void UseDemoData()
    {
        ASSERT_EQ(chdir((std::string(OV_TEST_SOURCE_DIR) + "/../data").c_str()), 0);
        resources = ResourceManager::Create(nullptr, factory);
        for (const char* declarations : {"properties/game_resources.xml", "properties/story_resources.xml"})
            resources->AddDeclarationFile(declarations);
        resources->ReadDeclarations();
        audio = std::make_shared<AudioManager>("properties/audio.xml", resources);
        fresh = std::make_unique<TarnwoodGameSettings>(state, "DemoAudioLevelsTest");
    }

    // The definition's file level with its gain at the fresh settings: the
    // effects and ambiences at the sound volume, the music at the music volume.
    FileLevel Played(const std::string& id)
    {
        const std::shared_ptr<SoundDefinition> definition = audio->FindDefinition(id);
        EXPECT_TRUE(definition) << id;
        if (!definition)
            return {};
        const auto resource = resources->GetResourceAs<ResourceTarnwoodSound>(definition->section,
                                                                            definition->resourceId);
        EXPECT_TRUE(resource) << id;
        if (!resource)
            return {};
        const AudioGroupSettings* group = audio->FindBaseGroup(definition->baseGroup);
        const double setting = definition->type == "music" ? fresh->GetMusicVolume() : fresh->GetSoundVolume();
        const double gain = definition->GetVolumeFor(definition->resourceId) * (group ? group->GetVolume() : 1.0f) * resource->GetVolume() * setting;
        FileLevel level = MeasureFile(resource->GetFile());
        EXPECT_GT(level.power, 0.0) << id << ": " << resource->GetFile();
        level.power *= gain * gain;
        level.peak *= gain;
        return level;
    }

    std::unique_ptr<TarnwoodGameSettings> fresh;
};

double Decibels(double power)
{
    return 10.0 * std::log10(power);
}

// Over its length, each effect that plays in a room lifts the room's level
// (its music and its ambience, as loud as over their loops) by 6 dB or
// more, and by less than 14; its peaks keep 3 dB below full scale.
TEST_F(DemoAudioLevelsTest, TheStorysEffectsStandClearlyAboveEveryRoom)
{
    constexpr double kLeastLift = 6.0, kMostLift = 14.0, kMostPeak = -3.0;
    UseDemoData();
    const struct {
        const char* name;
        const char* ambience;
    } rooms[] = {{"workshop and puzzle", "AMBIENCE_WORKSHOP"}, {"courtyard", "AMBIENCE_COURTYARD"}};
    const char* const effects[] = {"DRAWER_UNLOCK", "WHEEL_TURN", "WELL_DONE", "HINT_OPEN", "OBJECT_SWOOSH"};
    for (const auto& room : rooms) {
        const double roomPower = Played("STORY_MUSIC").power + Played(room.ambience).power;
        for (const char* effect : effects) {
            const FileLevel level = Played(effect);
            const double lift = Decibels(1.0 + level.power / roomPower);
            EXPECT_GE(lift, kLeastLift) << effect << " in the " << room.name;
            EXPECT_LT(lift, kMostLift) << effect << " in the " << room.name;
            EXPECT_LT(20.0 * std::log10(level.peak), kMostPeak) << effect;
        }
    }
}

} // namespace
