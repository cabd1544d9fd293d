// The video player on fixture clips written by the tests: opening by name,
// the clock, seeking, pausing, the end message, damaged and refused files,
// the picture drawn through the renderer and the sound channel's gain.
#include "GLTestRenderer.h"

#include "engine/core/base/GameWindow.h"
#include "engine/render/LibavDecoder.h"
#include "engine/render/LibavVideo.h"
#include "engine/render/MixerVideoSoundChannel.h"
#include "engine/platform/SoundMixer.h"
#include "engine/render/Video.h"
#include "engine/platform/Clock.h"
#include "engine/core/base/FileUtils.h"
#include "engine/platform/Log.h"
#include "support/TestFiles.h"
#include "support/Tripwires.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace Ov2;

namespace {

// Counts the end messages of one video.
class EndCounter : public iMessageListener {
public:
    // Only messages with the finished id are counted; the sender is taken from a payload of
    // `TemplateMessageData<void*>` and is left as it was when the payload is absent or of another
    // type.
    void OnMessage(const Message& message) override
    {
        if (message.id != kMsgVideoFinished)
            return;
        ++count;
        if (auto* data = message.PayloadAs<TemplateMessageData<void*>>())
            sender = data->value;
    }
    // Tests compare this with 1 after extra updates, so a second end message for the same video
    // shows up as a failure.
    int count = 0;
    // Compared with the video's own address to check who sent the end message.
    void* sender = nullptr;
};

// The sound channel as the test sees it: what was queued, and how far it
// has played (the test moves that on).
struct ChannelRecord {
    // Total frames queued since the last flush; `Flush` sets it back to zero.
    int64_t queued = 0;
    // Moved on by the test itself, standing for what the device would have played; never above
    // `queued` when the test keeps to its own rule.
    int64_t played = 0;
    // Starts at -1 so a test can tell a gain that was never set from a gain of 0.
    float gain = -1.0f;
    // Starts true so the test can see that Play unpauses the channel.
    bool paused = true;
    int flushes = 0;
    // The largest signed sample seen, not the largest magnitude; it stays 0 when only silence or
    // negative samples arrive.
    int16_t loudest = 0;
};

// Writes everything into a record shared with the test, so the test still reads the values after
// the video owns or destroys the channel.
class RecordingChannel : public iVideoSoundChannel {
public:
    explicit RecordingChannel(std::shared_ptr<ChannelRecord> record) : m_Record(std::move(record)) {}
    // Samples are interleaved with `kChannels` values per frame, so a call with 100 frames reads
    // `100 * kChannels` samples but adds only 100 to `queued`.
    void Queue(const int16_t* samples, int frames) override
    {
        m_Record->queued += frames;
        for (int i = 0; i < frames * kChannels; ++i)
            m_Record->loudest = std::max<int16_t>(m_Record->loudest, samples[i]);
    }
    int64_t GetPlayedFrames() override { return m_Record->played; }
    // Frames still waiting to play; for example, 1000 queued and 250 played gives 750.
    int64_t GetQueuedFrames() override { return m_Record->queued - m_Record->played; }
    void SetPaused(bool paused) override { m_Record->paused = paused; }
    void SetGain(float gain) override { m_Record->gain = gain; }
    // Both counters return to zero, so the played position the video reads starts again from zero
    // after a flush.
    void Flush() override
    {
        m_Record->queued = m_Record->played = 0;
        ++m_Record->flushes;
    }

private:
    std::shared_ptr<ChannelRecord> m_Record;
};

class VideoFixture : public ::testing::Test {
public:
    // Each test gets the temp folder, and the global sound services are reset so a channel factory
    // set by an earlier test does not carry over.
    void SetUp() override
    {
        m_Folder = test::TempPath("video");
        mkdir(m_Folder.c_str(), 0755);
        VideoSoundServices::Get() = VideoSoundServices();
    }
    // Both the services and the video clock are process-wide, so they are put back to their
    // defaults here even when a test fails early.
    void TearDown() override
    {
        VideoSoundServices::Get() = VideoSoundServices();
        Video::SetClock(nullptr);
    }

    // Uses EXPECT rather than ASSERT, so the path is still returned and the test goes on; a write
    // failure is reported with the path.
    std::string Clip(const std::string& name, const test::VideoClip& clip)
    {
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(test::WriteVideoClip(path, clip)) << path;
        return path;
    }

    // A ten-second clip of small pictures.
    static test::VideoClip TenSecondsClip()
    {
        // 20 frames at 2 per second make 10 s, the 10000 ms duration the seek test asserts.
        test::VideoClip clip;
        clip.width = 16;
        clip.height = 16;
        clip.framesPerSecond = 2;
        clip.frames = 20;
        return clip;
    }
    std::string TenSeconds() { return Clip("ten.avi", TenSecondsClip()); }

    // Updates until the condition holds or half a minute passes (a busy
    // machine decodes slowly).
    static bool UpdateUntil(Video& video, const std::function<bool()>& done)
    {
        // Each pass hands 5 ms to Update and also sleeps 5 ms, so the time the video is told about
        // roughly matches wall time. The 30000 ms limit is measured on the real clock, not on the
        // updates.
        const uint64_t start = Platform::GetMilliseconds();
        while (!done()) {
            if (Platform::GetMilliseconds() - start > 30000)
                return false;
            video.Update(5);
            Platform::SleepMilliseconds(5);
        }
        return true;
    }

