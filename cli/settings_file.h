#pragma once

#include <string>

#include "channel/value.h"

namespace cli {

// The argument map of the "settings" method from a JSON file: the file's object with JSON numbers
// as doubles, or an empty map (all defaults) when the document is not an object. Raises "Cannot
// read the settings file" or "The settings file is not valid JSON".
sound::ValueMap readSettingsArguments(const std::string& path);

}  // namespace cli
