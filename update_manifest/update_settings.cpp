/*
 * Supplies the update settings compiled into the build, stopping compilation if any of the three
 * macros is missing, and checks manifests against them; the feed origin is parsed once, on the
 * first call, and reused afterwards.
 */
#include "update_manifest/update_settings.h"

#include <cstdlib>

#ifndef QUORVANE_SERVICE_URL
#error "QUORVANE_SERVICE_URL must name the account service (a CMake cache variable)"
#endif
#ifndef QUORVANE_UPDATE_PUBLIC_KEY
#error "QUORVANE_UPDATE_PUBLIC_KEY must hold the manifests' public key (a CMake cache variable)"
#endif
#ifndef QUORVANE_UPDATE_SIGNING_PREFIX
#error "QUORVANE_UPDATE_SIGNING_PREFIX must hold the manifests' prefix (a CMake cache variable)"
#endif

namespace quorvane {

const FeedOrigin& buildFeedOrigin() {
    // The configuration checks the address, so it always has an origin.
    static const FeedOrigin origin = [] {
        const auto parsed = feedOriginOf(QUORVANE_SERVICE_URL);
        // An address that fails to parse aborts the process on the first call rather than yielding
        // an empty origin.
        if (!parsed) std::abort();
        return *parsed;
    }();
    return origin;
}

std::string_view buildUpdatePublicKey() {
    return QUORVANE_UPDATE_PUBLIC_KEY;
}

std::string_view buildSigningPrefix() {
    return QUORVANE_UPDATE_SIGNING_PREFIX;
}

bool verifyWithBuildKey(const SoundManifest& manifest) {
    // Checks the manifest against the key and prefix compiled into this build.
    return verifyManifest(manifest, buildUpdatePublicKey(), buildSigningPrefix());
}

}  // namespace quorvane
