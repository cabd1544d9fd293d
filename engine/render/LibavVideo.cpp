/*
 * Plays a video file with two threads. A Worker thread calls the decoder's DecodeStep ahead of
 * time and keeps pictures and interleaved sound samples in bounded queues guarded by one mutex.
 * The main thread's Update feeds that sound to the channel, takes the picture due at the clock,
 * copies it into the image's data and draws it centred in the game area. Open creates the decoder,
 * sound channel, image and worker, then Restart seeks and starts the thread; Seek and Rebuild go
 * through Restart or through Stop and Play. The clock is the channel's played frame count while it
 * moves, otherwise steady time counted from m_TimeMs at m_TimeTakenMs.
 */
#include "engine/render/LibavVideo.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Thread.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Image.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace Ov2 {

namespace {

constexpr int kSoundRate = iVideoSoundChannel::kSampleRate;
constexpr int kSoundChannels = iVideoSoundChannel::kChannels;
// How far the worker decodes ahead: pictures, and sound in frames.
constexpr size_t kPicturesAhead = 4;
constexpr size_t kMostPicturesAhead = 16;
// Half a second of sound frames as the target and two seconds as the hard limit; at a rate of
// 48000 these would be 24000 and 96000 frames.
constexpr size_t kSoundAhead = kSoundRate / 2;
constexpr size_t kMostSoundAhead = kSoundRate * 2;
// Sound queued on the channel before more is taken from the worker.
constexpr int64_t kChannelAhead = kSoundRate;
// A channel whose played count stands still this long while it has sound
// queued is not followed any more.
constexpr uint64_t kSoundStallMs = 500;

} // namespace

// Decodes on its own thread into two bounded queues that the main thread
// empties.
class LibavVideo::Worker : public OvThread {
public:
    // Only a reference is held, so the decoder must outlive the worker; Close resets the worker
    // before the decoder for this reason.
    explicit Worker(LibavDecoder& decoder) : m_Decoder(decoder) {}
    ~Worker() override { Terminate(); }

    // Empties the queues and the end mark; only while the thread is stopped.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Pictures.clear();
        m_Sound.clear();
        m_Ended = false;
    }

    // The last picture due at the time; with first, the first picture
    // even when it is not due yet. False when there is none.
    bool TakePicture(int64_t time, bool first, LibavDecoder::Picture& picture)
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // With first, the limit is raised to the front picture's time, so at least that picture
        // qualifies even if it is early.
        if (first && !m_Pictures.empty())
            time = std::max(time, m_Pictures.front().timeMs);
        bool taken = false;
        // Every due picture is popped in order and only the latest is kept, so a late caller skips
        // frames: with a queue at 0, 40 and 80 ms and a time of 50, the 40 picture is returned and
        // 80 stays.
        while (!m_Pictures.empty() && m_Pictures.front().timeMs <= time) {
            picture = std::move(m_Pictures.front());
            m_Pictures.pop_front();
            taken = true;
        }
        return taken;
    }

    // Hands over the decoded sound (the buffer given comes back emptied).
    void TakeSound(std::vector<int16_t>& sound)
    {
        sound.clear();
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // A swap rather than a copy: the caller's cleared buffer becomes the worker's next sound
        // queue and keeps its capacity.
        sound.swap(m_Sound);
    }

    // Gives a taken picture's memory back to the decoder.
    void Recycle(std::vector<uint32_t>&& pixels)
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // Only one buffer waits to be returned; while one is pending, any further buffer stays
        // with the caller and is freed there.
        if (m_Returned.empty())
            m_Returned = std::move(pixels);
    }

    // The stream has ended and everything was taken.
    bool IsDrained()
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // The end counts only after the worker set m_Ended and the main thread has taken every
        // queued picture and sample.
        return m_Ended && m_Pictures.empty() && m_Sound.empty();
    }

