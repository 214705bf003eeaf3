#include "tests/support/test_desktop.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/platform/testing/test_environment.h"
#include "tests/support/run_program.h"

extern char** environ;

namespace sound::fixtures {

namespace {

using namespace std::chrono_literals;

// How long the desktop's pieces may take to answer: far above their slowest start.
constexpr auto kPatience = 10s;

template <typename Done>
bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The number Xvfb writes to its -displayfd descriptor once it is ready for clients.
std::optional<std::string> readDisplayNumber(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) return std::nullopt;  // Xvfb ended without a display
        if (c == '\n') return number.empty() ? std::nullopt : std::optional(number);
        number += c;
    }
    return std::nullopt;
}

int field(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size());
}

const char* layoutName(StandInGame::Layout layout) {
    switch (layout) {
        case StandInGame::Layout::Surround:
            return "surround";
        case StandInGame::Layout::Stereo:
            return "stereo";
        case StandInGame::Layout::Silent:
            return "silent";
    }
    return "silent";
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> words) {
    std::vector<char*> args;
    for (auto& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = 0;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestDesktop::TestDesktop(int width, int height) : width_(width), height_(height) {
    if (!runCommand("command -v Xvfb >/dev/null && command -v openbox >/dev/null")) return;
    // Xvfb picks a free display number and writes it to the descriptor it is given.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    fcntl(fds[1], F_SETFD, 0);  // only the write end goes to Xvfb
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 std::to_string(width_) + "x" + std::to_string(height_) + "x24",
                                 "-noreset", "-nolisten", "tcp"});
    close(fds[1]);
    const std::optional<std::string> number =
        server_->running() ? readDisplayNumber(fds[0]) : std::nullopt;
    close(fds[0]);
    if (!number) return;
    display_ = ":" + *number;

    if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
    setenv("DISPLAY", display_.c_str(), 1);
    windowManager_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
    // Ready once openbox takes windows, not merely once it has announced itself.
    ready_ = runCommand(shellQuote(QV_WAIT_FOR_WINDOW_MANAGER)).has_value();
}

TestDesktop::~TestDesktop() {
    windowManager_.reset();
    server_.reset();
    if (previousDisplay_) {
        setenv("DISPLAY", previousDisplay_->c_str(), 1);
    } else if (!display_.empty()) {
        unsetenv("DISPLAY");
    }
}

std::optional<WindowPlace> TestDesktop::window(const std::string& title) const {
    const auto text = runCommand("xwininfo -display " + display_ + " -name " + shellQuote(title) +
                                 " 2>/dev/null");
    if (!text) return std::nullopt;
    WindowPlace place;
    place.viewable = text->find("IsViewable") != std::string::npos;
    place.x = field(*text, "Absolute upper-left X:");
    place.y = field(*text, "Absolute upper-left Y:");
    place.width = field(*text, "Width:");
    place.height = field(*text, "Height:");
    return place;
}

std::vector<std::uint32_t> TestDesktop::screenPixels(int x, int y, int width, int height) const {
    // Only what lies on the screen can be read.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_) {
        return {};
    }
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) return {};
    std::vector<std::uint32_t> pixels;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) &
                                 0xFFFFFFu);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

StandInGame::StandInGame(const std::string& playerPath, Layout layout) : layout_(layout) {
    sinkName_ = uniqueName("qv_game", layoutName(layout));
    sink_ = std::make_unique<LoadedModule>(
        "module-null-sink sink_name=" + sinkName_ +
        " rate=44100 channels=8 channel_map=front-left,front-right,front-center,lfe,rear-left,"
        "rear-right,side-left,side-right");
    if (!sink_->loaded()) return;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{playerPath, "--sink", sinkName_, "--layout", layoutName(layout)});
    if (!process_->running()) return;
    if (layout == Layout::Silent) {
        playing_ = true;
        return;
    }
    // The game's stream shows as a sink-input on its sink (the capture looks for it once).
    const std::string check =
        "pactl list short sink-inputs | cut -f2 | grep -qx \"$(pactl list short sinks | grep -w " +
        sinkName_ + " | cut -f1)\"";
    playing_ = waitFor([&] { return runCommand(check).has_value(); });
}

std::string StandInGame::windowTitle() const {
    return std::string("game player ") + layoutName(layout_);
}

void DesktopTest::SetUpTestSuite() {
    soundServer_ = soundServerAnswers();
    if (soundServer_) desktop_ = new TestDesktop();
}

void DesktopTest::TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
}

void DesktopTest::SetUp() {
    if (!soundServer_) {
        QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                "no sound server at PULSE_SERVER; run "
                                "scripts/start-sound-server");
    }
    if (desktop_ == nullptr || !desktop_->ready()) {
        QV_SKIP_UNLESS_REQUIRED(Display, "no private desktop: needs Xvfb and openbox");
    }
}

}  // namespace sound::fixtures
