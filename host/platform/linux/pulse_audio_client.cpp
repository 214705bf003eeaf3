// Shared-mode audio clients on server streams: a playback stream for a Render endpoint, a record
// stream of the sink's monitor for loopback, a record stream of the source for a Capture endpoint.
//
// Threads: an audio client and its services belong to one thread (the engine thread in a run), and
// their streams live on that thread's own driven connection (threadConnection): the thread moves
// the server's messages itself, at the calls that need them, so a running route wakes no library
// thread. Their calls in the engine loop allocate nothing: the buffers are sized at initialise.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host/platform/linux/pulse_device.h"
#include "host/platform/linux/pulse_mapping.h"
#include "host/platform/linux/pulse_record_queue.h"

namespace sound::platform::pulse {

namespace {

// Capture fragments: each one is a message from the server and, once routed, one write back, so
// their size sets how often the server works for a route; 20 ms keeps the route's added latency
// within 25 ms.
constexpr pa_usec_t kFragmentUsec = 15'000;
// Playback requests of 10 ms: the server asks for more once that much has played.
constexpr pa_usec_t kRequestUsec = 10'000;
// Smallest buffer, 20 ms: two fragments, so a capture buffer never overflows between deliveries.
constexpr std::int64_t kMinimumBufferDuration = 200'000;  // 100 ns units
// Largest buffer the server keeps for one stream, 4 MiB.
constexpr std::uint64_t kMaximumBufferBytes = 4u << 20;
// pa_buffer_attr's "server's choice".
constexpr std::uint32_t kServerChoice = static_cast<std::uint32_t>(-1);

void onStreamState(pa_stream*, void* connection) {
    signalConnection(connection);
}

// One server stream with the buffer handed out around it; shared by an audio client and its
// services, which one thread uses.
class Stream {
  public:
    Stream(std::shared_ptr<Connection> connection, bool capture, std::uint32_t frameBytes,
           std::uint32_t bufferFrames)
        : connection_(std::move(connection)),
          capture_(capture),
          frameBytes_(frameBytes),
          bufferFrames_(bufferFrames),
          buffer_(static_cast<std::size_t>(frameBytes) * bufferFrames) {}

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    ~Stream() {
        if (stream_ == nullptr) return;
        MainloopLock lock(*connection_);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        // The request leaves now, not at the connection's next use.
        connection_->flush();
    }

    // Creates the stream corked on `device` and waits until the server has set it up.
    HResult connect(const pa_sample_spec& spec, const pa_channel_map& map,
                    const std::string& device, const char* name) {
        MainloopLock lock(*connection_);
        if (!connection_->ready()) return kServiceNotRunning;
        stream_ = pa_stream_new(connection_->context(), name, &spec, &map);
        if (stream_ == nullptr) return connection_->lastError();
        pa_stream_set_state_callback(stream_, onStreamState, connection_.get());

        const auto bufferBytes = static_cast<std::uint32_t>(buffer_.size());
        const auto fragmentBytes =
            static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
        const auto requestBytes = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec));
        pa_buffer_attr attr;
        if (capture_) {
            attr.maxlength = bufferBytes;
            attr.tlength = attr.prebuf = attr.minreq = kServerChoice;
            attr.fragsize = fragmentBytes;
        } else {
            // The whole latency is the buffer; prebuf 0 plays from start() with whatever is
            // queued and keeps playing through an underrun, as a shared-mode stream does.
            attr.maxlength = kServerChoice;
            attr.tlength = bufferBytes;
            attr.prebuf = 0;
            attr.minreq = requestBytes;
            attr.fragsize = kServerChoice;
        }
        // Never moved: a stream whose device goes away fails, and the caller sees it.
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        const int rc = capture_ ? pa_stream_connect_record(stream_, device.c_str(), &attr, flags)
                                : pa_stream_connect_playback(stream_, device.c_str(), &attr, flags,
                                                             nullptr, nullptr);
        if (rc < 0) return connectFailure();
        while (pa_stream_get_state(stream_) == PA_STREAM_CREATING)
            connection_->wait();
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return connectFailure();
        if (capture_) records_.attach(stream_, frameBytes_, bufferFrames_);
        return kOk;
    }

