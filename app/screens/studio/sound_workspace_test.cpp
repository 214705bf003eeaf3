/*
 * Drives a SoundWorkspace end to end against a scripted host and a hand-advanced timer source.
 * Each test builds a fresh Rig, which answers the host's device, settings and status calls, waits
 * for the studio to load, then shows the workspace without animation. Tests check slot switching,
 * keyboard and mouse edits reaching the live slot, bypass, tuned curve against user tile values,
 * layout breakpoints, transport button states, the meter and error line, automatic view choice and
 * the routing place. A gallery test saves screenshots.
 */
#include "app/screens/studio/sound_workspace.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/core/text.h"
#include "app/screens/studio/band_grid.h"
#include "app/screens/studio/editor_panel.h"
#include "app/screens/studio/equalizer_view.h"
#include "app/screens/studio/transport_panel.h"
#include "app/screens/studio/value_row.h"
#include "app/screens/studio/workspace_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/band_tile.h"
#include "app/ui/chip.h"
#include "app/ui/fading_label.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/range.h"
#include "app/ui/segmented_selector.h"
#include "app/ui/signal.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"
#include "channel/value.h"

using namespace quorvane;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
using namespace std::chrono_literals;

namespace {

// Wraps each key in a Value and returns the map as a Value, so it can serve directly as a host
// reply.
sound::Value map(std::initializer_list<std::pair<const char*, sound::Value>> entries) {
    sound::ValueMap result;
    for (const auto& [key, value] : entries)
        result.emplace(sound::Value(key), value);
    return result;
}

// One device record as the host reply carries it. Every device here has capture false and state 1;
// the tests pass form 1 for the speakers and 3 for the headphones.
sound::Value device(const char* id, const char* name, bool isDefault, std::int32_t form) {
    return map({{"id", id},
                {"name", name},
                {"capture", false},
                {"default", isDefault},
                {"state", 1},
                {"form", form}});
}

using quorvane::text;

// A workspace on a studio against a scripted host whose replies arrive at once, on a hand-driven
// clock, shown at a given width without animations.
struct Rig {
    ScriptedHost host{ScriptedHost::Delivery::kAtOnce};
    ManualTimerSource timers;
    // Fixed folder under the temp directory, cleared both before and after each rig, so presets
    // saved by one test never reach the next.
    QString folder = QDir::tempPath() + "/quorvane-workspace-test";
    std::unique_ptr<SoundStudio> studio;
    std::unique_ptr<SoundWorkspace> workspace;

    explicit Rig(int width = 900) {
        QDir(folder).removeRecursively();
        host.answer("devices", sound::ValueList{device("sink:speakers", "Speakers", true, 1),
                                                device("sink:hp", "Headphones", false, 3)});
        // These methods reply with an empty Value, so the studio's calls to them succeed.
        for (const char* method : {"settings", "start", "stop", "analysis", "gameRadar"})
            host.answer(method, sound::Value());
        // A peak of 0.5 is what later shows as -6 dBFS, since 20·log10(0.5) ≈ -6.02.
        host.answer("status", map({{"active", true}, {"peak", 0.5}, {"reduction", 0.0}}));
        studio = std::make_unique<SoundStudio>(host, folder, timers);
        // Blocks until init finishes, so the workspace is built on a studio that has loaded its
        // presets and devices.
        QCoro::waitFor(studio->init());
        workspace = std::make_unique<SoundWorkspace>(*studio);
        // A zero duration makes transitions finish immediately, so assertions can read final
        // geometry and values at once.
        workspace->setAnimationDuration(0);
        workspace->resize(width, 900);
        workspace->show();
        QVERIFY(QTest::qWaitForWindowExposed(workspace.get()));
    }
    // The workspace goes first because it holds a reference to the studio. Then pending saves are
    // awaited before the folder is deleted.
    ~Rig() {
        workspace.reset();
        studio->dispose();
        studio->waitForSaves();
        QDir(folder).removeRecursively();
    }