    // A new counter is made on each call, so a loop that builds one video per case starts every
    // case from a count of 0.
    void Listen(Video& video)
    {
        m_Ends = std::make_shared<EndCounter>();
        video.AddListener(m_Ends);
    }

    std::string m_Folder;
    std::shared_ptr<EndCounter> m_Ends;
};

// Three pictures of three colours at the default clip settings; the asserted 32x24 size and the 0,
// 40, 80 ms times are the defaults this test relies on.
TEST_F(VideoFixture, DecoderGivesTheClipsPicturesInTheirColourAndTime)
{
    test::VideoClip clip;
    clip.colors = {0xFF0000, 0x00FF00, 0x0000FF};
    clip.frames = 3;
    const std::string path = Clip("rgb.avi", clip);
    LibavDecoder decoder;
    // The clip is written without a tone, so the decoder must report a picture stream and no sound
    // stream.
    ASSERT_TRUE(decoder.Open(path, false, 44100, 2));
    EXPECT_TRUE(decoder.HasPicture());
    EXPECT_FALSE(decoder.HasSound());
    EXPECT_EQ(decoder.GetWidth(), 32);
    EXPECT_EQ(decoder.GetHeight(), 24);
    std::vector<LibavDecoder::Picture> pictures;
    std::vector<int16_t> sound;
    // The guard stops at 100 steps, so a decoder that never reports its end cannot hang the test.
    for (int guard = 0; guard < 100 && decoder.DecodeStep(pictures, sound); ++guard) {
    }
    ASSERT_EQ(pictures.size(), 3u);
    // Each expected pixel is the clip colour with 0xFF in the top byte; all four bytes are
    // compared.
    const uint32_t expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i].timeMs, i * 40);
        // Row 12, column 16 of a 32-wide picture is its middle, away from edges where compression
        // blurs colours; each byte may differ by up to 6.
        const uint32_t p = pictures[i].pixels[12 * 32 + 16];
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((p >> shift) & 0xFF), int((expected[i] >> shift) & 0xFF), 6) << i << " " << std::hex << p;
    }
    // A further step after the end must still return false rather than starting over.
    EXPECT_FALSE(decoder.DecodeStep(pictures, sound)) << "an ended stream stays ended";
}

// The longer side is capped at 1024 and the other is scaled by the same ratio: 2048x512 gives
// 1024x256 and 1280x2560 gives 512x1024. 1x5000 expects 1x1024, so a short side of 1 is not
// rounded down to 0.
TEST(LibavDecoderSize, PicturesFitWithin1024KeepingTheirAspect)
{
    struct Case {
        int width, height, fitWidth, fitHeight;
    } cases[] = {
        {640, 480, 640, 480}, {1024, 1024, 1024, 1024}, {2048, 512, 1024, 256},
        {1280, 2560, 512, 1024}, {1, 5000, 1, 1024}, {5000, 1, 1024, 1},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        LibavDecoder::FitPictureSize(c.width, c.height, w, h);
        EXPECT_EQ(w, c.fitWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fitHeight) << c.width << "x" << c.height;
    }
}

TEST(VideoVolume, AudioVolumeInHundredthsOfADecibelAndItsGain)
{
    struct Case {
        float video, sound;
        bool muted, audible;
        int volume;
    } cases[] = {
        {1.0f, 0.25f, false, true, -2000}, {1.0f, 1.0f, false, true, 0},     {0.5f, 0.5f, false, true, -2000},
        {1.0f, 0.0f, false, true, -10000}, {1.0f, 1.0f, true, true, -10000}, {1.0f, 1.0f, false, false, -10000},
        {0.0f, 1.0f, false, true, -4000},  {4.0f, 1.0f, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Video::ComputeAudioVolume(c.video, c.sound, c.muted, c.audible), c.volume)
            << c.video << " " << c.sound << " " << c.muted << " " << c.audible;
    // Gain is ten to the power of volume/2000: 0 gives 1, -2000 gives 0.1 and -4000 gives 0.01.
    // -10000 is expected to give exactly 0, not 0.00001.
    EXPECT_FLOAT_EQ(Video::GainOfVolume(0), 1.0f);
    EXPECT_NEAR(Video::GainOfVolume(-2000), 0.1f, 1e-6f);
    EXPECT_NEAR(Video::GainOfVolume(-4000), 0.01f, 1e-7f);
    EXPECT_EQ(Video::GainOfVolume(-10000), 0.0f);
}

TEST_F(VideoFixture, CreateOpensTheNameWithAviFoundWithoutRegardToCase)
{
    // The folder and the file differ in case from the name passed to Create, and the name uses a
    // backslash and has no extension.
    mkdir((m_Folder + "/Movies").c_str(), 0755);
    Clip("Movies/End.AVI", test::VideoClip());
    char cwd[4096];
    // If the current folder cannot be read, "." is kept as the folder to return to.
    const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(m_Folder.c_str()), 0);
    std::shared_ptr<Video> video = Video::Create("movies\\end");
    // The name is reported as given with ".avi" added; the backslash and lower case are kept, not
    // the case found on disk.
    EXPECT_EQ(video->GetFileName(), "movies\\end.avi");
    video->Play();
    const bool playing = video->IsPlaying();
    // Playing and duration are read while still in the clip's folder, and only checked after the
    // old folder is back.
    const int64_t duration = video->GetDuration();
    video->Stop();
    ASSERT_EQ(chdir(old.c_str()), 0);
    EXPECT_TRUE(playing);
    EXPECT_EQ(duration, 400);
}