protected:
    int Run() override
    {
        std::vector<LibavDecoder::Picture> pictures;
        std::vector<int16_t> sound;
        while (!IsStopRequested()) {
            // When the queues hold enough, the thread checks again every 2 ms instead of decoding.
            if (IsFull()) {
                Platform::SleepMilliseconds(2);
                continue;
            }
            pictures.clear();
            sound.clear();
            {
                std::lock_guard<std::mutex> lock(m_QueueLock);
                // The buffer is handed over under the lock so Recycle on the main thread cannot
                // write m_Returned meanwhile; the clear leaves it empty whatever the move left
                // behind.
                if (!m_Returned.empty())
                    m_Decoder.Recycle(std::move(m_Returned));
                m_Returned.clear();
            }
            // DecodeStep runs without the lock, so the main thread can take pictures while
            // decoding goes on; its output is then appended in one locked step.
            const bool more = m_Decoder.DecodeStep(pictures, sound);
            std::lock_guard<std::mutex> lock(m_QueueLock);
            for (LibavDecoder::Picture& picture : pictures)
                m_Pictures.push_back(std::move(picture));
            m_Sound.insert(m_Sound.end(), sound.begin(), sound.end());
            // The last step's output is still queued before the end is marked, so IsDrained turns
            // true only after the main thread has taken it.
            if (!more) {
                m_Ended = true;
                break;
            }
        }
        return 0;
    }

private:
    // Full when either queue reaches its hard limit; otherwise full only when each stream the
    // decoder has is at its soft target. With both streams, 5 pictures and 0.1 s of sound is not
    // full, so decoding continues until the sound reaches its target or the pictures reach 16.
    bool IsFull()
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // Samples are interleaved, so frames are samples divided by the channel count.
        const size_t soundFrames = m_Sound.size() / kSoundChannels;
        if (m_Pictures.size() >= kMostPicturesAhead || soundFrames >= kMostSoundAhead)
            return true;
        return (!m_Decoder.HasPicture() || m_Pictures.size() >= kPicturesAhead) &&
               (!m_Decoder.HasSound() || soundFrames >= kSoundAhead);
    }

    LibavDecoder& m_Decoder;
    std::mutex m_QueueLock;
    std::deque<LibavDecoder::Picture> m_Pictures;
    std::vector<int16_t> m_Sound;
    std::vector<uint32_t> m_Returned;
    bool m_Ended = false;
};

LibavVideo::LibavVideo(const std::string& fileName, bool nameRefused)
    : Video(fileName), m_NameRefused(nameRefused)
{
}

LibavVideo::~LibavVideo()
{
    // Stopping here joins the worker before the decoder it uses is destroyed.
    Close();
}

bool LibavVideo::Open()
{
    // A refused name never opens; the pending end makes the next Update stop and report the end as
    // for a finished stream.
    if (m_NameRefused) {
        m_EndPending = true;
        return false;
    }
    const VideoSoundServices& services = VideoSoundServices::Get();
    m_Decoder = std::make_unique<LibavDecoder>();
    // The path is normalized and matched regardless of case; sound is asked for only when an
    // openChannel service exists, at the channel's rate and channel count.
    if (!m_Decoder->Open(FindFileIgnoringCase(NormalizePath(m_FileName)), bool(services.openChannel), kSoundRate,
                         kSoundChannels)) {
        // Nothing stays open on failure, and the pending end reports it in the next Update.
        m_Decoder.reset();
        m_EndPending = true;
        return false;
    }
    m_DurationMs = m_Decoder->GetDurationMs();
    m_SoundStalled = false;
    // A channel is opened only when the file has sound; openChannel may give null, e.g.
    // MixerVideoSoundChannel::Open when its stream cannot start, and the video then runs on steady
    // time.
    if (m_Decoder->HasSound())
        m_SoundChannel = services.openChannel();
    // The texture is kept across openings of the same size; a change of size drops it so a new one
    // is created below.
    if (m_Decoder->GetWidth() != m_PictureWidth || m_Decoder->GetHeight() != m_PictureHeight)
        m_Image.reset();
    m_PictureWidth = m_Decoder->GetWidth();
    m_PictureHeight = m_Decoder->GetHeight();
    // A texture is made only while the renderer is still alive and the picture has a width, and
    // its data is marked as having no alpha.
    if (!m_Image && m_PictureWidth > 0) {
        if (auto renderer = m_Renderer.lock()) {
            m_Image = renderer->CreateImage("video:" + m_FileName, m_PictureWidth, m_PictureHeight);
            if (m_Image && m_Image->GetFirstFrame() && m_Image->GetFirstFrame()->GetImageData())
                m_Image->GetFirstFrame()->GetImageData()->SetHasAlpha(false);
        }
    }
    // -1 means no picture of this opening is in the texture, so DrawPicture shows only the cleared
    // area until the first one is written.
    m_ShownPictureMs = -1;
    AttachToWindow();
    m_Worker = std::make_unique<Worker>(*m_Decoder);
    // Decoding starts at the stopped position: 0 after Stop, or the time that Seek or Rebuild
    // stored.
    Restart(m_TimeMs);
    return true;
}

