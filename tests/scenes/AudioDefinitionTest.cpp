/*
 * Checks how AudioManager reads sound definitions, base groups and weighted definition groups from
 * an audio file, and how AudioRamp and AudioSettings derive their values. Each manager test writes
 * the file through the fixture's MakeAudio with Def and Group strings, builds the manager, then
 * inspects what FindDefinition and FindBaseGroup return, the text the fixture's log sink
 * collected, the message boxes caught, or counts of picks drawn from Resolve. Pick counts are
 * checked against expected shares with a tolerance.
 */
#include "scenes/AudioSettings.h"
#include "scenes/SoundDefinition.h"
#include "scenes/AudioFixture.h"

#include "engine/platform/Log.h"

#include <map>

using namespace Ov2;
using test::Def;

namespace {

class AudioDefinitionTest : public test::AudioFixture {};

TEST_F(AudioDefinitionTest, DefinitionKeys)
{
    // "full" sets every key, two of them out of order or out of range; "bare" sets none, so it
    // shows the defaults; "half" has a section without a resource id and a delay range with only
    // its upper bound.
    MakeAudio(Def("full", "resource_id=\"click\" section=\"audio\" type=\"sfx\" base_group=\"ui\" volume=\"0.5\" "
                          "pitch=\"1.5\" pan=\"-3\" weight=\"4\" repeat_count=\"-1\"",
                  "<Node id=\"repeat_delay_range\" min_value=\"900\" max_value=\"100\"/>"
                  "<Node id=\"volume_range\" min_value=\"0.25\" max_value=\"0.75\"/>") +
              Def("bare", "") + Def("half", "section=\"audio\"", "<Node id=\"repeat_delay_range\" max_value=\"200\"/>"));
    const auto full = audio->FindDefinition("full");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->resourceId, "click");
    EXPECT_EQ(full->section, "audio");
    EXPECT_EQ(full->type, "sfx");
    EXPECT_EQ(full->baseGroup, "ui");
    EXPECT_FLOAT_EQ(full->volume, 0.5f);
    EXPECT_FLOAT_EQ(full->pitch, 1.5f);
    // The pan of -3 is clamped into [-1, 1].
    EXPECT_FLOAT_EQ(full->pan, -1.0f);
    EXPECT_EQ(full->weight, 4);
    EXPECT_EQ(full->repeatCount, -1);
    // The range was written with min 900 and max 100; it reads back ordered as 100..900.
    EXPECT_EQ(full->repeatDelayMin, 100);
    EXPECT_EQ(full->repeatDelayMax, 900);
    EXPECT_FLOAT_EQ(full->volumeRangeMin, 0.25f);
    EXPECT_FLOAT_EQ(full->volumeRangeMax, 0.75f);

    const auto bare = audio->FindDefinition("bare");
    ASSERT_TRUE(bare);
    // With no volume key the volume for any resource is 1.
    EXPECT_FLOAT_EQ(bare->GetVolumeFor("x"), 1.0f);
    // Defaults: one play and a weight of 1.
    EXPECT_EQ(bare->repeatCount, 1);
    EXPECT_EQ(bare->GetEffectiveWeight(), 1);

    // A section counts only with a resource id; a missing bound reads -1.
    const auto half = audio->FindDefinition("half");
    EXPECT_EQ(half->section, "");
    EXPECT_EQ(half->repeatDelayMin, -1);
    EXPECT_EQ(half->repeatDelayMax, 200);
}

TEST_F(AudioDefinitionTest, DuplicatesKeepTheFirst)
{
    // Two definitions and two base groups share an id, one base group has no name, "loud" asks for
    // volume 4 and "plain" gives none.
    MakeAudio(Def("a", "volume=\"0.2\"") + Def("a", "volume=\"0.9\""),
              "<Node name=\"ui\" volume=\"0.5\"/><Node name=\"ui\" volume=\"0.1\"/><Node volume=\"0.3\"/>"
              "<Node name=\"loud\" volume=\"4\"/><Node name=\"plain\"/>");
    EXPECT_FLOAT_EQ(audio->FindDefinition("a")->volume, 0.2f);
    EXPECT_NE(log.find("SoundDefinition info with id 'a' already exists!"), std::string::npos);
    EXPECT_NE(log.find("BaseGroup info with id 'ui' already exists!"), std::string::npos);
    ASSERT_TRUE(audio->FindBaseGroup("ui"));
    // The first "ui" (0.5) is kept and the later 0.1 is dropped.
    EXPECT_FLOAT_EQ(audio->FindBaseGroup("ui")->GetVolume(), 0.5f);
    // The out-of-range volume 4 reads 1.0, the same as a group with no volume at all.
    EXPECT_FLOAT_EQ(audio->FindBaseGroup("loud")->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->FindBaseGroup("plain")->GetVolume(), 1.0f);
}

