#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace cli {

CommandLine::CommandLine(const std::vector<std::string>& words,
                         const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags) {
    auto contains = [](const std::vector<std::string>& list, const std::string& word) {
        return std::find(list.begin(), list.end(), word) != list.end();
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() > 2 && word.starts_with("--")) {
            const std::string name = word.substr(2);
            if (contains(valueOptions, name)) {
                if (i + 1 >= words.size())
                    throw std::runtime_error("Option " + word + " needs a value");
                values_.emplace_back(name, words[++i]);
            } else if (contains(flags, name)) {
                flags_.push_back(name);
            } else {
                throw std::runtime_error("Unknown option " + word);
            }
        } else {
            positional_.push_back(word);
        }
    }
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [key, text] : values_) {
        if (key == name) found = text;  // the last one given wins
    }
    return found;
}

bool CommandLine::flag(const std::string& name) const {
    return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
}

void CommandLine::expectPositional(std::size_t count, const std::string& usage) const {
    if (positional_.size() != count) throw std::runtime_error(usage);
}

std::uint64_t parseWholeNumber(const std::string& text, std::uint64_t minimum,
                               std::uint64_t maximum, const std::string& message) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < minimum || value > maximum) {
        throw std::runtime_error(message);
    }
    return value;
}

std::uint32_t parseHexMask(const std::string& text, const std::string& message) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::runtime_error(message);
    }
    return value;
}

std::int32_t parseInt32(const std::string& text, const std::string& message) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error(message);
    }
    return value;
}

}  // namespace cli
