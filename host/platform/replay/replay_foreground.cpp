#include "host/platform/replay/replay_foreground.h"

namespace sound::platform {

namespace {

constexpr ScreenRect kScreen{0, 0, 1920, 1080};  // pixels
constexpr std::uint32_t kDpi = 96;

}  // namespace

HResult ReplayForegroundQuery::windowProcessId(WindowHandle window, std::uint32_t& processId) {
    if (window != kWindow) return kInvalidWindow;
    processId = kProcessId;
    return kOk;
}

HResult ReplayForegroundQuery::processImagePath(std::uint32_t processId, std::string& path) {
    if (processId != kProcessId) return kInvalidArg;
    path = executable_;
    return kOk;
}

HResult ReplayForegroundQuery::clientRect(WindowHandle window, ScreenRect& rect) {
    if (window != kWindow) return kInvalidWindow;
    rect = kScreen;
    return kOk;
}

HResult ReplayForegroundQuery::monitorGeometry(WindowHandle window, MonitorGeometry& geometry) {
    if (window != kWindow) return kInvalidWindow;
    geometry = MonitorGeometry{kScreen, kScreen};
    return kOk;
}

HResult ReplayForegroundQuery::windowDpi(WindowHandle window, std::uint32_t& dpi) {
    if (window != kWindow) return kInvalidWindow;
    dpi = kDpi;
    return kOk;
}

}  // namespace sound::platform
