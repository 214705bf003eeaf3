#include "app/main/sound_app.h"

#include <QLocale>
#include <QStyleFactory>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtGlobal>
#include <utility>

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

StudioPage* makeStudioPage(sound::BinaryMessenger& messenger) {
    return new StudioPage(messenger);
}

SoundApp::SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, PageMaker makePage,
                   QWidget* parent)
    : QWidget(parent),
      arguments_(std::move(arguments)),
      page_(makePage ? makePage(messenger) : makeStudioPage(messenger)) {
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    setPalette(themePalette());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    page_->setParent(this);
    column->addWidget(page_);
    connect(page_, &StudioPage::windowShownChanged, this, &SoundApp::windowShownChanged);
}

SoundApp::~SoundApp() = default;

void SoundApp::dispose() {
    if (disposed_) return;
    disposed_ = true;
    page_->end();
}

bool SoundApp::windowShown() const {
    return page_->windowShown();
}

}  // namespace quorvane
