/*
 * Reads the feed file into a buffer sized one byte past kMaxFeedBytes and parses it against the
 * build's feed origin. It then checks the signature with the build key and compares the feed's
 * version with this build's. The result is printed as one JSON object. Errors from parsing pass to
 * main as exceptions.
 */
#include "cli/manifest_command.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "channel/json.h"
#include "cli/arguments.h"
#include "update_manifest/sound_manifest.h"
#include "update_manifest/update_settings.h"

namespace cli {

int runManifest(const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    line.expectPositional(1, "Usage: quorvane-cli manifest FILE.json");

    // One byte more than a feed may hold, so an oversized file is told apart without reading it
    // all.
    std::ifstream file(line.positional()[0], std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read the manifest file");
    std::string bytes(quorvane::kMaxFeedBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Only bad() counts as a failure here. A file shorter than the buffer sets eofbit and failbit,
    // and that is the normal case.
    if (file.bad()) throw std::runtime_error("Cannot read the manifest file");
    // gcount gives the bytes actually read, so the string becomes the file's size, or
    // kMaxFeedBytes + 1 for any larger file.
    bytes.resize(static_cast<std::size_t>(file.gcount()));

    const quorvane::SoundManifest manifest =
        quorvane::parseManifestBytes(bytes, quorvane::buildFeedOrigin());
    const bool verified = quorvane::verifyWithBuildKey(manifest);
    // Only a positive comparison is reported as newer; an equal or lower version gives false.
    const bool newer = quorvane::compareVersions(manifest.version) > 0;

    std::string out = "{\"version\":";
    sound::appendJsonString(out, manifest.version);
    out += std::string(",\"verified\":") + (verified ? "true" : "false") +
           ",\"newer\":" + (newer ? "true" : "false") + "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace cli
