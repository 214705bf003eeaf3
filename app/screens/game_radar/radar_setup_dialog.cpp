/*
 * Builds the radar set-up dialog right to left: a titled frame, one wrapped, muted paragraph per
 * step text, then a row of buttons. The speaker set-up and app mixer buttons both call
 * studio.openRadarSoundSettings, with false and true, and leave the dialog open. The close button
 * accepts the dialog. The lambdas hold studio by reference, so it must outlive the dialog.
 */
#include "app/screens/game_radar/radar_setup_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/screens/studio/panel_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/dialog_frame.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kWidth = 520;
constexpr int kParagraphGap = 10;

}  // namespace

RadarSetupDialog::RadarSetupDialog(SoundStudio& studio, QWidget* parent) : QDialog(parent) {
    const Theme& t = theme();
    // In a right-to-left horizontal layout, the first button added sits at the right edge and the
    // stretch pushes close to the left edge.
    setLayoutDirection(Qt::RightToLeft);
    frameDialog(*this, QString::fromUtf8(texts::kRadarSetupTitle), kWidth);
    QVBoxLayout* column = dialogColumn(*this);
    column->setSpacing(kParagraphGap);
    column->addSpacing(4);
    // Each step is stored as UTF-8 and gets its own label, so kParagraphGap separates the steps.
    for (const char* step : texts::kRadarSetupSteps) {
        auto* paragraph = new PlainTextLabel(QString::fromUtf8(step));
        paragraph->setWordWrap(true);
        // Room where the lines end: a line that ends in Latin words can run a few pixels past
        // the width it was wrapped to.
        paragraph->setContentsMargins(8, 0, 0, 0);
        paragraph->setFont(themeFont(t.bodyPointSize));
        // Only WindowText changes, so the paragraph keeps the rest of the palette it inherited.
        QPalette muted = paragraph->palette();
        muted.setColor(QPalette::WindowText, t.secondaryText);
        paragraph->setPalette(muted);
        column->addWidget(paragraph);
    }
    column->addSpacing(8);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    auto* speakers = new TextButton(TextButton::Kind::kPrimary, std::nullopt,
                                    QString::fromUtf8(texts::kSpeakerSetup));
    auto* mixer =
        new TextButton(TextButton::Kind::kPlain, std::nullopt, QString::fromUtf8(texts::kAppMixer));
    auto* close =
        new TextButton(TextButton::Kind::kPlain, std::nullopt, QString::fromUtf8(texts::kClose));
    // The object names identify each button without relying on its translated text, for example
    // when looking it up with findChild.
    speakers->setObjectName(QStringLiteral("speakerSetup"));
    mixer->setObjectName(QStringLiteral("appMixer"));
    close->setObjectName(QStringLiteral("close"));
    actions->addWidget(speakers);
    actions->addWidget(mixer);
    // The stretch takes all spare width, so close stays apart from the two settings buttons.
    actions->addStretch(1);
    actions->addWidget(close);
    column->addLayout(actions);

    // Neither settings button closes the dialog, so the user can come back to the steps after
    // Windows opens.
    connect(speakers, &QAbstractButton::clicked, this,
            [&studio] { studio.openRadarSoundSettings(false); });
    connect(mixer, &QAbstractButton::clicked, this,
            [&studio] { studio.openRadarSoundSettings(true); });
    // Only close ends the dialog, and it does so through accept.
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
}

}  // namespace quorvane
