#pragma once

#include <string>
#include <vector>

namespace cli {

// manifest FILE.json: reads an update feed exactly as the program's updater does (the build's
// service origin, public key and signing prefix) and prints
// {"version":"…","verified":true|false,"newer":true|false}. A feed that does not read raises its
// failure text (the program's own, such as "Untrusted download address").
int runManifest(const std::vector<std::string>& words);

}  // namespace cli
