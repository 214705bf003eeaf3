#include "app/src/studio/workspace_stand_in.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/src/studio/sound_studio.h"
#include "app/src/studio/studio_page.h"
#include "app/src/studio/studio_texts.h"
#include "app/src/ui/action_button.h"
#include "app/src/ui/flow_layout.h"
#include "app/src/ui/panel.h"
#include "app/src/ui/plain_text_label.h"
#include "app/src/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kEditorHeight = 320;
constexpr double kSilenceDb = -60;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The sample, stop and ready texts of the transport.
constexpr char kHearSample[] = "شنیدن نمونه";
constexpr char kStop[] = "توقف";
constexpr char kReadyToPlay[] = "آمادهٔ پخش";

}  // namespace

WorkspaceStandIn::WorkspaceStandIn(StudioPage& page, QWidget* routingSlot, QWidget* parent)
    : QWidget(parent),
      page_(page),
      source_(new PlainTextLabel()),
      level_(new PlainTextLabel()),
      play_(new ActionButton(ActionButton::Kind::kFilled, text(kHearSample))),
      routing_(new ActionButton(ActionButton::Kind::kOutlined, text(texts::kWindowsSoundPath),
                                Glyph::kRoute)),
      error_(new PlainTextLabel()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(19);

    auto* editor = new Panel(this);
    editor->setObjectName(QStringLiteral("editorPanel"));
    editor->setMinimumHeight(kEditorHeight);
    column->addWidget(editor);

    auto* transport = new Panel(this);
    transport->setObjectName(QStringLiteral("transportPanel"));
    transport->content()->setSpacing(14);
    auto* meterRow = new QHBoxLayout();
    source_->setParent(transport);
    level_->setParent(transport);
    level_->setObjectName(QStringLiteral("level"));
    source_->setFont(themeFont(theme().bodyPointSize, QFont::DemiBold));
    meterRow->addWidget(source_, 1);
    meterRow->addWidget(level_);
    transport->content()->addLayout(meterRow);

    auto* buttonArea = new QWidget(transport);
    auto* buttons = new FlowLayout(8, 8, buttonArea);
    play_->setParent(buttonArea);
    routing_->setParent(buttonArea);
    buttons->addWidget(play_);
    buttons->addWidget(routing_);
    transport->content()->addWidget(buttonArea);
    routingSlot->setParent(transport);
    transport->content()->addWidget(routingSlot);
    error_->setParent(transport);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, theme().errorText);
    error_->setPalette(palette);
    transport->content()->addWidget(error_);
    column->addWidget(transport);

    SoundStudio& studio = page_.studio();
    connect(play_, &QAbstractButton::clicked, this, [this] {
        SoundStudio& studio = page_.studio();
        if (studio.active())
            studio.stop();
        else
            studio.play(SoundStudio::PlayMode::kDemo);
    });
    connect(routing_, &QAbstractButton::clicked, this, [this] { page_.toggleRouting(); });
    connect(&studio.meter(), &ObservableSignal::changed, this, &WorkspaceStandIn::showMeter);
    refresh();
}

void WorkspaceStandIn::refresh() {
    const SoundStudio& studio = page_.studio();
    play_->setText(text(studio.active() ? kStop : kHearSample));
    play_->setEnabled(studio.active() || !studio.starting());
    error_->setVisible(studio.error().has_value());
    error_->setText(studio.error().value_or(QString()));
    showMeter();
}

void WorkspaceStandIn::showMeter() {
    const SoundStudio& studio = page_.studio();
    const MeterReading& meter = studio.meter().value();
    const double level =
        meter.peak <= 0 ? kSilenceDb : std::clamp(20 * std::log10(meter.peak), kSilenceDb, 0.0);
    source_->setText(studio.sourceLabel().value_or(text(kReadyToPlay)));
    level_->setText(QStringLiteral("%1 dBFS").arg(std::lround(level)));
}

}  // namespace quorvane
