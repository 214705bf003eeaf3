/*
 * Qt Test cases for the game radar. Table-driven rows of status replies exercise the pure helpers
 * radarStatusLine, dominantLine, footstepLine, aboveBadge and discPicture, each _data function
 * pairing with a QFETCH body. RadarDisc is rendered into images whose pixels are checked. Whole
 * panels run against a StudioRig: it feeds game status, the tests click or key the controls, and
 * the arguments sent under "gameRadar" are inspected. Two cases write screenshots into
 * QV_SCREENSHOT_DIR.
 */
#include "app/screens/game_radar/game_radar_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <numbers>

#include "app/core/text.h"
#include "app/screens/game_radar/height_badge.h"
#include "app/screens/game_radar/radar_disc.h"
#include "app/screens/game_radar/radar_reading.h"
#include "app/studio/testing/studio_rig.h"
#include "app/ui/panel.h"
#include "app/ui/range.h"
#include "app/ui/sound_colours.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

using quorvane::GameRadarPanel;
using quorvane::GameSoundFrame;
using quorvane::testing::StudioRig;

// Needed so sound::ValueMap can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(sound::ValueMap)

namespace {

using quorvane::text;

// A frame as the controller builds it from a reply.
GameSoundFrame frameOf(sound::ValueMap reply) {
    // Every reply gets a game name before parsing. The parsed result is dereferenced without a
    // check.
    reply[sound::Value("game")] = "Counter-Strike 2";
    return *GameSoundFrame::fromStatus(sound::Value(reply));
}

// Builds the "directions" list in spoke order, front first; the count is not checked.
sound::ValueList levels(std::initializer_list<double> eight) {
    sound::ValueList list;
    for (double level : eight)
        list.emplace_back(level);
    return list;
}

// Compares red, green and blue within a tolerance and ignores alpha, since antialiasing and
// blending shift painted pixels off the exact theme colour.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Aborts the whole run with qFatal instead of returning null, so callers can dereference the
// result directly.
template <typename T>
T* child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

// A failing QVERIFY here returns from this helper only, but the failure is still recorded against
// the running test.
void saveScreenshot(QWidget& widget, const char* name) {
    QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
    QVERIFY(widget.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name));
}

}  // namespace

class GameRadarPanelTest : public QObject {
    Q_OBJECT

  private slots:
    // Installs the application theme once before any case, so the theme(), soundColours() and
    // fonts the code reads are set up.
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    void statusLineFollowsTheFrameKind_data() {
        QTest::addColumn<bool>("hasFrame");
        QTest::addColumn<sound::ValueMap>("reply");
        QTest::addColumn<QString>("line");
        using M = sound::ValueMap;
        using V = sound::Value;
        // With hasFrame false the reply is ignored and the helper gets no frame at all.
        QTest::newRow("no game") << false << M{}
                                 << text("یک بازی پشتیبانی‌شده باز کن.");
        // Height together with surround gives the height line, so height wins over surround.
        QTest::newRow("height over surround")
            << true << M{{V("height"), true}, {V("surround"), true}, {V("ready"), true}}
            << text("سه‌بعدی · کانال‌های ارتفاع بازی");
        QTest::newRow("surround")
            << true << M{{V("surround"), true}, {V("ready"), true}}
            << text("فراگیر · رادار هشت‌جهته فعال است");
        // A failed capture gives its own line even though ready is set.
        QTest::newRow("capture failed") << true << M{{V("failed"), true}, {V("ready"), true}}
                                        << text("دریافت مستقیم صدا در دسترس نیست.");
        QTest::newRow("stereo output")
            << true << M{{V("ready"), true}, {V("outputChannels"), std::int32_t{2}}}
            << text("خروجی بازی در ویندوز استریو است.");
        QTest::newRow("none reported is received stereo")
            << true << M{{V("ready"), true}, {V("outputChannels"), std::int32_t{0}}}
            << text("سیگنال دریافتی استریو است.");
        // Each expected text stands on one line as the user reads it.
        // clang-format off
        QTest::newRow("surround output without signal")
            << true << M{{V("ready"), true}, {V("outputChannels"), std::int32_t{8}}}
            << text("خروجی چندکاناله است. هنوز سیگنال جهت‌دار از بازی دریافت نشده.");
        // clang-format on
        QTest::newRow("not ready yet")
            << true << M{{V("outputChannels"), std::int32_t{8}}} << text("در انتظار صدای بازی…");
    }