TEST_F(VideoFixture, SeekCountsNegativeTimesFromTheEndAndStaysWithinTheClip)
{
    // Play then Pause leaves an open, paused video whose position moves only by Seek.
    LibavVideo video(TenSeconds());
    video.Play();
    video.Pause();
    ASSERT_EQ(video.GetDuration(), 10000);
    struct Case {
        int64_t seek, position;
    } cases[] = {{-2000, 8000}, {15000, 10000}, {0, 0}, {3500, 3500}, {-20000, 0}};
    for (const Case& c : cases) {
        video.Seek(c.seek);
        EXPECT_EQ(video.GetPosition(), c.position) << c.seek;
        EXPECT_TRUE(video.IsPaused());
    }
    video.Stop();
    video.Seek(-2000);
    // After Stop, a seek still sets where the next Play starts.
    EXPECT_EQ(video.GetPosition(), 8000) << "a stopped video keeps where the next Play starts";
    video.PlayAt(-1000);
    EXPECT_TRUE(video.IsPlaying());
    // PlayAt(-1000) starts at 9000; GE rather than EQ because the clock may already have moved on.
    EXPECT_GE(video.GetPosition(), 9000);
}

// On a clock of the test's: a video without sound plays by it alone.
TEST_F(VideoFixture, PauseKeepsThePositionAndPlayResumesFromIt)
{
    // The fake clock starts at 5000, so the video's position must be measured from when Play was
    // called, not from the clock's zero.
    int64_t now = 5000;
    Video::SetClock([&now] { return now; });
    LibavVideo video(TenSeconds());
    video.Play();
    now += 150;
    video.Update(150);
    // Without sound the position follows the clock alone: 150 ms after Play it reads 150.
    EXPECT_EQ(video.GetPosition(), 150);
    video.Pause();
    EXPECT_TRUE(video.IsPaused());
    EXPECT_FALSE(video.IsPlaying());
    now += 60;
    video.Update(60);
    // The clock moves 60 ms while paused, but the position stays at 150.
    EXPECT_EQ(video.GetPosition(), 150);
    video.Play();
    EXPECT_TRUE(video.IsPlaying());
    EXPECT_EQ(video.GetPosition(), 150) << "resumed where it was paused";
    now += 40;
    // No Update is called here, so GetPosition must read the clock itself: 150 plus 40 gives 190.
    EXPECT_EQ(video.GetPosition(), 190);
}

TEST_F(VideoFixture, TheEndSendsOneMessageAndRewinds)
{
    // The default clip runs until the updates reach its end.
    LibavVideo video(Clip("short.avi", test::VideoClip()));
    Listen(video);
    video.Play();
    ASSERT_TRUE(UpdateUntil(video, [&] { return m_Ends->count > 0; }));
    EXPECT_EQ(m_Ends->sender, static_cast<void*>(&video));
    // After the end the video is neither playing nor paused, and it is rewound to 0.
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_FALSE(video.IsPaused());
    EXPECT_EQ(video.GetPosition(), 0);
    // Ten more updates must not send a second end message.
    for (int i = 0; i < 10; ++i)
        video.Update(10);
    EXPECT_EQ(m_Ends->count, 1);
    video.Play();
    // A second Play from the rewound position must reach a second end.
    ASSERT_TRUE(UpdateUntil(video, [&] { return m_Ends->count > 1; })) << "plays again from the start";
}

// An update that comes after the clip's end still draws the last picture;
// the end waits for the next update. The shown time is that picture's.
TEST_F(VideoFixture, ALateUpdateDrawsTheLastPictureBeforeTheEnd)
{
    // A GL renderer is needed to read back the drawn pixel; the SDL error is shown when one cannot
    // be made.
    auto renderer = Ov2::Test::GLTestRenderer();
    ASSERT_TRUE(renderer) << SDL_GetError();
    test::VideoClip clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = 3;
    // Only the third picture has its low byte set and its high byte clear, so the checks below
    // pick it out from the first two.
    clip.colors = {0xE00000, 0xE00000, 0x0000E0};
    LibavVideo video(Clip("late.avi", clip));
    Listen(video);
    video.SetRenderer(renderer);
    // Before Play nothing has been shown, which reads as -1.
    EXPECT_EQ(video.GetShownTime(), -1);
    video.Play();
    // The whole clip is decoded and due before the first update.
    Platform::SleepMilliseconds(500);
    uint32_t shownBeforeEnd = 0;
    int64_t timeBeforeEnd = -2;
    // The lambda returns before sampling once the end has arrived, so the kept pixel and time are
    // those of the last update before the end.
    ASSERT_TRUE(UpdateUntil(video, [&] {
        if (m_Ends->count > 0)
            return true;
        shownBeforeEnd = renderer->ReadScreenPixels(32, 24, 1, 1)[0] & 0xFFFFFF;
        timeBeforeEnd = video.GetShownTime();
        return false;
    }));
    EXPECT_LT(std::abs(int(shownBeforeEnd & 0xFF) - 0xE0), 16) << std::hex << shownBeforeEnd;
    EXPECT_LT(int((shownBeforeEnd >> 16) & 0xFF), 16) << std::hex << shownBeforeEnd;
    // The third picture of the 25-a-second clip is due at 2 × 40 = 80 ms.
    EXPECT_EQ(timeBeforeEnd, 80) << "the third picture of a clip at 25 a second";
    EXPECT_EQ(video.GetShownTime(), -1) << "a stopped video shows nothing";
}

