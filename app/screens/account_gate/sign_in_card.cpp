/*
 * Builds the sign-in card: a brand mark and title above a stacked widget that switches between a
 * checking view and a form. The form has a phone-and-code path and an email-and-password path.
 * refresh() is the one place that sets every control's text, visibility and enabled state. It
 * reads them from the account's busy, restoring and error values and from the card's own mode,
 * code-sent and local-error state, and each action calls it after changing that state. submit()
 * runs the card's own checks before awaiting the account, and rechecks the card after each await.
 * Steam sign-in goes through an injected callable whose tokens are handed to the account.
 */
#include "app/screens/account_gate/sign_in_card.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextOption>
#include <QVBoxLayout>
#include <utility>

#include "app/account/account_texts.h"
#include "app/account/sign_in_input.h"
#include "app/account/sound_account.h"
#include "app/core/text.h"
#include "app/screens/account_gate/brand_mark.h"
#include "app/ui/panel.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/sign_in_look.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

// The card's width when the window has room for it, and the least it is squeezed to.
constexpr int kCardWidth = 450;
// The constructor pins the card's width between these two, and sizeHint always asks for the full
// 450.
constexpr int kMinCardWidth = 340;

// The controller icon beside the Steam button's text.
constexpr int kSteamIconSize = 20;
constexpr int kSteamIconGap = 8;
// 28 pixels of room. The style sheet's padding-left of 44 is 16 plus this, and paintEvent starts
// the label at the same 44.
constexpr int kSteamIconRoom = kSteamIconSize + kSteamIconGap;

// The shortest password the service takes, in UTF-16 code units as typed.
constexpr int kMinPasswordLength = 8;

using quorvane::text;

// The card's own additions to the forms' look: the outlined Steam button.
QString cardStyle() {
    // The arguments fill %1 to %5 in order: text, border, hover fill, accent and secondary text
    // colours. These rules are appended after the shared sign-in style sheet.
    const Theme& t = theme();
    return account::signInStyle() +
           QStringLiteral(
               "QPushButton#steamButton { background: transparent; color: %1;"
               " border: 1px solid %2; padding-left: 44px; }"
               "QPushButton#steamButton:hover { background: %3; }"
               "QPushButton#steamButton:focus { border: 1px solid %4; }"
               "QPushButton#steamButton:disabled { color: %5; }")
               .arg(t.text.name(), t.border.name(), t.hoverFill.name(), t.accent.name(),
                    t.secondaryText.name());
}

