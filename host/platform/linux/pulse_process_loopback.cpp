// Process-loopback capture on PulseAudio: the activation lists the server's sink-inputs and sinks,
// and the client records the game's sink-input from the monitor of its sink.
//
// Threads: every object here belongs to the capture thread and lives on its own driven connection
// (threadConnection): the capture thread's waits are the mainloop's own waits for the server, and
// the library's callbacks run inside them, so a delivery wakes the capture thread once and no
// library thread at all. Only the stop event is set from other threads; it wakes the wait in
// progress. The packet calls allocate nothing: the buffer is sized at initialise.

#include "host/platform/linux/pulse_process_loopback.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/clock.h"
#include "host/platform/audio_system.h"
#include "host/platform/linux/pulse_connection.h"
#include "host/platform/linux/pulse_mapping.h"
#include "host/platform/linux/pulse_record_queue.h"
#include "host/platform/process_loopback.h"

namespace sound::platform {

namespace pulse {

namespace {

// Delivery granularity, 10 ms: one stream event per fragment, as a Windows capture stream wakes
// its thread once per 10 ms period.
constexpr pa_usec_t kFragmentUsec = 10'000;
// The server's record queue and the largest packet, 100 ms: room for the capture thread's slowest
// turn (a spectrum and an output-channel query) before the server drops audio.
constexpr pa_usec_t kBufferUsec = 100'000;
// Parents followed from a process towards its tree's root; deeper trees are not games.
constexpr int kMaxTreeDepth = 64;

constexpr pa_channel_position_t kTopSpeakers[] = {
    PA_CHANNEL_POSITION_TOP_FRONT_LEFT, PA_CHANNEL_POSITION_TOP_FRONT_RIGHT,
    PA_CHANNEL_POSITION_TOP_REAR_LEFT, PA_CHANNEL_POSITION_TOP_REAR_RIGHT};
constexpr pa_channel_position_t kSurroundSpeakers[] = {
    PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT, PA_CHANNEL_POSITION_SIDE_LEFT,
    PA_CHANNEL_POSITION_SIDE_RIGHT};

template <std::size_t N>
bool hasAny(const pa_channel_map& map, const pa_channel_position_t (&positions)[N]) noexcept {
    for (unsigned channel = 0; channel < map.channels; ++channel)
        if (std::find(positions, positions + N, map.map[channel]) != positions + N) return true;
    return false;
}

bool hasFrontPair(const pa_channel_map& map) noexcept {
    constexpr pa_channel_position_t kLeft[] = {PA_CHANNEL_POSITION_FRONT_LEFT};
    constexpr pa_channel_position_t kRight[] = {PA_CHANNEL_POSITION_FRONT_RIGHT};
    return hasAny(map, kLeft) && hasAny(map, kRight);
}

// The parent of a process from /proc/<pid>/stat; 0 when it cannot be read.
std::uint32_t parentProcessId(std::uint32_t processId) {
    std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return 0;
    // The command name in parentheses may hold spaces and parentheses of its own: the fields go
    // on after the last ')' with the state and then the parent.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size()) return 0;
    const std::size_t start = line.find_first_not_of(' ', line.find(' ', close + 2));
    if (start == std::string::npos) return 0;
    std::uint32_t parent = 0;
    std::from_chars(line.data() + start, line.data() + line.size(), parent);
    return parent;
}

std::uint32_t parseProcessId(const char* text) noexcept {
    if (text == nullptr) return 0;
    const std::string_view value(text);
    std::uint32_t processId = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), processId);
    if (error != std::errc{} || end != value.data() + value.size()) return 0;
    return processId;
}

// The stop event of this platform: a flag that also wakes the capture thread's wait on its
// connection, so that the thread's one wait covers the server and the stop request.
class LoopbackStopEvent final : public StopEvent {
  public:
    // Any thread.
    void set() noexcept override {
        set_.store(true);
        std::lock_guard guard(mutex_);
        if (waiter_ != nullptr) waiter_->wakeUp();
    }
    void reset() noexcept override { set_.store(false); }
    bool isSet() const noexcept override { return set_.load(); }

