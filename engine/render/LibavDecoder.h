#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace Ov2 {

// Demuxes and decodes one video file with libavformat and libavcodec:
// pictures converted to 0xAARRGGBB at a size within 1024 x 1024 (aspect
// kept), sound converted to 16-bit interleaved samples at a fixed rate and
// channel count. Damaged packets are skipped; a stream that cannot go on
// ends. Used by one thread at a time.
//
// The file is opened here and read through an I/O context of our own,
// always as AVI: the libraries never see a name as a URL, never probe for
// another format and may open nothing themselves, so no text reaches a
// protocol (network, pipes, other files) whatever it holds.
class LibavDecoder {
public:
    static constexpr int kMaxPictureSize = 1024;

    struct Picture {
        int64_t timeMs = 0;
        std::vector<uint32_t> pixels; // GetWidth() x GetHeight(), rows top down
    };

    LibavDecoder();
    ~LibavDecoder();
    LibavDecoder(const LibavDecoder&) = delete;
    LibavDecoder& operator=(const LibavDecoder&) = delete;

    // Opens the file, a plain file on disk (path taken as it is: the caller
    // finds it); sound is decoded only when asked for (at that rate and
    // channel count). False, with the reason logged, when it is no regular
    // file, cannot be opened or holds no stream that can be decoded.
    bool Open(const std::string& path, bool withSound, int soundRate, int soundChannels);
    void Close();

    // Goes to the time; pictures and sound before it are left out of what
    // DecodeStep returns. A stream that cannot seek is opened again and read
    // from its start (the result is then false); after a failed reopening
    // it has ended.
    bool Seek(int64_t timeMs);
    // Reads and decodes one packet and appends what it gave. False once the
    // stream has ended; the call that finds the end appends the decoders'
    // last output.
    bool DecodeStep(std::vector<Picture>& pictures, std::vector<int16_t>& sound);

    // Takes back a picture's pixels for a later picture, which then needs
    // no new memory.
    void Recycle(std::vector<uint32_t>&& pixels);

    bool HasPicture() const { return m_VideoCodec != nullptr; }
    bool HasSound() const { return m_AudioCodec != nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // 0 when the file does not say.
    int64_t GetDurationMs() const { return m_DurationMs; }

    // The size within kMaxPictureSize x kMaxPictureSize that keeps the aspect.
    static void FitPictureSize(int width, int height, int& outWidth, int& outHeight);

private:
    bool OpenInput(const std::string& path);
    bool OpenCodec(int streamIndex, AVCodecContext*& codec);
    void ReceivePictures(std::vector<Picture>& pictures);
    void ReceiveSound(std::vector<int16_t>& sound);
    bool ConvertPicture(Picture& picture);
    int64_t FrameTimeMs(const AVFrame* frame, int streamIndex) const;

    // The open file and the I/O context that reads it.
    int m_File = -1;
    AVIOContext* m_Input = nullptr;
    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_VideoCodec = nullptr;
    AVCodecContext* m_AudioCodec = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    SwsContext* m_Scaler = nullptr;
    SwrContext* m_Resampler = nullptr;
    int m_VideoStream = -1;
    int m_AudioStream = -1;
    int m_Width = 0;
    int m_Height = 0;
    int m_SoundRate = 0;
    int m_SoundChannels = 0;
    int64_t m_DurationMs = 0;
    int64_t m_SkipBeforeMs = 0;
    int64_t m_LastPictureMs = 0;
    bool m_Draining = false;
    bool m_WithSound = false;
    std::string m_Path;
    int m_ReadErrors = 0;
    std::vector<std::vector<uint32_t>> m_SparePixels;
};

} // namespace Ov2
