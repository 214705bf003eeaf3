#pragma once

// Runs a test under a locale whose decimal mark is a comma, as on a user's desktop in Germany
// (the UI toolkit sets the process's locale from the environment): C conversions such as strtod
// and printf then read and write "1,5", and numbers that cross a file, the channel or a URL must
// not care. scripts/bootstrap generates de_DE.UTF-8; a test that cannot enter it fails with
// kCommaLocaleMissing.

#include <clocale>
#include <string>

namespace sound::fixtures {

inline constexpr char kCommaLocaleMissing[] =
    "no locale with a decimal comma (de_DE.UTF-8): scripts/bootstrap generates it";

// Enters the comma locale for LC_ALL while it lives and restores the previous one after.
class CommaLocale {
  public:
    CommaLocale() {
        if (const char* current = std::setlocale(LC_ALL, nullptr)) previous_ = current;
        // The POSIX names first; Windows (and Wine) know the language by other names.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de-DE", "German_Germany.1252"}) {
            if (std::setlocale(LC_ALL, name) != nullptr &&
                std::string(std::localeconv()->decimal_point) == ",") {
                entered_ = true;
                return;
            }
        }
        std::setlocale(LC_ALL, previous_.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool entered() const { return entered_; }

  private:
    std::string previous_ = "C";
    bool entered_ = false;
};

}  // namespace sound::fixtures