    // The owning thread of `connection`: turns its mainloop until the stop event is set or
    // `signalled()` (which the callbacks of those turns make true) answers true, at most
    // `timeout` (none: without limit). The stop event is looked at first. The waiting thread
    // registers itself before its first look, so a set() after that look wakes it.
    template <typename Signalled>
    WaitOutcome waitOn(const Connection& connection, Signalled signalled,
                       std::optional<std::chrono::milliseconds> timeout) noexcept {
        {
            std::lock_guard guard(mutex_);
            waiter_ = &connection;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds{0});
        WaitOutcome outcome = WaitOutcome::Failed;
        for (;;) {
            if (set_.load()) {
                outcome = WaitOutcome::Stop;
                break;
            }
            if (signalled()) {
                outcome = WaitOutcome::Signalled;
                break;
            }
            std::optional<std::chrono::microseconds> left;
            if (timeout) {
                left = std::chrono::ceil<std::chrono::microseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left->count() <= 0) {
                    outcome = WaitOutcome::TimedOut;
                    break;
                }
            }
            if (!connection.waitFor(left)) break;
        }
        std::lock_guard guard(mutex_);
        waiter_ = nullptr;
        return outcome;
    }

  private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;                    // guards waiter_
    const Connection* waiter_ = nullptr;  // the connection of the wait in progress
};

// What the capture needs to know of a sink-input.
struct SinkInputEntry {
    std::uint32_t index = PA_INVALID_INDEX;
    std::uint32_t sink = PA_INVALID_INDEX;
    std::uint32_t processId = 0;  // 0 when the client did not say
    pa_channel_map map{};         // the game's own layout
    bool corked = false;
};

struct SinkEntry {
    std::uint32_t index = PA_INVALID_INDEX;
    pa_channel_map map{};
    std::string monitorSource;
};

// The server's sink-inputs and sinks as the callbacks collect them.
struct ServerListing {
    std::vector<SinkInputEntry> inputs;
    std::vector<SinkEntry> sinks;
    int error = 0;    // PA_ERR_* of a list the server refused
    int pending = 2;  // lists not yet complete

    const SinkEntry* sink(std::uint32_t index) const noexcept {
        for (const SinkEntry& entry : sinks)
            if (entry.index == index) return &entry;
        return nullptr;
    }
};

void listEnded(ServerListing& listing) noexcept {
    --listing.pending;
}

void onSinkInput(pa_context* context, const pa_sink_input_info* info, int eol, void* userdata) {
    auto& listing = *static_cast<ServerListing*>(userdata);
    if (eol < 0) listing.error = pa_context_errno(context);
    if (eol != 0) return listEnded(listing);
    if (info == nullptr) return;
    SinkInputEntry entry;
    entry.index = info->index;
    entry.sink = info->sink;
    entry.processId =
        parseProcessId(pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID));
    entry.map = info->channel_map;
    entry.corked = info->corked != 0;
    try {
        listing.inputs.push_back(entry);
    } catch (...) {
        // The library is C: nothing may unwind through it.
        listing.error = PA_ERR_INTERNAL;
    }
}

void onSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto& listing = *static_cast<ServerListing*>(userdata);
    if (eol < 0) listing.error = pa_context_errno(context);
    if (eol != 0) return listEnded(listing);
    if (info == nullptr) return;
    try {
        SinkEntry entry;
        entry.index = info->index;
        entry.map = info->channel_map;
        if (info->monitor_source_name != nullptr) entry.monitorSource = info->monitor_source_name;
        listing.sinks.push_back(std::move(entry));
    } catch (...) {
        listing.error = PA_ERR_INTERNAL;
    }
}

// Mainloop lock held: asks for both lists; false when a request could not be sent.
bool requestListing(Connection& connection, ServerListing& listing, pa_operation*& inputs,
                    pa_operation*& sinks) noexcept {
    inputs = pa_context_get_sink_input_info_list(connection.context(), onSinkInput, &listing);
    sinks = pa_context_get_sink_info_list(connection.context(), onSink, &listing);
    return inputs != nullptr && sinks != nullptr;
}

