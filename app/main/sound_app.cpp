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
#include "app/src/studio/studio_page.h"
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

StudioPage* makeStudioPage(sound::BinaryMessenger& messenger) {
    return new StudioPage(messenger);
}

SoundApp::SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, PageMaker makePage,
                   QWidget* parent, std::unique_ptr<SoundAccount> account)
    : QWidget(parent),
      arguments_(std::move(arguments)),
      makePage_(makePage ? std::move(makePage) : PageMaker(makeStudioPage)) {
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    setPalette(themePalette());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!account) account = std::make_unique<SoundAccount>(messenger);
    gate_ = new AccountGate(
        messenger, std::move(account),
        [this, &messenger](SoundAccount& signedIn) { return buildPage(messenger, signedIn); },
        kCardAnimation, this);
    column->addWidget(gate_);
}

SoundApp::~SoundApp() = default;

QWidget* SoundApp::buildPage(sound::BinaryMessenger& messenger, SoundAccount& account) {
    StudioPage* page = makePage_(messenger);
    page->addWindowAction(new SignOutButton(account));
    page->setInstallRecorder([&account](SoundStudio& studio) { account.recordInstall(studio); });
    connect(page, &StudioPage::windowShownChanged, this, &SoundApp::windowShownChanged);
    page_ = page;
    return page;
}

void SoundApp::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The page ends and the account is disposed here, before the channel closes.
    gate_->dispose();
}

bool SoundApp::windowShown() const {
    return page_ ? page_->windowShown() : true;
}

}  // namespace quorvane
