#pragma once

#include <cstdint>

#include "channel/value.h"

namespace quorvane::testing {

// One device of a "listDevices" reply, as the host sends it: state 1 active, 2 disabled, 8
// unplugged; form the endpoint's form factor (-1 unknown).
sound::Value deviceEntry(const char* id, const char* name, bool capture, bool isDefault,
                         std::int32_t state, std::int32_t form);

}  // namespace quorvane::testing