TEST_F(VideoFixture, FilesThatCannotBePlayedEndAtTheNextUpdateOnce)
{
    // 50 frames make the file long enough that cutting it to three quarters still leaves some
    // pictures before the cut.
    test::VideoClip two;
    two.width = 64;
    two.height = 48;
    two.frames = 50;
    const std::string truncated = Clip("truncated.avi", two);
    // Cut among its pictures, index and all: what is there plays, then it ends.
    truncate(truncated.c_str(), static_cast<off_t>(test::ReadText(truncated).size() * 3 / 4));
    const std::string garbage = m_Folder + "/garbage.avi";
    // 5000 copies of one byte make a file that is not a clip at all.
    test::WriteText(garbage, std::string(5000, '\x47'));
    const std::string empty = m_Folder + "/empty.avi";
    test::WriteText(empty, "");
    struct Case {
        std::string path;
        bool refused;
    } cases[] = {{m_Folder + "/missing.avi", false}, {garbage, false}, {empty, false}, {truncated, false},
                 {Clip("good.avi", test::VideoClip()), true}};
    for (const Case& c : cases) {
        // Each case builds its own video and listener, so counts do not carry from one case to the
        // next.
        LibavVideo video(c.path, c.refused);
        Listen(video);
        // Starting at 1000 ms also covers a start time past what a broken file holds.
        video.PlayAt(1000);
        ASSERT_TRUE(UpdateUntil(video, [&] { return m_Ends->count > 0; })) << c.path;
        // Five more updates after the end must not repeat the end message.
        for (int i = 0; i < 5; ++i)
            video.Update(10);
        EXPECT_EQ(m_Ends->count, 1) << c.path;
        EXPECT_FALSE(video.IsPlaying()) << c.path;
    }
}

TEST_F(VideoFixture, RefusedNamesMadeByCreateEndAtOnce)
{
    // A name reaching up out of the folder makes Create return a video that can only end.
    std::shared_ptr<Video> video = Video::Create("../movies/outside");
    Listen(*video);
    video->Play();
    EXPECT_EQ(m_Ends->count, 0) << "the end waits for the next update";
    // The first update sends the end and the second must not send it again, so the count is
    // exactly 1.
    video->Update(0);
    video->Update(0);
    EXPECT_EQ(m_Ends->count, 1);
}

// A data folder of its own as the current folder, with a good film and a
// link to it, beside a folder outside it that holds a FIFO (as "fifo.avi")
// and a link out to that; a listener on loopback; the log lines. The old
// current folder comes back at the end.
class VideoDataFolder : public VideoFixture {
public:
    void SetUp() override
    {
        // All paths are built as absolute paths before changing folder, so the links and later
        // cleanup do not depend on the current folder.
        VideoFixture::SetUp();
        m_Data = m_Folder + "/data";
        m_Outside = m_Folder + "/outside";
        for (const std::string& folder : {m_Data, m_Data + "/movies", m_Outside})
            mkdir(folder.c_str(), 0755);
        Clip("data/movies/good.avi", test::VideoClip());
        m_Fifo = std::make_unique<test::FifoTripwire>(m_Outside + "/fifo.avi");
        ASSERT_TRUE(m_Fifo->made);
        // `alias` points at the good clip inside the data folder; `out` goes out by a relative
        // path and `absolute` by an absolute one, both to the FIFO.
        symlink("good.avi", (m_Data + "/movies/alias.avi").c_str());
        symlink("../../outside/fifo.avi", (m_Data + "/movies/out.avi").c_str());
        symlink((m_Outside + "/fifo.avi").c_str(), (m_Data + "/movies/absolute.avi").c_str());
        // A port of 0 means the listener could not be set up, so no test could check its
        // connection count.
        ASSERT_NE(m_Listener.port, 0);
        m_OldFolder = GetCurrentDirectory();
        ASSERT_EQ(chdir(m_Data.c_str()), 0);
        // The previous sink is kept so TearDown can put it back; every log line is caught from
        // here on.
        m_Sink = Platform::SetLogSink([this](const std::string& line) { m_Log.push_back(line); });
    }
    void TearDown() override
    {
        // The sink is restored first so nothing later logs into this fixture's vector after the
        // test.
        Platform::SetLogSink(m_Sink);
        // A failure to return is reported but does not stop the rest of the cleanup.
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
        m_Fifo.reset();
        for (const char* link : {"alias", "out", "absolute"})
            unlink((m_Data + "/movies/" + link + ".avi").c_str());
        VideoFixture::TearDown();
    }