void LibavVideo::Close()
{
    // The worker goes first because it holds a reference to the decoder.
    m_Worker.reset();
    m_Decoder.reset();
    m_SoundChannel.reset();
    m_State = State::Stopped;
}

void LibavVideo::Restart(int64_t timeMs)
{
    if (!m_Worker)
        return;
    // The thread is stopped before the queues are cleared and the decoder seeks, since Run uses
    // both of them.
    m_Worker->Terminate();
    m_Worker->Clear();
    m_Decoder->Seek(timeMs);
    m_PictureTaken = false;
    // Flushing drops the queued sound and restarts the played count at 0, which the next line maps
    // to timeMs.
    if (m_SoundChannel)
        m_SoundChannel->Flush();
    // All clocks restart at the seek time: played frame 0 maps to timeMs, and steady time counts
    // from now.
    m_SoundStartMs = m_TimeMs = m_LastPictureMs = timeMs;
    m_TimeTakenMs = m_PlayedChangedMs = static_cast<uint64_t>(ClockNow());
    // -1 makes the first reading in CurrentTime count as movement, so the stall timer starts
    // fresh.
    m_LastPlayedFrames = -1;
    m_Worker->Start();
}

bool LibavVideo::FollowsSound() const
{
    // Sound drives the clock only when a channel exists, it has not been found stalled in this
    // opening, and no clock was set.
    return m_SoundChannel && !m_SoundStalled && !HasSetClock();
}

int64_t LibavVideo::CurrentTime()
{
    if (m_State != State::Playing)
        return m_TimeMs;
    const uint64_t now = static_cast<uint64_t>(ClockNow());
    if (FollowsSound()) {
        const int64_t played = m_SoundChannel->GetPlayedFrames();
        const bool queued = m_SoundChannel->GetQueuedFrames() > 0;
        // A moving played count resets the stall timer; a count unchanged for over 500 ms while
        // frames are queued switches to steady time until the next Open clears m_SoundStalled.
        if (played != m_LastPlayedFrames) {
            m_LastPlayedFrames = played;
            m_PlayedChangedMs = now;
        } else if (queued && now - m_PlayedChangedMs > kSoundStallMs) {
            LogPrintf("Video: the sound of %s does not play; the picture follows steady time\n", m_FileName.c_str());
            m_SoundStalled = true;
        }
        // With queued sound the time is the start plus the played frames: starting at 2000 ms with
        // 22050 frames played at 44100 gives 2500 ms. Storing it lets steady time carry on from
        // here once the queue runs dry.
        if (queued && !m_SoundStalled) {
            m_TimeMs = m_SoundStartMs + played * 1000 / kSoundRate;
            m_TimeTakenMs = now;
            return m_TimeMs;
        }
    }
    // Steady time: the last stored reading plus the time passed since it was taken.
    return m_TimeMs + static_cast<int64_t>(now - m_TimeTakenMs);
}

void LibavVideo::Play()
{
    if (m_State == State::Playing)
        return;
    // From Stopped the file is opened first; from Paused, the decoder and worker stay as they
    // were.
    if (m_State == State::Stopped && !Open())
        return;
    m_State = State::Playing;
    // Taking the time now keeps the paused interval from counting, and restarting the stall timer
    // keeps the pause from looking like stalled sound.
    m_TimeTakenMs = m_PlayedChangedMs = static_cast<uint64_t>(ClockNow());
    if (m_SoundChannel)
        m_SoundChannel->SetPaused(false);
    // The volume is applied at once so the sound does not start at a stale gain.
    ApplyVolume();
}

void LibavVideo::Pause()
{
    if (m_State != State::Playing)
        return;
    // The clock is frozen at its current reading; CurrentTime returns m_TimeMs unchanged while
    // paused.
    m_TimeMs = CurrentTime();
    m_State = State::Paused;
    if (m_SoundChannel)
        m_SoundChannel->SetPaused(true);
}