    EditorPanel& editor() const { return *workspace->editor(); }
    TransportPanel& transport() const { return *workspace->transport(); }
    // Null when the editor shows a view other than the equalizer.
    ResponsePainter* curve() const {
        auto* view = qobject_cast<EqualizerView*>(editor().shownViewWidget());
        return view ? view->curve() : nullptr;
    }
    // Resizes so that the editor's content is width px wide.
    void setContentWidth(int width) {
        // Padding sits on both sides, so a padding of p turns a content width w into a workspace
        // width of w + 2p.
        const int padding = theme().panelPadding;
        workspace->resize(width + 2 * padding, workspace->height());
        QApplication::processEvents();
        // The band grid spans the whole content width, so this confirms the resize gave exactly
        // the width asked for.
        QCOMPARE(editor().bandGrid()->width(), width);
    }
};

// The screenshot directory is a compile-time string macro joined to "/" by literal concatenation.
void saveScreenshot(QWidget& widget, const QString& name) {
    QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
    QVERIFY(widget.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name + ".png"));
}

}  // namespace

class SoundWorkspaceTest : public QObject {
    Q_OBJECT

  private slots:
    // Installed once for all tests, so fonts and metrics in the layout checks match the
    // application's.
    void initTestCase() { installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    void showsTheLiveSlot() {
        Rig rig;
        EditorPanel& editor = rig.editor();
        // Slot A starts as Game Focus, with tile 6 at 4 dB, preamp -3 dB, width 112 % and the
        // limiter on.
        QCOMPARE(editor.profileName()->text(), QString("Game Focus"));
        QCOMPARE(editor.slotSelector()->selected(), 0);
        QCOMPARE(editor.bandGrid()->tile(6)->realValue(), 4.0);
        QCOMPARE(editor.preamp()->valueText(), QString("-3 dB"));
        QCOMPARE(editor.width()->valueText(), QString("112") + text(texts::kPercent));
        QVERIFY(editor.limiter()->isChecked());

        // Segment 1 is slot B, which holds the Flat profile.
        QTest::mouseClick(editor.slotSelector()->segment(1), Qt::LeftButton);
        QVERIFY(rig.studio->useB());
        QCOMPARE(editor.profileName()->text(), QString("Flat"));
        QCOMPARE(editor.width()->valueText(), QString("100") + text(texts::kPercent));
        QCOMPARE(editor.rawSoundChip()->toolTip(), QString("Ctrl + B"));
    }

    void everyControlIsNamedForAssistiveTechnology() {
        Rig rig;
        int controls = 0;
        for (QWidget* widget : rig.workspace->findChildren<QWidget*>()) {
            // Only widgets reachable by Tab and visible under the workspace count as controls
            // here.
            if (!(widget->focusPolicy() & Qt::TabFocus) ||
                !widget->isVisibleTo(rig.workspace.get()))
                continue;
            ++controls;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName()));
        }
        QVERIFY(controls >= 1 + 10 + 3 + 3);  // chip, bands, values, buttons, and segments
        // Unchecked segments take no Tab stop (the arrows move between them), but each is named.
        for (SegmentedSelector* selector :
             {rig.editor().slotSelector(), rig.editor().viewSelector()}) {
            for (int index = 0; index < selector->count(); ++index) {
                QAccessibleInterface* segment =
                    QAccessible::queryAccessibleInterface(selector->segment(index));
                QVERIFY(!segment->text(QAccessible::Name).isEmpty());
            }
        }
        QAccessibleInterface* sample =
            QAccessible::queryAccessibleInterface(rig.transport().playButton());
        QCOMPARE(sample->role(), QAccessible::Button);
        QCOMPARE(sample->text(QAccessible::Name), text(texts::kHearSample));
    }

    void aBandTileMovedByKeyboardSetsThatBand() {
        Rig rig;
        BandTile* tile = rig.editor().bandGrid()->tile(3);  // Game Focus: -2 dB at 250 Hz
        tile->setFocus(Qt::TabFocusReason);
        // Up followed by PageUp takes the tile from -2 dB to +0.5 dB, a total step of 2.5 dB.
        QTest::keyClick(tile, Qt::Key_Up);
        QTest::keyClick(tile, Qt::Key_PageUp);
        QCOMPARE(rig.studio->live().gains()[3], 0.5);
        QCOMPARE(tile->realValue(), 0.5);
        QCOMPARE(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Value),
                 QString("250 hertz, +0.5 decibels"));
        // The edit is not pushed at once. Advancing the clock by 20 ms releases exactly one
        // settings call.
        const int pushes = rig.host.callCount("settings");
        rig.timers.advance(20ms);
        QCOMPARE(rig.host.callCount("settings"), pushes + 1);
    }

    void valueControlsEditTheLiveSlot() {
        Rig rig;
        EditorPanel& editor = rig.editor();
        // End jumps to the top of the preamp range, +6 dB.
        QTest::keyClick(editor.preamp(), Qt::Key_End);
        QCOMPARE(rig.studio->live().preamp(), 6.0);
        QCOMPARE(editor.preamp()->valueText(), QString("+6 dB"));
        editor.width()->moveTo(1.0);
        QCOMPARE(rig.studio->live().width(), 1.0);
        QCOMPARE(editor.width()->valueText(), QString("100") + text(texts::kPercent));
        QTest::keyClick(editor.limiter(), Qt::Key_Space);
        QVERIFY(!rig.studio->live().limiter());
        // Edits change the values but never the slot's name.
        QCOMPARE(rig.studio->live().name(), QString("Game Focus"));
    }

    void rawSoundFlattensTheCurveWhileTheTilesKeepTheirValues() {
        Rig rig;
        QVERIFY(rig.curve());
        // An intensity of 1.0 draws the full curve. Bypass drops it to 0.0 while tile 6 keeps its
        // 4 dB.
        QCOMPARE(rig.curve()->intensity(), 1.0);
        QTest::mouseClick(rig.editor().rawSoundChip(), Qt::LeftButton);
        QVERIFY(rig.studio->bypass());
        QCOMPARE(rig.curve()->intensity(), 0.0);
        QCOMPARE(rig.editor().bandGrid()->tile(6)->realValue(), 4.0);
        // Bypass set through the studio, not the chip, still unchecks the chip, because the
        // workspace refreshes on stateChanged.
        rig.studio->setBypass(false);
        QVERIFY(!rig.editor().rawSoundChip()->isChecked());
        QCOMPARE(rig.curve()->intensity(), 1.0);
    }

    void theCurveShowsTheTunedValuesAndTheTilesTheUsers() {
        Rig rig;
        rig.studio->selectDevice(QString("sink:hp"), false);  // headphones: 1k and 2k +0.5 dB
        // With device tuning, the curve adds +0.5 dB: tile 5's 2.0 is drawn as 2.5 and tile 6's
        // 4.0 as 4.5.
        const auto& curve = rig.curve()->gains();
        QCOMPARE(curve[5], 2.5);
        QCOMPARE(curve[6], 4.5);
        QCOMPARE(rig.editor().bandGrid()->tile(5)->realValue(), 2.0);
        QCOMPARE(rig.editor().bandGrid()->tile(6)->realValue(), 4.0);
    }

    void layoutBreakpoints_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("sideBySide");
        // At a content width of 650 the ten tiles fit on one row; at 649 they wrap into two rows
        // of five. At 630 the value controls still sit side by side; at 629 they stack.
        QTest::newRow("650: one row of ten") << 650 << 1 << true;
        QTest::newRow("649: two rows of five") << 649 << 2 << true;
        QTest::newRow("630: values side by side") << 630 << 2 << true;
        QTest::newRow("629: values one under the other") << 629 << 2 << false;
    }

    void layoutBreakpoints() {
        QFETCH(int, width);
        QFETCH(int, rows);
        QFETCH(bool, sideBySide);
        Rig rig;
        rig.setContentWidth(width);
        BandGrid* grid = rig.editor().bandGrid();
        QCOMPARE(grid->rows(), rows);
        const bool oneRow = grid->tile(0)->y() == grid->tile(9)->y();
        QCOMPARE(oneRow, rows == 1);
        // Each row is 138 px high with a 12 px gap, so two rows give 288.
        QCOMPARE(grid->height(), rows == 1 ? 138 : 2 * 138 + 12);
        // With two rows the second row begins with tile 5 at the left edge.
        if (rows == 2) QCOMPARE(grid->tile(5)->x(), 0);
        QCOMPARE(rig.editor().valueRow()->sideBySide(), sideBySide);
        Range* preamp = rig.editor().preamp();
        // Side by side, each value control takes a third of what remains after 26 px; at 630 that
        // is (630 - 26) / 3 = 201 after integer division.
        QCOMPARE(preamp->width(), sideBySide ? (width - 26) / 3 : width);
    }

    void buttonsFollowStartingAndPlaying() {
        Rig rig;
        TransportPanel& transport = rig.transport();
        // Held replies wait until releaseHeld(), so the in-between starting state can be observed.
        rig.host.setDelivery("start", ScriptedHost::Delivery::kHeld);
        QVERIFY(transport.playButton()->isEnabled() && transport.wavButton()->isEnabled());
        QCOMPARE(transport.playButton()->text(), text(texts::kHearSample));

        QTest::mouseClick(transport.playButton(), Qt::LeftButton);
        QVERIFY(rig.studio->starting());
        QVERIFY(!transport.playButton()->isEnabled());
        QVERIFY(!transport.wavButton()->isEnabled());
        // The route button stays usable while starting, unlike play and WAV.
        QVERIFY(transport.routeButton()->isEnabled());

        rig.host.releaseHeld();
        QVERIFY(rig.studio->active());
        QCOMPARE(transport.playButton()->text(), text(texts::kStop));
        QVERIFY(transport.playButton()->isEnabled());
        // WAV stays disabled for the whole time the sample plays.
        QVERIFY(!transport.wavButton()->isEnabled());

        QTest::mouseClick(transport.playButton(), Qt::LeftButton);
        QCOMPARE(rig.host.callCount("stop"), 1);
        QCOMPARE(transport.playButton()->text(), text(texts::kHearSample));
        QVERIFY(transport.wavButton()->isEnabled());
    }

    void theLevelStripFollowsTheMeterAndTheErrorLineTheController() {
        Rig rig;
        TransportPanel& transport = rig.transport();
        // Before any status reply the meter shows its floor of -60 dBFS.
        QCOMPARE(transport.levelStrip()->shown().levelText, QString("-60 dBFS"));
        QVERIFY(transport.errorLine()->isHidden());
        QSignalSpy redraws(rig.studio.get(), &SoundStudio::stateChanged);
        QCoro::waitFor(rig.studio->play(SoundStudio::PlayMode::kDemo));
        rig.timers.advance(105ms);  // one status reply: peak 0.5
        QCOMPARE(transport.levelStrip()->shown().levelText, QString("-6 dBFS"));
        QVERIFY(transport.levelStrip()->active());

        // The next start fails, and the host's message appears in the error line word for word.
        rig.host.answerError("start", "sound", "Output disconnected or unavailable (0x88890004)");
        QCoro::waitFor(rig.studio->stop());
        QCoro::waitFor(rig.studio->play(SoundStudio::PlayMode::kDemo));
        QVERIFY(transport.errorLine()->isVisibleTo(&transport));
        QCOMPARE(transport.errorLine()->text(),
                 QString("Output disconnected or unavailable (0x88890004)"));
    }

    void theViewIsAutomaticUntilTheUserChooses() {
        Rig rig;
        EditorPanel& editor = rig.editor();
        // Until the user chooses, the view follows playback: equalizer when idle, spectrum while
        // playing.
        QCOMPARE(editor.shownView(), StudioView::kEqualizer);
        QCoro::waitFor(rig.studio->play(SoundStudio::PlayMode::kDemo));
        QCOMPARE(editor.shownView(), StudioView::kSpectrum);
        QCOMPARE(editor.viewSelector()->selected(), 1);
        QCoro::waitFor(rig.studio->stop());
        QCOMPARE(editor.shownView(), StudioView::kEqualizer);

        // Chosen: the stereo field stays through playing and stopping, and wants the analysis.
        QTest::mouseClick(editor.viewSelector()->segment(2), Qt::LeftButton);
        QCOMPARE(editor.selectedVisual(), StudioView::kStereo);
        // The stereo view needs the host's analysis, so choosing it turns analysis on.
        QVERIFY(rig.studio->analysis());
        QCoro::waitFor(rig.studio->play(SoundStudio::PlayMode::kDemo));
        QCoro::waitFor(rig.studio->stop());
        QCOMPARE(editor.shownView(), StudioView::kStereo);
        QCOMPARE(editor.shownViewWidget()->accessibleName(), text(texts::kStereoView));

        // The curve needs no analysis: the host is told to stop it.
        const int analysisCalls = rig.host.callCount("analysis");
        QTest::mouseClick(editor.viewSelector()->segment(0), Qt::LeftButton);
        QVERIFY(!rig.studio->analysis());
        QCOMPARE(rig.host.callCount("analysis"), analysisCalls + 1);
        QVERIFY(rig.curve());
    }

    void theRoutingPlaceOpensAndClosesAtThePagesWord() {
        Rig rig;
        TransportPanel& transport = rig.transport();
        auto* routing = new QWidget;
        // A plain widget of fixed height fills the routing place, so its shown size can be checked
        // after opening.
        routing->setFixedHeight(120);
        transport.setRoutingPanel(routing);
        QSignalSpy toggles(rig.workspace.get(), &SoundWorkspace::routingToggled);
        QTest::mouseClick(transport.routeButton(), Qt::LeftButton);
        QCOMPARE(toggles.count(), 1);
        // The click only emits routingToggled(). The button's checked state and the slot change
        // only through setRoutingOpen().
        QVERIFY(!transport.routeButton()->isChecked());  // nothing opens until the page says so
        QVERIFY(transport.routingSlot()->isHidden());
        rig.workspace->setRoutingOpen(true);
        QApplication::processEvents();
        QVERIFY(transport.routeButton()->isChecked());
        QVERIFY(routing->isVisible());
        QCOMPARE(routing->height(), 120);
        rig.workspace->setRoutingOpen(false);
        QVERIFY(transport.routingSlot()->isHidden());
    }

    void gallery() {
        {
            Rig rig(900);
            saveScreenshot(*rig.workspace, "workspace-idle");
            rig.setContentWidth(600);
            // The height comes from the size hint, so the narrow capture holds the whole content
            // without empty space.
            rig.workspace->resize(632, rig.workspace->sizeHint().height());
            QApplication::processEvents();
            saveScreenshot(*rig.workspace, "workspace-narrow");
        }
        Rig rig(900);
        rig.studio->setBypass(true);
        QCoro::waitFor(rig.studio->play(SoundStudio::PlayMode::kDemo));
        // The next status poll reports peak 0.95 and reduction 1.26, so the capture shows a loud
        // meter.
        rig.host.answer("status", map({{"active", true}, {"peak", 0.95}, {"reduction", 1.26}}));
        rig.timers.advance(105ms);
        auto* routing = new QWidget;
        routing->setMinimumHeight(80);
        rig.transport().setRoutingPanel(routing);
        rig.workspace->setRoutingOpen(true);
        QApplication::processEvents();
        saveScreenshot(*rig.workspace, "workspace-playing");
    }
};

QTEST_MAIN(SoundWorkspaceTest)
#include "sound_workspace_test.moc"
