/*
 * Qt Test suite for the painted widgets: the text helpers, the cached layer, the response curve,
 * the level strip, the sliders, the buttons and selectors. It ends with a gallery that lays out
 * each widget, holds two sliders in a drag and saves a screenshot. initTestCase installs the
 * application theme before any slot runs, so fonts, palette and locale match the app's. The tests
 * drive widgets through QTest key, mouse and wheel events, QSignalSpy and the accessibility
 * interfaces. QV_SCREENSHOT_DIR must be defined at build time.
 */
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/ui/band_tile.h"
#include "app/ui/cached_layer.h"
#include "app/ui/chip.h"
#include "app/ui/panel.h"
#include "app/ui/paragraph.h"
#include "app/ui/range.h"
#include "app/ui/response_painter.h"
#include "app/ui/segmented_selector.h"
#include "app/ui/signal.h"
#include "app/ui/sound_text.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

using namespace quorvane;

namespace {

using Gains = ResponsePainter::Gains;

// Returns whatever interface the installed factories give for widget, so the tests see what
// assistive technology sees.
QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// QVERIFY returns from this helper on failure; the failure is still recorded against the running
// test.
void saveScreenshot(QWidget& widget, const char* name) {
    QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
    QVERIFY(widget.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(name)));
}

}  // namespace

class WidgetsTest : public QObject {
    Q_OBJECT

  private slots:
    // QTEST_MAIN has already created a QApplication, so qApp can be cast to it.
    void initTestCase() { installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    // --- Texts
    // ------------------------------------------------------------------------------------

    void paintedTextReadsInItsOwnDirection_data() {
        // The rows mix scripts: two start in Arabic script, one in Latin, each carrying a word of
        // the other script or a full stop, where bidirectional placement depends on the base
        // direction.
        QTest::addColumn<QString>("text");
        QTest::newRow("persian with a full stop") << QStringLiteral("تنظیم برای هدفون.");
        QTest::newRow("persian with a latin word") << QStringLiteral("باز کردن WAV");
        QTest::newRow("latin with persian") << QStringLiteral("Game Focus: بازی");
    }

    void paintedTextReadsInItsOwnDirection() {
        // A text painted in either page looks as it does in the page of its own direction.
        QFETCH(QString, text);
        // The direction is expected to follow the script of the first character.
        const Qt::LayoutDirection own = paragraphDirection(text);
        QCOMPARE(own,
                 text.at(0).script() == QChar::Script_Arabic ? Qt::RightToLeft : Qt::LeftToRight);
        auto paint = [&text](Qt::LayoutDirection page, bool ownDirection) {
            QImage image(300, 30, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(themeFont(theme().bodyPointSize));
            painter.setLayoutDirection(page);
            if (ownDirection) {
                drawParagraph(painter, image.rect(), Qt::AlignCenter, text);
            } else {
                painter.drawText(image.rect(), Qt::AlignCenter, text);
            }
            return image;
        };
        // The reference is plain drawText in a page of the text's own direction.
        const QImage expected = paint(own, false);
        const Qt::LayoutDirection other =
            own == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft;
        // Checks that this sample does look different in the other page; otherwise the next
        // comparison would prove nothing.
        QVERIFY(paint(other, false) != expected);  // the text shows the fault
        // drawParagraph must match the reference pixel for pixel in either page.
        QCOMPARE(paint(other, true), expected);
        QCOMPARE(paint(own, true), expected);
    }

    void dbText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Each row checks the format: a plus sign on positives, at most one decimal, no trailing
        // ".0", and no "-0" when a small negative rounds to zero.
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole, positive") << 3.0 << "+3";
        QTest::newRow("half, positive") << 2.5 << "+2.5";
        QTest::newRow("half, negative") << -0.5 << "-0.5";
        QTest::newRow("whole, negative") << -12.0 << "-12";
        QTest::newRow("rounds to one decimal") << 1.26 << "+1.3";
        QTest::newRow("tiny negative is no -0") << -0.04 << "0";
        QTest::newRow("rounds to whole") << 5.96 << "+6";
    }

    void dbText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(db(value), text);
    }

    void bandLabels() {
        QStringList labels;
        for (int band = 0; band < 10; ++band)
            labels << bandLabel(band);
        // Ten labels, one per band index 0 to 9.
        QCOMPARE(labels.join(' '), QString("31 63 125 250 500 1k 2k 4k 8k 16k"));
    }

