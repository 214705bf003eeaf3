/*
 * Reads, checks, decodes, encodes and writes the studio's settings file, and moves an unusable one
 * aside. readSettingsFile opens folder/settings.json only when it is a regular file of at most
 * kMaxSettingsBytes. It requires valid UTF-8 that parses to a JSON object, and reports one of four
 * outcomes. applySettingsDocument lays a loaded object over a StoredSettings key by key.
 * encodeSettings turns the settings back into text in a fixed key order, which writeSettingsFile
 * passes to writeDataFile. certainlyMissing tells an absent file from one that exists but is
 * closed to us, so that only the second is reported as kUnreadable.
 */
#include "app/studio/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/channel_values.h"
#include "app/core/sound_data.h"
#include "channel/json.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quorvane {

namespace {

QString settingsPath(const QString& folder) {
    return folder + "/" + kSettingsFileName;
}

// True only when nothing is at path; a path that cannot be looked at (permissions) may hold a file.
bool certainlyMissing(const QString& path) {
#ifdef Q_OS_WIN
    return !QFileInfo::exists(path);
#else
    struct stat status;
    // lstat looks at a link itself, so a link whose target is gone still counts as present here.
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) return false;
    // Only "no such entry" and "a path component is not a folder" prove absence; any other error,
    // such as EACCES, leaves the file possibly there.
    return errno == ENOENT || errno == ENOTDIR;
#endif
}

// Writes the id as a JSON string, or the literal null when there is none, which a later load reads
// back as no device chosen.
void appendId(std::string& out, const std::optional<QString>& id) {
    if (id) {
        sound::appendJsonString(out, id->toStdString());
    } else {
        out += "null";
    }
}

void appendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

}  // namespace

void applySettingsDocument(const sound::Value& document, StoredSettings& settings) {
    // A top-level array, string or number leaves every field of settings untouched.
    if (!document.is<sound::ValueMap>()) return;
    const auto key = [&document](std::string_view name) { return values::field(document, name); };

    // A slot whose stored profile fails fromJson keeps the profile it already had; for a fresh
    // state, that is Game Focus for a and Flat for b.
    if (const sound::Value* slot = key("a"))
        if (std::optional<Profile> profile = Profile::fromJson(*slot)) settings.a = *profile;
    if (const sound::Value* slot = key("b"))
        if (std::optional<Profile> profile = Profile::fromJson(*slot)) settings.b = *profile;

    // When deviceId yields nothing, the field keeps its current value instead of being reset.
    if (std::optional<QString> id = values::deviceId(key("input"))) settings.input = id;
    if (std::optional<QString> id = values::deviceId(key("output"))) settings.output = id;
    if (std::optional<QString> id = values::deviceId(key("microphone"))) settings.microphone = id;

    // autoUpdate turns off only for a stored false, so a missing key or null keeps updates on.
    settings.autoUpdate = !values::isFalse(key("autoUpdate"));
    // These three flags turn on only for a stored true; a missing key or a non-bool sets them
    // false, which turns off deviceTuning even though it is on in a fresh state.
    settings.gameOverlay = values::isTrue(key("gameOverlay"));
    settings.shareUsage = values::isTrue(key("shareUsage"));
    settings.deviceTuning = values::isTrue(key("deviceTuning"));

    // The clamp runs in 64 bits before narrowing, so 30000000000 becomes 3 instead of overflowing
    // int; a whole-looking double such as 2.0 is not taken as an integer here.
    if (const std::optional<std::int64_t> corner = values::integer(key("gameCorner")))
        settings.gameCorner =
            static_cast<int>(std::clamp<std::int64_t>(*corner, 0, kMaxGameCorner));
    // A value that overflowed to infinity, such as 1e400, is not finite and leaves the opacity as
    // it was; 0.1 clamps to 0.25.
    if (const std::optional<double> opacity = values::finiteNumber(key("gameOpacity")))
        settings.gameOpacity = std::clamp(*opacity, kMinGameOpacity, kMaxGameOpacity);

    const sound::Value* stored = key("profiles");
    if (stored != nullptr && stored->is<sound::ValueList>()) {
        const sound::ValueList& items = stored->as<sound::ValueList>();
        // Only the first twenty entries are looked at; an invalid one among them is dropped, not
        // replaced by a later one.
        const std::size_t count = std::min<std::size_t>(items.size(), kMaxSavedProfiles);
        for (std::size_t i = 0; i < count; ++i)
            if (std::optional<Profile> profile = Profile::fromJson(items[i]))
                settings.profiles.push_back(*profile);
    }
}