    void statusLineFollowsTheFrameKind() {
        QFETCH(bool, hasFrame);
        QFETCH(sound::ValueMap, reply);
        QFETCH(QString, line);
        const std::optional<GameSoundFrame> frame =
            hasFrame ? std::optional(frameOf(reply)) : std::nullopt;
        // The helper is compared directly, with no panel involved.
        QCOMPARE(quorvane::radarStatusLine(frame), line);
    }

    void directionLinesNameWhatIsHeard_data() {
        QTest::addColumn<sound::ValueMap>("reply");
        QTest::addColumn<QString>("dominant");
        QTest::addColumn<QString>("footstep");  // empty: no footstep line
        using M = sound::ValueMap;
        using V = sound::Value;
        // -1 and 9 both lie outside 0..8, so both give the same unknown-direction line.
        QTest::newRow("strongest -1")
            << M{{V("strongest"), std::int32_t{-1}}} << text("جهت غالب مشخص نیست") << QString();
        QTest::newRow("strongest 9")
            << M{{V("strongest"), std::int32_t{9}}} << text("جهت غالب مشخص نیست") << QString();
        // Index 8 is the overhead direction, beyond the eight spokes 0..7.
        QTest::newRow("overhead") << M{{V("strongest"), std::int32_t{8}}}
                                  << text("جهت غالب · بالای سر") << QString();
        QTest::newRow("right, from above")
            << M{{V("strongest"), std::int32_t{2}}, {V("strongestAbove"), true}}
            << text("جهت غالب · بالا · راست") << QString();
        // A confidence with no step index still gives a footstep line, but one that names no
        // direction.
        QTest::newRow("step without a direction")
            << M{{V("strongest"), std::int32_t{0}}, {V("confidence"), 0.4}}
            << text("جهت غالب · روبه‌رو") << text("صدای پای احتمالی");
        QTest::newRow("step rear left, above")
            << M{{V("confidence"), 0.7}, {V("step"), std::int32_t{5}}, {V("stepAbove"), true}}
            << text("جهت غالب مشخص نیست") << text("صدای پای احتمالی · بالا · عقب چپ");
        // A step index without a confidence gives no footstep line.
        QTest::newRow("step with no confidence")
            << M{{V("step"), std::int32_t{5}}} << text("جهت غالب مشخص نیست") << QString();
    }

    void directionLinesNameWhatIsHeard() {
        QFETCH(sound::ValueMap, reply);
        QFETCH(QString, dominant);
        QFETCH(QString, footstep);
        const std::optional<GameSoundFrame> frame = frameOf(reply);
        QCOMPARE(quorvane::dominantLine(frame), dominant);
        // value_or maps a missing footstep line to an empty string, which is what the empty column
        // means.
        QCOMPARE(quorvane::footstepLine(frame).value_or(QString()), footstep);
    }

    void aboveBadgeLightsForSoundFromAbove() {
        using V = sound::Value;
        // No frame and an empty frame share the same no-data text; a frame with height only gives
        // a different, inactive text.
        QCOMPARE(quorvane::aboveBadge(std::nullopt).text, text("بالا · بدون داده"));
        QVERIFY(!quorvane::aboveBadge(frameOf({})).active);
        QCOMPARE(quorvane::aboveBadge(frameOf({})).text, text("بالا · بدون داده"));
        QCOMPARE(quorvane::aboveBadge(frameOf({{V("height"), true}})).text, text("بالا · آرام"));
        // Either a measurable upper level or a step from above is enough to light the badge.
        for (const sound::ValueMap& above :
             {sound::ValueMap{{V("upperLevel"), 0.0025}}, {{V("stepAbove"), true}}}) {
            const auto badge = quorvane::aboveBadge(frameOf(above));
            QVERIFY(badge.active);
            QCOMPARE(badge.text, text("بالا · صدا"));
        }
    }

