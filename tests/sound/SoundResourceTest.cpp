/*
 * Tests how ResourceSound and ResourceStream set themselves up from property nodes or Lua tables,
 * load their files through a ResourceManager, and report errors, text and playback. Each test
 * builds a resource with FromKeys or SetupFromLua and writes the files it needs with the fixture's
 * helpers. It then calls Load and checks the result, often through the calls recorded by the
 * fixture's library. TearDown puts the default storage mode back to 0 before the fixture's own
 * teardown, so later tests start in plain mode.
 */
#include "engine/core/base/Cipher.h"
#include "engine/core/base/Storage.h"
#include "engine/sound/ResourceSound.h"
#include "engine/sound/Sound.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"
#include "sound/SoundFixture.h"

using namespace Ov2;

namespace {

class SoundResourceTest : public test::SoundFixture {
protected:
    void TearDown() override
    {
        SetDefaultStorageMode(0);
        SoundFixture::TearDown();
    }

    // A resource set up from a node with these values.
    template <class T>
    static std::shared_ptr<T> FromKeys(std::initializer_list<std::pair<const char*, std::string>> values)
    {
        // Each key and value goes in as text, so numbers such as "0.5" are parsed the same way a
        // data file's would be.
        auto node = std::make_shared<PropertyNode>("item", "Sound");
        for (const auto& v : values)
            node->AddValue(PropertyValue::FromString(v.first, v.second, true));
        auto resource = std::make_shared<T>();
        resource->SetupFromProperties(node.get());
        return resource;
    }

    template <class T>
    void Load(T& resource)
    {
        resource.Load(*manager);
    }

