/*
 * Top-level studio screen: a header with window actions and an update button, above a scroll area
 * holding game profiles and then the presets beside or above the sound workspace. It owns the
 * SoundStudio and the updater, both built on one timer source. The page starts studio init at
 * construction, starts the updater on first show, and tears everything down once in end(), which
 * the destructor also calls. It owns the routing panel's open state: toggleRouting flips it, tells
 * the workspace, and runs quiet periodic rescans while the panel is open and the host reports the
 * window shown.
 */
#include "app/screens/studio/studio_page.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/screens/game_profiles/game_profiles_panel.h"
#include "app/screens/studio/app_header.h"
#include "app/screens/studio/presets_panel.h"
#include "app/screens/studio/routing_panel.h"
#include "app/screens/studio/sound_workspace.h"
#include "app/screens/studio/transport_panel.h"
#include "app/screens/updater/update_dialog.h"
#include "app/studio/sound_studio.h"
#include "app/ui/divider.h"
#include "app/ui/motion.h"
#include "app/ui/panel.h"

namespace quorvane {

using namespace std::chrono_literals;

namespace {

constexpr auto kRescanPeriod = 6s;  // quiet device rescans while the routing panel is open
constexpr int kWideMargin = 24;
constexpr int kNarrowMargin = 14;
constexpr int kMaximumContentWidth = 1450;
constexpr int kPanelGap = 19;       // below the game profiles; between presets and workspace
constexpr int kStackedGap = 14;     // between the stacked presets and workspace
constexpr int kPresetsWidth = 207;  // the presets column beside the workspace

}  // namespace

StudioPage::StudioPage(sound::BinaryMessenger& messenger, Options options, QWidget* parent)
    : QWidget(parent),
      channel_(messenger),
      timers_(options.timers != nullptr ? *options.timers : eventLoopTimers()),
      studio_(std::make_unique<SoundStudio>(messenger, options.dataDirectory, timers_)),
      animationDuration_(options.animationDuration.value_or(
          quorvane::animationDuration(desktopMotionPreferences()))),
      updater_(std::make_unique<SoundUpdater>(*studio_, std::move(options.updater), timers_)),
      header_(new AppHeader(this)),
      scrollArea_(new QScrollArea(this)),
      updateButton_(new UpdateButton(*updater_, *studio_, [this](SoundStudio& studio) {
          // Reads installRecorder_ when the callback runs, so a recorder set later with
          // setInstallRecorder still applies. While none is set, the callback does nothing.
          if (installRecorder_) installRecorder_(studio);
      })) {
    setObjectName(QStringLiteral("studioPage"));
    // The page holds the focus when shown (for its shortcuts) but is no stop of the tab chain.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_->setObjectName(QStringLiteral("header"));
    header_->addWindowAction(updateButton_);
    column->addWidget(header_);
    column->addWidget(new Divider(this));
    scrollArea_->setObjectName(QStringLiteral("body"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // Focus moving through the controls scrolls them into view; the area itself is no stop.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: #25392D; border-radius: 4px; min-height: 48px; }"
        "QScrollBar::handle:vertical:hover { background: #A5B7AC; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // Stretch factor 1 gives the scroll area all height left under the header and divider.
    column->addWidget(scrollArea_, 1);
    buildBody();

    // The failure of a hide request changes nothing the user could act on.
    connect(header_, &AppHeader::sendToTrayRequested, this,
            [this] { channel_.invokeIgnoringReply("hideWindow"); });
    // Held down, the shortcut repeats: each repeat toggles, and the pushes within 20 ms go as one.
    auto* rawSound = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    rawSound->setContext(Qt::WindowShortcut);
    rawSound->setAutoRepeat(true);
    connect(rawSound, &QShortcut::activated, this,
            [this] { studio_->setBypass(!studio_->bypass()); });
    connect(studio_.get(), &SoundStudio::stateChanged, this, &StudioPage::refresh);

    // The coroutine runs until its first co_await and then returns control here. loaded() is
    // emitted later, once init finishes.
    start();
    // Every host call answers with an empty Value; only windowVisible has an effect.
    channel_.setMethodCallHandler(
        [this](const sound::MethodCall& call) { return receiveHostCall(call); });
}

QCoro::Task<> StudioPage::start() {
    // If the page is destroyed while init is pending, the guard turns null and loaded() is not
    // emitted. ended_ covers an explicit end().
    QPointer<StudioPage> self(this);
    co_await studio_->init();
    if (self && !ended_) emit loaded();
}

StudioPage::~StudioPage() {
    end();
}

void StudioPage::end() {
    // Safe to call twice; the destructor calls it even when end() already ran.
    if (ended_) return;
    ended_ = true;
    updateButton_->closeDialog();
    rescanTimer_.reset();
    // Stopping rescans and closing the channel first means no timer tick or host call reaches the
    // studio while it is being disposed. The updater goes before the studio it was built on.
    channel_.close();
    updater_->dispose();
    studio_->dispose();
}

void StudioPage::addWindowAction(QAbstractButton* button) {
    header_->insertWindowAction(button, updateButton_);
}

void StudioPage::setInstallRecorder(std::function<void(SoundStudio& studio)> recorder) {
    installRecorder_ = std::move(recorder);
}

void StudioPage::buildBody() {
    auto* body = new QWidget(scrollArea_);
    body->setObjectName(QStringLiteral("bodyContent"));
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    bodyRow_ = new QHBoxLayout();
    outer->addLayout(bodyRow_);
    outer->addStretch(1);

    content_ = new QWidget(body);
    content_->setObjectName(QStringLiteral("content"));
    content_->setMaximumWidth(kMaximumContentWidth);
    // Zero-stretch spacers flank the content. Past the 1450 px cap the extra width goes to them,
    // which centres the content.
    bodyRow_->addStretch(0);
    bodyRow_->addWidget(content_, 1);
    bodyRow_->addStretch(0);

    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(kPanelGap);
    const int duration = static_cast<int>(animationDuration_.count());
    auto* gameProfiles = new GameProfilesPanel(*studio_, duration, content_);
    gameProfiles->setObjectName(QStringLiteral("gameProfilesPanel"));
    contentColumn->addWidget(gameProfiles);

    split_ = new QBoxLayout(QBoxLayout::LeftToRight);
    contentColumn->addLayout(split_);
    // The trailing stretch keeps the panels at the top of a tall body.
    contentColumn->addStretch(1);
    presets_ = new PresetsPanel(*studio_, duration, content_);
    presets_->setObjectName(QStringLiteral("presetsPanel"));

    workspace_ = new SoundWorkspace(*studio_, content_);
    workspace_->setAnimationDuration(duration);
    // The routing panel is built without a parent and handed to the transport panel's routing
    // place.
    routingPanel_ = new RoutingPanel(*this);
    workspace_->transport()->setRoutingPanel(routingPanel_);
    connect(workspace_, &SoundWorkspace::routingToggled, this, &StudioPage::toggleRouting);
    split_->addWidget(presets_, 0, Qt::AlignTop);
    split_->addWidget(workspace_, 1, Qt::AlignTop);

    scrollArea_->setWidget(body);
    // arrangeBody returns early when nothing changes, so wide_ is forced to false to make the
    // first call with true take effect.
    wide_ = false;  // so the first arrangement below always applies
    arrangeBody(true);
}

void StudioPage::arrangeBody(bool wide) {
    // Only a real change between wide and narrow re-lays out the body; ordinary resizes return
    // here.
    if (wide == wide_) return;
    wide_ = wide;
    const int margin = wide ? kWideMargin : kNarrowMargin;
    bodyRow_->setContentsMargins(margin, margin, margin, margin);
    split_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    split_->setSpacing(wide ? kPanelGap : kStackedGap);
    presets_->setLayoutKind(wide ? PresetsPanel::Layout::kList : PresetsPanel::Layout::kWrap);
    if (wide) {
        presets_->setFixedWidth(kPresetsWidth);
        split_->setAlignment(presets_, Qt::AlignTop);
        split_->setAlignment(workspace_, Qt::AlignTop);
    } else {
        // setFixedWidth set both limits, so both must be lifted for the presets to stretch across
        // the stacked layout.
        presets_->setMinimumWidth(0);
        presets_->setMaximumWidth(QWIDGETSIZE_MAX);
        // Clearing the alignment lets both panels fill the full width when stacked.
        split_->setAlignment(presets_, {});
        split_->setAlignment(workspace_, {});
    }
}

void StudioPage::resizeEvent(QResizeEvent* event) {
    // The threshold is tested against the whole page width, margins included.
    arrangeBody(event->size().width() >= kWideLayoutWidth);
    QWidget::resizeEvent(event);
}

void StudioPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // The updater starts when the page is first shown (where updates are supported, its first
    // check runs 15 s later).
    if (!updaterStarted_ && !ended_) {
        updaterStarted_ = true;
        updater_->start();
    }
}

void StudioPage::refresh() {
    // Only the routing panel is refreshed here; the workspace connects to stateChanged itself.
    routingPanel_->refresh();
}

void StudioPage::toggleRouting() {
    if (ended_) return;
    routingOpen_ = !routingOpen_;
    // Resetting first means reopening never leaves two timers running, and closing stops the
    // rescans.
    rescanTimer_.reset();
    workspace_->setRoutingOpen(routingOpen_);
    if (routingOpen_) {
        // Opening runs a full scan at once. After that, quiet scans run every 6 s, but only while
        // the window is shown.
        studio_->scan();
        rescanTimer_ = timers_.start(kRescanPeriod, TimerSource::Repeat::kPeriodic, [this] {
            if (windowShown_) studio_->scan(true);
        });
    }
    emit routingOpenChanged(routingOpen_);
}

sound::Value StudioPage::receiveHostCall(const sound::MethodCall& call) {
    // Any other method, a non-bool argument or a call after end() is ignored with an empty reply.
    if (call.method != "windowVisible" || !call.arguments.is<bool>() || ended_) return {};
    const bool shown = call.arguments.as<bool>();
    const bool changed = shown != windowShown_;
    windowShown_ = shown;
    // The studio hears each report; only the signal is limited to real changes.
    studio_->windowVisible(shown);
    // A window shown again with routing open rescans at once rather than waiting up to 6 s for the
    // timer.
    if (shown && routingOpen_) studio_->scan(true);
    if (changed) emit windowShownChanged(shown);
    return {};
}

}  // namespace quorvane
