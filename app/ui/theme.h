#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

namespace quorvane {

// The app's one dark theme: the colours that carry meaning on every screen, the type and the
// frame's sizes (logical pixels unless named otherwise). Widgets read it; nothing changes it.
struct Theme {
    QColor accent = QColor::fromRgba(0xFF36E77A);          // active, selected, current values
    QColor secondaryText = QColor::fromRgba(0xFFA5B7AC);   // secondary text, inactive icons
    QColor pageBackground = QColor::fromRgba(0xFF080E0B);  // page, input fields, band tiles
    QColor panelSurface = QColor::fromRgba(0xFF111C16);
    QColor border = QColor::fromRgba(0xFF25392D);         // borders, dividers, grid lines
    QColor levelNearFull = QColor::fromRgba(0xFFF8C36C);  // level within 2 dB of full scale
    QColor errorText = QColor::fromRgba(0xFFFFC48E);
    QColor text = QColor::fromRgba(0xFFE9F2EC);       // primary text, active icons
    QColor hoverFill = QColor::fromRgba(0xFF1A2A21);  // under a control the pointer is over

    // The bundled family first; the others stand in where it is missing.
    QStringList fontFamilies{"Vazirmatn", "Vazirmatn Latin", "Segoe UI"};
    qreal bodyPointSize = 10;
    qreal titlePointSize = 18;

    int logoSize = 40;
    int logoCornerRadius = 11;
    int iconButtonSize = 40;
    int iconButtonCornerRadius = 12;
    int iconSize = 20;
    int focusRingWidth = 2;
    int headerHorizontalMargin = 24;
    int headerVerticalMargin = 12;
    int headerSpacing = 12;
    int bodyMargin = 24;
    int panelPadding = 16;
    int panelCornerRadius = 17;

    // The studio's controls.
    int controlCornerRadius = 12;  // buttons, chips, selectors, input fields
    int controlHeight = 40;        // buttons and selectors
    int chipHeight = 34;
    int sliderTrackWidth = 4;
    int sliderHandleRadius = 8;
    int bandTileHeight = 138;
    int bandTileSpacing = 5;  // between tiles in a row
    int bandRowSpacing = 12;  // between the two rows of five
    int responseHeight = 146;
    int responseCornerRadius = 13;
    int levelBarHeight = 7;
    qreal deskTitlePointSize = 29;  // the workspace's title
    qreal smallPointSize = 9;       // captions, axis labels
};

const Theme& theme();

// The theme's font family at a size and weight.
QFont themeFont(qreal pointSize, QFont::Weight weight = QFont::Normal);

// The application palette built from the theme.
QPalette themePalette();

// Registers the bundled Vazirmatn weights with Qt's font database; true when all of them loaded.
// Later calls only report the first call's outcome.
bool loadBundledFonts();

// Application-wide theme: palette, bundled fonts (call once after QApplication exists). Also
// declares the app's locale, English (United States), so layout runs left to right by default.
void installApplicationTheme(QApplication& application);

}  // namespace quorvane
