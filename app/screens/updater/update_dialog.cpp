/*
 * Builds the update dialog, its status text and the header button that opens it. UpdateDialog
 * wires its switches and buttons to SoundUpdater and SoundStudio. Whenever either emits a change,
 * refresh rebuilds every widget's state from them, so the widgets keep nothing of their own.
 * UpdateButton keeps at most one dialog through a QPointer, opens it modally without blocking and
 * repaints its badge on each updater change. The button's destructor deletes any open dialog.
 */
#include "app/screens/updater/update_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "app/screens/updater/update_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"
#include "channel/program_version.h"

namespace quorvane {

namespace {

constexpr int kContentWidth = 390;
constexpr int kPadding = 24;
constexpr qreal kTitlePointSize = 14;
constexpr int kBadgeDiameter = 8;

// Decodes the UTF-8 text constants.
QString persian(const char* text) {
    return QString::fromUtf8(text);
}

void paintSecondary(QWidget* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme().secondaryText);
    label->setPalette(palette);
}

}  // namespace

QString updateText(UpdateState state, const QString& version, double progress) {
    switch (state) {
        case UpdateState::idle:
            return persian(texts::kUpdateIdle);
        case UpdateState::checking:
            return persian(texts::kUpdateChecking);
        case UpdateState::downloading: {
            // Progress is clamped, then floored: 0.9999 gives 99.99, then 99. Values above 1 show
            // 100 and values below 0 show 0.
            const int percent = static_cast<int>(std::floor(std::clamp(progress, 0.0, 1.0) * 100));
            return persian(texts::kUpdateDownloadingBefore) + version + QStringLiteral(" · ") +
                   QString::number(percent) + persian(texts::kUpdatePercent);
        }
        case UpdateState::ready:
            return persian(texts::kUpdateReadyBefore) + version + persian(texts::kUpdateReadyAfter);
        case UpdateState::installing:
            return persian(texts::kUpdateInstalling);
        case UpdateState::current:
            return persian(texts::kUpdateCurrent);
        case UpdateState::failed:
            return persian(texts::kUpdateFailed);
    }
    // Only a value outside the enumerators reaches this, giving an empty line.
    return {};
}

UpdateDialog::UpdateDialog(SoundUpdater& updater, SoundStudio& studio,
                           InstallRecorder recordInstall, QWidget* parent)
    : QDialog(parent),
      updater_(updater),
      studio_(studio),
      recordInstall_(std::move(recordInstall)),
      shareUsage_(
          new Switch(persian(texts::kShareUsageTitle), persian(texts::kShareUsageSubtitle))),
      autoUpdate_(
          new Switch(persian(texts::kAutoUpdateTitle), persian(texts::kAutoUpdateSubtitle))),
      unsupported_(new PlainTextLabel(persian(texts::kUpdatesUnsupported))),
      progress_(new QProgressBar),
      status_(new PlainTextLabel(QString())),
      close_(new TextButton(TextButton::Kind::kQuiet, std::nullopt, persian(texts::kClose))),
      install_(
          new TextButton(TextButton::Kind::kPrimary, std::nullopt, persian(texts::kInstallNow))),
      check_(
          new TextButton(TextButton::Kind::kPlain, std::nullopt, persian(texts::kCheckVersion))) {
    const QString title = persian(texts::kUpdateTitle);
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setLayoutDirection(Qt::RightToLeft);
    // 390 + 2·24 = 438 px wide.
    setFixedWidth(kContentWidth + 2 * kPadding);

    auto* column = new QVBoxLayout(this);
    // The bottom padding is 6 px smaller, 18 px.
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 6);
    column->setSpacing(14);
    // With SetFixedSize the dialog's height follows its content as refresh shows and hides rows.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* heading = new PlainTextLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(themeFont(kTitlePointSize, QFont::Bold));
    column->addWidget(heading);
    auto* version = new PlainTextLabel(
        persian(texts::kInstalledVersion) + QLatin1StringView(sound::kProgramVersion), this);
    version->setObjectName(QStringLiteral("installedVersion"));
    paintSecondary(version);
    column->addWidget(version);

    for (Switch* toggle : {shareUsage_, autoUpdate_}) {
        toggle->setParent(this);
        toggle->setFixedWidth(kContentWidth);
        column->addWidget(toggle);
    }
    shareUsage_->setObjectName(QStringLiteral("shareUsageSwitch"));
    autoUpdate_->setObjectName(QStringLiteral("autoUpdateSwitch"));

    unsupported_->setParent(this);
    unsupported_->setObjectName(QStringLiteral("updatesUnsupported"));
    unsupported_->setWordWrap(true);
    unsupported_->setFixedWidth(kContentWidth);
    paintSecondary(unsupported_);
    column->addWidget(unsupported_);

    progress_->setParent(this);
    progress_->setObjectName(QStringLiteral("updateProgress"));
    // A range of 1000 steps gives tenth-of-a-percent resolution; refresh scales progress onto it.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    // The 3 px radius in the style sheet rounds the ends of this 6 px tall bar.
    progress_->setFixedSize(kContentWidth, 6);
    progress_->setAccessibleName(title);
    progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; "
                                            "border-radius: 3px; }"
                                            "QProgressBar::chunk { background: %2; "
                                            "border-radius: 3px; }")
                                 .arg(theme().border.name(), theme().accent.name()));
    column->addWidget(progress_);

    status_->setParent(this);
    status_->setObjectName(QStringLiteral("updateStatus"));
    status_->setWordWrap(true);
    status_->setFixedWidth(kContentWidth);
    column->addWidget(status_);

    // Close, install now, check version, from the start of the line.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    for (TextButton* button : {close_, install_, check_}) {
        button->setParent(this);
        buttons->addWidget(button);
    }
    close_->setObjectName(QStringLiteral("closeUpdates"));
    install_->setObjectName(QStringLiteral("installNow"));
    check_->setObjectName(QStringLiteral("checkVersion"));
    // The trailing stretch packs the buttons at the line's start; right to left, the close button
    // sits rightmost.
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(install_, &QAbstractButton::clicked, this, [this] { updater_.install(); });
    connect(check_, &QAbstractButton::clicked, this, [this] { updater_.check(true); });
    // clicked carries the switch's new checked state. The recorder runs only when sharing is
    // switched on, and only if a recorder was given.
    connect(shareUsage_, &QAbstractButton::clicked, this, [this](bool on) {
        studio_.setShareUsage(on);
        if (on && recordInstall_) recordInstall_(studio_);
    });
    connect(autoUpdate_, &QAbstractButton::clicked, this, [this](bool on) {
        studio_.setAutoUpdate(on);
        updater_.preferenceChanged();
    });
    connect(&updater_, &SoundUpdater::changed, this, &UpdateDialog::refresh);
    // Studio changes matter here because the switches mirror its settings and install depends on
    // whether audio is active.
    connect(&studio_, &SoundStudio::stateChanged, this, &UpdateDialog::refresh);
    refresh();
}