// A game controller, drawn in the text colour on a 20 × 20 grid.
QIcon controllerIcon() {
    const int side = 40;  // drawn at twice its size for high-density screens
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by 2 lets the path use 20-unit coordinates on the 40-pixel pixmap. The device pixel
    // ratio of 2 set below makes the icon lay out as 20 × 20 logical pixels, matching
    // kSteamIconSize.
    painter.scale(2, 2);
    painter.setPen(QPen(theme().text, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath body;
    body.moveTo(6.5, 6);
    body.lineTo(13.5, 6);
    body.cubicTo(16.5, 6, 18, 8.5, 18.5, 12);
    body.cubicTo(19, 15, 17.5, 16, 16, 15);
    body.lineTo(13.5, 12.8);
    body.lineTo(6.5, 12.8);
    body.lineTo(4, 15);
    body.cubicTo(2.5, 16, 1, 15, 1.5, 12);
    body.cubicTo(2, 8.5, 3.5, 6, 6.5, 6);
    painter.drawPath(body);
    painter.drawLine(QPointF(6, 8), QPointF(6, 11));  // the cross
    painter.drawLine(QPointF(4.5, 9.5), QPointF(7.5, 9.5));
    painter.setBrush(theme().text);
    painter.drawEllipse(QPointF(13, 8.8), 0.7, 0.7);  // two buttons
    painter.drawEllipse(QPointF(15, 10.3), 0.7, 0.7);
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// The Steam button: its text drawn right to left (a push button lays a label that ends in a
// Latin word out left to right), centred a little off the icon's side, and the controller icon
// just past the text's end.
class SteamButton final : public QPushButton {
  public:
    SteamButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {}

  protected:
    // Clears the text and icon from the option so the style draws only the button's frame and
    // background, then draws both by hand.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton panel;
        initStyleOption(&panel);
        panel.text.clear();
        panel.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, panel);

        // The style sheet pads the icon's side by kSteamIconRoom more than the other.
        const QRectF label(kSteamIconRoom + 16, 0, width() - kSteamIconRoom - 32, height());
        QTextOption layout(Qt::AlignCenter);
        layout.setTextDirection(Qt::RightToLeft);
        painter.setPen(isEnabled() ? theme().text : theme().secondaryText);
        painter.setFont(font());
        painter.drawText(label, text(), layout);

        // Built on the first paint, then shared by every SteamButton.
        static const QIcon icon = controllerIcon();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Worked example: a 378-wide button gives a label starting at 44 with width 318, centred
        // at 203. A text 120 wide then starts at 143, so the icon spans 115 to 135, leaving the
        // 8-pixel gap.
        const int x = int(label.center().x()) - textWidth / 2 - kSteamIconGap - kSteamIconSize;
        // A disabled button dims the icon as well as greying the text.
        if (!isEnabled()) painter.setOpacity(0.45);
        icon.paint(&painter,
                   QRect(x, (height() - kSteamIconSize) / 2, kSteamIconSize, kSteamIconSize));
    }
};

}  // namespace