// The sink-inputs of a process tree that count for the capture, best first: playing before
// paused, then more channels, then the server's order.
std::vector<const SinkInputEntry*> gameInputs(const ServerListing& listing,
                                              std::uint32_t processId) {
    std::vector<const SinkInputEntry*> found;
    for (const SinkInputEntry& input : listing.inputs)
        if (input.processId != 0 && belongsToProcessTree(input.processId, processId))
            found.push_back(&input);
    std::stable_sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
        if (a->corked != b->corked) return !a->corked;
        return a->map.channels > b->map.channels;
    });
    return found;
}

// IAudioClient of a process-loopback capture: a record stream of one sink-input on its sink's
// monitor, with IAudioCaptureClient's packet calls and the stream event (a flag that the stream's
// callbacks raise during the capture thread's waits).
class PulseLoopbackClient final : public LoopbackClient {
  public:
    PulseLoopbackClient(std::shared_ptr<Connection> connection, SinkInputEntry input,
                        SinkEntry sink)
        : connection_(std::move(connection)), input_(input), sink_(std::move(sink)) {}

    PulseLoopbackClient(const PulseLoopbackClient&) = delete;
    PulseLoopbackClient& operator=(const PulseLoopbackClient&) = delete;

    ~PulseLoopbackClient() override {
        if (stream_ == nullptr) return;
        MainloopLock lock(*connection_);
        discard(stream_);
    }