void LibavVideo::Stop()
{
    Close();
    // The next Play opens the file again from the start.
    m_TimeMs = 0;
}

int64_t LibavVideo::GetPosition()
{
    const int64_t time = std::max<int64_t>(CurrentTime(), 0);
    // The position is clamped to 0..duration, or only to 0 while the duration is unknown.
    return m_DurationMs > 0 ? std::min(time, m_DurationMs) : time;
}

int64_t LibavVideo::GetShownTime()
{
    if (m_State == State::Stopped)
        return -1;
    // With pictures, this is the time of the picture in the texture (-1 before one is written); a
    // file with only sound reports its position.
    return m_Decoder->HasPicture() ? m_ShownPictureMs : GetPosition();
}

void LibavVideo::Seek(int64_t milliseconds)
{
    int64_t time = milliseconds;
    // Negative times count back from the end: with a duration of 60000, -5000 seeks to 55000.
    if (time < 0)
        time += m_DurationMs;
    time = std::max<int64_t>(time, 0);
    if (m_DurationMs > 0)
        time = std::min(time, m_DurationMs);
    // When stopped, the time is only stored for the next Open; otherwise decoding restarts there
    // at once.
    if (m_State == State::Stopped)
        m_TimeMs = time;
    else
        Restart(time);
}

void LibavVideo::Rebuild()
{
    if (m_State == State::Stopped)
        return;
    const State state = m_State;
    const int64_t time = GetPosition();
    Stop();
    // Dropping the image makes Open create a new texture even when the size is unchanged.
    m_Image.reset();
    m_TimeMs = time;
    // Play opens again at m_TimeMs, which Restart seeks to.
    Play();
    // The paused state is restored, and because Restart cleared m_PictureTaken, the paused Update
    // shows the first picture at that position.
    if (state == State::Paused) {
        Pause();
        m_TimeMs = time; // the clock ran between the two calls
    }
}

void LibavVideo::FeedSound()
{
    // Nothing is taken while the channel holds a second of sound, so the worker's sound queue
    // fills and IsFull holds decoding back. Without a channel the sound is still taken and
    // dropped, so that queue does not stay full.
    if (m_SoundChannel && m_SoundChannel->GetQueuedFrames() >= kChannelAhead)
        return;
    m_Worker->TakeSound(m_Sound);
    if (m_SoundChannel && !m_Sound.empty())
        m_SoundChannel->Queue(m_Sound.data(), static_cast<int>(m_Sound.size() / kSoundChannels));
}

bool LibavVideo::TakeDuePicture(int64_t now)
{
    // A paused video shows the first picture from where it was put.
    const bool first = m_State == State::Paused && !m_PictureTaken;
    LibavDecoder::Picture due;
    if (!m_Worker->TakePicture(now, first, due))
        return false;
    m_PictureTaken = true;
    // The picture period is learned from the gap between consecutive pictures, clamped to 1..1000
    // ms, and skipped before the first written picture or when time went back. Pictures at 1000
    // and 1040 give 40.
    if (m_ShownPictureMs >= 0 && due.timeMs > m_LastPictureMs)
        m_PicturePeriodMs = std::clamp<int64_t>(due.timeMs - m_LastPictureMs, 1, 1000);
    m_LastPictureMs = due.timeMs;
    std::shared_ptr<ImageData> data =
        m_Image && m_Image->GetFirstFrame() ? m_Image->GetFirstFrame()->GetImageData() : nullptr;
    // The shown time advances only when the copy succeeded; otherwise the texture keeps the
    // previous picture and its time.
    if (data && WritePicture(*data, due, m_PictureWidth, m_PictureHeight))
        m_ShownPictureMs = due.timeMs;
    // The pixel memory goes back to the worker for the decoder to reuse.
    m_Worker->Recycle(std::move(due.pixels));
    return true;
}

bool LibavVideo::WritePicture(ImageData& data, const LibavDecoder::Picture& picture, int width, int height)
{
    // The sizes must match exactly and the picture must hold width times height pixels;
    // Lock(false) is a writing lock, which Lockable refuses while a read-only lock is open.
    if (int(data.GetWidth()) != width || int(data.GetHeight()) != height ||
        picture.pixels.size() != size_t(width) * size_t(height) || !data.Lock(false))
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(data.PixelAddress(0, y), &picture.pixels[size_t(y) * width], size_t(width) * 4);
    data.Unlock();
    return true;
}

