/*
 * Loads a JSON settings file into a value map, turning an unreadable file or malformed JSON into a
 * runtime_error with a fixed message.
 */
#include "cli/settings_file.h"

#include <optional>
#include <stdexcept>

#include "channel/json.h"
#include "host/base/files.h"

namespace cli {

sound::ValueMap readSettingsArguments(const std::string& path) {
    const std::optional<std::string> text = sound::readWholeFile(path);
    if (!text) throw std::runtime_error("Cannot read the settings file");
    sound::Value document;
    try {
        document = sound::parseJson(*text);
    } catch (const sound::JsonError&) {
        throw std::runtime_error("The settings file is not valid JSON");
    }
    if (!document.is<sound::ValueMap>()) return {};
    // The map is moved out of the local document, which is not used afterwards, so it is not
    // copied.
    return std::move(document.as<sound::ValueMap>());
}

}  // namespace cli
