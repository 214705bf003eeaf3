// quorvane-cli: offline processing and analysis of WAV files with the program's own audio code,
// and the live host driven through the method channel.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/messenger.h"
#include "cli/live_commands.h"
#ifdef QV_CLI_MANIFEST
#include "cli/manifest_command.h"
#endif
#include "cli/offline_commands.h"
#include "cli/overlay_command.h"
#include "cli/radar_command.h"
#include "host/base/text.h"
#include "host/platform/main_thread.h"

namespace {

constexpr const char* kUsage =
    "Usage: quorvane-cli COMMAND ...\n"
    "  process [--settings FILE] [--block N] IN.wav OUT.wav\n"
    "  spectrum IN.wav\n"
    "  radar [--game ID] [--mask HEX] [--no-proof] IN.wav\n"
    "  demo [--seconds S] OUT.wav\n"
    "  devices\n"
    "  default --id ID [--capture]\n"
    "  run [--input ID] [--output ID] [--file PATH] [--demo] [--microphone] [--settings FILE]\n"
    "      [--seconds S] [--every MS]\n"
    "  overlay --snapshot FILE.json [--dpi N] OUT.png\n"
    "  game-radar --replay FILE.wav --game NAME [--overlay] [--seconds S]\n"
    "  manifest FILE.json";

int run(const std::vector<std::string>& arguments) {
    // As in the desktop program: the device catalogue and the overlay window work on this thread.
    const sound::platform::MainThreadScope mainThread;
    if (arguments.empty()) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 1;
    }
    const std::string& command = arguments[0];
    const std::vector<std::string> words(arguments.begin() + 1, arguments.end());
    try {
        if (command == "process") return cli::runProcess(words);
        if (command == "spectrum") return cli::runSpectrum(words);
        if (command == "radar") return cli::runRadar(words);
        if (command == "demo") return cli::runDemo(words);
        if (command == "devices") return cli::runDevices(words);
        if (command == "default") return cli::runDefault(words);
        if (command == "run") return cli::runRoute(words);
        if (command == "overlay") return cli::runOverlay(words);
        if (command == "game-radar") return cli::runGameRadar(words);
        if (command == "manifest") {
#ifdef QV_CLI_MANIFEST
            return cli::runManifest(words);
#else
            throw std::runtime_error("This build cannot check update manifests (no libsodium)");
#endif
        }
        std::fprintf(stderr, "%s\n", kUsage);
        return 1;
    } catch (const sound::MethodCallError& error) {
        // An error reply from the host: its message is the user's text.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.message().value_or(error.code()).c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; everything inside works in UTF-8.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(sound::toUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
