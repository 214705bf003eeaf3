/*
 * Runs a Steam sign-in in two phases inside one window-modal dialog. browserLogin opens the
 * service's login page with a loopback port and a challenge, then waits for the browser's
 * callback. It then exchanges the returned code for tokens or, when the service reports the login
 * as pending, keeps the code in linkCode_ and shows the account form. submit drives that form:
 * first it requests an SMS code, then it either verifies the code and links the pending login to
 * an existing account, or registers a new one. refresh derives every control's state from
 * linkCode_, codeSentTo_, hasAccount_, busy_ and error_. dispose ends the wait, the listener and
 * the requests once, before the result goes to closing_.
 */
#include "app/steam_sign_in/steam_dialog.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <utility>

#include "app/account/sign_in_input.h"
#include "app/account/sms_codes.h"
#include "app/core/text.h"
#include "app/steam_sign_in/steam_challenge.h"
#include "app/steam_sign_in/steam_failure.h"
#include "app/steam_sign_in/steam_listener.h"
#include "app/steam_sign_in/steam_texts.h"
#include "app/ui/dialog_frame.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/sign_in_look.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"
#include "channel/arguments.h"

namespace quorvane {

namespace {

constexpr int kContentWidth = 400;
// frameDialog gets the content width plus these margins on both sides: 400 + 2 × 24 = 448.
constexpr int kPadding = 24;  // frameDialog's margins

using quorvane::text;

// The service's Steam login page for a listener on port with challenge.
QUrl steamLoginUrl(const QUrl& base, quint16 port, const QString& challenge) {
    // The login path is appended to the base's own path, so a base with a path prefix keeps it.
    QUrl url = base;
    url.setPath(base.path() + QStringLiteral("/auth/steam/login"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("desktopPort"), QString::number(port));
    query.addQueryItem(QStringLiteral("challenge"), challenge);
    url.setQuery(query);
    return url;
}

// The text member of a map, or empty.
QString textOf(const sound::ValueMap& map, std::string_view key) {
    return QString::fromStdString(sound::argString(map, key, {}));
}

// Ran past the time the browser had to come back.
struct BrowserDidNotReturn {};

}  // namespace

SteamDialog::SteamDialog(SteamAuthOptions options, QWidget* parent)
    : QDialog(parent),
      options_(std::move(options)),
      client_(std::make_unique<ServiceClient>(options_.endpoint, options_.timeouts)) {
    // A caller may supply openBrowser in place of the desktop call; without one, the system's URL
    // handler opens the page.
    if (!options_.openBrowser)
        options_.openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    const QString title = text(texts::kSteamTitle);
    setObjectName(QStringLiteral("steamDialog"));
    setAccessibleName(title);
    // The dialog reads right to left, and the phone and code fields are switched back to left to
    // right below, so digits stay in order.
    setLayoutDirection(Qt::RightToLeft);
    setStyleSheet(account::signInStyle());
    frameDialog(*this, title, kContentWidth + 2 * kPadding);
    QVBoxLayout* column = dialogColumn(*this);
    column->setSpacing(14);
    // SetFixedSize makes the dialog resize to its content as steps show and hide rows.
    column->setSizeConstraint(QLayout::SetFixedSize);

    browserText_ = new PlainTextLabel(text(texts::kBrowserStep), this);
    browserText_->setObjectName(QStringLiteral("browserStep"));
    browserText_->setWordWrap(true);
    browserText_->setFixedWidth(kContentWidth);
    column->addWidget(browserText_);

    // The account step.
    accountForm_ = new QWidget(this);
    accountForm_->setFixedWidth(kContentWidth);
    auto* form = new QVBoxLayout(accountForm_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);
    segments_ = new QButtonGroup(this);
    createSegment_ = account::segmentButton(text(texts::kCreateAccount));
    haveSegment_ = account::segmentButton(text(texts::kHaveAccount));
    createSegment_->setObjectName(QStringLiteral("createAccount"));
    haveSegment_->setObjectName(QStringLiteral("haveAccount"));
    // refresh sets both segments from hasAccount_ from here on.
    createSegment_->setChecked(true);
    form->addWidget(account::segmentRow({createSegment_, haveSegment_}, segments_, accountForm_));

    phoneField_ = new QLineEdit;
    phoneField_->setObjectName(QStringLiteral("steamPhone"));
    phoneField_->setPlaceholderText(QStringLiteral("09123456789"));
    phoneField_->setLayoutDirection(Qt::LeftToRight);
    phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addWidget(account::fieldRow(text(texts::kSteamMobileNumber), phoneField_, accountForm_));

    codeField_ = new QLineEdit;
    codeField_->setObjectName(QStringLiteral("steamCode"));
    codeField_->setLayoutDirection(Qt::LeftToRight);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    codeRow_ = account::fieldRow(text(texts::kSteamSmsCode), codeField_, accountForm_);
    form->addWidget(codeRow_);

    changeNumber_ = account::linkButton(text(texts::kSteamChangeNumber), accountForm_);
    changeNumber_->setObjectName(QStringLiteral("steamChangeNumber"));
    form->addWidget(changeNumber_, 0, Qt::AlignHCenter);
    column->addWidget(accountForm_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("steamProgress"));
    // A range of 0 to 0 makes the bar indeterminate.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(kContentWidth, 4);
    progress_->setAccessibleName(title);
    column->addWidget(progress_);

    errorLine_ = account::errorLine(this);
    errorLine_->setObjectName(QStringLiteral("steamError"));
    errorLine_->setFixedWidth(kContentWidth);
    column->addWidget(errorLine_);

    // The main action first, then close, from the start of the line.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    main_ = new TextButton(TextButton::Kind::kPrimary, std::nullopt,
                           text(texts::kSendConfirmationCode), this);
    main_->setObjectName(QStringLiteral("steamMainButton"));
    close_ = new TextButton(TextButton::Kind::kQuiet, std::nullopt, text(texts::kSteamClose), this);
    close_->setObjectName(QStringLiteral("steamClose"));
    buttons->addWidget(main_);
    buttons->addWidget(close_);
    // The stretch after the buttons pushes them to the line's start, which is the right side in
    // this dialog's direction.
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(createSegment_, &QPushButton::clicked, this, [this] { chooseAccount(false); });
    connect(haveSegment_, &QPushButton::clicked, this, [this] { chooseAccount(true); });
    connect(changeNumber_, &QPushButton::clicked, this, &SteamDialog::changeNumber);
    connect(main_, &QAbstractButton::clicked, this, [this] { submit(); });
    for (QLineEdit* field : {phoneField_, codeField_})
        connect(field, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Close rejects, which goes through done() and so to dispose with no result.
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    // As on the sign-in card: Enter belongs to the fields (it submits), the segments and the link
    // take the focus from the keyboard only, so a click leaves it where the typing is.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // No button can become the default, so Enter in a field reaches only returnPressed and
        // submit.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }

    // Before the first show, this hides the account form and the main button until the browser
    // step hands over a pending code.
    refresh();
    // The browser step starts once the dialog is on its way to the screen.
    QMetaObject::invokeMethod(
        this, [this] { browserLogin(); }, Qt::QueuedConnection);
}

SteamDialog::~SteamDialog() {
    // Destruction without done() also ends everything, with no result. The disposed_ flag makes
    // any second call do nothing.
    dispose(std::nullopt);
}

quint16 SteamDialog::listenerPort() const {
    // Gives 0 before the listener exists.
    return listener_ ? listener_->port() : 0;
}

void SteamDialog::done(int result) {
    // Only an accepted close passes result_ on; a rejection passes none.
    dispose(result == Accepted ? result_ : std::nullopt);
    // dispose runs before the base class emits finished and accepted or rejected.
    QDialog::done(result);
}

void SteamDialog::dispose(std::optional<sound::ValueMap> result) {
    if (disposed_) return;
    // Everything still running ends now: the wait, the listener (its port is free at once) and
    // the requests, whose coroutines see disposed_ and leave the dialog alone.
    disposed_ = true;
    // Completing callback_ with none resumes a waiting browserLogin on a later event-loop turn,
    // where gone() makes it return.
    callback_.complete(std::nullopt);
    closeListener();
    client_->close();
    closing_.complete(std::move(result));
}

void SteamDialog::finish(sound::ValueMap tokens) {
    result_ = std::move(tokens);
    accept();
}

void SteamDialog::closeListener() {
    if (listener_) listener_->close();
}

QCoro::Task<sound::ValueMap> SteamDialog::post(QString path, sound::ValueMap body,
                                               std::optional<QString> access) {
    // hasAccount_ is copied before the await, so a refusal's message matches the form the request
    // was sent from, even if the dialog is gone by then.
    const bool hasAccount = hasAccount_;
    try {
        co_return co_await client_->post(std::move(path), std::move(body), std::move(access));
    } catch (const ApiFailure& failure) {
        // An ApiFailure becomes a SteamFailure with a message for its status; other errors pass
        // through unchanged.
        throw SteamFailure(steamStatusMessage(failure.status(), hasAccount));
    }
}

QCoro::Task<> SteamDialog::browserLogin() {
    if (disposed_) co_return;
    // The QPointer detects deletion during any await, and gone() also counts a dialog that is
    // disposed but not yet deleted.
    QPointer<SteamDialog> self(this);
    const auto gone = [&self] { return !self || self->disposed_; };

    std::optional<QString> failure;
    try {
        const SteamChallenge challenge = SteamChallenge::make();
        listener_ = std::make_unique<SteamListener>();
        // A failed listen is caught by the std::exception handler and shown as the unreachable
        // message.
        if (!listener_->listen()) throw std::runtime_error("No loopback port");
        // The callback holds a copy of callback_, which shares its state, so completing the copy
        // resumes the wait below.
        listener_->onCallback([waiter = callback_](std::optional<sound::ValueMap> members) mutable {
            waiter.complete(std::move(members));
        });
        if (!options_.openBrowser(
                steamLoginUrl(options_.endpoint.base, listener_->port(), challenge.challenge)))
            throw SteamFailure(text(texts::kBrowserNotOpened));

        // options_.wait bounds the wait, and when it runs out, returned is empty. A returned value
        // without members is shown as a refusal.
        const auto returned = co_await callback_.wait(options_.wait);
        if (gone()) co_return;
        if (!returned) throw BrowserDidNotReturn{};
        if (!*returned) throw SteamFailure(text(texts::kSteamRefused));
        const QString code = textOf(**returned, "code");
        // A pending status keeps the code for submit. The try then ends with failure still empty,
        // so the code below shows the account form with no error.
        if (textOf(**returned, "status") == QLatin1String("pending")) {
            linkCode_ = code;
        } else {
            // The verifier is held only in this coroutine, and the service checks it against the
            // challenge it received from the browser.
            sound::ValueMap body{{"code", code.toStdString()},
                                 {"verifier", challenge.verifier.toStdString()}};
            sound::ValueMap tokens =
                co_await post(QStringLiteral("/auth/steam/exchange"), std::move(body));
            if (gone()) co_return;
            closeListener();
            busy_ = false;
            finish(std::move(tokens));
            co_return;
        }
    } catch (const BrowserDidNotReturn&) {
        failure = text(texts::kSteamTimedOut);
    } catch (const SteamFailure& steamFailure) {
        failure = steamFailure.message();
    } catch (const ServiceTimeout&) {
        // The exchange ran out of time: the service's fault, not the browser's.
        failure = text(texts::kSteamServiceFailed);
    } catch (const std::exception&) {
        failure = text(texts::kSteamUnreachable);
    }
    // Reached after any caught failure and after a pending login.
    if (gone()) co_return;
    closeListener();
    busy_ = false;
    // An error set while linkCode_ is empty hides the browser text and leaves only the error line.
    error_ = failure;
    refresh();
    if (linkCode_) phoneField_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SteamDialog::submit() {
    // Ignored while a request runs, before a pending login code exists, and after dispose.
    if (busy_ || !linkCode_ || disposed_) co_return;
    QPointer<SteamDialog> self(this);
    const auto gone = [&self] { return !self || self->disposed_; };

    const QString phone = account::normaliseDigits(phoneField_->text());
    const QString code = account::normaliseDigits(codeField_->text());
    if (!account::isMobileNumber(phone)) {
        error_ = text(texts::kSteamEnterMobileNumber);
        refresh();
        co_return;
    }
    // The SMS code is checked only once a code has been sent; the first press needs just the
    // number.
    if (codeSentTo_ && !account::isSmsCode(code)) {
        error_ = text(texts::kSteamEnterSmsCode);
        refresh();
        co_return;
    }
    // busy_ and refresh disable the fields and buttons for the request, and further presses return
    // at once.
    busy_ = true;
    error_.reset();
    refresh();

    const std::string linkCode = linkCode_->toStdString();
    const bool hasAccount = hasAccount_;  // the dialog may be gone when a refusal comes
    std::optional<QString> failure;
    try {
        // With no code sent yet, a code is requested. After that, hasAccount_ picks
        // verify-and-link or register.
        if (!codeSentTo_) {
            co_await account::requestSmsCode(*client_, phone);
            if (gone()) co_return;
            // Recording the number makes the next press verify, shows the code row, and makes the
            // phone field read-only.
            codeSentTo_ = phone;
        } else if (hasAccount_) {
            sound::ValueMap tokens = co_await account::verifySmsCode(*client_, phone, code);
            if (gone()) co_return;
            const QString access = textOf(tokens, "accessToken");
            // A verified sign-in without an access token is treated as a failure.
            if (access.isEmpty()) throw ServiceFailure("No access token");
            sound::ValueMap link{{"code", linkCode}};
            // Attaches the pending Steam login to the account with the new access token; the
            // tokens from verification become the dialog's result.
            co_await post(QStringLiteral("/me/steam/link-pending"), std::move(link), access);
            if (gone()) co_return;
            busy_ = false;
            finish(std::move(tokens));
            co_return;
        } else {
            sound::ValueMap body{{"code", linkCode},
                                 {"phone", phone.toStdString()},
                                 {"otpCode", code.toStdString()}};
            sound::ValueMap tokens =
                co_await post(QStringLiteral("/auth/steam/register"), std::move(body));
            if (gone()) co_return;
            busy_ = false;
            finish(std::move(tokens));
            co_return;
        }
    } catch (const SteamFailure& steamFailure) {
        failure = steamFailure.message();
    } catch (const ApiFailure& refused) {
        // Uses the copy of hasAccount_ taken before the requests started.
        failure = steamStatusMessage(refused.status(), hasAccount);
    } catch (const std::exception&) {
        failure = text(texts::kSteamAccountUnreachable);
    }
    if (gone()) co_return;
    busy_ = false;
    error_ = failure;
    refresh();
    // The fields were disabled meanwhile, so the focus went on; typing resumes where it belongs.
    (codeSentTo_ ? codeField_ : phoneField_)->setFocus(Qt::OtherFocusReason);
}

void SteamDialog::chooseAccount(bool hasAccount) {
    // Switching between a new and an existing account is refused while a request runs. Switching
    // clears the error, since it belonged to the other path.
    if (busy_) return;
    hasAccount_ = hasAccount;
    error_.reset();
    refresh();
}

void SteamDialog::changeNumber() {
    if (busy_) return;
    // Forgetting the number returns the form to its first step. The code row and the link hide,
    // the phone becomes editable, and the main button asks for a code again.
    codeSentTo_.reset();
    codeField_->clear();
    error_.reset();
    refresh();
    phoneField_->setFocus(Qt::OtherFocusReason);
}

void SteamDialog::refresh() {
    const bool account = linkCode_.has_value();
    // The browser text shows only before a pending code arrives and while no error shows.
    browserText_->setVisible(!account && !error_);
    accountForm_->setVisible(account);
    createSegment_->setChecked(!hasAccount_);
    haveSegment_->setChecked(hasAccount_);
    createSegment_->setEnabled(!busy_);
    haveSegment_->setEnabled(!busy_);
    // Once a code is sent, the number is read-only, so the code is checked against the number it
    // went to; changeNumber unlocks it.
    phoneField_->setReadOnly(codeSentTo_.has_value());
    phoneField_->setEnabled(!busy_);
    codeRow_->setVisible(codeSentTo_.has_value());
    codeField_->setEnabled(!busy_);
    changeNumber_->setVisible(codeSentTo_.has_value());
    changeNumber_->setEnabled(!busy_);
    progress_->setVisible(busy_);
    errorLine_->setText(error_.value_or(QString()));
    errorLine_->setVisible(error_.has_value());
    main_->setVisible(account);
    main_->setEnabled(!busy_);
    // The label follows the step: send a code first, then link and sign in for an existing
    // account, or register and sign in for a new one.
    main_->setFace(std::nullopt, !codeSentTo_  ? text(texts::kSendConfirmationCode)
                                 : hasAccount_ ? text(texts::kLinkAndSignIn)
                                               : text(texts::kRegisterAndSignIn));
}

}  // namespace quorvane