    void discMarksStrongestStepAndOverhead() {
        using V = sound::Value;
        const QColor primary = quorvane::theme().accent;
        const QColor outline = quorvane::theme().border;
        const auto& colours = quorvane::soundColours();

        // Stereo game, left strongest: only the sides are live; a level of 0.25 fills the radius.
        auto picture = quorvane::discPicture(
            frameOf({{V("strongest"), std::int32_t{6}},
                     {V("directions"), levels({0, 0, 0.1, 0, 0, 0, 0.3, 0.001})}}),
            primary, outline);
        QCOMPARE(picture.spokes[6].dotColour, primary);
        // The strongest spoke gets a dot radius of 5 against 2.5 for the others. 0.3 is above the
        // 0.25 full-radius level, so its length is capped at 1.0.
        QCOMPARE(picture.spokes[6].dotRadius, 5.0);
        QCOMPARE(picture.spokes[6].length, 1.0);
        QCOMPARE(picture.spokes[6].labelColour, primary);
        // 0.1 / 0.25 = 0.4 of the radius.
        QCOMPARE(picture.spokes[2].length, 0.4);
        QCOMPARE(picture.spokes[2].dotRadius, 2.5);
        QVERIFY(std::abs(picture.spokes[2].dotColour.alphaF() - 0.42) < 0.01);  // 8-bit alpha
        QCOMPARE(picture.spokes[7].length, 0.0);                                // too quiet to draw
        // Spoke 0 has no level in a stereo frame, so its dot takes the outline colour and its
        // label the idle colour.
        QCOMPARE(picture.spokes[0].dotColour, outline);
        QCOMPARE(picture.spokes[0].labelColour, colours.idleLabel);
        QVERIFY(!picture.centreDot);

        // Surround: every direction is live; the step shares the strongest index and wins amber;
        // above puts the dot on the outer ring.
        picture = quorvane::discPicture(frameOf({{V("surround"), true},
                                                 {V("strongest"), std::int32_t{1}},
                                                 {V("step"), std::int32_t{1}},
                                                 {V("stepAbove"), true},
                                                 {V("confidence"), 0.6}}),
                                        primary, outline);
        // rgb() drops alpha, so only the colour of this live but not strongest spoke is checked,
        // not its opacity.
        QCOMPARE(picture.spokes[0].dotColour.rgb(), primary.rgb());
        // Spoke 1 is both strongest and step; the step colour is the one that wins.
        QCOMPARE(picture.spokes[1].dotColour, colours.step);
        QCOMPARE(picture.spokes[1].labelColour, colours.step);
        QVERIFY(picture.spokes[1].dotOutside);
        QCOMPARE(picture.spokes[1].lineColour.rgb(), colours.step.rgb());

        // Overhead: the centre dot, amber when it is the step.
        picture =
            quorvane::discPicture(frameOf({{V("strongest"), std::int32_t{8}}}), primary, outline);
        // With overhead strongest the centre dot is shown in the primary colour.
        QCOMPARE(picture.centreDot, std::optional(primary));
        picture = quorvane::discPicture(
            frameOf({{V("strongest"), std::int32_t{8}}, {V("step"), std::int32_t{8}}}), primary,
            outline);
        QCOMPARE(picture.centreDot, std::optional(colours.step));
        // A frame with height channels asks for the height ring.
        QVERIFY(quorvane::discPicture(frameOf({{V("height"), true}}), primary, outline).heightRing);
    }

    // The painted disc puts each direction where it belongs: left is left of the centre, and the
    // strongest direction's dot and line are drawn in the primary colour.
    void discPaintsTheStrongestDirectionOnItsSide() {
        using V = sound::Value;
        // The disc is rendered without being shown, at its fixed size.
        quorvane::RadarDisc disc;
        disc.setFrame(frameOf({{V("surround"), true},
                               {V("strongest"), std::int32_t{6}},
                               {V("step"), std::int32_t{0}},
                               {V("confidence"), 0.5},
                               {V("directions"), levels({0, 0, 0, 0, 0, 0, 0.25, 0})}}));
        // Filled with the panel surface so blended colours come out as they would inside the
        // panel.
        QImage image(disc.size(), QImage::Format_ARGB32);
        image.fill(quorvane::theme().panelSurface);
        disc.render(&image);

        // Spoke 6 at full radius is the left dot: more than 40 px left of centre.
        const QPointF left = disc.pointAt(6, disc.radius());
        QVERIFY(left.x() < disc.width() / 2.0 - 40);
        // For direction 6 the angle is 3π/2, whose cosine is 0, so the point sits on the centre's
        // row.
        QCOMPARE(qRound(left.y()), disc.height() / 2);
        QVERIFY(near(image.pixelColor(left.toPoint()), quorvane::theme().accent));
        const QPointF front = disc.pointAt(0, disc.radius());
        QVERIFY(front.y() < disc.height() / 2.0 - 40);
        // The front dot shows the step colour because step 0 comes with a confidence.
        QVERIFY(near(image.pixelColor(front.toPoint()), quorvane::soundColours().step));
        // Halfway along the left level line: the primary colour at 60 % over the surface.
        const QColor line = image.pixelColor(disc.pointAt(6, disc.radius() * 0.6).toPoint());
        QVERIFY(line.green() > 120 && line.green() < 200);
        // Nothing is heard from the right.
        const QColor right = image.pixelColor(disc.pointAt(2, disc.radius() * 0.6).toPoint());
        // A low green value means no level line was drawn on the right spoke.
        QVERIFY(right.green() < 90);
    }