SignInCard::SignInCard(SoundAccount& account, std::function<void()> openAccount,
                       std::chrono::milliseconds animation, QWidget* parent)
    : QWidget(parent),
      account_(&account),
      openAccount_(std::move(openAccount)),
      animation_(animation) {
    // Right to left applies to every child that does not set its own direction, which is why the
    // title and the fields set LeftToRight.
    setLayoutDirection(Qt::RightToLeft);
    setStyleSheet(cardStyle());
    setMinimumWidth(kMinCardWidth);
    setMaximumWidth(kCardWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new Panel(this);
    outer->addWidget(panel);
    QVBoxLayout* column = panel->content();
    column->setContentsMargins(36, 36, 36, 30);
    column->setSpacing(0);

    brand_ = new BrandMark(animation, panel);
    brand_->setObjectName(QStringLiteral("brand"));
    column->addWidget(brand_, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* title = new PlainTextLabel(QStringLiteral("Quorvane Sound"), panel);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setLayoutDirection(Qt::LeftToRight);
    title->setFont(themeFont(22, QFont::ExtraBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(22);

    views_ = new QStackedWidget(panel);
    column->addWidget(views_);

    // The checking view.
    checking_ = new QWidget(views_);
    auto* checkingColumn = new QVBoxLayout(checking_);
    checkingColumn->setContentsMargins(0, 18, 0, 18);
    checkingColumn->setSpacing(16);
    auto* checkingText = new PlainTextLabel(text(texts::kChecking), checking_);
    checkingText->setObjectName(QStringLiteral("checking"));
    checkingText->setAlignment(Qt::AlignCenter);
    checkingColumn->addWidget(checkingText);
    progress_ = new QProgressBar(checking_);
    // A range of 0 to 0 makes the bar show busy motion instead of a value.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    progress_->setAccessibleName(text(texts::kChecking));
    // With a zero animation the bar stays hidden, and the checking view shows only its text.
    progress_->setVisible(animation.count() > 0);
    checkingColumn->addWidget(progress_);
    views_->addWidget(checking_);

    // The form.
    form_ = new QWidget(views_);
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(14);
    auto* heading = new PlainTextLabel(text(texts::kSignInHeading), form_);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(themeFont(13, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    formColumn->addWidget(heading);

    modes_ = new QButtonGroup(this);
    phoneModeButton_ = account::segmentButton(text(texts::kMobileNumber));
    emailModeButton_ = account::segmentButton(text(texts::kEmail));
    phoneModeButton_->setObjectName(QStringLiteral("phoneMode"));
    emailModeButton_->setObjectName(QStringLiteral("emailMode"));
    phoneModeButton_->setChecked(true);
    formColumn->addWidget(account::segmentRow({phoneModeButton_, emailModeButton_}, modes_, form_));

    // Each field is created without a parent and handed to account::fieldRow with its caption;
    // refresh shows and hides the returned row, not the field.
    phoneField_ = new QLineEdit;
    phoneField_->setObjectName(QStringLiteral("phone"));
    phoneField_->setPlaceholderText(QStringLiteral("09123456789"));
    phoneField_->setLayoutDirection(Qt::LeftToRight);
    phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneRow_ = account::fieldRow(text(texts::kMobileNumber), phoneField_, form_);
    formColumn->addWidget(phoneRow_);

    codeField_ = new QLineEdit;
    codeField_->setObjectName(QStringLiteral("code"));
    codeField_->setLayoutDirection(Qt::LeftToRight);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    codeRow_ = account::fieldRow(text(texts::kSmsCode), codeField_, form_);
    formColumn->addWidget(codeRow_);

    emailField_ = new QLineEdit;
    emailField_->setObjectName(QStringLiteral("email"));
    emailField_->setLayoutDirection(Qt::LeftToRight);
    emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    emailRow_ = account::fieldRow(text(texts::kEmail), emailField_, form_);
    formColumn->addWidget(emailRow_);

    passwordField_ = new QLineEdit;
    passwordField_->setObjectName(QStringLiteral("password"));
    passwordField_->setLayoutDirection(Qt::LeftToRight);
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                        Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    passwordRow_ = account::fieldRow(text(texts::kPassword), passwordField_, form_);
    formColumn->addWidget(passwordRow_);

    errorLine_ = account::errorLine(form_);
    errorLine_->setObjectName(QStringLiteral("error"));
    errorLine_->setAlignment(Qt::AlignCenter);
    formColumn->addWidget(errorLine_);

    mainButton_ = new QPushButton(form_);
    mainButton_->setObjectName(QStringLiteral("mainButton"));
    mainButton_->setFont(themeFont(theme().bodyPointSize + 1, QFont::Bold));
    mainButton_->setCursor(Qt::PointingHandCursor);
    // Not a default button: Return submits through the fields' returnPressed connections below.
    mainButton_->setDefault(false);
    formColumn->addWidget(mainButton_);

    steamButton_ = new SteamButton(text(texts::kSteamSignIn), form_);
    steamButton_->setObjectName(QStringLiteral("steamButton"));
    steamButton_->setCursor(Qt::PointingHandCursor);
    // From here on, refresh sets its visibility from whether steamSignIn_ holds a callable.
    steamButton_->setVisible(false);
    formColumn->addWidget(steamButton_);

    changeNumberLink_ = account::linkButton(text(texts::kChangeNumber), form_);
    changeNumberLink_->setObjectName(QStringLiteral("changeNumber"));
    formColumn->addWidget(changeNumberLink_, 0, Qt::AlignHCenter);
    webAccountLink_ = account::linkButton(text(texts::kWebAccount), form_);
    webAccountLink_->setObjectName(QStringLiteral("webAccount"));
    formColumn->addWidget(webAccountLink_, 0, Qt::AlignHCenter);
    views_->addWidget(form_);

    connect(phoneModeButton_, &QPushButton::clicked, this, [this] { setPhoneMode(true); });
    connect(emailModeButton_, &QPushButton::clicked, this, [this] { setPhoneMode(false); });
    connect(mainButton_, &QPushButton::clicked, this, [this] { submit(); });
    // The email field is left out, so Return there does nothing; Return in the password field
    // submits the email form.
    for (QLineEdit* field : {phoneField_, codeField_, passwordField_})
        connect(field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(steamButton_, &QPushButton::clicked, this, [this] { signInWithSteam(); });
    connect(changeNumberLink_, &QPushButton::clicked, this, &SignInCard::changeNumber);
    connect(webAccountLink_, &QPushButton::clicked, this, [this] {
        if (openAccount_) openAccount_();
    });

    // Buttons take the focus from the keyboard only: a click leaves it where the typing is.
    for (QPushButton* button : form_->findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::TabFocus);

    // Picks the view before refresh. showView then finds it already current and returns after
    // setting the size policies, so the first view appears without a fade or a focus move.
    views_->setCurrentWidget(account.restoring() ? checking_ : form_);
    // Focusing the card puts the cursor in the phone field.
    setFocusProxy(phoneField_);
    refresh();
}

QSize SignInCard::sizeHint() const {
    // The height is the layout's, which follows the one view that showView left at Preferred.
    return {kCardWidth, QWidget::sizeHint().height()};
}

// Setting or clearing the callable shows or hides the Steam button at once, through refresh.
void SignInCard::setSteamSignIn(SteamSignIn steamSignIn) {
    steamSignIn_ = std::move(steamSignIn);
    refresh();
}

void SignInCard::showView(QWidget* view) {
    // The card is as tall as the view it shows, not as the tallest of them.
    for (QWidget* each : {checking_, form_})
        each->setSizePolicy(QSizePolicy::Preferred,
                            each == view ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // The early return comes after the size policies, so each refresh reapplies them even when the
    // view does not change.
    if (views_->currentWidget() == view) return;
    views_->setCurrentWidget(view);
    if (view == form_) phoneField_->setFocus(Qt::OtherFocusReason);
    // With a zero duration, or while the card is hidden, the view just appears.
    if (animation_.count() == 0 || !isVisible()) return;
    auto* fade = new QGraphicsOpacityEffect(view);
    fade->setOpacity(0);
    view->setGraphicsEffect(fade);
    // The animation is a child of the effect, so removing the effect with
    // setGraphicsEffect(nullptr) also deletes the animation.
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(static_cast<int>(animation_.count()));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect goes once the view is fully there: text then renders without an offscreen pass.
    connect(animation, &QPropertyAnimation::finished, view,
            [view] { view->setGraphicsEffect(nullptr); });
    animation->start();
}

void SignInCard::refresh() {
    // With no account nothing is updated; every action method returns early in that case too.
    if (!account_) return;
    const bool busy = account_->busy();
    showView(account_->restoring() ? checking_ : form_);

    phoneModeButton_->setChecked(phoneMode_);
    emailModeButton_->setChecked(!phoneMode_);
    phoneModeButton_->setEnabled(!busy);
    emailModeButton_->setEnabled(!busy);
    phoneRow_->setVisible(phoneMode_);
    phoneField_->setReadOnly(codeSent_);
    codeRow_->setVisible(phoneMode_ && codeSent_);
    emailRow_->setVisible(!phoneMode_);
    passwordRow_->setVisible(!phoneMode_);

    // A card check's message wins over the account's; an empty string counts as no message and
    // hides the line.
    const std::optional<QString> error = localError_ ? localError_ : account_->error();
    errorLine_->setText(error.value_or(QString()));
    errorLine_->setVisible(error.has_value() && !error->isEmpty());

    // Busy shows connecting. Email mode, or phone mode after the code was sent, shows sign-in.
    // Phone mode before the code was sent shows get code.
    mainButton_->setText(busy                       ? text(texts::kConnecting)
                         : !phoneMode_ || codeSent_ ? text(texts::kSignIn)
                                                    : text(texts::kGetCode));
    mainButton_->setEnabled(!busy);
    steamButton_->setVisible(static_cast<bool>(steamSignIn_));
    steamButton_->setEnabled(!busy);
    changeNumberLink_->setVisible(phoneMode_ && codeSent_);
    changeNumberLink_->setEnabled(!busy);
}

// Ignored while the account is busy; the segment buttons are disabled then too.
void SignInCard::setPhoneMode(bool phoneMode) {
    if (!account_ || account_->busy()) return;
    phoneMode_ = phoneMode;
    refresh();
    (phoneMode ? phoneField_ : emailField_)->setFocus(Qt::OtherFocusReason);
}

// Goes back to the number step: clearing codeSent_ makes refresh unlock the phone field, hide the
// code row and the link, and turn the main button back to get code.
void SignInCard::changeNumber() {
    if (!account_ || account_->busy()) return;
    codeSent_ = false;
    codeField_->clear();
    refresh();
    phoneField_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SignInCard::submit() {
    // Nothing runs while the account is busy or still restoring, so a Return pressed during a step
    // starts no second one.
    if (!account_ || account_->busy() || account_->restoring()) co_return;
    // The card can be destroyed while a step is awaited, so each resume checks self before
    // touching members.
    QPointer<SignInCard> self(this);
    // Cleared first so that an earlier card message no longer hides the account's own error.
    localError_.reset();

    if (phoneMode_) {
        const QString phone = account::normaliseDigits(phoneField_->text());
        if (!account::isMobileNumber(phone)) {
            localError_ = text(texts::kEnterMobileNumber);
            refresh();
            co_return;
        }
        if (!codeSent_) {
            // Refreshed before the await, so the cleared message and the account's current state
            // show while the code is sent.
            refresh();
            const bool sent = co_await account_->sendCode(phone);
            if (!self) co_return;
            // On success the phone field turns read-only and the code row appears; on failure
            // codeSent_ stays false and the number step repeats.
            if (sent) {
                codeSent_ = true;
                refresh();
                codeField_->setFocus(Qt::OtherFocusReason);
            }
            co_return;
        }
        const QString code = account::normaliseDigits(codeField_->text());
        if (!account::isSmsCode(code)) {
            localError_ = text(texts::kEnterSmsCode);
            refresh();
            co_return;
        }
        refresh();
        SignInDetails details{.phone = phone, .code = code};
        const bool signedIn = co_await account_->signIn(std::move(details));
        if (!self) co_return;
        // A completed sign-in clears the code and resets codeSent_, so the card next starts at the
        // number step.
        if (signedIn) {
            codeField_->clear();
            codeSent_ = false;
            refresh();
        }
        co_return;
    }

    // Only the address is trimmed; the password is checked and sent as typed.
    const QString email = emailField_->text().trimmed();
    const QString password = passwordField_->text();
    if (!email.contains(QLatin1Char('@')) || password.size() < kMinPasswordLength) {
        localError_ = text(texts::kEnterEmailAndPassword);
        refresh();
        co_return;
    }
    refresh();
    SignInDetails details{.email = email, .password = password};
    const bool signedIn = co_await account_->signIn(std::move(details));
    if (!self) co_return;
    if (signedIn) {
        // Only the password is cleared; the address stays for the next sign-in.
        passwordField_->clear();
        refresh();
    }
}

QCoro::Task<> SignInCard::signInWithSteam() {
    // Needs an injected callable, an account and no step already running.
    if (!steamSignIn_ || !account_ || account_->busy()) co_return;
    QPointer<SignInCard> self(this);
    localError_.reset();
    refresh();
    // The callable yields tokens or nothing. Nothing, or a card destroyed meanwhile, ends the
    // attempt without touching the account.
    std::optional<sound::ValueMap> tokens = co_await steamSignIn_();
    if (!self || !tokens || !account_) co_return;
    // The card does not use the result.
    co_await account_->signInWithSteam(std::move(*tokens));
}

}  // namespace quorvane
