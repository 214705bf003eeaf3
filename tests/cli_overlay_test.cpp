// quorvane-cli overlay as a user meets it: a snapshot in, a PNG of the overlay window's size out,
// and a clean message for a snapshot it cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace sound {
namespace {

fixtures::ProgramResult cli(const std::vector<std::string>& args) {
    return fixtures::runProgram(QV_CLI_PATH, args);
}

// A file in the temporary folder, removed with the object.
class ScratchFile {
  public:
    ScratchFile(const std::string& name, const std::string& text = {})
        : path_(std::filesystem::temp_directory_path() /
                (std::to_string(::getpid()) + "-" + name)) {
        if (!text.empty()) std::ofstream(path_, std::ios::binary) << text;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

constexpr const char* kSnapshot =
    R"({"game":"Deadlock","directions":[0,0,0.2,0,0,0,0,0],"strongest":2,"strongestAbove":false,)"
    R"("step":-1,"stepAbove":false,"confidence":0,"upperLevel":0,"surround":true,"height":false,)"
    R"("leftSpectrum":[0,0,0,0,0,0,0,0,0,0],"rightSpectrum":[-80,-80,-80,-80,-80,-80,-80,-80,-80,-80]})";

TEST(CliOverlay, WritesThePanelAtTheWindowSizeForTheDpi) {
    const ScratchFile snapshot("snapshot.json", kSnapshot);
    struct Case {
        const char* dpi;  // nullptr: the default
        int width, height;
    };
    for (const Case& c : {Case{nullptr, 252, 170}, Case{"144", 378, 255}}) {
        SCOPED_TRACE(c.width);
        const ScratchFile png("overlay.png");
        std::vector<std::string> args{"overlay", "--snapshot", snapshot.path()};
        if (c.dpi != nullptr) args.insert(args.end(), {"--dpi", c.dpi});
        args.push_back(png.path());
        const fixtures::ProgramResult result = cli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "{\"width\":" + std::to_string(c.width) +
                                  ",\"height\":" + std::to_string(c.height) + "}\n");

        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(png.path()), "PNG"));
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        const double scale = c.width / 252.0;
        const auto at = [&](double x, double y) {
            return image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        EXPECT_EQ(at(8, 100), 0xFF0F1815u);  // background
        EXPECT_EQ(at(120, 1), 0xFF5E935Eu);  // accent bar
        EXPECT_EQ(at(91, 88), 0xFFC0F86Du);  // strongest dot, right
        // A valid spectrum at 0 dB: the first bar is 36 units high, from y 88 to 124.
        EXPECT_EQ(at(111, 90), 0xFF81C678u);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // outside the rounded corner
    }
}

TEST(CliOverlay, RefusesABrokenSnapshotWithAMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c :
         {Case{"{\"game\": ", nullptr}, Case{"[1, 2]", "The snapshot must be a JSON object\n"},
          Case{R"({"strongest": 9})",
               "Snapshot field \"strongest\" must be a whole number from -1 "
               "to 8\n"},
          Case{R"({"directions": [1, 2]})",
               "Snapshot field \"directions\" must be a list of 8 numbers\n"},
          Case{R"({"leftSpectrum": [0,0,0,0,0,0,0,0,0,0]})",
               "The snapshot needs both \"leftSpectrum\" and \"rightSpectrum\"\n"}}) {
        SCOPED_TRACE(c.text);
        const ScratchFile snapshot("broken.json", c.text);
        const ScratchFile png("broken.png");
        const fixtures::ProgramResult result =
            cli({"overlay", "--snapshot", snapshot.path(), png.path()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        if (c.message != nullptr) {
            EXPECT_EQ(result.err, c.message);
        } else {
            EXPECT_FALSE(result.err.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(png.path()));
    }
    const fixtures::ProgramResult missing =
        cli({"overlay", "--snapshot", "/nonexistent/snapshot.json", "out.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot read the snapshot file\n");
}

}  // namespace
}  // namespace sound