bool LibavVideo::ReachedEnd(int64_t now)
{
    // Ending needs three things: the worker drained, no queued sound while sound is the clock, and
    // the last picture held for its period. A last picture at 9960 with a period of 40 ends at
    // 10000.
    if (!m_Worker->IsDrained())
        return false;
    if (FollowsSound() && m_SoundChannel->GetQueuedFrames() > 0)
        return false;
    // The last picture stays for its period.
    return !m_Decoder->HasPicture() || now >= m_LastPictureMs + m_PicturePeriodMs;
}

void LibavVideo::ApplyVolume()
{
    // This runs on every Update, so changes to the volume reach the channel within one frame.
    m_AudioVolume = CurrentAudioVolume();
    if (m_SoundChannel)
        m_SoundChannel->SetGain(GainOfVolume(m_AudioVolume));
}

void LibavVideo::Update(int)
{
    // A listener of the end message may let the last reference go.
    const std::shared_ptr<BaseObject> self = weak_from_this().lock();
    // A pending end from a failed Open is reported here instead of inside Play.
    if (m_EndPending) {
        m_EndPending = false;
        Stop();
        SendFinished();
        return;
    }
    // The volume is applied before the state checks, so it also follows while paused.
    ApplyVolume();
    if (m_State == State::Playing) {
        FeedSound();
        const int64_t now = CurrentTime();
        // A picture taken now is shown before the end, however late it came.
        if (!TakeDuePicture(now) && ReachedEnd(now)) {
            Stop();
            SendFinished();
            return;
        }
    } else if (m_State == State::Paused) {
        // While paused, the frozen time is used, and only the first picture after a (re)start is
        // taken early.
        TakeDuePicture(m_TimeMs);
    }
    // The frame is drawn on each Update while not stopped, so the screen is repainted even when no
    // new picture came.
    if (m_State != State::Stopped)
        DrawPicture();
}

void LibavVideo::Paint()
{
    if (m_State != State::Stopped)
        DrawPicture();
}

void LibavVideo::AttachToWindow()
{
    const std::shared_ptr<Renderer> renderer = m_Renderer.lock();
    const std::shared_ptr<iRenderWindow> window = renderer ? renderer->GetWindow() : nullptr;
    if (!window || m_PictureWidth <= 0 || m_PictureHeight <= 0)
        return;
    const float areaWidth = static_cast<float>(window->GetGameWidth());
    const float areaHeight = static_cast<float>(window->GetGameHeight());
    // The picture is scaled by the smaller of the two area ratios and centred. 640x480 in 1280x720
    // gives min(2, 1.5) = 1.5, so 960x720 at x 160, y 0.
    const float scale = std::min(areaWidth / m_PictureWidth, areaHeight / m_PictureHeight);
    const float width = m_PictureWidth * scale, height = m_PictureHeight * scale;
    m_PictureRect = RectangleF((areaWidth - width) / 2.0f, (areaHeight - height) / 2.0f, width, height);
}

void LibavVideo::DrawPicture()
{
    const std::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (!renderer)
        return;
    // A lost device is reinitialized before the screen graphics are asked for.
    if (renderer->IsDeviceLost())
        renderer->Reinit();
    const std::shared_ptr<Graphics> context = renderer->GetScreenGraphics();
    if (!context)
        return;
    context->Begin();
    // Settings left by other drawing are reset, and the target is cleared so the area outside
    // m_PictureRect shows the clear colour.
    context->Reset();
    context->SetColor(Color(0xFF000000u));
    context->ClearTarget();
    // The image is drawn only once a picture of this opening has been written into it.
    if (m_Image && m_ShownPictureMs >= 0) {
        context->SetColor(Color(0xFFFFFFFFu));
        context->SetImageFrame(m_Image->GetFirstFrame());
        context->SetClipRect(m_PictureRect);
        context->Draw();
    }
    const bool drawn = context->End();
    // The second reset leaves the context in its default settings for the next user.
    context->Reset();
    // The frame is presented only when End reports that drawing took place.
    if (drawn)
        renderer->Present();
}

} // namespace Ov2
