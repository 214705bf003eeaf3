// quorvane-sign-update: makes the signed update manifest for an installer.
//   quorvane-sign-update --key KEY.pem --installer FILE --version X.Y.Z
//                        [--origin https://HOST[:PORT]] [--prefix TEXT]
// Prints the manifest's JSON on standard output. The origin and prefix default to the build's
// (QUORVANE_SERVICE_URL, QUORVANE_UPDATE_SIGNING_PREFIX).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tools/update-signing/update_signing.h"
#include "update_manifest/update_settings.h"

namespace {

// Each error goes to standard error with the tool's name in front and ends the run with exit
// status 2.
int fail(const std::string& message) {
    std::fprintf(stderr, "quorvane-sign-update: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    // Arguments are read as name-value pairs, and a name with no value after it fails. For
    // example, "--key k.pem --version" with argc 4 stops at i 3. A repeated option keeps its last
    // value.
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc || !name.starts_with("--")) return fail("usage: see the header");
        options[name.substr(2)] = argv[i + 1];
    }
    // Unknown names are checked only after every pair is read, and std::map iterates in sorted
    // order, so the first unknown name in sorted order is the one reported.
    for (const auto& [name, value] : options) {
        if (name != "key" && name != "installer" && name != "version" && name != "origin" &&
            name != "prefix") {
            return fail("unknown option --" + name);
        }
    }
    if (!options.contains("key") || !options.contains("installer") ||
        !options.contains("version")) {
        return fail("--key, --installer and --version are required");
    }
    // The checks run version, key, installer, then origin, and the first failure is the one
    // reported.
    if (!quorvane::isVersionText(options["version"]))
        return fail("not a version: " + options["version"]);

    std::string error;
    const auto key = quorvane::signing::readSigningKey(options["key"], &error);
    if (!key) return fail(error);
    std::ifstream file(options["installer"], std::ios::binary);
    if (!file) return fail("cannot read " + options["installer"]);
    const std::string installer((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
    if (installer.empty() ||
        static_cast<std::int64_t>(installer.size()) > quorvane::kMaxInstallerBytes)
        return fail("the installer must hold 1 byte to 180 MiB");

    // The build's origin and prefix apply unless --origin or --prefix replaces them, and a given
    // origin must parse through feedOriginOf.
    quorvane::FeedOrigin origin = quorvane::buildFeedOrigin();
    if (options.contains("origin")) {
        const auto given = quorvane::feedOriginOf(options["origin"]);
        if (!given) return fail("--origin must be an https origin");
        origin = *given;
    }
    const std::string prefix = options.contains("prefix")
                                   ? options["prefix"]
                                   : std::string(quorvane::buildSigningPrefix());
    const quorvane::SoundManifest manifest =
        quorvane::signing::signedManifest(*key, prefix, origin, options["version"], installer);
    // Only the manifest JSON and a newline go to standard output, and the exit status is 0.
    std::printf("%s\n", manifest.toJson().c_str());
    return 0;
}
