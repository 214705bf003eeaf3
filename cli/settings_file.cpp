#include "cli/settings_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "channel/json.h"

namespace cli {

sound::ValueMap readSettingsArguments(const std::string& path) {
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                       std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read the settings file");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error("Cannot read the settings file");
    sound::Value document;
    try {
        document = sound::parseJson(text);
    } catch (const sound::JsonError&) {
        throw std::runtime_error("The settings file is not valid JSON");
    }
    if (!document.is<sound::ValueMap>()) return {};
    return std::move(document.as<sound::ValueMap>());
}

}  // namespace cli
