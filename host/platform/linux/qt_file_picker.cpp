/*
 * Provides the Qt file picker: createDialog hands out a QtFileOpenDialog only when the process's
 * application is a QApplication, and otherwise answers kNoFileDialog. The dialog stores a name
 * filter and whether the file must exist. show then builds a modal QFileDialog over the owner's
 * widget, runs it, and keeps the first selected path. takeResult and resultPath succeed only once
 * show has stored a path; until then they answer kPickOutOfOrder.
 */
#include "host/platform/linux/qt_file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace sound::platform {
namespace {

class QtFileOpenDialog : public FileOpenDialog {
  public:
    HResult setFileType(std::string_view name, std::string_view pattern) override {
        // For example, the name "WAV audio" and the pattern "*.wav" become the filter "WAV audio
        // (*.wav)".
        filter_ = QStringLiteral("%1 (%2)").arg(toQString(name), toQString(pattern));
        return kOk;
    }

    HResult setOptions(std::uint32_t options) override {
        // Qt's dialog lists file-system items only and never accepts a missing folder.
        fileMustExist_ = (options & kPickFileMustExist) != 0;
        return kOk;
    }

    HResult show(WindowHandle owner) override {
        // The owner is a native window id, so an id that matches no widget of this process also
        // leaves the dialog without a parent.
        QWidget* parent = owner == kNoWindow ? nullptr : QWidget::find(static_cast<WId>(owner));
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(fileMustExist_ ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!filter_.isEmpty()) dialog.setNameFilter(filter_);
        // exec blocks in a nested event loop until the dialog closes.
        if (dialog.exec() != QDialog::Accepted) return kPickCancelled;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return kPickCancelled;
        chosen_ = files.first();
        return kOk;
    }

    // A cancel does not clear chosen_, so a path stored by an earlier show still counts.
    HResult takeResult() override { return chosen_.isEmpty() ? kPickOutOfOrder : kOk; }

    HResult resultPath(std::string& path) override {
        if (chosen_.isEmpty()) return kPickOutOfOrder;
        path = chosen_.toStdString();
        return kOk;
    }

  private:
    static QString toQString(std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }

    QString filter_;
    bool fileMustExist_ = false;
    QString chosen_;
};

}  // namespace

HResult QtFilePicker::createDialog(std::unique_ptr<FileOpenDialog>& dialog) {
    // Widgets need the widget application; a console process has none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return kNoFileDialog;
    dialog = std::make_unique<QtFileOpenDialog>();
    return kOk;
}

std::unique_ptr<FilePicker> createFilePicker() {
    return std::make_unique<QtFilePicker>();
}

}  // namespace sound::platform
