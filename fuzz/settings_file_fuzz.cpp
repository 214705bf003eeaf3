// Reads each input as the settings file the way the program does (settings.json in the data
// folder, then applied over a fresh install's settings and encoded for the next save). Any bytes
// must end in one of the reader's outcomes; what is applied must survive its own save: encoding
// it, reading that file again and applying it gives the same text.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/studio/settings_file.h"

namespace {

using quorvane::SettingsRead;
using quorvane::StoredSettings;

void require(bool condition) {
    if (!condition) std::abort();
}

// A new data folder of the fuzzing process's own, closed to others, removed when the process
// ends. In memory where the system has a memory file system: the runs write all the time.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code error;
        const std::filesystem::path memory = "/dev/shm";
        const std::filesystem::path base = std::filesystem::is_directory(memory, error)
                                               ? memory
                                               : std::filesystem::temp_directory_path();
        std::random_device seed;
        path_ = base / ("quorvane-settings-fuzz-" + std::to_string(seed()));
        require(std::filesystem::create_directory(path_));
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        folder_ = QString::fromStdString(path_.string());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // Writes the settings file with plain writes: the reader is under test, not the saver (whose
    // flush to the disk would make each run slow).
    void write(const void* data, std::size_t size) const {
        const std::string name = (path_ / quorvane::kSettingsFileName).string();
        std::FILE* file = std::fopen(name.c_str(), "wb");
        require(file != nullptr);
        require(size == 0 || std::fwrite(data, 1, size, file) == size);
        require(std::fclose(file) == 0);
    }

    const QString& folder() const { return folder_; }

  private:
    std::filesystem::path path_;
    QString folder_;
};

// What reading the settings file now in the folder found, and the text the next save writes.
struct Reading {
    SettingsRead::Outcome outcome;
    std::string encoded;
};

Reading readAndEncode(const ScratchFolder& scratch) {
    const SettingsRead read = quorvane::readSettingsFile(scratch.folder());
    // The file is there, regular and small: it reads, well-formed or not.
    require(read.outcome == SettingsRead::Outcome::kLoaded ||
            read.outcome == SettingsRead::Outcome::kMalformed);
    StoredSettings settings;
    if (read.outcome == SettingsRead::Outcome::kLoaded) {
        require(read.document.is<sound::ValueMap>());
        quorvane::applySettingsDocument(read.document, settings);
    }
    require(settings.profiles.size() <= quorvane::kMaxSavedProfiles);
    require(settings.gameCorner >= 0 && settings.gameCorner <= quorvane::kMaxGameCorner);
    require(settings.gameOpacity >= quorvane::kMinGameOpacity &&
            settings.gameOpacity <= quorvane::kMaxGameOpacity);
    return {read.outcome, quorvane::encodeSettings(settings)};
}

// Writes text as the settings file and reads it back as the next start does: it must load and
// give the same text for the save after.
void checkSurvivesSave(const ScratchFolder& scratch, const std::string& encoded) {
    scratch.write(encoded.data(), encoded.size());
    const Reading saved = readAndEncode(scratch);
    require(saved.outcome == SettingsRead::Outcome::kLoaded && saved.encoded == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder scratch;
    static const std::string fresh = quorvane::encodeSettings(StoredSettings{});
    // Texts already seen to survive their save, by hash, in a table made once (a run that keeps
    // memory would have the leak check scan the process): reading the same bytes again gives the
    // same, so most are written and read once, as a read costs a 1 MiB buffer, slow under ASan.
    static std::vector<std::size_t> survived(1 << 16);

    scratch.write(data, size);
    const Reading reading = readAndEncode(scratch);
    // A file that does not read leaves a fresh install's settings.
    if (reading.outcome == SettingsRead::Outcome::kMalformed) require(reading.encoded == fresh);
    const std::size_t hash = std::hash<std::string>{}(reading.encoded);
    std::size_t& slot = survived[hash % survived.size()];
    if (slot == hash) return 0;
    checkSurvivesSave(scratch, reading.encoded);
    slot = hash;
    return 0;
}