    const Connection& connection() const noexcept { return *connection_; }
    pa_stream* get() const noexcept { return stream_; }
    bool capture() const noexcept { return capture_; }
    std::uint32_t frameBytes() const noexcept { return frameBytes_; }
    std::uint32_t bufferFrames() const noexcept { return bufferFrames_; }
    std::uint8_t* buffer() noexcept { return buffer_.data(); }

    // Mainloop lock held: whether the stream still reaches its device.
    bool alive() const noexcept { return pa_stream_get_state(stream_) == PA_STREAM_READY; }

    // Capture, mainloop lock held: the server's fragments as packets (see RecordQueue). Only
    // when no fragment is current does the connection fetch what the server sent.
    bool peek() noexcept {
        if (!records_.holdsFragment()) connection_->pump();
        return records_.peek();
    }
    std::uint32_t packetFrames() const noexcept { return records_.packetFrames(); }

    // Capture: the current packet's bytes; a hole in the server's queue reads as the silent
    // buffer.
    const std::uint8_t* packetData() const noexcept {
        return records_.packet() != nullptr ? records_.packet() : buffer_.data();
    }
    bool packetIsHole() const noexcept { return records_.packet() == nullptr; }

    bool consume(std::uint32_t frames) noexcept { return records_.consume(frames); }
    std::size_t consumedFrames() const noexcept { return records_.consumedFrames(); }

    // One packet or buffer out at a time, as the Windows services allow.
    bool bufferOut = false;
    std::uint32_t bufferOutFrames = 0;

  private:
    // Mainloop lock held: the code for a stream that could not be set up.
    HResult connectFailure() const noexcept {
        if (!connection_->ready()) return kServiceNotRunning;
        // The device went away between the lookup and the stream.
        if (pa_context_errno(connection_->context()) == PA_ERR_NOENTITY) return kDeviceInvalidated;
        return connection_->lastError();
    }

    std::shared_ptr<Connection> connection_;
    pa_stream* stream_ = nullptr;
    bool capture_;
    std::uint32_t frameBytes_;
    std::uint32_t bufferFrames_;
    std::vector<std::uint8_t> buffer_;  // render: handed out by getBuffer; capture: silence
    RecordQueue records_;               // capture only
};

// IAudioCaptureClient on a record stream.
class PulseCaptureService final : public CaptureService {
  public:
    explicit PulseCaptureService(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}

    // Engine thread.
    HResult nextPacketSize(std::uint32_t& frames) noexcept override {
        frames = 0;
        MainloopLock lock(stream_->connection());
        if (!stream_->alive() || !stream_->peek()) return kDeviceInvalidated;
        frames = stream_->packetFrames();
        return kOk;
    }

    // Engine thread.
    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      std::uint32_t& flags) noexcept override {
        data = nullptr;
        frames = 0;
        flags = 0;
        if (stream_->bufferOut) return kOutOfOrder;
        MainloopLock lock(stream_->connection());
        if (!stream_->alive() || !stream_->peek()) return kDeviceInvalidated;
        frames = stream_->packetFrames();
        if (frames == 0) return kBufferEmpty;
        data = stream_->packetData();
        if (stream_->packetIsHole()) flags = kBufferFlagSilent;
        stream_->bufferOut = true;
        stream_->bufferOutFrames = frames;
        return kOk;
    }

    // Engine thread: 0 leaves the packet for the next getBuffer, as on Windows.
    HResult releaseBuffer(std::uint32_t frames) noexcept override {
        if (!stream_->bufferOut) return kOutOfOrder;
        if (frames != 0 && frames != stream_->bufferOutFrames) return kInvalidSize;
        stream_->bufferOut = false;
        if (frames == 0) return kOk;
        MainloopLock lock(stream_->connection());
        if (!stream_->alive() || !stream_->consume(frames)) return kDeviceInvalidated;
        return kOk;
    }

  private:
    std::shared_ptr<Stream> stream_;
};

