/*
 * Builds the app's root widget, a zero-margin column holding an AccountGate. The gate calls
 * makeSignedInPage each time the account signs in. Each page built that way gets a sign-out button
 * and forwards its window-visibility signal through this widget, which stores the last value.
 * dispose is guarded, so repeated calls reach the gate only once.
 */
#include "app/main/sound_app.h"

#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>
#include <QtGlobal>
#include <utility>

#include "app/screens/account_gate/account_gate.h"
#include "app/screens/account_gate/sign_out_button.h"
#include "app/screens/studio/app_header.h"
#include "app/screens/studio/studio_page.h"
#include "app/studio/sound_studio.h"
#include "app/ui/motion.h"
#include "app/ui/theme.h"

namespace quorvane {

StudioPage* makeStudioPage(sound::BinaryMessenger& messenger) {
    return new StudioPage(messenger);
}

SoundApp::SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, PageMaker makePage,
                   QWidget* parent, std::unique_ptr<SoundAccount> account,
                   std::optional<MotionPreferences> motion)
    : QWidget(parent),
      messenger_(messenger),
      arguments_(std::move(arguments)),
      makePage_(makePage ? std::move(makePage) : PageMaker(makeStudioPage)) {
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    setPalette(themePalette());

    // With no account given, the default one is made on the same messenger the pages use.
    if (!account) account = std::make_unique<SoundAccount>(messenger);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The sign-in card's intro and cross-fade: 280 ms, none when the desktop asks for less motion.
    const auto cardAnimation = reducedMotion(motion ? *motion : desktopMotionPreferences())
                                   ? std::chrono::milliseconds(0)
                                   : std::chrono::milliseconds(280);
    gate_ = new AccountGate(
        messenger, std::move(account),
        [this](SoundAccount& signedIn) { return makeSignedInPage(signedIn); }, cardAnimation, this);
    column->addWidget(gate_);
}

SoundApp::~SoundApp() = default;

StudioPage* SoundApp::makeSignedInPage(SoundAccount& account) {
    StudioPage* page = makePage_(messenger_);
    page->addWindowAction(new SignOutButton(account));
    connect(page, &StudioPage::windowShownChanged, this, [this](bool shown) {
        windowShown_ = shown;
        emit windowShownChanged(shown);
    });
    // The QPointer turns null if the account object is destroyed, so both recording paths below
    // skip the call instead of reaching a deleted account.
    QPointer<SoundAccount> holder(&account);
    // The update dialog's statistics switch records the installation when it is turned on.
    page->setInstallRecorder([holder](SoundStudio& studio) {
        if (holder) holder->recordInstall(studio.shareUsage());
    });
    // The page is the context object, so this connection ends with the page.
    connect(page, &StudioPage::loaded, page, [page, holder] {
        if (holder) holder->recordInstall(page->studio().shareUsage());
    });
    return page;
}

StudioPage* SoundApp::page() const {
    // qobject_cast gives null when no page is shown, and also when the builder made a widget of
    // another type.
    return qobject_cast<StudioPage*>(gate_->page());
}

void SoundApp::dispose() {
    if (disposed_) return;
    disposed_ = true;
    gate_->dispose();
}

}  // namespace quorvane
