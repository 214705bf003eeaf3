/*
 * Builds one device entry of a scripted "listDevices" reply as a keyed value; isDefault is stored
 * under the key "default".
 */
#include "app/studio/testing/host_replies.h"

#include "app/core/channel_values.h"

namespace quorvane::testing {

sound::Value deviceEntry(const char* id, const char* name, bool capture, bool isDefault,
                         std::int32_t state, std::int32_t form) {
    return values::arguments({{"id", id},
                              {"name", name},
                              {"capture", capture},
                              {"default", isDefault},
                              {"state", state},
                              {"form", form}});
}

}  // namespace quorvane::testing
