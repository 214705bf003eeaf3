#include "host/base/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/base/testing/wav_files.h"

namespace sound {
namespace {

// A UTF-8 path in the temporary folder, removed when the test ends.
class TempPath {
  public:
    explicit TempPath(const std::string& name) {
        const std::string unique = "qv-" + fixtures::processToken() + "-" + name;
        const std::u8string text =
            (std::filesystem::temp_directory_path() / pathFromUtf8(unique)).u8string();
        utf8_ = std::string(text.begin(), text.end());
    }
    ~TempPath() {
        std::error_code ignored;
        std::filesystem::remove(pathFromUtf8(utf8_), ignored);
    }
    const std::string& utf8() const { return utf8_; }

  private:
    std::string utf8_;
};

TEST(Files, WritesAndReadsBackUnderAPersianNameWhileTheWriterIsOpen) {
    const TempPath path("پخش بازی.json");
    FileHandle writer = openFile(path.utf8(), FileAccess::Write);
    ASSERT_TRUE(writer);
    ASSERT_GE(std::fputs("{\"preamp\":2}", writer.get()), 0);
    ASSERT_EQ(std::fflush(writer.get()), 0);
    // Other programs (here: this one) may read while the file is open for writing.
    EXPECT_EQ(readWholeFile(path.utf8()), "{\"preamp\":2}");
    writer.reset();
    EXPECT_TRUE(std::filesystem::exists(pathFromUtf8(path.utf8())));

    // Writing again empties the file first.
    ASSERT_TRUE(openFile(path.utf8(), FileAccess::Write));
    EXPECT_EQ(readWholeFile(path.utf8()), "");
}

TEST(Files, NamesThatCannotBeOpenedGiveNothing) {
    const TempPath missing("no-such-file");
    EXPECT_FALSE(openFile(missing.utf8(), FileAccess::Read));
    EXPECT_EQ(readWholeFile(missing.utf8()), std::nullopt);
    EXPECT_FALSE(openFile("", FileAccess::Read));

    // A NUL would cut the name short and write to the file its first part names.
    const TempPath cut("cut");
    EXPECT_FALSE(openFile(cut.utf8() + std::string(1, '\0') + ".tmp", FileAccess::Write));
    EXPECT_FALSE(std::filesystem::exists(pathFromUtf8(cut.utf8())));
}

TEST(Files, SeeksAndTellsBytePositions) {
    const TempPath path("positions");
    {
        FileHandle writer = openFile(path.utf8(), FileAccess::Write);
        ASSERT_TRUE(writer);
        ASSERT_GE(std::fputs("0123456789", writer.get()), 0);
    }
    const FileHandle reader = openFile(path.utf8(), FileAccess::Read);
    ASSERT_TRUE(reader);
    EXPECT_EQ(filePosition(reader.get()), 0);
    ASSERT_TRUE(seekFile(reader.get(), 7));
    EXPECT_EQ(std::fgetc(reader.get()), '7');
    EXPECT_EQ(filePosition(reader.get()), 8);
}

}  // namespace
}  // namespace sound
