#include "cli/settings_file.h"

#include <optional>
#include <stdexcept>

#include "cli/json.h"
#include "host/base/files.h"

namespace cli {

sound::ValueMap readSettingsArguments(const std::string& path) {
    const std::optional<std::string> text = sound::readWholeFile(path);
    if (!text) throw std::runtime_error("Cannot read the settings file");
    sound::Value document = parseJson(*text);
    if (!document.is<sound::ValueMap>()) return {};
    return std::move(document.as<sound::ValueMap>());
}

}  // namespace cli
