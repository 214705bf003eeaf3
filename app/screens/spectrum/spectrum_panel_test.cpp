/*
 * Qt Test cases for the spectrum screen. They cover the bar height scale, where bars stand in
 * their slots, BarsState's jump and glide rules, and the real widget's 95 ms glide. They also
 * cover how spectrumReading picks its source, values, labels and empty-state messages, and the
 * panel wired to a StudioRig. The last case saves screenshots of both views. The helpers build
 * spectra whose right channel is 6 dB under the left, and game frames with a fixed game name.
 */
#include "app/screens/spectrum/spectrum_panel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "app/core/text.h"
#include "app/screens/spectrum/bars_state.h"
#include "app/screens/spectrum/spectrum_bars.h"
#include "app/studio/testing/studio_rig.h"
#include "app/ui/panel.h"
#include "app/ui/theme.h"

using quorvane::AudioSpectrum;
using quorvane::BarsState;
using quorvane::GameSoundFrame;
using quorvane::SpectrumBars;
using quorvane::SpectrumPanel;
using quorvane::SpectrumView;
using quorvane::testing::StudioRig;
using Move = BarsState::Move;

namespace {

using quorvane::text;

// Every left band is band and every right band is band - 6. levels holds the four stereo values,
// in the order left, right, mid, side.
AudioSpectrum spectrum(double band, std::array<double, 4> levels) {
    AudioSpectrum s{};
    s.left.fill(band);
    s.right.fill(band - 6);
    s.levels = levels;
    return s;
}

// The fixed game name is what the source label is expected to show.
GameSoundFrame game(std::optional<AudioSpectrum> data, bool failed = false) {
    GameSoundFrame frame;
    frame.game = QStringLiteral("Counter-Strike 2");
    frame.spectrum = data;
    frame.failed = failed;
    return frame;
}

}  // namespace

class SpectrumPanelTest : public QObject {
    Q_OBJECT

