/*
 * Opens a file through its descriptor and a libavformat I/O context of its own, then picks the
 * best video stream and, when asked, the best audio stream. Open sets up the codecs, the resampler
 * and the frame and packet buffers. DecodeStep reads one packet, feeds it to its stream's decoder,
 * and drains pictures through the scaler into 32-bit pixels and sound through the resampler into
 * 16-bit samples. Seek flushes the decoders and sets a time before which output is dropped. Close
 * frees everything and resets the playback state; every path on which Open returns false calls it.
 */
#include "engine/render/LibavDecoder.h"

#include "engine/core/base/FileUtils.h"
#include "engine/platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Ov2 {

namespace {

// Read errors in a row after which a stream counts as ended.
constexpr int kMaxReadErrors = 16;
constexpr int kDecoderThreads = 4;
// Pictures' memory kept for reuse.
constexpr size_t kSparePictures = 2;

// Bytes the I/O context reads at a time.
constexpr int kInputBufferBytes = 64 * 1024;

// The I/O context's reads and seeks on the open file (opaque: its descriptor).
int ReadInput(void* opaque, uint8_t* buffer, int size)
{
    // opaque points at m_File, so the descriptor is read again at each call.
    const int file = *static_cast<const int*>(opaque);
    for (;;) {
        const ssize_t got = read(file, buffer, static_cast<size_t>(size));
        // A read interrupted by a signal is retried, and end of file becomes AVERROR_EOF so the
        // demuxer sees an end rather than an error.
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t SeekInput(void* opaque, int64_t offset, int whence)
{
    const int file = *static_cast<const int*>(opaque);
    // AVSEEK_SIZE asks only for the total size, which fstat gives without moving the file
    // position.
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return fstat(file, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is masked off so lseek receives a plain SEEK_SET, SEEK_CUR or SEEK_END.
    const off_t at = lseek(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// A demuxer that would open more (a playlist's entries, a reference to
// another file) may not.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    // Failing every nested open keeps the demuxer to the one file already opened.
    return AVERROR(EPERM);
}

// The full-range formats that the scaler takes as their plain form with
// a full colour range.
AVPixelFormat PlainPixelFormat(AVPixelFormat format, bool& fullRange)
{
    // Only the five YUVJ formats are renamed; any other format comes back unchanged, and fullRange
    // then keeps the value the caller gave it.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

} // namespace

LibavDecoder::LibavDecoder()
{
    // Damaged input is expected and handled here; the libraries' own
    // reports would only repeat it.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
}

LibavDecoder::~LibavDecoder()
{
    Close();
}

void LibavDecoder::Close()
{
    // Close runs at the start of Open and after each of its failures, so it has to handle a
    // decoder in any partly opened state.
    avcodec_free_context(&m_VideoCodec);
    avcodec_free_context(&m_AudioCodec);
    // The format context is closed before the I/O context it reads through is freed; that I/O
    // context and its buffer are freed here, by this class.
    avformat_close_input(&m_Format);
    if (m_Input) {
        // The context may have replaced its buffer: free the one it holds.
        av_freep(&m_Input->buffer);
        avio_context_free(&m_Input);
    }
    // The descriptor is closed only after the I/O context whose opaque points at it is gone.
    if (m_File >= 0) {
        close(m_File);
        m_File = -1;
    }
    av_frame_free(&m_Frame);
    av_packet_free(&m_Packet);
    sws_freeContext(m_Scaler);
    m_Scaler = nullptr;
    swr_free(&m_Resampler);
    // m_Path, m_WithSound, the sound rate and channels and the spare buffers survive Close, so
    // Seek can reopen the same file with the same settings.
    m_VideoStream = m_AudioStream = -1;
    m_Width = m_Height = 0;
    m_DurationMs = 0;
    m_SkipBeforeMs = 0;
    m_LastPictureMs = 0;
    m_Draining = false;
    m_ReadErrors = 0;
}

void LibavDecoder::FitPictureSize(int width, int height, int& outWidth, int& outHeight)
{
    outWidth = width;
    outHeight = height;
    // A size within the limit on both sides is kept as it is; pictures are never enlarged.
    if (width <= kMaxPictureSize && height <= kMaxPictureSize)
        return;
    // For 2048 x 1536 the scale is min(0.5, 0.667) = 0.5, giving 1024 x 768.
    const double scale = std::min(double(kMaxPictureSize) / width, double(kMaxPictureSize) / height);
    // Clamping to 1 keeps a thin picture such as 4000 x 1 from rounding a side down to 0 (1 *
    // 0.256).
    outWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kMaxPictureSize);
    outHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, kMaxPictureSize);
}

bool LibavDecoder::OpenCodec(int streamIndex, AVCodecContext*& codec)
{
    const AVCodecParameters* parameters = m_Format->streams[streamIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return false;
    codec = avcodec_alloc_context3(decoder);
    if (!codec)
        return false;
    // A few threads of the decoder's own keep large pictures within a frame's time.
    codec->thread_count = kDecoderThreads;
    // Copying the stream parameters before opening gives the decoder its size, format and extra
    // data; on either failure the context is freed and codec is left null.
    if (avcodec_parameters_to_context(codec, parameters) < 0 || avcodec_open2(codec, decoder, nullptr) < 0) {
        avcodec_free_context(&codec);
        return false;
    }
    return true;
}

bool LibavDecoder::OpenInput(const std::string& path)
{
    m_File = OpenRegularFile(path);
    // The early returns need no cleanup of their own, because Open calls Close after any failure
    // here.
    if (m_File < 0)
        return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferBytes));
    if (!buffer)
        return false;
    m_Input = avio_alloc_context(buffer, kInputBufferBytes, 0, &m_File, &ReadInput, nullptr, &SeekInput);
    if (!m_Input) {
        // Without a context the buffer has no holder that Close could reach, so it is freed here.
        av_free(buffer);
        return false;
    }
    m_Format = avformat_alloc_context();
    if (!m_Format)
        return false;
    // Setting pb before avformat_open_input makes the demuxer read through ReadInput and
    // SeekInput, so the path serves only as a name.
    m_Format->pb = m_Input;
    m_Format->io_open = &RefuseNestedOpen;
    // Films are AVI: no other demuxer is tried, whatever the bytes look like.
    return avformat_open_input(&m_Format, path.c_str(), av_find_input_format("avi"), nullptr) >= 0;
}

bool LibavDecoder::Open(const std::string& path, bool withSound, int soundRate, int soundChannels)
{
    Close();
    if (!OpenInput(path)) {
        Close();
        LogPrintf("Video: cannot open %s\n", path.c_str());
        return false;
    }
    if (avformat_find_stream_info(m_Format, nullptr) < 0) {
        LogPrintf("Video: %s has no readable streams\n", path.c_str());
        Close();
        return false;
    }
    const int video = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && OpenCodec(video, m_VideoCodec)) {
        // A video codec that reports no size is dropped: m_VideoStream stays -1, HasPicture is
        // false, and the stream's packets are ignored.
        if (m_VideoCodec->width > 0 && m_VideoCodec->height > 0) {
            m_VideoStream = video;
            FitPictureSize(m_VideoCodec->width, m_VideoCodec->height, m_Width, m_Height);
        } else {
            avcodec_free_context(&m_VideoCodec);
        }
    }
    if (withSound && soundRate > 0 && soundChannels > 0) {
        const int audio = av_find_best_stream(m_Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio >= 0 && OpenCodec(audio, m_AudioCodec)) {
            AVChannelLayout in{};
            // A layout with an unknown order or no channel count is replaced by the default layout
            // for that count, at least 1.
            if (m_AudioCodec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_AudioCodec->ch_layout.nb_channels <= 0)
                av_channel_layout_default(&in, std::max(1, m_AudioCodec->ch_layout.nb_channels));
            else
                av_channel_layout_copy(&in, &m_AudioCodec->ch_layout);
            AVChannelLayout out{};
            av_channel_layout_default(&out, soundChannels);
            // If the resampler cannot be set up, only the sound is dropped; the file can still
            // open with pictures alone.
            if (m_AudioCodec->sample_rate > 0 &&
                swr_alloc_set_opts2(&m_Resampler, &out, AV_SAMPLE_FMT_S16, soundRate, &in,
                                    m_AudioCodec->sample_fmt, m_AudioCodec->sample_rate, 0, nullptr) >= 0 &&
                swr_init(m_Resampler) >= 0) {
                m_AudioStream = audio;
                m_SoundRate = soundRate;
                m_SoundChannels = soundChannels;
            } else {
                swr_free(&m_Resampler);
                avcodec_free_context(&m_AudioCodec);
            }
            // Both layouts are released whichever branch was taken.
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
        }
    }
    // One stream of either kind is enough to accept the file.
    if (!m_VideoCodec && !m_AudioCodec) {
        LogPrintf("Video: %s has no stream that can be decoded\n", path.c_str());
        Close();
        return false;
    }
    // duration is in AV_TIME_BASE units (microseconds), so 90,500,000 becomes 90500 ms.
    if (m_Format->duration != AV_NOPTS_VALUE && m_Format->duration > 0)
        m_DurationMs = av_rescale(m_Format->duration, 1000, AV_TIME_BASE);
    m_Frame = av_frame_alloc();
    m_Packet = av_packet_alloc();
    if (!m_Frame || !m_Packet) {
        Close();
        return false;
    }
    m_Path = path;
    m_WithSound = withSound;
    return true;
}

bool LibavDecoder::Seek(int64_t timeMs)
{
    if (!m_Format)
        return false;
    // 5000 ms becomes 5,000,000 in AV_TIME_BASE units, shifted by the container's start time
    // because seeks take absolute timestamps.
    int64_t target = av_rescale(std::max<int64_t>(timeMs, 0), AV_TIME_BASE, 1000);
    if (m_Format->start_time != AV_NOPTS_VALUE)
        target += m_Format->start_time;
    // The first call asks for a position at or before target, since max_ts equals target; a
    // backward av_seek_frame is tried after it.
    bool sought = avformat_seek_file(m_Format, -1, INT64_MIN, target, target, 0) >= 0 ||
                  av_seek_frame(m_Format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!sought) {
        // A stream that cannot seek is read again from its start, and
        // everything before the time is left out.
        const std::string path = m_Path;
        // After a reopening the result stays false even if Open succeeds, and the skip time set
        // below drops everything before timeMs while the file is read from its start.
        if (!Open(path, m_WithSound, m_SoundRate, m_SoundChannels))
            return false;
    }
    // The decoders are flushed so that no frame from before the seek comes out after it, and
    // swr_init starts the resampler over.
    if (m_VideoCodec)
        avcodec_flush_buffers(m_VideoCodec);
    if (m_AudioCodec)
        avcodec_flush_buffers(m_AudioCodec);
    if (m_Resampler)
        swr_init(m_Resampler);
    // Clearing m_Draining lets a stream that had reached its end be read again after the seek.
    m_Draining = false;
    m_ReadErrors = 0;
    m_SkipBeforeMs = std::max<int64_t>(timeMs, 0);
    return sought;
}

int64_t LibavDecoder::FrameTimeMs(const AVFrame* frame, int streamIndex) const
{
    const AVStream* stream = m_Format->streams[streamIndex];
    int64_t pts = frame->best_effort_timestamp;
    // best_effort_timestamp comes first and pts second; with neither, the frame has no time and -1
    // is returned.
    if (pts == AV_NOPTS_VALUE)
        pts = frame->pts;
    if (pts == AV_NOPTS_VALUE)
        return -1;
    if (stream->start_time != AV_NOPTS_VALUE)
        pts -= stream->start_time;
    // With a 1/90000 time base, a pts 180000 past the stream start gives 2000 ms.
    return av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
}

bool LibavDecoder::ConvertPicture(Picture& picture)
{
    bool fullRange = m_Frame->color_range == AVCOL_RANGE_JPEG;
    // A frame flagged as full range, or stored in a YUVJ format, is scaled from full-range input
    // once the format is mapped to its plain form.
    const AVPixelFormat format = PlainPixelFormat(static_cast<AVPixelFormat>(m_Frame->format), fullRange);
    if (m_Frame->width <= 0 || m_Frame->height <= 0 || format == AV_PIX_FMT_NONE)
        return false;
    // The cached scaler is kept while the source size and format stay the same, and it is rebuilt
    // when they change within the stream.
    m_Scaler = sws_getCachedContext(m_Scaler, m_Frame->width, m_Frame->height, format, m_Width, m_Height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_Scaler)
        return false;
    int* inverseTable = nullptr;
    int* table = nullptr;
    int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The source range is set only when it differs, and the scaler's other colour settings are
    // passed back unchanged.
    if (sws_getColorspaceDetails(m_Scaler, &inverseTable, &sourceRange, &table, &destinationRange, &brightness,
                                 &contrast, &saturation) >= 0 &&
        sourceRange != int(fullRange)) {
        sws_setColorspaceDetails(m_Scaler, inverseTable, fullRange, table, destinationRange, brightness, contrast,
                                 saturation);
    }
    // A recycled buffer is taken when there is one, and resize then keeps its memory if that
    // memory is already large enough.
    if (!m_SparePixels.empty()) {
        picture.pixels = std::move(m_SparePixels.back());
        m_SparePixels.pop_back();
    }
    picture.pixels.resize(size_t(m_Width) * size_t(m_Height));
    // BGRA writes the bytes B, G, R, A, which a uint32_t reads as 0xAARRGGBB on a little-endian
    // machine; a stride of width * 4 bytes keeps the rows packed.
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.pixels.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {m_Width * 4, 0, 0, 0};
    return sws_scale(m_Scaler, m_Frame->data, m_Frame->linesize, 0, m_Frame->height, planes, strides) > 0;
}

void LibavDecoder::Recycle(std::vector<uint32_t>&& pixels)
{
    // At most kSparePictures (2) buffers are kept; a buffer beyond that is not taken and stays
    // with the caller's vector.
    if (m_SparePixels.size() < kSparePictures)
        m_SparePixels.push_back(std::move(pixels));
}

void LibavDecoder::ReceivePictures(std::vector<Picture>& pictures)
{
    while (avcodec_receive_frame(m_VideoCodec, m_Frame) >= 0) {
        int64_t time = FrameTimeMs(m_Frame, m_VideoStream);
        // A frame with no time takes the previous picture's time, so it is kept rather than lost.
        if (time < 0)
            time = m_LastPictureMs;
        m_LastPictureMs = time;
        // Pictures before the skip time are still decoded, which is needed to reach later frames,
        // but they are not converted.
        if (time >= m_SkipBeforeMs) {
            Picture picture;
            picture.timeMs = time;
            if (ConvertPicture(picture))
                pictures.push_back(std::move(picture));
        }
        av_frame_unref(m_Frame);
    }
}

void LibavDecoder::ReceiveSound(std::vector<int16_t>& sound)
{
    while (avcodec_receive_frame(m_AudioCodec, m_Frame) >= 0) {
        // The room covers this frame plus what the resampler still holds, so the space is reserved
        // first and then trimmed to what swr_convert produced.
        const int room = swr_get_out_samples(m_Resampler, m_Frame->nb_samples);
        if (room > 0) {
            const size_t start = sound.size();
            sound.resize(start + size_t(room) * m_SoundChannels);
            uint8_t* out = reinterpret_cast<uint8_t*>(sound.data() + start);
            int made = swr_convert(m_Resampler, &out, room, const_cast<const uint8_t**>(m_Frame->extended_data),
                                   m_Frame->nb_samples);
            made = std::max(made, 0);
            sound.resize(start + size_t(made) * m_SoundChannels);
            const int64_t time = FrameTimeMs(m_Frame, m_AudioStream);
            // A frame at 4900 ms with a skip time of 5000 ms at 44100 Hz loses min(made, 100 *
            // 44100 / 1000) = 4410 samples per channel from its start.
            if (time >= 0 && time < m_SkipBeforeMs) {
                const int64_t skip = std::min<int64_t>(made, (m_SkipBeforeMs - time) * m_SoundRate / 1000);
                sound.erase(sound.begin() + start, sound.begin() + start + skip * m_SoundChannels);
            }
        }
        av_frame_unref(m_Frame);
    }
}

bool LibavDecoder::DecodeStep(std::vector<Picture>& pictures, std::vector<int16_t>& sound)
{
    if (!m_Format || m_Draining)
        return false;
    const int read = av_read_frame(m_Format, m_Packet);
    // EAGAIN means no packet is ready yet; the caller just calls again.
    if (read == AVERROR(EAGAIN))
        return true;
    if (read < 0) {
        // Other read errors are tolerated up to kMaxReadErrors in a row: errors 1 to 15 return
        // true, and the 16th ends the stream.
        if (read != AVERROR_EOF && !(m_Format->pb && avio_feof(m_Format->pb)) && ++m_ReadErrors < kMaxReadErrors)
            return true;
        // The end: the decoders give out what they hold.
        m_Draining = true;
        // Sending null puts a decoder into draining, so the receive loops return the frames it
        // still holds.
        if (m_VideoCodec && avcodec_send_packet(m_VideoCodec, nullptr) >= 0)
            ReceivePictures(pictures);
        if (m_AudioCodec && avcodec_send_packet(m_AudioCodec, nullptr) >= 0)
            ReceiveSound(sound);
        return false;
    }
    // Resetting the count on a good read means only consecutive errors can end the stream.
    m_ReadErrors = 0;
    // A packet the decoder refuses is damaged and skipped.
    if (m_Packet->stream_index == m_VideoStream) {
        if (avcodec_send_packet(m_VideoCodec, m_Packet) >= 0)
            ReceivePictures(pictures);
    } else if (m_Packet->stream_index == m_AudioStream) {
        if (avcodec_send_packet(m_AudioCodec, m_Packet) >= 0)
            ReceiveSound(sound);
    }
    // The packet is released so it can be filled again by the next read.
    av_packet_unref(m_Packet);
    return true;
}

} // namespace Ov2