    HResult initialise(const WaveFormatHeader& format) override {
        if (stream_ != nullptr) return kAlreadyInitialised;
        pa_sample_spec spec;
        pa_channel_map map;
        if (const HResult hr = streamFormatFor(format, spec, map); failed(hr)) return hr;
        if (!sinkCarriesLayout(sink_.map, spec.channels)) return kUnsupportedFormat;

        frameBytes_ = static_cast<std::uint32_t>(pa_frame_size(&spec));
        sampleBytes_ = static_cast<std::uint32_t>(pa_sample_size(&spec));
        silenced_.clear();
        for (unsigned channel = 0; channel < map.channels; ++channel)
            if (!gamePlaysOn(input_.map, map.map[channel])) silenced_.push_back(channel);
        bufferFrames_ =
            static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec) / frameBytes_);
        buffer_.assign(std::size_t{bufferFrames_} * frameBytes_, 0);

        MainloopLock lock(*connection_);
        if (!connection_->ready()) return kServiceNotRunning;
        pa_stream* stream = pa_stream_new(connection_->context(), "Game capture", &spec, &map);
        if (stream == nullptr) return connection_->lastError();
        pa_stream_set_state_callback(stream, onStateChange, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(buffer_.size());
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);  // unused
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
        // No remixing: the sink's channels reach ours by speaker name only, so nothing the game
        // plays at the front shows on a side, rear or top channel. A sink without a front pair
        // (a mono headset) can only be captured in stereo, and only by spreading it over the pair.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED |
                                                    PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (hasFrontPair(sink_.map))
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_NO_REMIX_CHANNELS);
        if (pa_stream_set_monitor_stream(stream, input_.index) < 0 ||
            pa_stream_connect_record(stream, sink_.monitorSource.c_str(), &attr, flags) < 0) {
            const HResult hr = connectFailure();
            discard(stream);
            return hr;
        }
        while (pa_stream_get_state(stream) == PA_STREAM_CREATING)
            connection_->wait();
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            const HResult hr = connectFailure();
            discard(stream);
            return hr;
        }
        stream_ = stream;
        records_.attach(stream_, frameBytes_, bufferFrames_);
        return kOk;
    }

    // The stream event is set by every delivery and every change of the stream's state, so that
    // a stream that failed wakes the capture thread to find out.
    HResult setStreamEvent() override {
        if (stream_ == nullptr) return kNotInitialised;
        MainloopLock lock(*connection_);
        pa_stream_set_read_callback(stream_, onReadable, this);
        return kOk;
    }

    HResult openCaptureService() override { return stream_ != nullptr ? kOk : kNotInitialised; }

    HResult start() override {
        if (stream_ == nullptr) return kNotInitialised;
        if (running_) return kNotStopped;
        if (const HResult hr = cork(false); failed(hr)) return hr;
        running_ = true;
        return kOk;
    }

    HResult stop() override {
        if (stream_ == nullptr) return kNotInitialised;
        if (!running_) return kFalse;
        if (const HResult hr = cork(true); failed(hr)) return hr;
        running_ = false;
        return kOk;
    }

    // Capture thread.
    HResult nextPacketSize(std::uint32_t& frames) noexcept override {
        frames = 0;
        if (stream_ == nullptr) return kNotInitialised;
        MainloopLock lock(*connection_);
        if (!alive() || !peek()) return kDeviceInvalidated;
        frames = packetFrames();
        // Everything delivered has been fetched: a stream event raised meanwhile would only wake
        // the capture thread to find nothing.
        if (frames == 0) streamEvent_ = false;
        return kOk;
    }

    // Capture thread. A hole in the server's queue is a silent packet without data; a packet with
    // channels the game does not play is copied with those channels silent.
    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      bool& silent) noexcept override {
        data = nullptr;
        frames = 0;
        silent = false;
        if (stream_ == nullptr) return kNotInitialised;
        if (bufferOut_) return kOutOfOrder;
        MainloopLock lock(*connection_);
        if (!alive() || !peek()) return kDeviceInvalidated;
        frames = packetFrames();
        if (frames == 0) return kBufferEmpty;
        bufferOut_ = true;
        bufferOutFrames_ = frames;
        const std::uint8_t* packet = records_.packet();
        if (packet == nullptr) {
            silent = true;
            return kOk;
        }
        if (silenced_.empty()) {
            data = packet;
            return kOk;
        }
        std::memcpy(buffer_.data(), packet, std::size_t{frames} * frameBytes_);
        for (std::uint32_t frame = 0; frame < frames; ++frame)
            for (const unsigned channel : silenced_)
                std::memset(buffer_.data() + std::size_t{frame} * frameBytes_ +
                                std::size_t{channel} * sampleBytes_,
                            0, sampleBytes_);
        data = buffer_.data();
        return kOk;
    }

    // Capture thread: 0 leaves the packet for the next getBuffer, as on Windows.
    HResult releaseBuffer(std::uint32_t frames) noexcept override {
        if (!bufferOut_) return kOutOfOrder;
        if (frames != 0 && frames != bufferOutFrames_) return kInvalidSize;
        bufferOut_ = false;
        if (frames == 0) return kOk;
        MainloopLock lock(*connection_);
        if (!alive() || !consume(frames)) return kDeviceInvalidated;
        return kOk;
    }

    // An auto-reset stream event: the wait that sees it consumes it.
    WaitOutcome waitForStream(StopEvent& stop) noexcept override {
        return static_cast<LoopbackStopEvent&>(stop).waitOn(
            *connection_, [this] { return std::exchange(streamEvent_, false); }, std::nullopt);
    }

  private:
    static void onStateChange(pa_stream*, void* self) {
        static_cast<PulseLoopbackClient*>(self)->streamEvent_ = true;
    }

    static void onReadable(pa_stream*, std::size_t, void* self) {
        static_cast<PulseLoopbackClient*>(self)->streamEvent_ = true;
    }

    // Disconnects a stream and lets it go; its callbacks never run again.
    void discard(pa_stream* stream) noexcept {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        // The request leaves now, not at the connection's next use.
        connection_->flush();
    }

    // Mainloop lock held: the code for a stream that could not be set up.
    HResult connectFailure() const noexcept {
        if (!connection_->ready()) return kServiceNotRunning;
        // The sink-input or its sink went away after the activation listed them.
        if (pa_context_errno(connection_->context()) == PA_ERR_NOENTITY) return kDeviceInvalidated;
        return connection_->lastError();
    }

    // Corks or uncorks without waiting for the server's answer; a stream that then fails reports
    // it on its next call.
    HResult cork(bool corked) noexcept {
        MainloopLock lock(*connection_);
        if (!alive()) return kDeviceInvalidated;
        pa_operation* operation = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr);
        if (operation == nullptr) return alive() ? kFail : kDeviceInvalidated;
        pa_operation_unref(operation);
        connection_->flush();
        return kOk;
    }

    // Mainloop lock held: whether the sink-input and its sink are still there.
    bool alive() const noexcept { return pa_stream_get_state(stream_) == PA_STREAM_READY; }

    // The server's fragments as packets (see RecordQueue). Only when no fragment is current does
    // the connection fetch what the server sent.
    bool peek() noexcept {
        if (!records_.holdsFragment()) connection_->pump();
        return records_.peek();
    }
    std::uint32_t packetFrames() const noexcept { return records_.packetFrames(); }
    bool consume(std::uint32_t frames) noexcept { return records_.consume(frames); }

    std::shared_ptr<Connection> connection_;
    SinkInputEntry input_;
    SinkEntry sink_;
    pa_stream* stream_ = nullptr;  // null until initialised
    bool running_ = false;
    bool streamEvent_ = false;  // raised by the stream's callbacks, consumed by waitForStream

    std::uint32_t frameBytes_ = 0;
    std::uint32_t sampleBytes_ = 0;
    std::uint32_t bufferFrames_ = 0;    // the largest packet
    std::vector<unsigned> silenced_;    // channels the game does not play
    std::vector<std::uint8_t> buffer_;  // a packet with the silenced channels cleared

    RecordQueue records_;
    bool bufferOut_ = false;  // one packet out at a time, as IAudioCaptureClient allows
    std::uint32_t bufferOutFrames_ = 0;
};