    // Plays the video made for the name to its end; false when it does not
    // end within five seconds.
    bool PlayToTheEnd(const std::string& name, bool* played = nullptr)
    {
        std::shared_ptr<Video> video = Video::Create(name);
        Listen(*video);
        video->Play();
        if (played)
            *played = video->IsPlaying();
        return UpdateUntil(*video, [this] { return m_Ends->count > 0; });
    }

    size_t Refusals() const
    {
        // A line counts only when it starts with the refusal prefix and its first newline is its
        // last character; a name that put a raw newline into the line would not count.
        return std::count_if(m_Log.begin(), m_Log.end(), [](const std::string& line) {
            return line.rfind("Video: refused the name \"", 0) == 0 && line.find('\n') == line.size() - 1;
        });
    }

    std::string m_Data;
    std::string m_Outside;
    std::string m_OldFolder;
    // Counts connections to a loopback port, so the test can show that no name reached the
    // network.
    test::ConnectionCounter m_Listener;
    // Reports how many times the FIFO was opened; held by pointer so TearDown can remove it before
    // the links.
    std::unique_ptr<test::FifoTripwire> m_Fifo;
    std::vector<std::string> m_Log;
    Platform::LogSink m_Sink;
};

TEST_F(VideoDataFolder, NamesThatReachBeyondTheDataAreRefusedInOneLogLineAndOpenNothing)
{
    const std::string host = m_Listener.HostAndPort();
    const std::string fifo = m_Outside + "/fifo"; // ".avi" is added to every name
    const std::string names[] = {
        // Protocols, bare and wrapped, that would connect to the listener.
        "http:/" + host + "/beacon", "http://" + host + "/beacon", "HTTP://" + host + "/beacon", "tcp://" + host,
        "async:http://" + host + "/a", "cache:http://" + host + "/c", "concat:http://" + host + "/x|movies/good",
        "subfile,,start,0,end,0,,:http://" + host + "/s", "crypto:http://" + host + "/k", "ftp://" + host + "/f",
        "rtmp://" + host + "/r", "hls+http://" + host + "/h", "tls://" + host, "gopher://" + host + "/g",
        // Wrappers and paths that would open the FIFO outside the data folder.
        "file:" + fifo, "file://" + fifo, "concat:" + fifo + "|movies/good", "subfile,,start,0,end,0,,:" + fifo,
        "async:file:" + fifo, "cache:" + fifo, "cache:file:" + fifo, "pipe:0", "fd:0", "data:video/avi;base64,AAAA",
        fifo, "../outside/fifo", "movies/../../outside/fifo", "movies\\..\\..\\outside\\fifo", "//" + fifo,
        "C:\\outside\\fifo", "c:/outside/fifo",
        // Links in the data folder that lead out.
        "movies/out", "movies/absolute", "MOVIES/OUT",
        // Control characters.
        "movies/good\n", std::string("movies/go\0od", 12), "movies/\x1b[2Jgood",
    };
    // Each name must end within UpdateUntil's limit and add exactly one refusal line; the string
    // built with length 12 keeps its embedded zero byte.
    for (const std::string& name : names) {
        const size_t before = Refusals();
        EXPECT_TRUE(PlayToTheEnd(name)) << name;
        EXPECT_EQ(Refusals(), before + 1) << name;
    }
    // One log line per name and no others, so no name was logged twice or produced other log
    // lines.
    EXPECT_EQ(m_Log.size(), std::size(names)) << "nothing else was logged";
    EXPECT_EQ(m_Listener.Connections(), 0);
    EXPECT_EQ(m_Fifo->Opens(), 0);
}

TEST_F(VideoDataFolder, NamesInsideTheDataStillPlay)
{
    // Backslashes, other case, "./" with a doubled slash, and a link that stays inside the folder
    // must all play.
    for (const char* name : {"movies/good", "MOVIES\\Good", "./movies//good", "movies/alias"}) {
        bool played = false;
        EXPECT_TRUE(PlayToTheEnd(name, &played)) << name;
        EXPECT_TRUE(played) << name;
    }
    EXPECT_EQ(Refusals(), 0u);
    // The message is built only when the check fails, so `front()` is never read on an empty log.
    EXPECT_TRUE(m_Log.empty()) << m_Log.front();
}