  private slots:
    // The theme is installed once so that fonts and palette exist before any widget is built.
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    void barHeightsSpanTheArea_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("height");
        // 122 px high: 0 dB reaches 113 px, -72 dB and below keep the 2-px floor.
        QTest::newRow("full scale") << 0.0 << 113.0;
        // The scale is linear from -72 dB to 0 dB. Half of 113 px is 56.5, and -71 dB gives 113 /
        // 72 ≈ 1.57 px.
        QTest::newRow("half") << -36.0 << 56.5;
        QTest::newRow("floor") << -72.0 << 2.0;
        QTest::newRow("below the floor") << -90.0 << 2.0;
        QTest::newRow("just above the floor") << -71.0 << 2.0;  // 1.57 px is lifted to 2
        QTest::newRow("above full scale") << 12.0 << 122.0;     // clamped to the area
    }

    void barHeightsSpanTheArea() {
        QFETCH(double, value);
        QFETCH(double, height);
        QCOMPARE(quorvane::spectrumBarHeight(value, 122), height);
    }

    void barsStandInTheirSlots() {
        // Spectrum view, 500 px: slots of 50 px, bars 14.5 px; left band beside the right band.
        const QRectF left = SpectrumBars::barRect(SpectrumView::kSpectrum, 3, 0, 500, 122);
        // At -72 dB, the right band keeps only the 2 px floor.
        const QRectF right = SpectrumBars::barRect(SpectrumView::kSpectrum, 13, -72, 500, 122);
        QCOMPARE(left.width(), 14.5);
        // Band 3's slot centre is 3.5 × 50 = 175.
        QCOMPARE(left.right(), 175.0 - 1);
        QCOMPARE(right.left(), 175.0 + 2);
        // The foot is at 122 minus the 3 px baseline.
        QCOMPARE(left.bottom(), 119.0);
        QCOMPARE(left.top(), 119.0 - 113);
        QCOMPARE(right.height(), 2.0);
        // Stereo view: one centred bar per slot, at most 38 px wide.
        const QRectF mid = SpectrumBars::barRect(SpectrumView::kStereo, 2, -10, 500, 122);
        QCOMPARE(mid.width(), 38.0);
        // Index 2 is centred at 2.5 × 125.
        QCOMPARE(mid.center().x(), 312.5);
        // Narrow panels keep bars at least 2 px wide.
        QCOMPARE(SpectrumBars::barRect(SpectrumView::kSpectrum, 0, 0, 40, 122).width(), 2.0);
    }

    void barsAnimateFromWhatIsOnScreen() {
        BarsState bars;
        QCOMPARE(bars.pass({-72, -72, -72, -72}, true), Move::kJump);  // the first values at once
        QCOMPARE(bars.shown(), (std::vector<double>{-72, -72, -72, -72}));
        // The same values again ask for nothing.
        QCOMPARE(bars.pass({-72, -72, -72, -72}, true), Move::kNone);

        // At progress 0 the screen still shows the old values.
        QCOMPARE(bars.pass({0, -36, -72, -72}, true), Move::kAnimate);
        QCOMPARE(bars.progress(), 0.0);
        QCOMPARE(bars.shown(), (std::vector<double>{-72, -72, -72, -72}));
        bars.setProgress(0.5);
        // Half-way: 0 against -72 gives -36, and -36 against -72 gives -54.
        QCOMPARE(bars.shown(), (std::vector<double>{-36, -54, -72, -72}));
        // Mid-way, a newer set starts from the bars on screen, not from the old target.
        QCOMPARE(bars.pass({-72, -72, -72, 0}, true), Move::kAnimate);
        // The restart sets progress to 0, so the mid-way values stay on screen.
        QCOMPARE(bars.shown(), (std::vector<double>{-36, -54, -72, -72}));
        bars.setProgress(1.0);
        QCOMPARE(bars.shown(), (std::vector<double>{-72, -72, -72, 0}));

        // Another view (20 values) or animation off: straight to the new values.
        QCOMPARE(bars.pass(std::vector<double>(20, -20), true), Move::kJump);
        QCOMPARE(bars.shown(), std::vector<double>(20, -20));
        // With animation off, the values jump even though the size is unchanged.
        QCOMPARE(bars.pass(std::vector<double>(20, -30), false), Move::kJump);
        QCOMPARE(bars.shown(), std::vector<double>(20, -30));
    }

    // The real widget: the first set jumps, the next glides, and the glide ends within a second.
    void barsGlideOver95Milliseconds() {
        SpectrumBars bars;
        bars.show();
        bars.setValues(SpectrumView::kStereo, {-72, -72, -72, -72});
        QVERIFY(!bars.gliding());
        bars.setValues(SpectrumView::kStereo, {0, 0, 0, 0});
        QVERIFY(bars.gliding());
        // QTRY_VERIFY_WITH_TIMEOUT polls while running the event loop for up to 1000 ms, which
        // lets the animation advance.
        QTRY_VERIFY_WITH_TIMEOUT(!bars.gliding(), 1000);
        QCOMPARE(bars.state().shown(), (std::vector<double>{0, 0, 0, 0}));
        bars.setValues(SpectrumView::kSpectrum, std::vector<double>(20, -6));
        // Switching to the spectrum view changes the value count, so the bars jump and no glide
        // runs.
        QVERIFY(!bars.gliding());
    }

    void readingPicksSourceValuesAndMessage() {
        // The levels are chosen to test rounding in the labels: -12.4 becomes -12, -14.6 becomes
        // -15 and -0.4 becomes 0.
        const AudioSpectrum live = spectrum(-20, {-12.4, -14.6, -0.4, -40});
        const AudioSpectrum gameSound = spectrum(-30, {-3, -4, -5, -6});

        // The game frame wins over the live spectrum.
        auto reading =
            quorvane::spectrumReading(SpectrumView::kStereo, game(gameSound), live, true);
        QCOMPARE(reading.source, std::optional(QStringLiteral("Counter-Strike 2")));
        QVERIFY(reading.sourceIsGame);
        QCOMPARE(reading.values, (std::vector<double>{-3, -4, -5, -6}));
        QVERIFY(!reading.message);

        // With no game frame, the live spectrum is the source and it is not marked as the game.
        reading = quorvane::spectrumReading(SpectrumView::kStereo, std::nullopt, live, true);
        QCOMPARE(reading.source, std::optional(text("منبع · مسیر صدای انتخابی")));
        QVERIFY(!reading.sourceIsGame);
        QCOMPARE(reading.labels, (QStringList{text("چپ · -12"), text("راست · -15"),
                                              text("مرکز · 0"), text("کناره‌ها · -40")}));

        reading = quorvane::spectrumReading(SpectrumView::kSpectrum, std::nullopt, live, false);
        QCOMPARE(reading.values.size(), std::size_t{20});
        // Index 9 is the last left band at -20 and index 10 the first right band at -26, which is
        // band - 6.
        QCOMPARE(reading.values[9], -20.0);
        QCOMPARE(reading.values[10], -26.0);
        // These are the first and the last of the ten band labels.
        QCOMPARE(reading.labels.first(), QStringLiteral("31"));
        QCOMPARE(reading.labels.last(), QStringLiteral("16k"));
    }

    void emptyStatesSayWhy_data() {
        QTest::addColumn<int>("source");  // 0 nothing, 1 a game frame, 2 a failed game frame
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("message");
        // Each expected text stands on one line as the user reads it.
        // clang-format off
        QTest::newRow("idle") << 0 << false
            << text("برای تحلیل زنده، یک بازی پشتیبانی‌شده یا نمونهٔ صوتی پخش کن.");
        // clang-format on
        QTest::newRow("playing, no analysis yet") << 0 << true << text("در انتظار نمونهٔ صوتی…");
        // A game frame without a spectrum waits even when nothing is playing.
        QTest::newRow("game, no spectrum yet") << 1 << false << text("در انتظار نمونهٔ صوتی…");
        // A failed capture gets its own message, even while playing.
        QTest::newRow("game capture failed")
            << 2 << true << text("دریافت مستقیم صدای بازی در این سیستم در دسترس نیست.");
    }

    void emptyStatesSayWhy() {
        QFETCH(int, source);
        QFETCH(bool, playing);
        QFETCH(QString, message);
        std::optional<GameSoundFrame> frame;
        // Source 2 marks the frame as failed.
        if (source > 0) frame = game(std::nullopt, source == 2);
        // A game frame without a spectrum hides the live one: its source is the game.
        const auto live = source > 0 ? std::optional(spectrum(-20, {})) : std::nullopt;
        // Both views must give the same message.
        for (SpectrumView view : {SpectrumView::kSpectrum, SpectrumView::kStereo}) {
            const auto reading = quorvane::spectrumReading(view, frame, live, playing);
            QCOMPARE(reading.message, std::optional(message));
            QVERIFY(!reading.hasData);
            // Without data, the values rest at the -72 dB floor: 4 for the stereo view and 20 for
            // the spectrum view.
            QCOMPARE(reading.values,
                     std::vector<double>(view == SpectrumView::kStereo ? 4 : 20, -72.0));
        }
    }

    // The panel follows the game's spectrum as the radar loop brings it.
    void panelFollowsTheGameFrame() {
        StudioRig rig;
        // A duration of 210 leaves animation on. The values are read from the reading, not from
        // the bars on screen.
        auto* panel = new SpectrumPanel(SpectrumView::kStereo, *rig.studio, 210);
        // The panel has no parent, so unique_ptr deletes it at the end of the test.
        std::unique_ptr<SpectrumPanel> owner(panel);
        // Before any game frame arrives, the source is hidden and the empty-state message shows.
        QVERIFY(panel->findChild<QLabel*>("spectrumSource")->isHidden());
        QVERIFY(!panel->findChild<QLabel*>("spectrumMessage")->isHidden());

        sound::ValueMap reply{{sound::Value("ready"), true}};
        quorvane::testing::addSpectrum(reply, -24, {-6, -9, -7, -30});
        rig.showGame(reply, true);
        // The stereo view takes the game frame's four levels as its values.
        QCOMPARE(panel->reading().values, (std::vector<double>{-6, -9, -7, -30}));
        QCOMPARE(panel->findChild<QLabel*>("spectrumSource")->text(),
                 QStringLiteral("Counter-Strike 2"));
        // With data, the message hides.
        QVERIFY(panel->findChild<QLabel*>("spectrumMessage")->isHidden());
    }

    void spectrumScreenshots() {
        StudioRig rig;
        sound::ValueMap reply{{sound::Value("ready"), true}};
        quorvane::testing::addSpectrum(reply, -24, {-8, -11, -9, -27});
        // A shaped spectrum: bass and presence up, air down, the right channel a little lower.
        sound::ValueList left, right;
        // The right channel is set 4 dB under the left for every band.
        const double shape[] = {-18, -14, -20, -26, -24, -19, -15, -17, -28, -40};
        for (double band : shape) {
            left.emplace_back(band);
            right.emplace_back(band - 4);
        }
        // Map assignment replaces whatever these keys held, so the game frame carries the shaped
        // bands.
        reply[sound::Value("leftSpectrum")] = left;
        reply[sound::Value("rightSpectrum")] = right;
        rig.showGame(reply, true);
        for (SpectrumView view : {SpectrumView::kSpectrum, SpectrumView::kStereo}) {
            quorvane::Panel frame;
            // A duration of 0 makes the values jump, so the screenshot never catches the bars
            // mid-glide.
            frame.content()->addWidget(new SpectrumPanel(view, *rig.studio, 0));
            frame.resize(760, 260);
            frame.show();
            // The panel is grabbed only after its window is exposed.
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            // mkpath creates the screenshot directory and any missing parents, and succeeds if it
            // already exists.
            QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
            QVERIFY(frame.grab().save(
                QStringLiteral(QV_SCREENSHOT_DIR "/") +
                (view == SpectrumView::kStereo ? "stereo-view.png" : "spectrum-view.png")));
        }
    }
};

QTEST_MAIN(SpectrumPanelTest)
#include "spectrum_panel_test.moc"
