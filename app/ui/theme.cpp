/*
 * Holds the one Theme and builds fonts, the palette and the application's look from it. theme()
 * returns a function-local static made on first use, and themeFont and themePalette read it.
 * installApplicationTheme loads the bundled fonts once, then sets the locale, the layout
 * direction, the style, the palette (also for tooltips) and the default font on the application
 * passed in.
 */
#include "app/ui/theme.h"

#include <QFontDatabase>
#include <QLocale>
#include <QString>
#include <QStyleFactory>
#include <QToolTip>

namespace quorvane {

const Theme& theme() {
    // Built on first call; C++ makes that initialisation happen once, even across threads.
    static const Theme kTheme;
    return kTheme;
}

QFont themeFont(qreal pointSize, QFont::Weight weight) {
    QFont font;
    // The families are tried in list order, so the later ones stand in for glyphs or weights the
    // first lacks.
    font.setFamilies(theme().fontFamilies);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QPalette themePalette() {
    const Theme& t = theme();
    QPalette palette;
    // setColor without a group sets the role in every colour group.
    palette.setColor(QPalette::Window, t.pageBackground);
    palette.setColor(QPalette::WindowText, t.text);
    palette.setColor(QPalette::Base, t.pageBackground);
    palette.setColor(QPalette::AlternateBase, t.panelSurface);
    palette.setColor(QPalette::Button, t.panelSurface);
    palette.setColor(QPalette::ButtonText, t.text);
    palette.setColor(QPalette::Text, t.text);
    palette.setColor(QPalette::BrightText, t.errorText);
    palette.setColor(QPalette::PlaceholderText, t.secondaryText);
    palette.setColor(QPalette::Highlight, t.accent);
    palette.setColor(QPalette::HighlightedText, t.pageBackground);
    palette.setColor(QPalette::Link, t.accent);
    palette.setColor(QPalette::LinkVisited, t.accent);
    palette.setColor(QPalette::ToolTipBase, t.panelSurface);
    palette.setColor(QPalette::ToolTipText, t.text);
    palette.setColor(QPalette::Light, t.hoverFill);
    palette.setColor(QPalette::Midlight, t.border);
    palette.setColor(QPalette::Mid, t.border);
    palette.setColor(QPalette::Dark, t.pageBackground);
    palette.setColor(QPalette::Shadow, Qt::black);
    // Only these three text roles get a dimmer disabled colour; every other role looks the same
    // when disabled.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, t.secondaryText);
    }
    return palette;
}

bool loadBundledFonts() {
    // Runs once; later calls return the first outcome.
    static const bool kLoaded = [] {
        bool all = true;
        for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
            const QString file = QStringLiteral(":/quorvane/fonts/Vazirmatn-%1.ttf").arg(weight);
            // addApplicationFont returns -1 on failure. The loop still tries the remaining
            // weights, so one missing file does not stop the rest.
            if (QFontDatabase::addApplicationFont(file) < 0) all = false;
        }
        return all;
    }();
    return kLoaded;
}

void installApplicationTheme(QApplication& application) {
    // A failure only warns; text then falls back to the later families in the list.
    if (!loadBundledFonts()) qWarning("The bundled Vazirmatn fonts could not be loaded");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    application.setLayoutDirection(Qt::LeftToRight);
    // One fixed style, so the program looks the same on every desktop and in screenshots.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(themePalette());
    // Tooltips keep their own palette, so it is set apart from the application's.
    QToolTip::setPalette(themePalette());
    application.setFont(themeFont(theme().bodyPointSize));
}

}  // namespace quorvane