// Whatever the text, the decoder reads a local file as AVI and nothing else:
// a URL or a wrapper is a file name that is not there, a file that holds a
// playlist or a list of other files is no film, and a FIFO is never opened.
TEST_F(VideoDataFolder, TheDecoderOpensNoProtocolAndReadsOnlyRegularFilesAsAvi)
{
    const std::string host = m_Listener.HostAndPort();
    // These three files lie inside the data folder with the .avi extension, but hold a playlist, a
    // list of files and a page naming the listener; opening them must not follow what they name.
    test::WriteText("movies/playlist.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://" + host +
                                               "/segment.ts\n#EXT-X-ENDLIST\n");
    test::WriteText("movies/list.avi", "ffconcat version 1.0\nfile 'http://" + host + "/a.avi'\nfile '" +
                                           m_Fifo->path + "'\n");
    test::WriteText("movies/page.avi", "<?xml version=\"1.0\"?>\n<MPD><BaseURL>http://" + host +
                                           "/</BaseURL></MPD>\n");
    test::FifoTripwire direct(m_Outside + "/direct.avi");
    ASSERT_TRUE(direct.made);
    // Unlike Create, the decoder gets full names, so ".avi" is written into each text here.
    const std::string texts[] = {
        "http://" + host + "/beacon.avi", "tcp://" + host, "concat:http://" + host + "/x.avi|movies/good.avi",
        "file:" + m_Fifo->path, "concat:" + m_Fifo->path + "|movies/good.avi", "async:file:" + m_Fifo->path,
        "subfile,,start,0,end,0,,:" + m_Fifo->path, "movies/playlist.avi", "movies/list.avi", "movies/page.avi",
        direct.path,
    };
    for (const std::string& text : texts) {
        LibavDecoder decoder;
        // Each text is opened with true as the second argument and must fail; the good clip opened
        // the same way must succeed.
        EXPECT_FALSE(decoder.Open(text, true, 44100, 2)) << text;
    }
    LibavDecoder good;
    EXPECT_TRUE(good.Open("movies/good.avi", true, 44100, 2));
    EXPECT_EQ(m_Listener.Connections(), 0);
    // Neither FIFO was opened and no connection was made, whether a text named them directly or
    // through a file.
    EXPECT_EQ(m_Fifo->Opens(), 0);
    EXPECT_EQ(direct.Opens(), 0);
}

TEST_F(VideoFixture, DamagedPacketsAreSkipped)
{
    test::VideoClip clip;
    clip.frames = 25;
    clip.width = 64;
    clip.height = 48;
    const std::string path = Clip("damaged.avi", clip);
    std::string bytes = test::ReadText(path);
    // Scribble over the middle of the picture data.
    for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 7)
        bytes[i] = static_cast<char>(i * 13);
    test::WriteText(path, bytes);
    LibavDecoder decoder;
    ASSERT_TRUE(decoder.Open(path, false, 44100, 2));
    std::vector<LibavDecoder::Picture> pictures;
    std::vector<int16_t> sound;
    int steps = 0;
    // 10000 steps is only a guard; the stream must end before it, and at least one picture must
    // still have been decoded.
    while (decoder.DecodeStep(pictures, sound) && steps < 10000)
        ++steps;
    EXPECT_LT(steps, 10000) << "the stream ends";
    EXPECT_GT(pictures.size(), 0u);
}

// The sound plays on the channel the services open; its played position
// drives the clock and its gain follows the volume.
TEST_F(VideoFixture, SoundPlaysOnTheChannelWhichDrivesTheClockAtTheGainOfTheVolume)
{
    auto record = std::make_shared<ChannelRecord>();
    float soundVolume = 0.25f;
    bool muted = false;
    // The channel factory hands the video a recording channel bound to this test's record; the
    // volume and mute lambdas read locals the test changes later.
    VideoSoundServices::Get().openChannel = [record] { return std::make_unique<RecordingChannel>(record); };
    VideoSoundServices::Get().getSoundVolume = [&] { return soundVolume; };
    VideoSoundServices::Get().isSoundMuted = [&] { return muted; };
    test::VideoClip clip;
    clip.frames = 50;
    clip.toneHz = 440;
    LibavVideo video(Clip("tone.avi", clip));
    Listen(video);
    video.Play();
    ASSERT_TRUE(video.HasSoundChannel());
    EXPECT_FALSE(record->paused);
    // The channel plays a little in every update, however slowly they come.
    ASSERT_TRUE(UpdateUntil(video, [&] {
        // One frame is played per update, never more than was queued; the wait ends once half a
        // second of frames is queued.
        record->played = std::min(record->played + 1, record->queued);
        return record->queued >= iVideoSoundChannel::kSampleRate / 2;
    }));
    EXPECT_GT(record->loudest, 6000) << "the tone reaches the channel";
    // A sound volume of 0.25 gives -2000, which is a gain of 0.1.
    EXPECT_NEAR(record->gain, 0.1f, 1e-6f);
    EXPECT_EQ(video.GetAudioVolume(), -2000);

    // A quarter of the sample rate in frames is 250 ms, which must now be the position.
    record->played = iVideoSoundChannel::kSampleRate / 4;
    video.Update(0);
    EXPECT_EQ(video.GetPosition(), 250) << "the clock is the sound's played position";

    // Each change is picked up by the next Update: muted gives gain 0, and unmuted at volume 1
    // gives gain 1.
    muted = true;
    video.Update(0);
    EXPECT_EQ(record->gain, 0.0f);
    muted = false;
    soundVolume = 1.0f;
    video.Update(0);
    EXPECT_FLOAT_EQ(record->gain, 1.0f);

    video.Pause();
    EXPECT_TRUE(record->paused);
    video.Play();
    // Playing everything out reaches the end.
    ASSERT_TRUE(UpdateUntil(video, [&] {
        record->played = record->queued;
        return m_Ends->count > 0;
    }));
    EXPECT_EQ(m_Ends->count, 1);
}