    // Each test gets its own manager, and Load passes it by reference to the resource.
    std::shared_ptr<ResourceManager> manager = ResourceManager::Create(nullptr, nullptr);
};

struct LoadCase {
    const char* name;
    const char* file;       // written as a sound unless empty
    const char* contents;   // nullptr: a sound
    // A nonzero mode sets the "archive" key to "encryptfile". When the kStorageEnciphered bit is
    // set, the written data is also enciphered first.
    int storageMode;
    int error;
    // Whether the loaded Sound holds a sample. A failed load still leaves a Sound object without
    // one, since the test asserts GetSound before this check.
    bool sample;
};

class SoundLoadTest : public SoundResourceTest, public ::testing::WithParamInterface<LoadCase> {};

// Files exist as their storage mode finds them: an enciphered sound is no
// "missing" file.
TEST_P(SoundLoadTest, LoadsByStorageMode)
{
    const LoadCase& c = GetParam();
    // An empty file name writes nothing, which gives the missing case.
    if (*c.file) {
        std::string data = c.contents ? c.contents : "RIFF sound";
        // CipherBuffer works in place over the whole text, including the default "RIFF sound"
        // bytes.
        if (c.storageMode & kStorageEnciphered)
            CipherBuffer(&data[0], data.size());
        test::WriteText(c.file, data);
    }
    auto resource = FromKeys<ResourceSound>(
        {{"file", "s.wav"}, {"archive", c.storageMode ? "encryptfile" : "file"}, {"volume", "0.5"}});
    Load(*resource);
    // Loaded is set even when the load fails; the failure is held in GetError.
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(resource->GetError(), c.error);
    ASSERT_TRUE(resource->GetSound());
    EXPECT_EQ(resource->GetSound()->HasSample(), c.sample);
    EXPECT_FLOAT_EQ(resource->GetSound()->GetDefaultVolume(), 0.5f);
}

// OnlyPlainWhenEnciphered shows that with mode 4 a plain s.wav is not found. NotASound shows that
// a readable file that does not decode reports an unspecified error rather than file-not-found.
INSTANTIATE_TEST_SUITE_P(Files, SoundLoadTest,
                         ::testing::Values(LoadCase{"Plain", "s.wav", nullptr, 0, kResourceErrorNone, true},
                                           LoadCase{"Enciphered", "s.wav.!", nullptr, 4, kResourceErrorNone, true},
                                           LoadCase{"Missing", "", nullptr, 0, kResourceErrorFileNotFound, false},
                                           LoadCase{"OnlyPlainWhenEnciphered", "s.wav", nullptr, 4,
                                                    kResourceErrorFileNotFound, false},
                                           LoadCase{"NotASound", "s.wav", "plain text", 0, kResourceErrorUnspecified,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundResourceTest, SoundKeysAndText)
{
    // Keys left out default to 1 for volume, panning and pitch.
    auto plain = FromKeys<ResourceSound>({{"file", "s.wav"}});
    EXPECT_FLOAT_EQ(plain->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(plain->GetPanning(), 1.0f);
    EXPECT_FLOAT_EQ(plain->GetPitch(), 1.0f);
    // Before loading, the text shows a NULL object.
    EXPECT_NE(plain->ToString().find(" Object: NULL; Volume: 1.0; "), std::string::npos);

    auto set = FromKeys<ResourceSound>(
        {{"file", "s.wav"}, {"volume", "0.25"}, {"panning", "0"}, {"pitch", "2"}});
    EXPECT_FLOAT_EQ(set->GetPanning(), 0.0f);
    EXPECT_FLOAT_EQ(set->GetPitch(), 2.0f);
    // With 22050 frames, the loaded sound's text reports 500 ms. The volume 0.25 appears with one
    // decimal as 0.2.
    library->sampleFrames = 22050;
    WriteSoundFile("s.wav");
    Load(*set);
    EXPECT_NE(set->ToString().find(" Object: 500 ms; Volume: 0.2; "), std::string::npos) << set->ToString();

    // Unloading clears both the sound and the loaded flag and leaves no error.
    set->Unload();
    EXPECT_FALSE(set->IsLoaded());
    EXPECT_EQ(set->GetError(), kResourceErrorNone);
    EXPECT_FALSE(set->GetSound());
}

TEST_F(SoundResourceTest, LuaKeys)
{
    // Lua keys use the same names as node keys. One table sets up both a sound and a stream, and
    // each takes the keys it reads, such as syncpointsFile for the stream.
    auto state = std::make_shared<LuaState>();
    LuaVar table = state->DoString(
        "return {file='s.wav', volume=0.5, panning=-1, pitch=1.5, syncpointsFile='sync.xml'}");
    ResourceSound sound;
    sound.SetupFromLua(table);
    EXPECT_FLOAT_EQ(sound.GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound.GetPanning(), -1.0f);
    EXPECT_FLOAT_EQ(sound.GetPitch(), 1.5f);
    ResourceStream stream;
    stream.SetupFromLua(table);
    EXPECT_EQ(stream.GetSyncPointsFile(), "sync.xml");
}

TEST_F(SoundResourceTest, StreamReadsItsSyncPoints)
{
    WriteSoundFile("music.ogg");
    // The third Point has no value attribute and is skipped, so four elements give three points in
    // file order.
    test::WriteText("sync.xml", "<root><Vector id=\"SyncPoints\">"
                                "<Point value=\"0\"/><Point value=\"1500\"/><Point other=\"7\"/>"
                                "<Point value=\"3000\"/></Vector></root>");
    auto resource = FromKeys<ResourceStream>(
        {{"file", "music.ogg"}, {"syncpointsfile", "sync.xml"}, {"volume", "0.5"}, {"panning", "0.25"}});
    Load(*resource);
    EXPECT_EQ(resource->GetError(), kResourceErrorNone);
    const std::shared_ptr<SoundStream>& stream = resource->GetStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetFileName(), "music.ogg");
    EXPECT_FLOAT_EQ(stream->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(stream->GetPan(), 0.25f);
    const OvVector<unsigned int>& points = stream->GetSyncPoints();
    ASSERT_EQ(points.Size(), 3);
    EXPECT_EQ(points[0], 0u);
    EXPECT_EQ(points[1], 1500u);
    EXPECT_EQ(points[2], 3000u);
    // A stream's text shows whether its object is set, followed by the sync file name in quotes.
    EXPECT_NE(resource->ToString().find(" Object: not 0; SyncPoints: \"sync.xml\""), std::string::npos);
}

TEST_F(SoundResourceTest, StreamWithoutUsableSyncPointsOrFile)
{
    WriteSoundFile("music.ogg");
    test::WriteText("broken.xml", "<root><unclosed>");
    // A sync file that is absent or does not parse is not an error: the stream loads with no sync
    // points.
    for (const char* sync : {"absent.xml", "broken.xml"}) {
        auto resource = FromKeys<ResourceStream>({{"file", "music.ogg"}, {"syncpointsfile", sync}});
        Load(*resource);
        EXPECT_EQ(resource->GetError(), kResourceErrorNone) << sync;
        EXPECT_EQ(resource->GetStream()->GetSyncPoints().Size(), 0) << sync;
    }
    // A missing stream file does report file-not-found, yet the resource still counts as loaded.
    auto missing = FromKeys<ResourceStream>({{"file", "gone.ogg"}});
    Load(*missing);
    EXPECT_EQ(missing->GetError(), kResourceErrorFileNotFound);
    EXPECT_TRUE(missing->IsLoaded());
}

// The stream opens on its first play with the stream's volume and pan.
TEST_F(SoundResourceTest, StreamPlaysFromItsFile)
{
    WriteSoundFile("music.ogg");
    auto resource = FromKeys<ResourceStream>({{"file", "music.ogg"}, {"volume", "0.5"}, {"panning", "-1"}});
    Load(*resource);
    SoundStream& stream = *resource->GetStream();
    // Take clears the calls recorded while loading, so only those of the first play remain.
    library->Take();
    const int channel = stream.Play(true);
    ASSERT_GE(channel, 0);
    // The stream opens only at this first play. Volume 0.5 (0.5 × 255 = 127.5) is sent as 127, and
    // panning -1 as 1.
    EXPECT_EQ(library->Take(), (std::vector<std::string>{"OpenStream music.ogg", "SetStreamLoop 1", "PlayStream",
                                                         "SetVolume 127", "SetPan 1"}));
    EXPECT_TRUE(stream.IsPlaying());
    EXPECT_EQ(stream.GetLength(), 1000);
    stream.Stop();
    EXPECT_FALSE(stream.IsPlaying());
    // Stopping frees the channel, which reads -1 again.
    EXPECT_EQ(stream.GetChannel(), -1);
}

} // namespace
