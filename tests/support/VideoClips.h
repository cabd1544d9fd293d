/*
 * WriteVideoClip opens one encoder per stream, then fills, encodes and writes each picture,
 * followed by enough tone samples to reach that picture's end time. A single ok flag stops the
 * later steps once one fails, yet the cleanup at the end always runs. SendAndWrite is the one path
 * from an encoder to the file, and with a null frame it also drains each encoder before the
 * trailer.
 */
#pragma once
// Writes small AVI clips for the video tests and benchmarks with libavformat
// and libavcodec: MJPEG pictures of solid colours and, when asked, a PCM
// tone. Header-only, shared by the tests and the benchmarks.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct VideoClip {
    int width = 32;
    int height = 24;
    int framesPerSecond = 25;
    int frames = 10;
    // 0xRRGGBB per picture, repeated when shorter than the clip.
    std::vector<uint32_t> colors = {0xFF0000};
    // A tone at this frequency (0: no sound stream), at 22050 Hz stereo.
    int toneHz = 0;
    // Moving stripes and grain in place of solid colours, so that the
    // pictures cost what real ones do to decode.
    bool textured = false;
    // MJPEG, or MPEG-4 part 2.
    bool mpeg4 = false;
};

namespace detail {

// Sends one frame, or nullptr to drain, then writes every packet the encoder has ready, moving
// timestamps from the codec's time base to the stream's; it keeps writing after a failed packet
// but then returns false.
inline bool SendAndWrite(AVFormatContext* out, AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (avcodec_receive_packet(codec, packet) >= 0) {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ok = av_interleaved_write_frame(out, packet) >= 0 && ok;
    }
    av_packet_free(&packet);
    return ok;
}

// Full-range BT.601, as JPEG pictures hold it.
inline void FillSolid(AVFrame* frame, uint32_t rgb)
{
    // For 0xFF0000 this gives y 76, u 85 and v 255.5 clamped to 255.
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto clamp = [](double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    const uint8_t y = clamp(0.299 * r + 0.587 * g + 0.114 * b);
    const uint8_t u = clamp(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
    const uint8_t v = clamp(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    for (int row = 0; row < frame->height; ++row)
        std::fill_n(frame->data[0] + row * frame->linesize[0], frame->width, y);
    // In 4:2:0 the chroma planes are half size each way, rounded up: a 33x24 picture has 17x12
    // chroma samples.
    for (int row = 0; row < (frame->height + 1) / 2; ++row) {
        std::fill_n(frame->data[1] + row * frame->linesize[1], (frame->width + 1) / 2, u);
        std::fill_n(frame->data[2] + row * frame->linesize[2], (frame->width + 1) / 2, v);
    }
}

inline void FillTextured(AVFrame* frame, int index)
{
    // The xorshift state is seeded from the index, so the same picture number always gives the
    // same grain.
    uint32_t grain = 2463534242u + uint32_t(index);
    for (int row = 0; row < frame->height; ++row) {
        uint8_t* y = frame->data[0] + row * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            // Stripes move four pixels per picture; the largest value, 63*3 + 7 = 196, fits in a
            // byte.
            y[x] = static_cast<uint8_t>(((x + row + index * 4) & 63) * 3 + (grain & 7));
        }
    }
    for (int row = 0; row < (frame->height + 1) / 2; ++row)
        for (int x = 0; x < (frame->width + 1) / 2; ++x) {
            frame->data[1][row * frame->linesize[1] + x] = static_cast<uint8_t>(x + index);
            frame->data[2][row * frame->linesize[2] + x] = static_cast<uint8_t>(row - index);
        }
}

} // namespace detail

// False when the clip could not be written.
inline bool WriteVideoClip(const std::string& path, const VideoClip& clip)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0)
        return false;
    bool ok = true;
    AVCodecContext* video =
        avcodec_alloc_context3(avcodec_find_encoder(clip.mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MJPEG));
    video->width = clip.width;
    video->height = clip.height;
    video->time_base = AVRational{1, clip.framesPerSecond};
    video->framerate = AVRational{clip.framesPerSecond, 1};
    video->pix_fmt = clip.mpeg4 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
    video->color_range = clip.mpeg4 ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
    video->qmin = video->qmax = clip.mpeg4 ? 5 : 2;
    video->gop_size = 12;
    // The open comes before the && so it runs even after an earlier failure; ok only remembers
    // that something failed.
    ok = avcodec_open2(video, video->codec, nullptr) >= 0 && ok;
    AVStream* videoStream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    // The muxer may choose another stream time base in avformat_write_header, which is why
    // SendAndWrite rescales each packet.
    videoStream->time_base = video->time_base;