// One activation: both lists are asked for at once and complete during the capture thread's
// wait; the result picks the game's sink-input from them.
class PulseActivation final : public LoopbackActivation {
  public:
    PulseActivation(std::shared_ptr<Connection> connection, std::uint32_t processId)
        : connection_(std::move(connection)), processId_(processId) {}

    PulseActivation(const PulseActivation&) = delete;
    PulseActivation& operator=(const PulseActivation&) = delete;

    // Lists still running are cancelled, so that no callback reaches the destroyed listing.
    ~PulseActivation() override {
        MainloopLock lock(*connection_);
        for (pa_operation* operation : {inputs_, sinks_}) {
            if (operation == nullptr) continue;
            if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
                pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
    }

    // Sends the requests; a failure code when they could not be sent.
    HResult begin() {
        MainloopLock lock(*connection_);
        if (!connection_->ready()) return kServiceNotRunning;
        if (!requestListing(*connection_, listing_, inputs_, sinks_))
            return connection_->lastError();
        return kOk;
    }

    WaitOutcome waitForCompletion(StopEvent& stop, std::chrono::milliseconds timeout) override {
        return static_cast<LoopbackStopEvent&>(stop).waitOn(
            *connection_, [this] { return completed(); }, timeout);
    }

    HResult result(std::unique_ptr<LoopbackClient>& client) override {
        if (!completed()) return kFail;
        if (listing_.error != 0) return resultForError(listing_.error);
        for (const SinkInputEntry* input : gameInputs(listing_, processId_)) {
            const SinkEntry* sink = listing_.sink(input->sink);
            // A sink-input between two sinks has none for the moment.
            if (sink == nullptr || sink->monitorSource.empty()) continue;
            client = std::make_unique<PulseLoopbackClient>(connection_, *input, *sink);
            return kOk;
        }
        return kNotFound;
    }

  private:
    bool completed() const noexcept { return listing_.pending == 0; }

    std::shared_ptr<Connection> connection_;
    std::uint32_t processId_;
    ServerListing listing_;  // written by the callbacks until both lists are complete
    pa_operation* inputs_ = nullptr;
    pa_operation* sinks_ = nullptr;
};

// The largest channel count among the sinks that the process tree's playing sink-inputs play to.
class PulseOutputChannelQuery final : public OutputChannelQuery {
  public:
    explicit PulseOutputChannelQuery(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    std::uint32_t queryGameOutputChannels(std::uint32_t processId) override {
        try {
            ServerListing listing;
            {
                MainloopLock lock(*connection_);
                if (!connection_->ready()) return 0;
                pa_operation* inputs = nullptr;
                pa_operation* sinks = nullptr;
                requestListing(*connection_, listing, inputs, sinks);
                // Both are awaited: each releases its operation.
                const bool inputsListed = connection_->await(inputs);
                const bool sinksListed = connection_->await(sinks);
                if (!inputsListed || !sinksListed || listing.error != 0) return 0;
            }
            std::uint32_t channels = 0;
            for (const SinkInputEntry* input : gameInputs(listing, processId)) {
                // A paused stream is not an active session.
                if (input->corked) continue;
                if (const SinkEntry* sink = listing.sink(input->sink))
                    channels = std::max<std::uint32_t>(channels, sink->map.channels);
            }
            return channels;
        } catch (...) {
            return 0;
        }
    }

  private:
    std::shared_ptr<Connection> connection_;
};

// The process-loopback entry point: everything but the stop event is made on the capture thread,
// on that thread's own connection.
class PulseProcessLoopback final : public ProcessLoopback {
  public:
    std::shared_ptr<StopEvent> createStopEvent() override {
        return std::make_shared<LoopbackStopEvent>();
    }

