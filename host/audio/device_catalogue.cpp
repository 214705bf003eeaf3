/*
 * Lists, opens and promotes the system's audio endpoints. Reads that matter go through checkHr,
 * which raises SoundError with the given text and the result code; properties, endpoints that
 * cannot be fetched and missing defaults fall back quietly. setWindowsDefault builds on openDevice
 * and defaultDeviceId: it validates the target, records every role's old default, switches role by
 * role, and on a refusal restores what it changed.
 */
#include "host/audio/device_catalogue.h"

#include <array>
#include <cstdint>
#include <optional>

#include "host/base/errors.h"
#include "host/base/text.h"

namespace sound {
namespace {

using platform::DataFlow;
using platform::DeviceRole;

constexpr std::int32_t kUnknownForm = -1;  // the form factor could not be read
// Roles are read, switched and rolled back in this order, so the policy calls follow it.
constexpr std::array<DeviceRole, 3> kRoles = {DeviceRole::Console, DeviceRole::Multimedia,
                                              DeviceRole::Communications};

DataFlow flowFor(bool capture) noexcept {
    return capture ? DataFlow::Capture : DataFlow::Render;
}

// A failed id read raises, so one unreadable id ends a whole listing.
std::u16string readId(platform::Endpoint& endpoint) {
    std::u16string id;
    checkHr(endpoint.id(id), "Cannot read the device ID");
    return id;
}

DataFlow readFlow(platform::Endpoint& endpoint) {
    DataFlow flow = DataFlow::Render;
    checkHr(endpoint.dataFlow(flow), "Cannot read device direction");
    return flow;
}

// Friendly name and form factor; either keeps its fallback when it cannot be read.
void readProperties(platform::Endpoint& endpoint, std::string& name, std::int32_t& form) {
    std::unique_ptr<platform::PropertyStore> store;
    // Without a store both fallbacks stay; otherwise each property is read on its own, so one bad
    // value does not cost the other.
    if (failed(endpoint.openPropertyStore(store)) || !store) return;
    std::optional<std::u16string> friendlyName;
    if (!failed(store->friendlyName(friendlyName)) && friendlyName) name = toUtf8(*friendlyName);
    std::optional<std::uint32_t> formFactor;
    if (!failed(store->formFactor(formFactor)) && formFactor) {
        form = static_cast<std::int32_t>(*formFactor);
    }
}

}  // namespace

std::unique_ptr<platform::DeviceEnumerator> createEnumerator(platform::AudioSystem& system) {
    std::unique_ptr<platform::DeviceEnumerator> enumerator;
    checkHr(system.createEnumerator(enumerator), "Cannot list Windows audio devices");
    return enumerator;
}

std::vector<DeviceEntry> listDevices(platform::AudioSystem& system) {
    const auto enumerator = createEnumerator(system);
    std::unique_ptr<platform::EndpointCollection> endpoints;
    checkHr(enumerator->enumerateEndpoints(endpoints), "Cannot list Windows audio devices");
    std::uint32_t count = 0;
    checkHr(endpoints->count(count), "Cannot count Windows audio devices");

    // Read once, before the loop and for the multimedia role only, so isDefault reflects that role
    // alone.
    const std::u16string defaultRender =
        defaultDeviceId(*enumerator, false, DeviceRole::Multimedia);
    const std::u16string defaultCapture =
        defaultDeviceId(*enumerator, true, DeviceRole::Multimedia);

    std::vector<DeviceEntry> devices;
    for (std::uint32_t index = 0; index < count; ++index) {
        std::unique_ptr<platform::Endpoint> endpoint;
        // An endpoint that cannot be fetched or cannot report its state is skipped; the id and
        // direction reads below raise instead.
        if (failed(endpoints->item(index, endpoint)) || !endpoint) continue;
        std::uint32_t state = 0;
        if (failed(endpoint->state(state))) continue;

        const std::u16string id = readId(*endpoint);
        const bool capture = readFlow(*endpoint) == DataFlow::Capture;
        std::string name = "Windows audio device";
        std::int32_t form = kUnknownForm;
        readProperties(*endpoint, name, form);
        // Compared with the default of the endpoint's own direction, so one render and one capture
        // endpoint can both be default.
        const bool isDefault = id == (capture ? defaultCapture : defaultRender);

        devices.push_back(DeviceEntry{.id = toUtf8(id),
                                      .name = std::move(name),
                                      .capture = capture,
                                      .state = static_cast<std::int32_t>(state),
                                      .form = form,
                                      .isDefault = isDefault});
    }
    return devices;
}

std::u16string defaultDeviceId(platform::DeviceEnumerator& enumerator, bool capture,
                               DeviceRole role) {
    std::unique_ptr<platform::Endpoint> endpoint;
    // Any failure here means the system has no default for this direction and role.
    if (failed(enumerator.defaultEndpoint(flowFor(capture), role, endpoint)) || !endpoint) {
        return {};
    }
    // A default whose id cannot be read still raises.
    return readId(*endpoint);
}

std::unique_ptr<platform::Endpoint> openDevice(platform::DeviceEnumerator& enumerator,
                                               const std::string& id, bool capture) {
    std::unique_ptr<platform::Endpoint> endpoint;
    // An id that names no endpoint raises the unavailable message with the enumerator's code.
    if (!id.empty()) {
        checkHr(enumerator.endpoint(toUtf16(id), endpoint), "The selected device is unavailable");
    } else {
        checkHr(enumerator.defaultEndpoint(flowFor(capture), DeviceRole::Multimedia, endpoint),
                "No default Windows audio device");
    }
    std::uint32_t state = 0;
    checkHr(endpoint->state(state), "Cannot read device status");
    // Any state other than active and a mismatched direction share one message.
    if (state != platform::kDeviceStateActive || readFlow(*endpoint) != flowFor(capture)) {
        throw SoundError("The selected audio device is not active for this direction");
    }
    return endpoint;
}

bool setWindowsDefault(platform::AudioSystem& system, const std::string& id, bool capture) {
    if (id.empty()) return false;
    const auto enumerator = createEnumerator(system);
    // Opening raises unless the target is active and of this direction; the id is read back from
    // the opened endpoint and used for every comparison below.
    const std::u16string target = readId(*openDevice(*enumerator, id, capture));

    std::unique_ptr<platform::PolicyConfig> policy;
    // Returns false before any role is touched.
    if (failed(system.createPolicyConfig(policy)) || !policy) return false;

    // Every old default is captured before the first change, so the roll-back knows what each role
    // held.
    std::array<std::u16string, kRoles.size()> old;
    for (std::size_t role = 0; role < kRoles.size(); ++role) {
        old[role] = defaultDeviceId(*enumerator, capture, kRoles[role]);
    }

    for (std::size_t role = 0; role < kRoles.size(); ++role) {
        // A role already on the target gets no call and is never restored.
        if (old[role] == target) continue;
        if (!failed(policy->setDefaultEndpoint(target, kRoles[role]))) continue;
        // Put back the roles this call switched, so the system is not left half changed. The
        // roll-back is best effort: a default that cannot be read is left as it is.
        for (std::size_t earlier = 0; earlier < role; ++earlier) {
            // Roles that had no default have nothing to restore, and roles that held the target
            // were not switched.
            if (old[earlier].empty() || old[earlier] == target) continue;
            std::u16string current;
            try {
                current = defaultDeviceId(*enumerator, capture, kRoles[earlier]);
            } catch (const SoundError&) {
                continue;
            }
            // Restores only if the role still names the target; the restoring call's result is not
            // checked.
            if (current == target) policy->setDefaultEndpoint(old[earlier], kRoles[earlier]);
        }
        return false;
    }
    return true;
}

}  // namespace sound
