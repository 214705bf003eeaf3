#pragma once

#include <pulse/stream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sound::platform {

// The record side of a PulseAudio stream as Windows capture packets: the fragment peeked from the
// server is handed out in packets of at most one buffer and dropped once all of it is consumed.
// Every member runs with the mainloop lock held.
class RecordQueue {
  public:
    void attach(pa_stream* stream, std::uint32_t frameBytes, std::uint32_t maxFrames) noexcept {
        stream_ = stream;
        frameBytes_ = frameBytes;
        maxFrames_ = maxFrames;
        fragment_ = nullptr;
        fragmentFrames_ = consumedFrames_ = 0;
    }

    // Makes the next server fragment current unless one is; false when the stream failed.
    bool peek() noexcept {
        if (fragmentFrames_ != 0) return true;
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) return false;
        if (bytes == 0) return true;
        fragment_ = static_cast<const std::uint8_t*>(data);
        fragmentFrames_ = bytes / frameBytes_;
        consumedFrames_ = 0;
        // Record queues hold whole frames; a fragment shorter than one frame carries nothing.
        if (fragmentFrames_ == 0) {
            fragment_ = nullptr;
            return pa_stream_drop(stream_) == 0;
        }
        return true;
    }

    // Whether a fragment is current (peeked and not yet wholly consumed).
    bool holdsFragment() const noexcept { return fragmentFrames_ != 0; }

    // Frames of the current fragment not yet consumed, at most one buffer.
    std::uint32_t packetFrames() const noexcept {
        return static_cast<std::uint32_t>(
            std::min<std::size_t>(fragmentFrames_ - consumedFrames_, maxFrames_));
    }

    // The current packet's bytes; null for a hole in the server's queue, which reads as silence.
    const std::uint8_t* packet() const noexcept {
        return fragment_ != nullptr ? fragment_ + consumedFrames_ * frameBytes_ : nullptr;
    }

    // Consumes frames of the current fragment and gives it back to the server once all are
    // consumed; false when the stream failed.
    bool consume(std::uint32_t frames) noexcept {
        consumedFrames_ += frames;
        if (consumedFrames_ < fragmentFrames_) return true;
        fragment_ = nullptr;
        fragmentFrames_ = consumedFrames_ = 0;
        return pa_stream_drop(stream_) == 0;
    }

    // Frames of the current fragment already handed out (still counted by the server).
    std::size_t consumedFrames() const noexcept { return consumedFrames_; }

  private:
    pa_stream* stream_ = nullptr;
    std::uint32_t frameBytes_ = 1;
    std::uint32_t maxFrames_ = 0;
    const std::uint8_t* fragment_ = nullptr;
    std::size_t fragmentFrames_ = 0;
    std::size_t consumedFrames_ = 0;
};

}  // namespace sound::platform
