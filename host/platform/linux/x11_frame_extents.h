#pragma once

// The frame an X11 window manager puts around a top-level window, asked for before the window is
// mapped (EWMH _NET_REQUEST_FRAME_EXTENTS), so that a window can be placed with its whole frame
// inside the screen's available area from its first frame on.

#include <optional>

namespace sound::platform::linux_shell {

// Widths of the frame's four sides in screen pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The frame the window manager will give `window` (an X11 window id, not yet mapped); nothing when
// no window manager offers the request or it does not answer within a moment.
std::optional<FrameExtents> requestFrameExtents(unsigned long window);

}  // namespace sound::platform::linux_shell
