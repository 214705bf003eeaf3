#pragma once

// The build's update settings: the account service's origin that serves the feed, the Ed25519
// public key of the manifests and the signing prefix shared with the party that signs them
// (CMake cache variables QUORVANE_SERVICE_URL, QUORVANE_UPDATE_PUBLIC_KEY and
// QUORVANE_UPDATE_SIGNING_PREFIX).

#include <string_view>

#include "update_manifest/sound_manifest.h"

namespace quorvane {

// The feed's origin: the scheme, host and port of the service's base address.
const FeedOrigin& buildFeedOrigin();
// 44 characters of base64.
std::string_view buildUpdatePublicKey();
std::string_view buildSigningPrefix();

// verifyManifest with the build's key and prefix.
bool verifyWithBuildKey(const SoundManifest& manifest);

}  // namespace quorvane
