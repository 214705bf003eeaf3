#pragma once

#include <cstdint>
#include <string>

#include "host/platform/foreground.h"

namespace sound::platform {

// A foreground query for replayed captures: one window of one process running `executable` is
// always in front, with a 1920 × 1080 client area at 96 DPI on a monitor of the same size.
class ReplayForegroundQuery final : public ForegroundQuery {
  public:
    static constexpr WindowHandle kWindow = 1;
    static constexpr std::uint32_t kProcessId = 1;

    explicit ReplayForegroundQuery(std::string executable) : executable_(std::move(executable)) {}

    WindowHandle foregroundWindow() override { return kWindow; }
    HResult windowProcessId(WindowHandle window, std::uint32_t& processId) override;
    HResult processImagePath(std::uint32_t processId, std::string& path) override;
    HResult clientRect(WindowHandle window, ScreenRect& rect) override;
    HResult monitorGeometry(WindowHandle window, MonitorGeometry& geometry) override;
    HResult windowDpi(WindowHandle window, std::uint32_t& dpi) override;

  private:
    std::string executable_;
};

}  // namespace sound::platform
