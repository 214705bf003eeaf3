// The audio system on a PulseAudio server (or PipeWire's PulseAudio service): sinks are playback
// endpoints, sources other than monitors are recording endpoints, a sink's monitor is its loopback
// capture, and the server's default sink and source are the defaults for every role.
//
// Threads: the UI thread and the engine thread share one connection for device queries; every
// object made here belongs to the thread that made it, and an audio client's stream lives on its
// thread's own connection (pulse_audio_client.cpp). Device queries wait for the server's answer
// and allocate; they run outside the engine loop.

#include <mutex>
#include <utility>
#include <vector>

#include "host/base/text.h"
#include "host/platform/linux/pulse_connection.h"
#include "host/platform/linux/pulse_device.h"
#include "host/platform/linux/pulse_mapping.h"

namespace sound::platform {

namespace pulse {

namespace {

// The endpoint state of a device: a device whose active port reports nothing plugged in is
// unplugged; every other running, idle or suspended device is active. The server has no disabled
// devices: one that is not there is gone.
std::uint32_t stateFor(bool present, int portAvailable) noexcept {
    if (!present) return kDeviceStateNotPresent;
    if (portAvailable == PA_PORT_AVAILABLE_NO) return kDeviceStateUnplugged;
    return kDeviceStateActive;
}

template <typename Port>
int availability(const Port* activePort) noexcept {
    return activePort != nullptr ? activePort->available : PA_PORT_AVAILABLE_UNKNOWN;
}

DeviceInfo deviceFromSink(const pa_sink_info& sink) {
    DeviceInfo device;
    device.flow = DataFlow::Render;
    device.name = sink.name;
    if (sink.description != nullptr) device.description = sink.description;
    device.formFactor =
        formFactorFor(pa_proplist_gets(sink.proplist, PA_PROP_DEVICE_FORM_FACTOR), device.flow);
    device.state = stateFor(PA_SINK_IS_OPENED(sink.state) || sink.state == PA_SINK_SUSPENDED,
                            availability(sink.active_port));
    device.spec = sink.sample_spec;
    device.map = sink.channel_map;
    if (sink.monitor_source_name != nullptr) device.monitorSource = sink.monitor_source_name;
    return device;
}

DeviceInfo deviceFromSource(const pa_source_info& source) {
    DeviceInfo device;
    device.flow = DataFlow::Capture;
    device.name = source.name;
    if (source.description != nullptr) device.description = source.description;
    device.formFactor =
        formFactorFor(pa_proplist_gets(source.proplist, PA_PROP_DEVICE_FORM_FACTOR), device.flow);
    device.state =
        stateFor(PA_SOURCE_IS_OPENED(source.state) || source.state == PA_SOURCE_SUSPENDED,
                 availability(source.active_port));
    device.spec = source.sample_spec;
    device.map = source.channel_map;
    return device;
}

// Collects the answers of a device query on the mainloop thread.
struct DeviceQuery {
    std::vector<DeviceInfo> devices;
    int error = 0;  // PA_ERR_* of a query the server refused
};

void onSink(pa_context* context, const pa_sink_info* sink, int eol, void* userdata) {
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (eol < 0) query->error = pa_context_errno(context);
    if (eol != 0 || sink == nullptr) return;
    try {
        query->devices.push_back(deviceFromSink(*sink));
    } catch (...) {
        // The library is C: nothing may unwind through it.
        query->error = PA_ERR_INTERNAL;
    }
}

void onSource(pa_context* context, const pa_source_info* source, int eol, void* userdata) {
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (eol < 0) query->error = pa_context_errno(context);
    // A monitor is the loopback of its sink, not a recording endpoint of its own.
    if (eol != 0 || source == nullptr || source->monitor_of_sink != PA_INVALID_INDEX) return;
    try {
        query->devices.push_back(deviceFromSource(*source));
    } catch (...) {
        query->error = PA_ERR_INTERNAL;
    }
}

struct ServerDefaults {
    std::string sink;
    std::string source;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* defaults = static_cast<ServerDefaults*>(userdata);
    if (info == nullptr) return;
    try {
        if (info->default_sink_name != nullptr) defaults->sink = info->default_sink_name;
        if (info->default_source_name != nullptr) defaults->source = info->default_source_name;
    } catch (...) {
        defaults->sink.clear();
        defaults->source.clear();
    }
}

void onSuccess(pa_context*, int success, void* userdata) {
    *static_cast<bool*>(userdata) = success != 0;
}

// Mainloop lock held: the result of a query whose operation `operation` was started.
HResult finishQuery(Connection& connection, pa_operation* operation, const DeviceQuery& query) {
    if (!connection.await(operation)) return connection.lastError();
    return query.error != 0 ? resultForError(query.error) : kOk;
}

// Every sink, then every source that is not a monitor, in the server's order.
HResult listDevices(Connection& connection, std::vector<DeviceInfo>& devices) {
    MainloopLock lock(connection);
    if (!connection.ready()) return kServiceNotRunning;
    DeviceQuery query;
    HResult hr = finishQuery(
        connection, pa_context_get_sink_info_list(connection.context(), onSink, &query), query);
    if (failed(hr)) return hr;
    hr = finishQuery(
        connection, pa_context_get_source_info_list(connection.context(), onSource, &query), query);
    if (failed(hr)) return hr;
    devices = std::move(query.devices);
    return kOk;
}

// The device with this direction and server name; kNotFound when there is none (a monitor is
// none).
HResult findDevice(Connection& connection, DataFlow flow, const std::string& name,
                   DeviceInfo& device) {
    MainloopLock lock(connection);
    if (!connection.ready()) return kServiceNotRunning;
    DeviceQuery query;
    pa_operation* operation =
        flow == DataFlow::Render
            ? pa_context_get_sink_info_by_name(connection.context(), name.c_str(), onSink, &query)
            : pa_context_get_source_info_by_name(connection.context(), name.c_str(), onSource,
                                                 &query);
    if (const HResult hr = finishQuery(connection, operation, query); failed(hr)) return hr;
    if (query.devices.empty()) return kNotFound;
    device = std::move(query.devices.front());
    return kOk;
}

HResult findDevice(Connection& connection, const std::u16string& id, DeviceInfo& device) {
    DataFlow flow;
    std::string name;
    if (!parseEndpointId(toUtf8(id), flow, name)) return kNotFound;
    return findDevice(connection, flow, name, device);
}

HResult readDefaults(Connection& connection, ServerDefaults& defaults) {
    MainloopLock lock(connection);
    if (!connection.ready()) return kServiceNotRunning;
    if (!connection.await(
            pa_context_get_server_info(connection.context(), onServerInfo, &defaults)))
        return connection.lastError();
    return kOk;
}

// IPropertyStore of one endpoint: its description and form factor.
class PulsePropertyStore final : public PropertyStore {
  public:
    PulsePropertyStore(std::string description, std::optional<std::uint32_t> formFactor)
        : description_(std::move(description)), formFactor_(formFactor) {}