    // --- Cached layer
    // -----------------------------------------------------------------------------

    // The layer is drawn once per size, scale and variant and copied by the paints in between; at
    // 200 % it is drawn at device resolution, so half a logical pixel is one sharp device column.
    void cachedLayerIsDrawnOncePerSizeScaleAndVariant() {
        QList<QSize> drawnAt;
        // The draw callback records the logical size of each build.
        CachedLayer layer([&](QPainter& painter, QSize size) {
            drawnAt << size;
            // Half a logical pixel wide: at 2× it covers device column 0 fully and leaves column 1
            // clear.
            painter.fillRect(QRectF(0, 0, 0.5, size.height()), Qt::white);
        });
        struct Paint {
            QSize size;
            qreal ratio;
            int variant;
            int builds;  // after the paint
        };
        // builds is a running total after each paint, not a per-paint count.
        const Paint paints[] = {
            {{40, 20}, 1, 0, 1}, {{40, 20}, 1, 0, 1},  // the same key reuses the layer
            {{60, 20}, 1, 0, 2},                       // a resize rebuilds it
            {{60, 20}, 2, 0, 3}, {{60, 20}, 2, 0, 3},  // and so does a new scale
            {{60, 20}, 2, 1, 4}, {{60, 20}, 2, 1, 4},  // and a new variant
            {{60, 20}, 2, 0, 5},                       // only the last key is kept
        };
        for (const Paint& paint : paints) {
            // The image is in device pixels: 60×20 at ratio 2 is 120×40.
            QImage image(paint.size * paint.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(paint.ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            layer.paint(painter, paint.size, paint.variant);
            painter.end();
            QCOMPARE(layer.builds(), paint.builds);
            // On a reused layer the last build was at the same size, so this holds on every paint.
            QCOMPARE(drawnAt.last(), paint.size);
            if (paint.ratio == 2) {
                // Row 5 lies inside the painted strip; column 0 is opaque and column 1
                // transparent.
                QCOMPARE(image.pixelColor(0, 5).alpha(), 255);
                QCOMPARE(image.pixelColor(1, 5).alpha(), 0);
            }
        }
    }

    // --- Response curve
    // ---------------------------------------------------------------------------

    void curveSpansTheBandsAndRisesAtABoostedBand() {
        // Value-initialised, so every band starts at 0 dB.
        Gains gains{};
        gains[5] = 6.0;  // +6 dB at 1 kHz
        const auto points = ResponsePainter::curve(gains, 1.0, QSizeF(600, 100));
        // The curve starts at the left edge, flat at mid height.
        QCOMPARE(points.front(), QPointF(0, 50));
        QCOMPARE(points.back().x(), 600.0);
        // y grows downward, so the smallest y is the highest point.
        const auto highest = std::min_element(points.begin(), points.end(),
                                              [](auto a, auto b) { return a.y() < b.y(); });
        // 1 kHz lies at log(1000/31) / log(16000/31) of the width.
        QVERIFY(std::abs(highest->x() - 600 * std::log(1000 / 31.0) / std::log(16000 / 31.0)) < 6);
        // The test's reading is that the height spans 34 dB. 6 dB rises 17.6 px above 50, to about
        // 32.4.
        QVERIFY(std::abs(highest->y() - (50 - 100 * 6.0 / 34)) < 0.5);  // one bell: 6 / 34 of H
    }

    void curveIsFlatWithoutIntensityAndKeepsToTheMiddle88Percent() {
        // Left unset until fill() writes every band.
        Gains loud;
        loud.fill(12.0);
        // With intensity 0 each point lies on the middle line, 146 / 2 = 73.
        for (const auto& point : ResponsePainter::curve(loud, 0.0, QSizeF(300, 146)))
            QCOMPARE(point.y(), 73.0);

        // Ten +12 dB bells sum to at most about 13.8 dB (0.41 of the height): inside the middle
        // 88 %. A larger sum is held at the clamp, 6 % from the edge.
        double top = 146;
        for (const auto& point : ResponsePainter::curve(loud, 1.0, QSizeF(300, 146)))
            top = std::min(top, point.y());
        // The top must lie between the clamp at 0.06 × 146 = 8.76 and 0.1 × 146 = 14.6.
        QVERIFY(top >= (0.5 - 0.44) * 146 && top < 0.1 * 146);
        loud.fill(20.0);
        top = 146;
        for (const auto& point : ResponsePainter::curve(loud, 1.0, QSizeF(300, 146)))
            top = std::min(top, point.y());
        // Ten +20 dB bells pass the clamp, so the top sits exactly at 8.76.
        QCOMPARE(top, (0.5 - 0.44) * 146);
        Gains cut;
        cut.fill(-20.0);
        double bottom = 0;
        for (const auto& point : ResponsePainter::curve(cut, 1.0, QSizeF(300, 146)))
            bottom = std::max(bottom, point.y());
        // Cuts clamp the other way, at 0.94 × 146 = 137.24.
        QCOMPARE(bottom, (0.5 + 0.44) * 146);
    }

    // --- Level strip
    // ------------------------------------------------------------------------------

    void signalFace_data() {
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("reduction");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("gr");
        QTest::addColumn<bool>("amber");
        QTest::addColumn<double>("fill");
        // peak is a linear amplitude. The level text is whole dBFS with a floor of -60, and fill
        // is (60 + dBFS) / 60.
        QTest::newRow("full scale") << 1.0 << 0.0 << "0 dBFS"
                                    << "" << true << 1.0;
        QTest::newRow("silence") << 0.0 << 0.0 << "-60 dBFS"
                                 << "" << false << 0.0;
        QTest::newRow("below the floor") << 1e-5 << 0.0 << "-60 dBFS"
                                         << "" << false << 0.0;
        // Exactly -2 dBFS is not amber; -1.9 is, though both show as -2.
        QTest::newRow("-2 dBFS is not amber") << std::pow(10.0, -2.0 / 20) << 0.0 << "-2 dBFS"
                                              << "" << false << 58.0 / 60;
        QTest::newRow("-1.9 dBFS is") << std::pow(10.0, -1.9 / 20) << 0.0 << "-2 dBFS"
                                      << "" << true << 58.1 / 60;
        // A 0.2 reduction shows no text, while 0.26 shows as 0.3 after a true minus sign. Peak 0.5
        // is about -6.02 dBFS, so fill is about 0.8997.
        QTest::newRow("reduction 0.2 hidden") << 0.5 << 0.2 << "-6 dBFS"
                                              << "" << false << (60 + 20 * std::log10(0.5)) / 60;
        QTest::newRow("reduction 0.26 shown")
            << 0.5 << 0.26 << "-6 dBFS"
            << "GR \u22120.3 dB" << false << (60 + 20 * std::log10(0.5)) / 60;
    }

    void signalFace() {
        QFETCH(double, peak);
        QFETCH(double, reduction);
        const Signal::Face face = Signal::face(peak, reduction);
        QTEST(face.levelText, "level");
        QTEST(face.reductionText, "gr");
        QTEST(face.nearFull, "amber");
        QFETCH(double, fill);
        // fill is compared with a tolerance because it comes from a logarithm.
        QVERIFY(std::abs(face.fill - fill) < 1e-9);
    }

    void signalBarIsAmberNearFullScale() {
        Signal signal;
        // Only the width is set; the strip keeps its own height.
        signal.resize(300, signal.height());
        signal.setReading(true, 1.0, 0);
        const QImage full = signal.grab().toImage();
        // A pixel in the bar's middle row: levelBarHeight 7 / 2 is 3 in integer division, so the
        // row is height - 4.
        const QPoint inBar(150, signal.height() - theme().levelBarHeight / 2 - 1);
        QCOMPARE(full.pixelColor(inBar), theme().levelNearFull);
        // Half scale is drawn in the accent colour, not amber.
        signal.setReading(true, 0.5, 0);
        QCOMPARE(signal.grab().toImage().pixelColor(QPoint(60, inBar.y())), theme().accent);
        // With no signal the sampled pixel shows the border colour.
        signal.setReading(false, 0.0, 0);
        QCOMPARE(signal.grab().toImage().pixelColor(QPoint(5, inBar.y())), theme().border);
    }

    // --- Sliders
    // ----------------------------------------------------------------------------------

    void bandTileKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("value");
        // From 1.0 on a 0.5 grid, Up and Down move one step, Page Up four (to 3.0), and Home and
        // End go to -12 and 12.
        QTest::newRow("up") << int(Qt::Key_Up) << 1.5;
        QTest::newRow("down") << int(Qt::Key_Down) << 0.5;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 3.0;
        QTest::newRow("home") << int(Qt::Key_Home) << -12.0;
        QTest::newRow("end") << int(Qt::Key_End) << 12.0;
    }

    void bandTileKeys() {
        QFETCH(int, key);
        QFETCH(double, value);
        BandTile tile(5);
        // Index (1 + 12) / 0.5 = 26, exactly on the grid.
        tile.setRealValue(1.0);
        QSignalSpy moves(&tile, &SteppedSlider::moved);
        QTest::keyClick(&tile, Qt::Key(key));
        // Each key emits exactly one moved().
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves[0][0].toDouble(), value);
        QCOMPARE(tile.realValue(), value);
    }

