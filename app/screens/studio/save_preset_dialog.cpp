/*
 * Builds the save-preset dialog: a right-to-left title, a name field capped at kMaxProfileName
 * with a live length counter under it, and a Cancel/Save row. Enter in the field and the Save
 * button share one path that emits named() with the raw text and then accepts. Cancel only
 * rejects, so named() is never emitted on that path. The counter is recomputed from the field on
 * each text change and once at construction, so it is correct before the first keystroke.
 */
#include "app/screens/studio/save_preset_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/screens/studio/panel_texts.h"
#include "app/studio/profile.h"
#include "app/ui/dialog_frame.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

// Width handed to frameDialog for the dialog frame.
constexpr int kWidth = 380;

// Style sheet for the name field, built from the current theme. The first arg call fills %1 to %3,
// the second fills %4 and the third fills %5. %1 is used twice, so selected text takes the page
// background colour over the accent.
QString fieldStyle() {
    const Theme& t = theme();
    return QStringLiteral(
               "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
               " padding: 8px 12px; selection-background-color: %5; selection-color: %1; }"
               "QLineEdit:focus { border-color: %5; }")
        .arg(t.pageBackground.name(), t.text.name(), t.border.name())
        .arg(t.controlCornerRadius)
        .arg(t.accent.name());
}

}  // namespace

SavePresetDialog::SavePresetDialog(QWidget* parent) : QDialog(parent) {
    const Theme& t = theme();
    // Only the title reads right to left; the field follows what is typed.
    QLabel* heading = frameDialog(*this, QString::fromUtf8(texts::kSavePreset), kWidth);
    QVBoxLayout* column = dialogColumn(*this);
    column->setSpacing(12);
    heading->setObjectName(QStringLiteral("saveTitle"));
    // The title label from frameDialog gets its own direction; the dialog and the field keep the
    // default.
    heading->setLayoutDirection(Qt::RightToLeft);
    // AlignAbsolute makes AlignRight mean the physical right edge even when the layout direction
    // flips it.
    heading->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);

    field_ = new QLineEdit();
    field_->setObjectName(QStringLiteral("presetName"));
    field_->setPlaceholderText(QString::fromUtf8(texts::kPresetName));
    field_->setAccessibleName(QString::fromUtf8(texts::kPresetName));
    // The widget enforces the cap itself, so the counter's first number never exceeds its second.
    field_->setMaxLength(static_cast<int>(kMaxProfileName));
    field_->setFont(themeFont(t.bodyPointSize + 1));
    field_->setStyleSheet(fieldStyle());
    column->addWidget(field_);
    counter_ = new PlainTextLabel();
    counter_->setObjectName(QStringLiteral("presetNameCounter"));
    counter_->setFont(themeFont(t.smallPointSize));
    QPalette muted = counter_->palette();
    muted.setColor(QPalette::WindowText, t.secondaryText);
    counter_->setPalette(muted);
    counter_->setAlignment(Qt::AlignRight);
    column->addWidget(counter_);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    actions->addStretch(1);
    auto* cancel =
        new TextButton(TextButton::Kind::kPlain, std::nullopt, QString::fromUtf8(texts::kCancel));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* save =
        new TextButton(TextButton::Kind::kPrimary, std::nullopt, QString::fromUtf8(texts::kSave));
    save->setObjectName(QStringLiteral("save"));
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);

    // Emits before accept(), so receivers of named() see the text while the dialog is still open.
    auto finish = [this] {
        emit named(field_->text());
        accept();
    };
    connect(field_, &QLineEdit::returnPressed, this, finish);
    connect(save, &QAbstractButton::clicked, this, finish);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Keeps the counter in step with every edit, including pastes and deletions.
    connect(field_, &QLineEdit::textChanged, this, [this] { counter_->setText(counterText()); });
    counter_->setText(counterText());
    // Focus lands in the field at once, so the user can type a name and press Enter without a
    // click.
    field_->setFocus();
}

// Counts the field's text with QString::size(). A six-letter name gives "6/" followed by
// kMaxProfileName.
QString SavePresetDialog::counterText() const {
    return QString::number(field_->text().size()) + QLatin1Char('/') +
           QString::number(kMaxProfileName);
}

}  // namespace quorvane