    // No value for an empty or undecodable description, so that the caller's fallback shows.
    HResult friendlyName(std::optional<std::u16string>& name) override {
        name.reset();
        std::u16string text = toUtf16(description_);
        if (!text.empty()) name = std::move(text);
        return kOk;
    }

    HResult formFactor(std::optional<std::uint32_t>& form) override {
        form = formFactor_;
        return kOk;
    }

  private:
    std::string description_;
    std::optional<std::uint32_t> formFactor_;
};

// IMMDevice of one sink or source, as it was when looked up.
class PulseEndpoint final : public Endpoint {
  public:
    explicit PulseEndpoint(DeviceInfo device) : device_(std::move(device)) {}

    HResult id(std::u16string& id) override {
        id = toUtf16(endpointId(device_.flow, device_.name));
        return id.empty() ? kFail : kOk;
    }

    HResult state(std::uint32_t& state) override {
        state = device_.state;
        return kOk;
    }

    HResult dataFlow(DataFlow& flow) override {
        flow = device_.flow;
        return kOk;
    }

    HResult openPropertyStore(std::unique_ptr<PropertyStore>& store) override {
        store = std::make_unique<PulsePropertyStore>(device_.description, device_.formFactor);
        return kOk;
    }

    HResult activateAudioClient(std::unique_ptr<AudioClient>& client) override {
        client = makeAudioClient(device_);
        return kOk;
    }

  private:
    DeviceInfo device_;
};

// IMMDeviceCollection: the devices listed at one moment.
class PulseEndpointCollection final : public EndpointCollection {
  public:
    explicit PulseEndpointCollection(std::vector<DeviceInfo> devices)
        : devices_(std::move(devices)) {}

    HResult count(std::uint32_t& count) override {
        count = static_cast<std::uint32_t>(devices_.size());
        return kOk;
    }