    void bandTileSpeaksItsBandAndValue() {
        BandTile tile(5);
        QSignalSpy moves(&tile, &SteppedSlider::moved);
        // Setting the same value twice, the first call included, emits nothing.
        tile.setRealValue(-2.5);
        tile.setRealValue(-2.5);
        QCOMPARE(moves.count(), 0);  // code never speaks for the user

        QAccessibleInterface* face = accessible(&tile);
        QCOMPARE(face->role(), QAccessible::Slider);
        // The value text joins the band label and the decibel text.
        QCOMPARE(face->text(QAccessible::Value), QString("1k hertz, -2.5 decibels"));
        QAccessibleValueInterface* value = face->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toDouble(), -2.5);
        QCOMPARE(value->minimumStepSize().toDouble(), 0.5);
        value->setCurrentValue(3.2);  // an assistive technology moves it: to the nearest step
        QCOMPARE(moves.count(), 1);
        // (3.2 + 12) / 0.5 = 30.4 rounds to step 30, which is 3.0.
        QCOMPARE(moves[0][0].toDouble(), 3.0);
        QCOMPARE(face->text(QAccessible::Value), QString("1k hertz, +3 decibels"));
    }

    void bandTileFollowsThePointerUpwards() {
        BandTile tile(0);
        tile.resize(64, theme().bandTileHeight);
        QSignalSpy moves(&tile, &SteppedSlider::moved);
        QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(32, 20));  // above the track's top
        QVERIFY(tile.isSliderDown());
        QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(32, 20));
        // The press alone jumped the tile to its maximum; the release adds no move.
        QCOMPARE(moves.last()[0].toDouble(), 12.0);
        // A click near the bottom reaches the minimum.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(32, tile.height() - 10));
        QCOMPARE(moves.last()[0].toDouble(), -12.0);
    }

    void rangeStepsReachTheirValues() {
        // The width range in 0.05 steps reaches 100 %; a stored 1.12 is shown as it is.
        Range width(QStringLiteral("width"), 0.0, 1.7, 34);
        width.setRealValue(1.12);
        // The step index becomes 22 (1.10), but the shown value stays 1.12.
        QCOMPARE(width.realValue(), 1.12);
        QSignalSpy moves(&width, &SteppedSlider::moved);
        QTest::keyClick(&width, Qt::Key_Left);  // from step 22 (1.10)
        // 21 × 0.05 in floating point is not exactly 1.05, hence the tolerance.
        QVERIFY(std::abs(moves.last()[0].toDouble() - 1.05) < 1e-9);
        width.moveTo(1.0);
        QCOMPARE(moves.last()[0].toDouble(), 1.0);

        // Built without a step count; the test expects 48 steps, 0.5 dB each.
        Range preamp(QStringLiteral("preamp"), -18, 6);
        QCOMPARE(preamp.steps(), 48);
        preamp.setValueText(QStringLiteral("-3 dB"));
        // The name comes from the constructor's label, the value from setValueText.
        QCOMPARE(accessible(&preamp)->text(QAccessible::Name), QString("preamp"));
        QCOMPARE(accessible(&preamp)->text(QAccessible::Value), QString("-3 dB"));
    }

    void slidersTakeTheWheelOnlyWithTheFocus() {
        // Without the focus a slider leaves the wheel to the page it stands on, which scrolls;
        // with the focus it steps.
        QWidget page;
        // The layout reparents the widgets to page, which deletes them.
        auto* column = new QVBoxLayout(&page);
        auto* other = new QLineEdit;
        auto* tile = new BandTile(5);
        auto* range = new Range(QStringLiteral("preamp"), -18, 6);
        column->addWidget(other);
        column->addWidget(tile);
        column->addWidget(range);
        page.show();
        // The focus and mapToGlobal need the window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (SteppedSlider* slider :
             {static_cast<SteppedSlider*>(tile), static_cast<SteppedSlider*>(range)}) {
            slider->setRealValue(0.0);
            QSignalSpy moves(slider, &SteppedSlider::moved);
            auto turn = [slider] {
                const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
                // An angle delta of -120 is one notch toward the user, a step down, hence the
                // value below 0.
                QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(slider, &wheel);
                // An ignored event means the slider passed the wheel on to its parent.
                return wheel.isAccepted();
            };
            // The focus goes to the line edit first, so the slider must refuse the wheel.
            other->setFocus();
            QVERIFY(!turn());
            QCOMPARE(moves.count(), 0);

            slider->setFocus(Qt::TabFocusReason);
            QVERIFY(turn());
            QCOMPARE(moves.count(), 1);
            QVERIFY(slider->realValue() < 0);
        }
    }

    // --- Buttons and selectors
    // --------------------------------------------------------------------

    void segmentedSelectorKeysAndChoices() {
        // Three segments, the last with a glyph.
        SegmentedSelector selector(
            {{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C"), Glyph::kRadar}});
        selector.setSelected(0);
        QSignalSpy chosen(&selector, &SegmentedSelector::chosen);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        // Arrow keys and End move the focus only; Return chooses.
        selector.segment(0)->setFocus();
        QTest::keyClick(selector.segment(0), Qt::Key_Right);
        QVERIFY(selector.segment(1)->hasFocus());
        QTest::keyClick(selector.segment(1), Qt::Key_End);
        QVERIFY(selector.segment(2)->hasFocus());
        QTest::keyClick(selector.segment(2), Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen[0][0].toInt(), 2);
        // Clicking the segment that is already selected emits nothing.
        QTest::mouseClick(selector.segment(2), Qt::LeftButton);  // already selected: no choice
        QCOMPARE(chosen.count(), 1);
        // A selection set by code emits no choice but still moves the check.
        selector.setSelected(1);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(selector.segment(1)->isChecked() && !selector.segment(2)->isChecked());
        QCOMPARE(accessible(selector.segment(1))->text(QAccessible::Name), QString("B"));
        QVERIFY(accessible(selector.segment(1))->state().checked);
        // Assistive technology's toggle chooses as a click does.
        accessible(selector.segment(0))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen[1][0].toInt(), 0);
        QCOMPARE(selector.selected(), 0);
    }

    void aNarrowSelectorScrollsToTheFocusedSegment() {
        // Four long right-to-left labels overflow a 150 px selector.
        SegmentedSelector selector({{QStringLiteral("منحنی EQ")},
                                    {QStringLiteral("طیف زنده")},
                                    {QStringLiteral("فضای استریو")},
                                    {QStringLiteral("رادار بازی"), Glyph::kRadar}});
        selector.resize(150, selector.height());
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QAbstractButton* last = selector.segment(3);
        // The last segment starts out past the selector's right edge.
        QVERIFY(last->mapTo(&selector, QPoint(last->width(), 0)).x() > selector.width());
        last->setFocus(Qt::TabFocusReason);
        // QTRY_VERIFY retries until its timeout, so a scroll that lands a little later still
        // passes.
        QTRY_VERIFY(last->mapTo(&selector, QPoint(last->width(), 0)).x() <= selector.width());
    }

    void chipAndSwitchReportOnlyTheUsersToggles() {
        Chip chip(QStringLiteral("صدای خام"));
        Switch limiter(QStringLiteral("محدودکنندهٔ پیک"), QStringLiteral("−1 dBFS"));
        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(&chip), static_cast<QAbstractButton*>(&limiter)}) {
            QSignalSpy clicks(button, &QAbstractButton::clicked);
            // setChecked emits toggled but never clicked.
            button->setChecked(true);
            QCOMPARE(clicks.count(), 0);
            // Space toggles back off and emits clicked once.
            QTest::keyClick(button, Qt::Key_Space);
            QCOMPARE(clicks.count(), 1);
            QVERIFY(!button->isChecked());
            QAccessibleInterface* face = accessible(button);
            QCOMPARE(face->text(QAccessible::Name), button->text());
            QVERIFY(face->state().checkable);
        }
        // The switch's subtitle is its accessible description.
        QCOMPARE(accessible(&limiter)->text(QAccessible::Description), QString("−1 dBFS"));
    }

    // --- Gallery
    // ----------------------------------------------------------------------------------

    void gallery() {
        Panel panel;
        panel.resize(720, 640);
        // Fills the page background so the screenshot has the app's backdrop.
        panel.setAutoFillBackground(true);
        QPalette background = panel.palette();
        background.setColor(QPalette::Window, theme().pageBackground);
        panel.setPalette(background);
        QVBoxLayout* column = panel.content();
        column->setSpacing(14);

        auto* views = new SegmentedSelector({{QStringLiteral("منحنی EQ")},
                                             {QStringLiteral("طیف زنده")},
                                             {QStringLiteral("فضای استریو")},
                                             {QStringLiteral("رادار بازی"), Glyph::kRadar}});
        views->setSelected(0);
        auto* slotSelector = new SegmentedSelector({{QStringLiteral("A")}, {QStringLiteral("B")}});
        slotSelector->setSelected(1);
        auto* chip = new Chip(QStringLiteral("صدای خام"));
        chip->setChecked(true);
        auto* row = new QHBoxLayout;
        row->addWidget(views);
        row->addStretch(1);
        row->addWidget(slotSelector);
        row->addWidget(chip);
        row->addWidget(new Chip(QStringLiteral("صدای خام")));
        column->addLayout(row);

        auto* curve = new ResponsePainter;
        curve->setGains({0, -2, -3, -2, 0, 2, 4, 4, 1, 0});
        column->addWidget(curve);

        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(theme().bandTileSpacing);
        // Band 9 at -12 shows the floor; band 6 at 4.5 sits on a half step and is the tile dragged
        // below.
        const Gains gains{0, -2, -3, -2, 0, 2, 4.5, 4, 1, -12};
        BandTile* dragged = nullptr;
        for (int band = 0; band < 10; ++band) {
            auto* tile = new BandTile(band);
            tile->setRealValue(gains[static_cast<std::size_t>(band)]);
            tiles->addWidget(tile);
            if (band == 6) dragged = tile;
        }
        column->addLayout(tiles);

        auto* values = new QHBoxLayout;
        values->setSpacing(13);
        auto* preamp = new Range(QStringLiteral("پیش\u200cتقویت"), -18, 6);
        preamp->setRealValue(-3);
        preamp->setValueText(QStringLiteral("-3 dB"));
        auto* width = new Range(QStringLiteral("پهنای استریو"), 0, 1.7, 34);
        width->setRealValue(1.12);
        // The slider does not format its own value text; the caller sets it.
        width->setValueText(QStringLiteral("112٪"));
        auto* limiter = new Switch(QStringLiteral("محدودکنندهٔ پیک"), QStringLiteral("−1 dBFS"));
        limiter->setChecked(true);
        values->addWidget(preamp);
        values->addWidget(width);
        values->addWidget(limiter);
        column->addLayout(values);

        auto* signal = new Signal;
        signal->setSourceLabel(QStringLiteral("نمونهٔ استودیو"));
        signal->setReading(true, 0.9, 1.26);
        column->addWidget(signal);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new TextButton(TextButton::Kind::kPrimary, Glyph::kPlay,
                                          QStringLiteral("شنیدن نمونه")));
        auto* wav = new TextButton(TextButton::Kind::kPlain, Glyph::kFolder,
                                   QStringLiteral("باز کردن WAV"));
        // A disabled plain button, for the dimmed look.
        wav->setEnabled(false);
        buttons->addWidget(wav);
        auto* route = new TextButton(TextButton::Kind::kPlain, Glyph::kRoute,
                                     QStringLiteral("مسیر صدای ویندوز"));
        // Checked, so its accent outline and ink show.
        route->setCheckable(true);
        route->setChecked(true);
        buttons->addWidget(route);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addStretch(1);

        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Drag state: the value labels over a band tile and the preamp.
        QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(dragged->width() / 2, 50));
        QTest::mousePress(preamp, Qt::LeftButton, {}, QPoint(preamp->width() / 3, 44));
        // The preamp moved on the press, so its value text is rebuilt from the new value.
        preamp->setValueText(db(preamp->realValue()) + QStringLiteral(" dB"));
        saveScreenshot(panel, "widgets");
        // Released only after the screenshot is saved.
        QTest::mouseRelease(dragged, Qt::LeftButton);
        QTest::mouseRelease(preamp, Qt::LeftButton);
    }
};

// Creates the QApplication and runs every private slot in order.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