    const int rate = 22050;
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    if (clip.toneHz > 0) {
        audio = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE));
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = rate;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = AVRational{1, rate};
        ok = avcodec_open2(audio, audio->codec, nullptr) >= 0 && ok;
        audioStream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
    }
    // The file is opened only after both streams exist, and the header is written only if
    // everything so far succeeded.
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(out, nullptr) >= 0;

    AVFrame* picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = clip.width;
    picture->height = clip.height;
    picture->color_range = video->color_range;
    ok = ok && av_frame_get_buffer(picture, 0) >= 0;
    AVFrame* sound = av_frame_alloc();
    int64_t samplesWritten = 0;
    const int chunk = 1024;
    for (int i = 0; ok && i < clip.frames; ++i) {
        // The encoder may still hold the previous picture's buffer, so the frame is made writable
        // before each fill.
        ok = av_frame_make_writable(picture) >= 0;
        if (clip.textured)
            detail::FillTextured(picture, i);
        else
            detail::FillSolid(picture, clip.colors[i % clip.colors.size()]);
        picture->pts = i;
        ok = ok && detail::SendAndWrite(out, video, videoStream, picture);
        // Samples due by the end of picture i: at 25 fps, 882 then 1764; at 24 fps the integer
        // division gives 918 then 1837, so no drift builds up.
        const int64_t soundEnd = int64_t(i + 1) * rate / clip.framesPerSecond;
        while (ok && audio && samplesWritten < soundEnd) {
            // Unref drops the last chunk's buffer and fields so av_frame_get_buffer can allocate
            // afresh; format, rate and layout must then be set again.
            av_frame_unref(sound);
            sound->format = AV_SAMPLE_FMT_S16;
            sound->sample_rate = rate;
            av_channel_layout_default(&sound->ch_layout, 2);
            sound->nb_samples = static_cast<int>(std::min<int64_t>(chunk, soundEnd - samplesWritten));
            ok = av_frame_get_buffer(sound, 0) >= 0;
            auto* samples = reinterpret_cast<int16_t*>(sound->data[0]);
            for (int s = 0; ok && s < sound->nb_samples; ++s) {
                const double t = double(samplesWritten + s) / rate;
                // Interleaved stereo: both channels get the same sample, at about a quarter of
                // full scale.
                samples[2 * s] = samples[2 * s + 1] =
                    static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * clip.toneHz * t));
            }
            // The audio time base is one over the rate, so the pts is the count of samples written
            // before this chunk.
            sound->pts = samplesWritten;
            samplesWritten += sound->nb_samples;
            ok = ok && detail::SendAndWrite(out, audio, audioStream, sound);
        }
    }
    if (ok) {
        // A null frame drains the encoder; these results are ignored and only the trailer decides
        // ok.
        detail::SendAndWrite(out, video, videoStream, nullptr);
        if (audio)
            detail::SendAndWrite(out, audio, audioStream, nullptr);
        ok = av_write_trailer(out) >= 0;
    }
    av_frame_free(&picture);
    av_frame_free(&sound);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // pb is set only when avio_open succeeded.
    if (out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

} // namespace test
