#include "app/main/sound_app.h"

#include <QLocale>
#include <QStyleFactory>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtGlobal>
#include <utility>

#include "app/main/app_header.h"
#include "app/src/account/sound_account.h"
#include "app/src/account_gate/account_gate.h"
#include "app/src/account_gate/sign_out_button.h"
#include "app/src/ui/divider.h"
#include "app/src/ui/panel.h"
#include "app/src/ui/plain_text_label.h"
#include "app/src/ui/theme.h"

namespace quorvane {

void installApplicationTheme(QApplication& application) {
    if (!loadBundledFonts()) qWarning("The bundled Vazirmatn fonts could not be loaded");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    application.setLayoutDirection(Qt::LeftToRight);
    // One fixed style, so the program looks the same on every desktop and in screenshots.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(themePalette());
    QToolTip::setPalette(themePalette());
    application.setFont(themeFont(theme().bodyPointSize));
}

namespace {

// The sign-in card's intro and cross-fade.
constexpr std::chrono::milliseconds kCardAnimation{280};

}  // namespace

SoundApp::SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, QWidget* parent,
                   std::unique_ptr<SoundAccount> account)
    : QWidget(parent), channel_(messenger), arguments_(std::move(arguments)) {
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    setPalette(themePalette());

    if (!account) account = std::make_unique<SoundAccount>(messenger);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    gate_ = new AccountGate(
        messenger, std::move(account),
        [this](SoundAccount& signedIn) { return makePage(signedIn); }, kCardAnimation, this);
    column->addWidget(gate_);

    channel_.setMethodCallHandler(
        [this](const sound::MethodCall& call) { return receiveHostCall(call); });
}

QWidget* SoundApp::makePage(SoundAccount& account) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new AppHeader(page);
    header_->setObjectName(QStringLiteral("header"));
    header_->addWindowAction(new SignOutButton(account));
    column->addWidget(header_);
    column->addWidget(new Divider(page));

    // The studio page's place.
    auto* body = new QWidget(page);
    body->setObjectName(QStringLiteral("body"));
    auto* bodyColumn = new QVBoxLayout(body);
    const int margin = theme().bodyMargin;
    bodyColumn->setContentsMargins(margin, margin, margin, margin);
    auto* placeholder = new Panel(body);
    placeholder->setLayoutDirection(Qt::RightToLeft);
    auto* heading = new PlainTextLabel(QStringLiteral("میز تنظیم صدا"), placeholder);
    heading->setFont(themeFont(theme().titlePointSize, QFont::Black));
    placeholder->content()->addWidget(heading);
    placeholder->content()->addStretch(1);
    bodyColumn->addWidget(placeholder);
    column->addWidget(body, 1);

    connect(header_, &AppHeader::sendToTrayRequested, this, &SoundApp::sendToTray);
    return page;
}

SoundApp::~SoundApp() = default;

void SoundApp::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The page ends and the account is disposed here, before the channel closes.
    gate_->dispose();
    channel_.close();
}

sound::Value SoundApp::receiveHostCall(const sound::MethodCall& call) {
    if (call.method == "windowVisible" && call.arguments.is<bool>()) {
        const bool shown = call.arguments.as<bool>();
        if (shown != windowShown_) {
            windowShown_ = shown;
            emit windowShownChanged(shown);
        }
    }
    return sound::Value();
}

void SoundApp::sendToTray() {
    // The host hides the window (or minimises it where there is no tray); a failure changes
    // nothing the user could act on.
    channel_.invokeIgnoringReply("hideWindow");
}

}  // namespace quorvane
