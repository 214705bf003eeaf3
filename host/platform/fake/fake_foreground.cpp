/*
 * Serves a scripted foreground query from maps of windows and processes kept in one shared state,
 * so every copy sees the test's latest edits. Window lookups go through findWindow: an unknown
 * handle answers kInvalidWindow, and a known one answers its scripted failure or its values. An
 * unknown process id answers kInvalidArg. Only the three detection queries are counted; the
 * placement queries are not.
 */
#include "host/platform/fake/fake_foreground.h"

#include <map>
#include <utility>

namespace sound::platform {

// A process as scripted: its path, or the failure reading it gives.
struct FakeProcessRecord {
    std::string imagePath;
    HResult result = kOk;
};

// Shared by every copy through state_ with no lock, which holds while every call stays on one
// thread.
struct FakeForegroundState {
    std::map<WindowHandle, FakeWindowScript> windows;
    std::map<std::uint32_t, FakeProcessRecord> processes;
    WindowHandle foreground = kNoWindow;
    FakeForegroundCalls calls;
};

FakeForegroundQuery::FakeForegroundQuery() : state_(std::make_shared<FakeForegroundState>()) {}

void FakeForegroundQuery::setWindow(WindowHandle window, FakeWindowScript script) {
    // operator[] adds a new window or replaces the whole script of a known one.
    state_->windows[window] = std::move(script);
}

void FakeForegroundQuery::closeWindow(WindowHandle window) {
    // The foreground handle is left as it is, so foregroundWindow can still return a handle that
    // now answers kInvalidWindow.
    state_->windows.erase(window);
}

void FakeForegroundQuery::setProcess(std::uint32_t processId, std::string imagePath) {
    state_->processes[processId] = FakeProcessRecord{std::move(imagePath), kOk};
}

void FakeForegroundQuery::failProcess(std::uint32_t processId, HResult result) {
    // The image path is cleared, and processImagePath returns `result` instead.
    state_->processes[processId] = FakeProcessRecord{{}, result};
}

void FakeForegroundQuery::setForeground(WindowHandle window) {
    state_->foreground = window;
}

FakeForegroundCalls FakeForegroundQuery::calls() const {
    // A copy, so a test can compare counters taken before and after a step.
    return state_->calls;
}

const FakeWindowScript* FakeForegroundQuery::findWindow(WindowHandle window) const {
    const auto it = state_->windows.find(window);
    // The pointer stays valid until closeWindow erases that window.
    return it == state_->windows.end() ? nullptr : &it->second;
}

WindowHandle FakeForegroundQuery::foregroundWindow() {
    ++state_->calls.foregroundWindow;
    return state_->foreground;
}

HResult FakeForegroundQuery::windowProcessId(WindowHandle window, std::uint32_t& processId) {
    ++state_->calls.windowProcessId;
    const FakeWindowScript* script = findWindow(window);
    // An unknown window is checked before the scripted failure, so a closed window always answers
    // kInvalidWindow.
    if (script == nullptr) return kInvalidWindow;
    if (failed(script->processIdResult)) return script->processIdResult;
    processId = script->processId;
    return kOk;
}

HResult FakeForegroundQuery::processImagePath(std::uint32_t processId, std::string& path) {
    ++state_->calls.processImagePath;
    const auto it = state_->processes.find(processId);
    if (it == state_->processes.end()) return kInvalidArg;  // OpenProcess on an unknown id
    if (failed(it->second.result)) return it->second.result;
    path = it->second.imagePath;
    return kOk;
}

HResult FakeForegroundQuery::clientRect(WindowHandle window, ScreenRect& rect) {
    const FakeWindowScript* script = findWindow(window);
    if (script == nullptr) return kInvalidWindow;
    // clientRect, monitorGeometry and windowDpi share placementResult, so one scripted failure
    // makes all three fail.
    if (failed(script->placementResult)) return script->placementResult;
    rect = script->client;
    return kOk;
}

HResult FakeForegroundQuery::monitorGeometry(WindowHandle window, MonitorGeometry& geometry) {
    const FakeWindowScript* script = findWindow(window);
    if (script == nullptr) return kInvalidWindow;
    if (failed(script->placementResult)) return script->placementResult;
    geometry = script->monitor;
    return kOk;
}

HResult FakeForegroundQuery::windowDpi(WindowHandle window, std::uint32_t& dpi) {
    const FakeWindowScript* script = findWindow(window);
    if (script == nullptr) return kInvalidWindow;
    if (failed(script->placementResult)) return script->placementResult;
    dpi = script->dpi;
    return kOk;
}

}  // namespace sound::platform