// IAudioRenderClient on a playback stream: hands out the stream's own buffer and writes it on
// release.
class PulseRenderService final : public RenderService {
  public:
    explicit PulseRenderService(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}

    // Engine thread.
    HResult getBuffer(std::uint32_t frames, std::uint8_t*& data) noexcept override {
        data = nullptr;
        if (stream_->bufferOut) return kOutOfOrder;
        MainloopLock lock(stream_->connection());
        if (!stream_->alive()) return kDeviceInvalidated;
        const std::size_t writable = pa_stream_writable_size(stream_->get());
        if (writable == static_cast<std::size_t>(-1)) return kDeviceInvalidated;
        if (frames >
            std::min<std::size_t>(writable / stream_->frameBytes(), stream_->bufferFrames()))
            return kBufferTooLarge;
        data = stream_->buffer();
        stream_->bufferOut = true;
        stream_->bufferOutFrames = frames;
        return kOk;
    }

    // Engine thread.
    HResult releaseBuffer(std::uint32_t frames, std::uint32_t flags) noexcept override {
        if (!stream_->bufferOut) return kOutOfOrder;
        if (frames > stream_->bufferOutFrames) return kInvalidSize;
        stream_->bufferOut = false;
        if (frames == 0) return kOk;
        const std::size_t bytes = static_cast<std::size_t>(frames) * stream_->frameBytes();
        if ((flags & kBufferFlagSilent) != 0) std::memset(stream_->buffer(), 0, bytes);
        MainloopLock lock(stream_->connection());
        if (!stream_->alive()) return kDeviceInvalidated;
        // A null free callback makes the library copy the bytes into its own memory pool.
        if (pa_stream_write(stream_->get(), stream_->buffer(), bytes, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return stream_->alive() ? kFail : kDeviceInvalidated;
        // Sent at once: the server must not wait for the thread's next call.
        stream_->connection().flush();
        return kOk;
    }

  private:
    std::shared_ptr<Stream> stream_;
};

// IAudioClient in shared mode on one device.
class PulseAudioClient final : public AudioClient {
  public:
    explicit PulseAudioClient(DeviceInfo device) : device_(std::move(device)) {}

    HResult mixFormat(WaveFormatHeader& format) override {
        format = mixFormatFor(device_.spec, device_.map);
        return kOk;
    }

    HResult initialise(std::uint32_t streamFlags, std::int64_t bufferDuration, std::int64_t,
                       const WaveFormatHeader& format) override {
        if (stream_ != nullptr) return kAlreadyInitialised;
        const bool loopback = (streamFlags & kStreamFlagLoopback) != 0;
        if (loopback && device_.flow != DataFlow::Render) return kWrongEndpointType;
        if (bufferDuration < 0) return kInvalidArg;
        pa_sample_spec spec;
        pa_channel_map map;
        if (const HResult hr = streamFormatFor(format, spec, map); failed(hr)) return hr;

        const std::uint64_t frames =
            framesForDuration(std::max(bufferDuration, kMinimumBufferDuration), spec.rate);
        const std::size_t frameBytes = pa_frame_size(&spec);
        if (frames * frameBytes > kMaximumBufferBytes) return kBufferSizeError;

        const bool capture = loopback || device_.flow == DataFlow::Capture;
        std::shared_ptr<Connection> connection;
        if (const HResult hr = threadConnection(connection); failed(hr)) return hr;
        auto stream = std::make_shared<Stream>(std::move(connection), capture,
                                               static_cast<std::uint32_t>(frameBytes),
                                               static_cast<std::uint32_t>(frames));
        const std::string& source = loopback ? device_.monitorSource : device_.name;
        // An empty name would let the server pick a device of its own.
        if (source.empty()) return kFail;
        const char* name = loopback ? "Loopback" : capture ? "Recording" : "Playback";
        if (const HResult hr = stream->connect(spec, map, source, name); failed(hr)) return hr;
        stream_ = std::move(stream);
        return kOk;
    }

    HResult bufferSize(std::uint32_t& frames) noexcept override {
        frames = 0;
        if (stream_ == nullptr) return kNotInitialised;
        frames = stream_->bufferFrames();
        return kOk;
    }

    // Engine thread. Render: the buffer less what may be written, that is the frames queued and
    // not yet played, counting the device's share of the buffer as full (so a stream at rest
    // reads that share, and 0 only once it ran dry). Capture: the frames waiting to be read.
    HResult currentPadding(std::uint32_t& frames) noexcept override {
        frames = 0;
        if (stream_ == nullptr) return kNotInitialised;
        MainloopLock lock(stream_->connection());
        // What the server sent since the last call: deliveries, requests, a device gone.
        stream_->connection().pump();
        if (!stream_->alive()) return kDeviceInvalidated;
        if (stream_->capture()) {
            const std::size_t readable = pa_stream_readable_size(stream_->get());
            if (readable == static_cast<std::size_t>(-1)) return kDeviceInvalidated;
            const std::size_t waiting = readable / stream_->frameBytes();
            frames =
                static_cast<std::uint32_t>(waiting - std::min(waiting, stream_->consumedFrames()));
        } else {
            const std::size_t writable = pa_stream_writable_size(stream_->get());
            if (writable == static_cast<std::size_t>(-1)) return kDeviceInvalidated;
            const std::size_t free =
                std::min<std::size_t>(writable / stream_->frameBytes(), stream_->bufferFrames());
            frames = static_cast<std::uint32_t>(stream_->bufferFrames() - free);
        }
        return kOk;
    }

    HResult start() noexcept override {
        if (stream_ == nullptr) return kNotInitialised;
        if (running_) return kNotStopped;
        if (const HResult hr = cork(false); failed(hr)) return hr;
        running_ = true;
        return kOk;
    }

    HResult stop() noexcept override {
        if (stream_ == nullptr) return kNotInitialised;
        if (!running_) return kFalse;
        if (const HResult hr = cork(true); failed(hr)) return hr;
        running_ = false;
        return kOk;
    }

    HResult captureService(std::unique_ptr<CaptureService>& service) override {
        if (stream_ == nullptr) return kNotInitialised;
        if (!stream_->capture()) return kWrongEndpointType;
        service = std::make_unique<PulseCaptureService>(stream_);
        return kOk;
    }

    HResult renderService(std::unique_ptr<RenderService>& service) override {
        if (stream_ == nullptr) return kNotInitialised;
        if (stream_->capture()) return kWrongEndpointType;
        service = std::make_unique<PulseRenderService>(stream_);
        return kOk;
    }

  private:
    // Corks or uncorks without waiting for the server's answer: the engine thread must not wait
    // in its loop, and a stream that then fails reports it on its next call.
    HResult cork(bool corked) noexcept {
        MainloopLock lock(stream_->connection());
        if (!stream_->alive()) return kDeviceInvalidated;
        pa_operation* operation = pa_stream_cork(stream_->get(), corked ? 1 : 0, nullptr, nullptr);
        if (operation == nullptr) return stream_->alive() ? kFail : kDeviceInvalidated;
        pa_operation_unref(operation);
        stream_->connection().flush();
        return kOk;
    }

    DeviceInfo device_;
    std::shared_ptr<Stream> stream_;
    bool running_ = false;
};

}  // namespace

std::unique_ptr<AudioClient> makeAudioClient(const DeviceInfo& device) {
    return std::make_unique<PulseAudioClient>(device);
}

}  // namespace sound::platform::pulse