void UpdateDialog::refresh() {
    const bool supported = updater_.supported();
    const UpdateState state = updater_.state();
    // Checked states are re-read on every refresh, so a change made elsewhere shows at once.
    shareUsage_->setChecked(studio_.shareUsage());
    autoUpdate_->setChecked(studio_.autoUpdate());
    autoUpdate_->setEnabled(supported);
    unsupported_->setVisible(!supported);
    progress_->setVisible(state == UpdateState::downloading);
    // For example, progress 0.375 sets the bar to 375 of 1000.
    progress_->setValue(static_cast<int>(std::clamp(updater_.progress(), 0.0, 1.0) * 1000));
    const QString version =
        updater_.manifest() ? QString::fromStdString(updater_.manifest()->version) : QString();
    status_->setText(updateText(state, version, updater_.progress()));
    // On an unsupported copy the explanatory line replaces the status line.
    status_->setVisible(supported);
    install_->setVisible(supported && state == UpdateState::ready);
    // Install is shown only when an update is ready, and it stays disabled while audio is active.
    install_->setEnabled(!studio_.active());
    // Check appears only in the resting states (idle, failed and current), never while checking,
    // downloading, ready or installing.
    check_->setVisible(supported && (state == UpdateState::idle || state == UpdateState::failed ||
                                     state == UpdateState::current));
}

void UpdateDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme().panelSurface);
    painter.setPen(theme().border);
    // The half-pixel inset puts the 1 px border inside the widget's edges.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

UpdateButton::UpdateButton(SoundUpdater& updater, SoundStudio& studio,
                           InstallRecorder recordInstall, QWidget* parent)
    : IconButton(Glyph::kUpdate, persian(texts::kUpdateTitle), parent),
      updater_(updater),
      studio_(studio),
      recordInstall_(std::move(recordInstall)) {
    setObjectName(QStringLiteral("updateButton"));
    connect(this, &QAbstractButton::clicked, this, &UpdateButton::openDialog);
    // Repainting on every updater change keeps the badge in step with the ready state.
    connect(&updater_, &SoundUpdater::changed, this, [this] { update(); });
}

UpdateButton::~UpdateButton() {
    // The dialog is parented to the window, not to the button, so without this it would outlive
    // the button.
    closeDialog();
}

bool UpdateButton::badgeShown() const {
    return updater_.state() == UpdateState::ready;
}

void UpdateButton::openDialog() {
    // A second click brings the existing dialog forward instead of building another.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new UpdateDialog(updater_, studio_, recordInstall_, window());
    // QDialog deletes the dialog when it is closed or rejected. The QPointer then reads null, so
    // the next click builds a fresh dialog.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setModal(true);
    // open() returns at once, unlike exec(), which would run a nested event loop.
    dialog_->open();
}

void UpdateButton::closeDialog() {
    // When no dialog is open, the pointer is null and the delete does nothing.
    delete dialog_.data();
}

void UpdateButton::paintEvent(QPaintEvent* event) {
    IconButton::paintEvent(event);
    if (!badgeShown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme().panelSurface, 2));
    painter.setBrush(theme().accent);
    // An 8 px dot, 7 px in from the top right corner; on a 32 px wide button it starts at x = 17.
    const QRectF dot(width() - kBadgeDiameter - 7, 7, kBadgeDiameter, kBadgeDiameter);
    painter.drawEllipse(dot);
}

}  // namespace quorvane
