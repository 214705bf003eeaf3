// A stand-in for a game in end-to-end tests: opens an X11 window that names its process
// (_NET_WM_PID) and plays a tone through PulseAudio with pacat, as a child process, until it is
// terminated. Built under the name of a supported game's executable ("cs2") so the radar's
// detection recognises it.
//
// Usage: cs2 --sink NAME --layout surround|stereo|silent
//   surround: 8 channels (7.1), a 600 Hz tone on side left only
//   stereo:   2 channels, the same tone on front left only
//   silent:   a window without sound
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

volatile sig_atomic_t stopRequested = 0;
void onTerminate(int) {
    stopRequested = 1;
}

constexpr int kRate = 44100;       // Hz
constexpr int kSeconds = 60;       // longer than any test
constexpr float kToneHz = 600.0f;  // in the radar's step band, clear of the spectrum edges

// Writes the tone as raw float32 frames; returns the file's path.
std::string writeTone(int channels, int toneChannel) {
    std::string path = (std::filesystem::temp_directory_path() / "qv_game_player_XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    close(fd);
    std::ofstream out(path, std::ios::binary);
    std::vector<float> frame(static_cast<std::size_t>(channels));
    for (int n = 0; n < kRate * kSeconds; ++n) {
        frame[static_cast<std::size_t>(toneChannel)] =
            0.4f * std::sin(2.0f * 3.14159265f * kToneHz * static_cast<float>(n) / kRate);
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size() * sizeof(float)));
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sink, layout = "surround";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sink") == 0) sink = argv[i + 1];
        if (std::strcmp(argv[i], "--layout") == 0) layout = argv[i + 1];
    }
    signal(SIGTERM, onTerminate);
    signal(SIGINT, onTerminate);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 80, 1280,
                                              720, 0, 0, 0x202020);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XStoreName(display, window, ("game player " + layout).c_str());
    XMapRaised(display, window);
    XFlush(display);

    pid_t child = 0;
    std::string tone;
    if (layout != "silent") {
        const bool surround = layout == "surround";
        tone = writeTone(surround ? 8 : 2, surround ? 6 : 0);
        const std::string device = "--device=" + sink;
        const std::string channels = surround ? "--channels=8" : "--channels=2";
        const std::string map =
            surround ? "--channel-map=front-left,front-right,front-center,lfe,rear-left,rear-right,"
                       "side-left,side-right"
                     : "--channel-map=front-left,front-right";
        std::vector<std::string> words = {"pacat",        "--playback", device,
                                          channels,       map,          "--format=float32le",
                                          "--rate=44100", "--raw",      tone};
        std::vector<char*> args;
        for (auto& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        if (posix_spawnp(&child, "pacat", nullptr, nullptr, args.data(), environ) != 0) child = 0;
    }

    while (!stopRequested) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        usleep(20000);
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    if (!tone.empty()) std::remove(tone.c_str());
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