    // The rings are a cached layer: the height ring comes and goes with the game's height
    // channels however often the disc is painted in between.
    void discShowsTheHeightRingOnlyWithHeightChannels() {
        using V = sound::Value;
        quorvane::RadarDisc disc;
        // On the height ring halfway between the front and front-right spokes, clear of every dot,
        // line and label.
        const qreal r = disc.radius() + 6;
        // π/8 is half the π/4 spacing between spokes 0 and 1.
        const qreal angle = std::numbers::pi / 8;
        const QPoint onRing(static_cast<int>(disc.width() / 2.0 + std::sin(angle) * r),
                            static_cast<int>(disc.height() / 2.0 - std::cos(angle) * r));
        // Two equal states in a row, then a change, in both directions, to check the cached ring
        // layer against repeated paints and both transitions.
        const std::optional<GameSoundFrame> frames[] = {
            std::nullopt, std::nullopt, frameOf({{V("height"), true}}),
            frameOf({{V("height"), true}}), std::nullopt};
        for (const auto& frame : frames) {
            disc.setFrame(frame);
            // A transparent premultiplied image, so any nonzero alpha means something was painted
            // at that pixel.
            QImage image(disc.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // DrawChildren without DrawWindowBackground leaves the background unpainted; only the
            // disc's own painting adds alpha.
            disc.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            QCOMPARE(image.pixelColor(onRing).alpha() > 0, disc.picture().heightRing);
        }
    }

    void panelShowsTheControllersFrame() {
        using V = sound::Value;
        StudioRig rig;
        GameRadarPanel panel(*rig.studio);
        // Before any game the title is the radar's own name and the set-up button is shown.
        QCOMPARE(child<QLabel>(panel, "radarTitle")->text(), text("رادار صدای بازی"));
        QVERIFY(!child<quorvane::TextButton>(panel, "radarSetUp")->isHidden());
        QCOMPARE(panel.layoutDirection(), Qt::RightToLeft);

        // showGame pushes a status through the rig, which reaches the panel through the studio's
        // game frame signal.
        rig.showGame({{V("ready"), true},
                      {V("surround"), true},
                      {V("outputChannels"), std::int32_t{8}},
                      {V("strongest"), std::int32_t{6}},
                      {V("confidence"), 0.5},
                      {V("step"), std::int32_t{6}}});
        QCOMPARE(child<QLabel>(panel, "radarTitle")->text(), text("Counter-Strike 2"));
        QCOMPARE(child<QLabel>(panel, "radarStatus")->text(),
                 text("فراگیر · رادار هشت‌جهته فعال است"));
        QCOMPARE(child<QLabel>(panel, "radarDominant")->text(), text("جهت غالب · چپ"));
        QCOMPARE(child<QLabel>(panel, "radarFootstep")->text(), text("صدای پای احتمالی · چپ"));
        QVERIFY(child<quorvane::TextButton>(panel, "radarSetUp")->isHidden());  // surround runs
        // The disc is found by type, with an empty object name.
        QVERIFY(child<quorvane::RadarDisc>(panel, "")->picture().spokes[6].highlighted);

        // The game goes away: the no-frame state again.
        rig.showGame({{V("game"), V()}});
        QCOMPARE(child<QLabel>(panel, "radarTitle")->text(), text("رادار صدای بازی"));
        QVERIFY(child<QLabel>(panel, "radarFootstep")->isHidden());
    }

    // The host reads "corner" only as an integer and "opacity" only as a double.
    void overlayControlsSendTypedRadarArguments() {
        StudioRig rig;
        GameRadarPanel panel(*rig.studio);
        // Shown and exposed so clicks and focused key presses reach the widgets.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* controls = child<QComboBox>(panel, "radarCorner")->parentWidget();
        // The overlay starts off, so its controls are hidden.
        QVERIFY(controls->isHidden());

        // The click toggles the switch, which calls configureGameRadar(true). stateChanged then
        // runs showOverlay, which shows the controls.
        QTest::mouseClick(child<quorvane::Switch>(panel, "radarOverlay"), Qt::LeftButton);
        QVERIFY(rig.studio->gameOverlay());
        QVERIFY(!controls->isHidden());
        QVERIFY(rig.lastArgument("gameRadar", "overlay")->as<bool>());

        auto* corner = child<QComboBox>(panel, "radarCorner");
        corner->setFocus();
        QTest::keyClick(corner, Qt::Key_Down);
        // The studio holds the new corner at once; the sent argument is checked only after the
        // rig's timers advance 600 ms.
        QCOMPARE(rig.studio->gameCorner(), 1);
        rig.timers.advance(std::chrono::milliseconds(600));
        const sound::Value* sent = rig.lastArgument("gameRadar", "corner");
        QVERIFY(sent && sent->is<std::int32_t>());
        QCOMPARE(sent->as<std::int32_t>(), 1);

        auto* opacity = child<quorvane::Range>(panel, "radarOpacity");
        opacity->setFocus();
        // Home moves to the 25 % minimum, and one Up adds a 0.05 step, giving 30 %.
        QTest::keyClick(opacity, Qt::Key_Home);
        QCOMPARE(opacity->valueText(), text("25٪"));
        QCOMPARE(rig.studio->gameOpacity(), 0.25);
        QTest::keyClick(opacity, Qt::Key_Up);
        QCOMPARE(opacity->valueText(), text("30٪"));
        rig.timers.advance(std::chrono::milliseconds(600));
        sent = rig.lastArgument("gameRadar", "opacity");
        QVERIFY(sent && sent->is<double>());
        // QCOMPARE on doubles compares fuzzily, so 0.25 + 0.05 matches 0.3.
        QCOMPARE(sent->as<double>(), 0.3);

        QTest::mouseClick(child<quorvane::Switch>(panel, "radarOverlay"), Qt::LeftButton);
        QVERIFY(controls->isHidden());
        // Turning the overlay off sends a map whose only key is enabled set to false.
        QCOMPARE(rig.arguments("gameRadar").back(),
                 sound::Value(sound::ValueMap{{sound::Value("enabled"), false}}));
    }

    void setUpDialogOpensTheWindowsPagesAndStaysOpen() {
        StudioRig rig;
        GameRadarPanel panel(*rig.studio);
        panel.show();
        // The click runs openSetUp, which opens the dialog as a child of the panel.
        child<quorvane::TextButton>(panel, "radarSetUp")->click();
        auto* dialog = panel.findChild<QDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(dialog->windowTitle(), text("راه‌اندازی رادار هشت‌جهته"));

        child<quorvane::TextButton>(*dialog, "speakerSetup")->click();
        child<quorvane::TextButton>(*dialog, "appMixer")->click();
        QCOMPARE(rig.host.callCount("windowsSpeakerSetup"), 1);
        QCOMPARE(rig.host.callCount("windowsGameMixer"), 1);
        // Each button opened its own page, so the general sound settings page was never asked for.
        QCOMPARE(rig.host.callCount("windowsSoundSettings"), 0);  // both pages opened
        // The dialog stays open after opening both pages.
        QVERIFY(dialog->isVisible());
        saveScreenshot(*dialog, "radar-setup-dialog.png");

        child<quorvane::TextButton>(*dialog, "close")->click();
        // QTRY_VERIFY waits because a dialog closed with WA_DeleteOnClose is deleted later from
        // the event loop.
        QTRY_VERIFY(!panel.findChild<QDialog*>());
    }

    void radarScreenshot() {
        using V = sound::Value;
        StudioRig rig;
        // Set before the panel exists, so the constructor's first showOverlay already shows the
        // overlay on, corner 0 and 82 %.
        rig.studio->configureGameRadar(true, 0, 0.82);
        quorvane::Panel frame;
        frame.setLayoutDirection(Qt::RightToLeft);
        // The layout gives the frame ownership of the panel.
        auto* panel = new GameRadarPanel(*rig.studio);
        frame.content()->addWidget(panel);
        frame.resize(760, frame.sizeHint().height());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        rig.showGame({{V("ready"), true},
                      {V("surround"), true},
                      {V("height"), true},
                      {V("outputChannels"), std::int32_t{8}},
                      {V("strongest"), std::int32_t{6}},
                      {V("confidence"), 0.62},
                      {V("step"), std::int32_t{7}},
                      {V("stepAbove"), true},
                      {V("upperLevel"), 0.01},
                      {V("directions"), levels({0.05, 0.02, 0.03, 0.01, 0.04, 0.12, 0.26, 0.18})}});
        // upperLevel and stepAbove together light the above badge with its sound text.
        QCOMPARE(child<quorvane::HeightBadge>(*panel, "aboveBadge")->text(), text("بالا · صدا"));
        saveScreenshot(frame, "radar-view.png");
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(GameRadarPanelTest)
#include "game_radar_panel_test.moc"