    HResult item(std::uint32_t index, std::unique_ptr<Endpoint>& endpoint) override {
        if (index >= devices_.size()) return kInvalidArg;
        endpoint = std::make_unique<PulseEndpoint>(devices_[index]);
        return kOk;
    }

  private:
    std::vector<DeviceInfo> devices_;
};

// IMMDeviceEnumerator: every call asks the server afresh.
class PulseDeviceEnumerator final : public DeviceEnumerator {
  public:
    explicit PulseDeviceEnumerator(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    HResult enumerateEndpoints(std::unique_ptr<EndpointCollection>& endpoints) override {
        std::vector<DeviceInfo> devices;
        if (const HResult hr = listDevices(*connection_, devices); failed(hr)) return hr;
        endpoints = std::make_unique<PulseEndpointCollection>(std::move(devices));
        return kOk;
    }

    // The server has one default per direction; it serves every role.
    HResult defaultEndpoint(DataFlow flow, DeviceRole role,
                            std::unique_ptr<Endpoint>& endpoint) override {
        if (static_cast<std::uint32_t>(role) >
            static_cast<std::uint32_t>(DeviceRole::Communications))
            return kInvalidArg;
        ServerDefaults defaults;
        if (const HResult hr = readDefaults(*connection_, defaults); failed(hr)) return hr;
        const std::string& name = flow == DataFlow::Render ? defaults.sink : defaults.source;
        if (name.empty()) return kNotFound;
        DeviceInfo device;
        if (const HResult hr = findDevice(*connection_, flow, name, device); failed(hr)) return hr;
        endpoint = std::make_unique<PulseEndpoint>(std::move(device));
        return kOk;
    }

    HResult endpoint(const std::u16string& id, std::unique_ptr<Endpoint>& endpoint) override {
        DeviceInfo device;
        if (const HResult hr = findDevice(*connection_, id, device); failed(hr)) return hr;
        endpoint = std::make_unique<PulseEndpoint>(std::move(device));
        return kOk;
    }

  private:
    std::shared_ptr<Connection> connection_;
};

// Making a device the default sets the server's default sink or source, which serves all roles.
class PulsePolicyConfig final : public PolicyConfig {
  public:
    explicit PulsePolicyConfig(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    HResult setDefaultEndpoint(const std::u16string& id, DeviceRole role) override {
        if (static_cast<std::uint32_t>(role) >
            static_cast<std::uint32_t>(DeviceRole::Communications))
            return kInvalidArg;
        DeviceInfo device;
        if (const HResult hr = findDevice(*connection_, id, device); failed(hr)) return hr;
        MainloopLock lock(*connection_);
        if (!connection_->ready()) return kServiceNotRunning;
        bool success = false;
        pa_operation* operation =
            device.flow == DataFlow::Render
                ? pa_context_set_default_sink(connection_->context(), device.name.c_str(),
                                              onSuccess, &success)
                : pa_context_set_default_source(connection_->context(), device.name.c_str(),
                                                onSuccess, &success);
        if (!connection_->await(operation)) return connection_->lastError();
        return success ? kOk : connection_->lastError();
    }

  private:
    std::shared_ptr<Connection> connection_;
};

// AudioSystem on one server connection, made on first use and made again after the server went
// away.
class PulseAudioSystem final : public AudioSystem {
  public:
    // Nothing to prepare: the client library needs no per-thread set-up.
    HResult enterThread() override { return kOk; }
    void leaveThread() override {}

    HResult createEnumerator(std::unique_ptr<DeviceEnumerator>& enumerator) override {
        std::shared_ptr<Connection> connection;
        if (const HResult hr = connect(connection); failed(hr)) return hr;
        enumerator = std::make_unique<PulseDeviceEnumerator>(std::move(connection));
        return kOk;
    }

    HResult createPolicyConfig(std::unique_ptr<PolicyConfig>& policy) override {
        std::shared_ptr<Connection> connection;
        if (const HResult hr = connect(connection); failed(hr)) return hr;
        policy = std::make_unique<PulsePolicyConfig>(std::move(connection));
        return kOk;
    }

  private:
    HResult connect(std::shared_ptr<Connection>& connection) { return shared_.get(connection); }

    SharedConnection shared_;  // both threads (or successive capture threads) make objects
};

}  // namespace

}  // namespace pulse

std::unique_ptr<AudioSystem> createAudioSystem() {
    return std::make_unique<pulse::PulseAudioSystem>();
}

}  // namespace sound::platform