TEST_F(VideoFixture, AnInactiveWindowSilencesTheVideo)
{
    auto record = std::make_shared<ChannelRecord>();
    VideoSoundServices::Get().openChannel = [record] { return std::make_unique<RecordingChannel>(record); };
    class QuietWindow : public GameWindow {
    public:
        // The window starts inactive; the overrides do nothing, so no real window is made.
        QuietWindow() : GameWindow(nullptr) { m_Active = false; }
        void DestroyWindow() override {}
        void Show() override {}
        void SetFullscreen(bool) override {}
        void ApplyCursor() override {}
        Rectangle_t<int> GetClientRect() const override { return {}; }
        void SetAcceptFiles(bool) override {}
        bool Create() override { return true; }
        void MoveToRect() override {}
        Rectangle_t<int> ComputeWindowRect() const override { return {}; }
        Point_t<int> GetClientMousePosition() const override { return {}; }
        void SetClientMousePosition(int, int) override {}
    };
    auto window = std::make_shared<QuietWindow>();
    // The window is set as the main game window before Update, which is when the video is expected
    // to find it inactive.
    SetMainGameWindow(window);
    test::VideoClip clip;
    clip.toneHz = 440;
    LibavVideo video(Clip("tone-short.avi", clip));
    video.Play();
    video.Update(0);
    // Cleared before the checks so the global does not outlive this test.
    SetMainGameWindow(nullptr);
    EXPECT_EQ(video.GetAudioVolume(), Video::kSilentVolume);
    EXPECT_EQ(record->gain, 0.0f);
}

// The picture drawn through the renderer: the clip's colour in the middle,
// black bars beside a clip of another shape; on both backends.
template <class R>
void ExpectPictureWithBars(VideoFixture& fixture, const std::shared_ptr<R>& renderer)
{
    struct Case {
        int width, height;
        uint32_t color;
        bool bars;
    } cases[] = {{64, 48, 0x00C000, false}, {128, 32, 0x2040E0, true}};
    for (const Case& c : cases) {
        test::VideoClip clip;
        clip.width = c.width;
        clip.height = c.height;
        clip.colors = {c.color};
        clip.frames = 50;
        // Every case writes over the same file name; each video is stopped before the next case.
        LibavVideo video(fixture.Clip("drawn.avi", clip));
        video.SetRenderer(renderer);
        video.Play();
        // Point (32, 24) is the middle of the window; the alpha byte is masked off.
        auto middle = [&] { return renderer->ReadScreenPixels(32, 24, 1, 1)[0] & 0xFFFFFF; };
        // Each of the three colour bytes may differ by at most 8.
        auto near = [](uint32_t a, uint32_t b) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
                    return false;
            return true;
        };
        // The picture is read back before the next update draws again.
        ASSERT_TRUE(fixture.UpdateUntil(video, [&] { return near(middle(), c.color); }))
            << std::hex << middle() << " for " << c.color;
        const RectangleF rect = video.GetPictureRect();
        EXPECT_FLOAT_EQ(rect.width, 64.0f);
        // 128x32 scaled to the full width of 64 gives a height of 64 × 32 / 128 = 16.
        EXPECT_FLOAT_EQ(rect.height, c.bars ? 16.0f : 48.0f);
        // Row 2 lies above the 16-row picture of the wide clip, so there it is expected black.
        const uint32_t top = renderer->ReadScreenPixels(32, 2, 1, 1)[0] & 0xFFFFFF;
        if (c.bars)
            EXPECT_EQ(top, 0u) << std::hex << top;
        else
            EXPECT_TRUE(near(top, c.color)) << std::hex << top;
        video.Stop();
    }
}

TEST_F(VideoFixture, ThePictureFillsTheWindowWithBlackBarsBesideAWideClip)
{
    auto renderer = Ov2::Test::GLTestRenderer();
    ASSERT_TRUE(renderer) << SDL_GetError();
    ExpectPictureWithBars(*this, renderer);
}

TEST_F(VideoFixture, OnTheSoftwareDeviceThePictureFillsTheWindowWithBlackBarsBesideAWideClip)
{
    auto renderer = Ov2::Test::DeviceTestRenderer();
    ASSERT_TRUE(renderer) << SDL_GetError();
    ExpectPictureWithBars(*this, renderer);
}