TEST_F(AudioDefinitionTest, TypeNames)
{
    // Names match exactly: "Music" in another case and the empty string both give -1.
    const std::pair<const char*, int> cases[] = {{"sfx", 0}, {"music", 1}, {"ambient", 2}, {"Music", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioManager::TypeFromName(c.first), c.second) << c.first;
}

// Without a usable back end every operation is silent; an unknown back end
// and a missing file are shown like every unknown class and missing file.
TEST_F(AudioDefinitionTest, WithoutBackEndAudioIsSilent)
{
    // boxes is the number of message boxes the case must raise.
    struct Case {
        const char* name;
        const char* system;
        bool writeFile;
        size_t boxes;
    };
    // NoSystem writes no AUDIO_SYSTEM entry, because MakeAudio skips an empty name; Unknown names
    // a back end that does not exist; NoFile builds the manager on a file that was removed.
    for (const Case& c : {Case{"NoSystem", "", true, 0}, Case{"Unknown", "NoSuchAudio", true, 1},
                          Case{"NoFile", "MixerAudio", false, 1}}) {
        // The cases share one fixture, so boxes from the previous case are cleared first.
        boxes.boxes.clear();
        if (c.writeFile) {
            MakeAudio(Def("click", "resource_id=\"click\" section=\"audio\" type=\"sfx\""), "", c.system);
        } else {
            // Removes the file an earlier case wrote, so the manager really finds none.
            std::remove("audio.xml");
            audio = std::make_shared<AudioManager>("audio.xml", resources);
        }
        EXPECT_FALSE(audio->GetAudioSystem()) << c.name;
        EXPECT_FALSE(IsAudioReady()) << c.name;
        EXPECT_EQ(boxes.boxes.size(), c.boxes) << c.name;
        EXPECT_FALSE(audio->PlaySound("click")) << c.name;
        EXPECT_FALSE(audio->CrossFadeTrack("m", "click", 100)) << c.name;
        // Even after time passes, no track appears and the library never opens a channel.
        Step(100);
        EXPECT_EQ(TrackCount(0), 0) << c.name;
        EXPECT_TRUE(library->channels.empty()) << c.name;
    }
}

TEST_F(AudioDefinitionTest, RampsKeepTheirRate)
{
    struct Case {
        const char* name;
        bool running;        // a 0 -> 1 ramp over 1000 ms, 250 ms in
        float from, to;
        int duration;
        int expectDuration;
        float expectStart;
        bool expectActive;
    };
    // The running ramp is at 0.25 of a 0→1 ramp over 1000 ms. Starting again keeps that rate and
    // begins from the current value, not from `from`. Going back to 0 covers 0.25, so 250 ms.
    // Going on to 1 covers 0.75, so 750 ms. A zero duration or equal ends becomes duration 1,
    // inactive, sitting at the target. A fresh ramp keeps the duration it is given.
    const Case cases[] = {
        {"Fresh", false, 1, 0, 400, 400, 1, true},
        {"AtOnce", false, 0, 0.5f, 0, 1, 0.5f, false},
        {"RunningBack", true, 1, 0, 1000, 250, 0.25f, true},
        {"RunningOn", true, 0, 1, 1000, 750, 0.25f, true},
        {"SameEnds", true, 0.5f, 0.5f, 1000, 1, 0.5f, false},
    };
    for (const Case& c : cases) {
        AudioRamp ramp;
        if (c.running) {
            ramp.Start(0, 1, 1000);
            ramp.Advance(250);
            EXPECT_FLOAT_EQ(ramp.Current(), 0.25f) << c.name;
        }
        ramp.Start(c.from, c.to, c.duration);
        EXPECT_EQ(ramp.duration, c.expectDuration) << c.name;
        EXPECT_FLOAT_EQ(ramp.start, c.expectStart) << c.name;
        EXPECT_EQ(ramp.active, c.expectActive) << c.name;
        EXPECT_FLOAT_EQ(ramp.target, c.to) << c.name;
    }
    AudioRamp ramp;
    // Advance returns true only on the step that reaches the target; after that, duration reads
    // -1.
    ramp.Start(0, 1, 100);
    EXPECT_FALSE(ramp.Advance(50));
    EXPECT_FLOAT_EQ(ramp.Current(), 0.5f);
    EXPECT_TRUE(ramp.Advance(50));
    EXPECT_FLOAT_EQ(ramp.Current(), 1.0f);
    EXPECT_EQ(ramp.duration, -1);
}

// Volume is clamped to [0, 1], pitch to [0.5, 2], and pan at -1 from below.
TEST_F(AudioDefinitionTest, SettingsAreClamped)
{
    AudioSettings settings;
    settings.SetVolume(2);
    settings.SetPitch(0.1f);
    settings.SetPan(-5);
    EXPECT_FLOAT_EQ(settings.GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(settings.GetPitch(), 0.5f);
    EXPECT_FLOAT_EQ(settings.GetPan(), -1.0f);
    settings.SetVolume(-1);
    settings.SetPitch(3);
    EXPECT_FLOAT_EQ(settings.GetVolume(), 0.0f);
    EXPECT_FLOAT_EQ(settings.GetPitch(), 2.0f);
}

// Builds a group element of type sfx. The members go inside its "sound_defs" vector, and the extra
// attributes go into the opening tag.
std::string Group(const std::string& id, const std::string& members, const std::string& attributes = "")
{
    return "<SoundDefinitionGroup id=\"" + id + "\" type=\"sfx\" " + attributes + "><Vector id=\"sound_defs\">" +
           members + "</Vector></SoundDefinitionGroup>";
}

// Weights 1, 3 and negative (counting 1) pick 1/5, 3/5 and 1/5 of the time;
// nested groups resolve to a plain definition; weights of 0 give the first.
TEST_F(AudioDefinitionTest, GroupsPickByWeight)
{
    // "weighted" has weights 1, 3 and -2; "nested" wraps a group inside a group; "zero" has only
    // zero weights; "empty" has no members at all.
    MakeAudio(Group("weighted", Def("a", "weight=\"1\"") + Def("b", "weight=\"3\"") + Def("c", "weight=\"-2\"")) +
              Group("nested", Group("inner", Def("leaf", "resource_id=\"click\""))) +
              Group("zero", Def("first", "weight=\"0\"") + Def("second", "weight=\"0\"")) + Group("empty", ""));
    const auto weighted = std::dynamic_pointer_cast<SoundDefinitionGroup>(audio->FindDefinition("weighted"));
    ASSERT_TRUE(weighted);
    // 1 + 3 + 1, because the negative weight counts as 1.
    EXPECT_EQ(weighted->totalWeight, 5);
    std::map<std::string, int> picks;
    // Over 5000 draws the expected counts are 1000, 3000 and 1000, each allowed ±150.
    for (int i = 0; i < 5000; ++i)
        ++picks[weighted->Resolve()->id];
    EXPECT_NEAR(picks["a"], 1000, 150);
    EXPECT_NEAR(picks["b"], 3000, 150);
    EXPECT_NEAR(picks["c"], 1000, 150);

    EXPECT_EQ(audio->FindDefinition("nested")->Resolve()->id, "leaf");
    EXPECT_EQ(audio->FindDefinition("zero")->Resolve()->id, "first");
    // A group with no members resolves to null.
    EXPECT_FALSE(audio->FindDefinition("empty")->Resolve());
    // Members are not definitions of their own.
    EXPECT_FALSE(audio->FindDefinition("a"));
}

// Weights that would add up past the int range: the member that would take
// the total past it is left out with a log line, and the rest still pick by
// weight instead of always the first.
TEST_F(AudioDefinitionTest, HugeGroupWeightsDoNotOverflowTheTotal)
{
    std::vector<std::string> logged;
    // Replaces the fixture's sink for the load only, so the single overflow line can be counted on
    // its own.
    const Platform::LogSink previous =
        Platform::SetLogSink([&logged](const std::string& entry) { logged.push_back(entry); });
    // 2e9 + 2e9 is more than the int maximum of 2147483647, so b is left out. Adding c afterwards
    // gives 2.1e9, which still fits.
    MakeAudio(Group("huge", Def("a", "weight=\"2000000000\"") + Def("b", "weight=\"2000000000\"") +
                                Def("c", "weight=\"100000000\"")));
    Platform::SetLogSink(previous);
    const auto huge = std::dynamic_pointer_cast<SoundDefinitionGroup>(audio->FindDefinition("huge"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->totalWeight, 2100000000);
    ASSERT_EQ(huge->members.Size(), 2);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("of member b takes the total past"), std::string::npos) << logged[0];
    std::map<std::string, int> picks;
    // With weights of 2e9 and 1e8 out of 2.1e9, 2100 draws should give about 2000 of a and 100 of
    // c.
    for (int i = 0; i < 2100; ++i)
        ++picks[huge->Resolve()->id];
    EXPECT_NEAR(picks["a"], 2000, 60);
    EXPECT_NEAR(picks["c"], 100, 60);
}

TEST_F(AudioDefinitionTest, GroupVolumeForAResource)
{
    // The group has volume 0.8. Two members use "click" at 0.5 each and one uses "chime" at 0.1.
    MakeAudio(Group("g",
                    Def("x", "resource_id=\"click\" volume=\"0.5\"") + Def("y", "resource_id=\"click\" volume=\"0.5\"") +
                        Def("z", "resource_id=\"chime\" volume=\"0.1\""),
                    "volume=\"0.8\""));
    const auto group = audio->FindDefinition("g");
    // The group volume is multiplied by the volume of every member that uses the resource: 0.8 ×
    // 0.5 × 0.5 = 0.2.
    EXPECT_FLOAT_EQ(group->GetVolumeFor("click"), 0.8f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(group->GetVolumeFor("chime"), 0.8f * 0.1f);
    // When no member uses the resource, only the group's own volume is left.
    EXPECT_FLOAT_EQ(group->GetVolumeFor(""), 0.8f);
}

} // namespace
