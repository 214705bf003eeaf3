#pragma once

#include <string>
#include <vector>

namespace cli {

// overlay --snapshot FILE.json [--dpi N] OUT.png: draws the radar overlay's panel for a radar
// snapshot with the Linux window's own painter into a PNG of the window's size at that DPI. Prints
// {"width":W,"height":H}. The Windows build only says that it needs the Linux build.
int runOverlay(const std::vector<std::string>& words);

}  // namespace cli
