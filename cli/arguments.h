#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The words after the command name: options ("--name value" or "--flag") and positional words.
class CommandLine {
  public:
    // `valueOptions` take the next word as their value; `flags` stand alone. Anything else that
    // starts with "--" is refused.
    CommandLine(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& flags);

    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

    // Requires exactly `count` positional words; `usage` is the message otherwise.
    void expectPositional(std::size_t count, const std::string& usage) const;

  private:
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::string> flags_;
    std::vector<std::string> positional_;
};

// A whole decimal number in [minimum, maximum]; raises `message` otherwise.
std::uint64_t parseWholeNumber(const std::string& text, std::uint64_t minimum,
                               std::uint64_t maximum, const std::string& message);

// Hexadecimal digits with or without a leading "0x"; raises `message` otherwise.
std::uint32_t parseHexMask(const std::string& text, const std::string& message);

// A decimal integer (may be negative) that fits 32 bits; raises `message` otherwise.
std::int32_t parseInt32(const std::string& text, const std::string& message);

}  // namespace cli