std::string encodeSettings(const StoredSettings& settings) {
    // Built by hand so that key order and the lack of spaces are exactly what readers of the file
    // and the byte-for-byte test expect.
    std::string out = "{\"a\":";
    settings.a.appendJson(out);
    out += ",\"b\":";
    settings.b.appendJson(out);
    out += ",\"input\":";
    appendId(out, settings.input);
    out += ",\"output\":";
    appendId(out, settings.output);
    out += ",\"microphone\":";
    appendId(out, settings.microphone);
    out += ",\"deviceTuning\":";
    appendBool(out, settings.deviceTuning);
    out += ",\"autoUpdate\":";
    appendBool(out, settings.autoUpdate);
    out += ",\"gameOverlay\":";
    appendBool(out, settings.gameOverlay);
    out += ",\"gameCorner\":";
    out += std::to_string(settings.gameCorner);
    out += ",\"gameOpacity\":";
    sound::appendJsonDouble(out, settings.gameOpacity);
    out += ",\"shareUsage\":";
    appendBool(out, settings.shareUsage);
    out += ",\"profiles\":[";
    for (std::size_t i = 0; i < settings.profiles.size(); ++i) {
        if (i > 0) out += ',';
        settings.profiles[i].appendJson(out);
    }
    out += "]}";
    return out;
}

namespace {

// Opens the settings file for reading only when it is a regular file of at most
// kMaxSettingsBytes (a FIFO would block the reader for good, a folder or a huge file is no
// settings file). kLoaded: `file` is open.
SettingsRead::Outcome openSettings(const QString& path, QFile& file) {
    // The caller decides whether to write over the file based on this result, so a wrong kMissing
    // would let a save replace a file that only could not be opened.
    const auto closedToUs = [&path] {
        // Gone, or there but closed to us: only the second must keep us from writing over it.
        return certainlyMissing(path) ? SettingsRead::Outcome::kMissing
                                      : SettingsRead::Outcome::kUnreadable;
    };
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    // A path that does not exist passes this check, and the failed open below then reports it
    // through closedToUs as missing.
    if (info.exists() && (!info.isFile() || info.size() > kMaxSettingsBytes))
        return SettingsRead::Outcome::kUnreadable;
    if (!file.open(QIODevice::ReadOnly)) return closedToUs();
#else
    // Non-blocking, so that opening a FIFO returns at once; regular files read as usual.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return closedToUs();
    struct stat status;
    // fstat checks the file that was actually opened, not whatever the path names a moment later;
    // S_ISREG rejects a FIFO or a folder.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kMaxSettingsBytes ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return SettingsRead::Outcome::kUnreadable;
    }
#endif
    return SettingsRead::Outcome::kLoaded;
}

}  // namespace

SettingsRead readSettingsFile(const QString& folder) {
    QFile file(settingsPath(folder));
    if (const auto opened = openSettings(settingsPath(folder), file);
        opened != SettingsRead::Outcome::kLoaded)
        return {opened, {}};
    // Read for the size the file has (a settings file is a few KiB); one that grew since then is
    // read on, but never past the limit.
    const qint64 expected = std::min(file.size(), kMaxSettingsBytes);
    QByteArray bytes = file.read(expected + 1);
    if (bytes.size() > expected) bytes += file.read(kMaxSettingsBytes + 1 - bytes.size());
    // More than the limit, even by one byte, counts as unreadable, the same as a file that was
    // already too large at open.
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxSettingsBytes)
        return {SettingsRead::Outcome::kUnreadable, {}};

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is only a UTF-8 check; the result is unused, and a stray byte such as 0xff makes
    // the file malformed.
    [[maybe_unused]] const QString checked = utf8.decode(bytes);
    if (utf8.hasError()) return {SettingsRead::Outcome::kMalformed, {}};
    try {
        sound::Value document = sound::parseJson(std::string_view(bytes.constData(), bytes.size()),
                                                 sound::JsonNumbers::kIntegersKept);
        // Valid JSON that is an array or a string is malformed, not loaded.
        if (!document.is<sound::ValueMap>()) return {SettingsRead::Outcome::kMalformed, {}};
        return {SettingsRead::Outcome::kLoaded, std::move(document)};
    } catch (const sound::JsonError&) {
        return {SettingsRead::Outcome::kMalformed, {}};
    }
}

bool writeSettingsFile(const QString& folder, const std::string& text) {
    return writeDataFile(folder, kSettingsFileName,
                         QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

bool setAsideBadSettings(const QString& folder) {
    const QString path = settingsPath(folder);
    // No file means nothing to set aside, which already satisfies the promise that no
    // settings.json remains.
    if (!QFileInfo::exists(path)) return true;
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and the rename replaces an
    // existing .bad file.
    std::filesystem::rename(nativeDataPath(path), nativeDataPath(path + kSettingsBadSuffix), error);
    return !error;
}

}  // namespace quorvane
