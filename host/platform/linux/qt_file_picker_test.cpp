/*
 * Tests the Qt picker through pickWavFile. Without an application, the failure must surface as a
 * SoundError. With one, the fixture opens a real dialog over a shown main window and answers it
 * from a polling timer. Fixture tests skip when DISPLAY is unset, but fail instead when
 * QV_REQUIRE_DISPLAY is exactly "1". The first test has to run before any fixture test, because
 * the application the fixture makes is kept for the rest of the process.
 */
#include "host/platform/linux/qt_file_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "host/shell/desktop_methods.h"

namespace sound::platform {
namespace {

bool displayRequired() {
    const char* required = std::getenv("QV_REQUIRE_DISPLAY");
    return required != nullptr && std::string(required) == "1";
}

// First in the file: the fixture below makes the process's application.
TEST(QtFilePickerWithoutApplication, CannotOpenTheFilePicker) {
    // Under a test filter or a shuffled order, the application may already exist, and the failure
    // case can no longer be reached.
    if (QApplication::instance() != nullptr) GTEST_SKIP() << "this process has an application";
    DesktopServices desktop;
    desktop.filePicker = createFilePicker();
    EXPECT_THROW(
        {
            try {
                pickWavFile(desktop, kNoWindow);
            } catch (const SoundError& error) {
                EXPECT_STREQ(error.what(), "Cannot open the file picker (0x80040154)");
                throw;
            }
        },
        SoundError);
}

// What the test saw of the dialog while it was open.
struct SeenDialog {
    bool found = false;
    QWidget* parent = nullptr;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
};

// The real dialog over a real main window on the X display; the test answers it from a timer
// once it is the active modal window.
class QtFilePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            ASSERT_FALSE(displayRequired()) << "QV_REQUIRE_DISPLAY=1 but DISPLAY is not set";
            GTEST_SKIP() << "no X display";
        }
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "qt_file_picker_test";
        static char* argv[] = {name, nullptr};
        // Only the first fixture test creates the application; later tests reuse it.
        if (QApplication::instance() == nullptr) new QApplication(argc, argv);
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 300);
        window_->show();
        desktop_.filePicker = createFilePicker();
    }

    WindowHandle owner() { return static_cast<WindowHandle>(window_->winId()); }

    // Runs `answer` on the dialog as soon as it is showing.
    void whenShown(std::function<void(QFileDialog&)> answer) {
        // The timer is parented to the window, so a timer that never fired is deleted along with
        // the window.
        auto* timer = new QTimer(window_.get());
        timer->setInterval(10);
        // pickWavFile blocks inside the dialog's exec, so the answer has to come from a timer that
        // the nested loop runs. The timer polls every 10 ms until a visible QFileDialog is the
        // active modal widget.
        QObject::connect(timer, &QTimer::timeout, [this, timer, answer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            // The dialog's state is recorded before answering, because the answer closes the
            // dialog.
            seen_ = {true, dialog->parentWidget(), dialog->nameFilters(), dialog->fileMode()};
            answer(*dialog);
        });
        timer->start();
    }

    std::unique_ptr<QWidget> window_;
    DesktopServices desktop_;
    SeenDialog seen_;
};

// Besides the empty result, this test checks that the owner handle led to the main window as
// parent, that the filter text is right, and that the mode only accepts existing files.
TEST_F(QtFilePickerTest, CancellingAnswersTheEmptyString) {
    whenShown([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(pickWavFile(desktop_, owner()), "");
    ASSERT_TRUE(seen_.found);
    EXPECT_EQ(seen_.parent, window_.get());
    EXPECT_EQ(seen_.nameFilters, QStringList{"WAV audio (*.wav)"});
    EXPECT_EQ(seen_.fileMode, QFileDialog::ExistingFile);
}

TEST_F(QtFilePickerTest, ChoosingAFileAnswersItsPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The non-ASCII name checks that the path passes through UTF-8 unchanged on its way back from
    // the dialog.
    const QString path = folder.filePath(QString::fromUtf8("صدای تست.wav"));
    // The file is written so that the dialog's ExistingFile mode will accept the selection.
    std::ofstream(path.toStdString()) << "RIFF";
    whenShown([path](QFileDialog& dialog) {
        dialog.selectFile(path);
        static_cast<QDialog&>(dialog).accept();  // QFileDialog hides its accept()
    });
    EXPECT_EQ(pickWavFile(desktop_, owner()), path.toStdString());
}

}  // namespace
}  // namespace sound::platform