    // Nothing to prepare: the client library needs no per-thread set-up.
    HResult enterThread() override { return kOk; }
    void leaveThread() override {}

    HResult activate(std::uint32_t processId,
                     std::unique_ptr<LoopbackActivation>& activation) override {
        std::shared_ptr<Connection> connection;
        if (const HResult hr = connect(connection); failed(hr)) return hr;
        std::unique_ptr<PulseActivation> started;
        try {
            started = std::make_unique<PulseActivation>(std::move(connection), processId);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        }
        if (const HResult hr = started->begin(); failed(hr)) return hr;
        activation = std::move(started);
        return kOk;
    }

    HResult createOutputChannelQuery(std::unique_ptr<OutputChannelQuery>& query) override {
        std::shared_ptr<Connection> connection;
        if (const HResult hr = connect(connection); failed(hr)) return hr;
        query = std::make_unique<PulseOutputChannelQuery>(std::move(connection));
        return kOk;
    }

    std::int64_t nowNanoseconds() noexcept override { return monotonicNanoseconds(); }

  private:
    static HResult connect(std::shared_ptr<Connection>& connection) {
        return threadConnection(connection);
    }
};

}  // namespace

bool sinkCarriesLayout(const pa_channel_map& sink, std::uint32_t channels) noexcept {
    if (channels == 12) return hasAny(sink, kTopSpeakers);
    if (channels == 8) return hasAny(sink, kSurroundSpeakers);
    return true;
}

bool gamePlaysOn(const pa_channel_map& game, pa_channel_position_t position) noexcept {
    const bool front = position == PA_CHANNEL_POSITION_FRONT_LEFT ||
                       position == PA_CHANNEL_POSITION_FRONT_RIGHT ||
                       position == PA_CHANNEL_POSITION_FRONT_CENTER;
    for (unsigned channel = 0; channel < game.channels; ++channel) {
        if (game.map[channel] == position) return true;
        if (game.map[channel] == PA_CHANNEL_POSITION_MONO && front) return true;
    }
    return false;
}

bool belongsToProcessTree(std::uint32_t candidate, std::uint32_t root) {
    if (root == 0) return false;
    for (int depth = 0; candidate != 0 && depth < kMaxTreeDepth; ++depth) {
        if (candidate == root) return true;
        candidate = parentProcessId(candidate);
    }
    return false;
}

}  // namespace pulse

std::unique_ptr<ProcessLoopback> createProcessLoopback() {
    return std::make_unique<pulse::PulseProcessLoopback>();
}

}  // namespace sound::platform