// A paused video shows the picture of where it was put: after a seek either
// way and after a rebuild.
TEST_F(VideoFixture, APausedVideoShowsThePictureOfItsPosition)
{
    auto renderer = Ov2::Test::GLTestRenderer();
    ASSERT_TRUE(renderer) << SDL_GetError();
    test::VideoClip clip;
    clip.width = 64;
    clip.height = 48;
    // 10 frames at 5 per second span 2000 ms, with the first colour until 1000 ms and the second
    // after.
    clip.framesPerSecond = 5;
    clip.frames = 10;
    clip.colors = {0xE00000, 0xE00000, 0xE00000, 0xE00000, 0xE00000, 0x0000E0, 0x0000E0, 0x0000E0, 0x0000E0, 0x0000E0};
    LibavVideo video(Clip("halves.avi", clip));
    video.SetRenderer(renderer);
    video.Play();
    video.Pause();
    // Updates until the middle pixel's high and low bytes are both within 16 of the colour.
    auto shows = [&](uint32_t color) {
        return UpdateUntil(video, [&] {
            const uint32_t p = renderer->ReadScreenPixels(32, 24, 1, 1)[0];
            return std::abs(int((p >> 16) & 0xFF) - int((color >> 16) & 0xFF)) < 16 &&
                   std::abs(int(p & 0xFF) - int(color & 0xFF)) < 16;
        });
    };
    EXPECT_TRUE(shows(0xE00000));
    // 1500 ms lies in the second half of the clip.
    video.Seek(1500);
    EXPECT_TRUE(shows(0x0000E0));
    video.Seek(0);
    EXPECT_TRUE(shows(0xE00000)) << "seeking back reads the clip from its start again";
    // -200 counts from the end of 2000 ms, giving 1800, in the second half.
    video.Seek(-200);
    EXPECT_TRUE(shows(0x0000E0));
    // The rebuilt video keeps both its paused state and its 1800 ms position.
    video.Rebuild();
    EXPECT_TRUE(video.IsPaused());
    EXPECT_EQ(video.GetPosition(), 1800);
    EXPECT_TRUE(shows(0x0000E0)) << "the rebuilt video shows its picture again";
}

// The sound layer's own channel (on OpenAL Soft's null back end): the clip's
// sound is fed to it, its played position moves the clock, and the clip
// ends once everything was played.
TEST_F(VideoFixture, TheSoundLayersChannelCarriesTheClock)
{
    if (!SoundMixer::Open())
        GTEST_SKIP() << "no sound device, not even the null one";
    VideoSoundServices::Get().openChannel = &MixerVideoSoundChannel::Open;
    test::VideoClip clip;
    clip.frames = 15; // 600 ms
    clip.toneHz = 440;
    {
        // The video lives in its own block, so it and its channel are gone before the mixer is
        // closed.
        LibavVideo video(Clip("mixer.avi", clip));
        Listen(video);
        video.Play();
        ASSERT_TRUE(video.HasSoundChannel());
        // Wait until the sound's played position has carried the clock to 200 ms.
        ASSERT_TRUE(UpdateUntil(video, [&] { return video.GetPosition() >= 200; }));
        video.Pause();
        const int64_t paused = video.GetPosition();
        Platform::SleepMilliseconds(50);
        // After 50 ms asleep while paused, the position must not have moved.
        EXPECT_EQ(video.GetPosition(), paused);
        video.Seek(100);
        EXPECT_EQ(video.GetPosition(), 100);
        video.Play();
        ASSERT_TRUE(UpdateUntil(video, [&] { return m_Ends->count > 0; }));
        EXPECT_EQ(m_Ends->count, 1);
        // The end stops the video, and the stop releases its channel.
        EXPECT_FALSE(video.HasSoundChannel()) << "the channel goes with the stop";
    }
    SoundMixer::Close();
    // With the mixer closed, opening a channel must give nothing.
    EXPECT_EQ(MixerVideoSoundChannel::Open(), nullptr) << "no channel while the layer is closed";
}

// A channel that takes sound and never plays it must not hold the picture
// for ever: the clock goes on in steady time and the clip ends.
TEST_F(VideoFixture, ASoundChannelThatDoesNotPlayDoesNotHoldThePicture)
{
    auto record = std::make_shared<ChannelRecord>();
    VideoSoundServices::Get().openChannel = [record] { return std::make_unique<RecordingChannel>(record); };
    test::VideoClip clip;
    clip.toneHz = 440;
    LibavVideo video(Clip("stuck.avi", clip));
    Listen(video);
    video.Play();
    ASSERT_TRUE(video.HasSoundChannel());
    // `played` is never moved by the test, yet the clip must still end.
    ASSERT_TRUE(UpdateUntil(video, [&] { return m_Ends->count > 0; }));
    EXPECT_EQ(record->played, 0);
    // Nothing was played although sound was queued, so the clock went on without the channel.
    EXPECT_GT(record->queued, 0);
}

TEST_F(VideoFixture, OddPictureSizesDecode)
{
    test::VideoClip clip;
    // Both sides are odd, so the size must be kept as it is, not rounded to even.
    clip.width = 33;
    clip.height = 17;
    clip.frames = 2;
    LibavDecoder decoder;
    ASSERT_TRUE(decoder.Open(Clip("odd.avi", clip), false, 44100, 2));
    std::vector<LibavDecoder::Picture> pictures;
    std::vector<int16_t> sound;
    while (decoder.DecodeStep(pictures, sound)) {
    }
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(decoder.GetWidth(), 33);
    EXPECT_EQ(decoder.GetHeight(), 17);
    // One pixel per picture point: 33 × 17 = 561.
    EXPECT_EQ(pictures[1].pixels.size(), 33u * 17u);
    // Row 8, column 16 is the middle of the second picture; the byte at bits 16 to 23 is expected
    // near 255.
    EXPECT_NEAR(int((pictures[1].pixels[8 * 33 + 16] >> 16) & 0xFF), 255, 8);
}

} // namespace
