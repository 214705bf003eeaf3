/*
 * Tests StudioPage against a scripted host: each test builds its own Rig, whose start() makes the
 * page with a temporary settings folder and a hand-driven clock and waits until the controller has
 * listed the devices. Tests then drive the routing panel's combo boxes and buttons, the host's
 * calls to the app, key events and window sizes, and they check the widgets, the controller's
 * state and how many times the host saw each method. Because timers fire only when a test advances
 * the clock, rescans and delayed settings pushes can be counted exactly. Methods ending in _data
 * supply the rows for the test of the same name.
 */
#include "app/screens/studio/studio_page.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/core/channel_values.h"
#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/core/text.h"
#include "app/screens/studio/device_field.h"
#include "app/screens/studio/device_list.h"
#include "app/screens/studio/microphone_test_dialog.h"
#include "app/screens/studio/routing_panel.h"
#include "app/screens/studio/workspace_texts.h"
#include "app/studio/sound_studio.h"
#include "app/studio/studio_texts.h"
#include "app/studio/testing/host_replies.h"
#include "app/ui/combo_box.h"
#include "app/ui/motion.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

using quorvane::DeviceField;
using quorvane::RoutingPanel;
using quorvane::SoundStudio;
using quorvane::StudioPage;
using quorvane::testing::deviceEntry;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
using namespace std::chrono_literals;
using Delivery = ScriptedHost::Delivery;

// Registering these types lets QTest::addColumn and QFETCH carry sound::Value and
// MotionPreferences in the data-driven rows below.
Q_DECLARE_METATYPE(sound::Value)
Q_DECLARE_METATYPE(quorvane::MotionPreferences)

namespace {

using quorvane::text;

// Builds a map Value from key/value pairs; used here for the host's "status" reply.
sound::Value map(std::initializer_list<std::pair<const char*, sound::Value>> entries) {
    return quorvane::values::arguments(entries);
}

// Headphones (the default output), a virtual cable, an unplugged speaker, a disabled display, a
// microphone (the default input) and an unplugged headset microphone.
sound::ValueList standardDevices() {
    // The order matters: tests replace devices[1] to change the cable, and the full list's details
    // are compared in this order. Only the headphones and the cable are offered as outputs, and
    // only the microphone as an input.
    return {deviceEntry("sink:hp", "Headphones", false, true, 1, 3),
            deviceEntry("sink:cable", "Virtual Cable", false, false, 1, -1),
            deviceEntry("sink:speakers", "Speakers", false, false, 8, 1),
            deviceEntry("sink:hdmi", "LG TV", false, false, 2, 9),
            deviceEntry("source:mic", "Microphone", true, true, 1, 4),
            deviceEntry("source:headset", "Headset Mic", true, false, 8, 5)};
}

// A page against a scripted host whose replies arrive at once, on a hand-driven clock, with its
// settings in a folder of its own.
struct Rig {
    // The folder is removed with the Rig, so each test starts with no settings file unless
    // writeSettings writes one.
    QTemporaryDir folder;
    // Replies arrive at once by default; a single method can be switched to kHeld so that its
    // reply waits for releaseHeld().
    ScriptedHost host{Delivery::kAtOnce};
    // Timers fire only when advance() is called, so nothing happens on the clock between a test's
    // own steps.
    ManualTimerSource timers;
    // Declared last so that it is destroyed first, while the host and the timer source it refers
    // to still exist.
    std::unique_ptr<StudioPage> page;

    // Every method the page may call gets an answer: the six devices, a null reply for the
    // fire-and-forget calls, an active status, and true for the two Windows actions.
    Rig() {
        host.answer("devices", standardDevices());
        for (const char* method : {"settings", "start", "stop", "analysis", "hideWindow"})
            host.answer(method, sound::Value());
        host.answer("status", map({{"active", true}, {"peak", 0.5}, {"reduction", 0.0}}));
        host.answer("windowsDefault", true);
        host.answer("windowsSoundSettings", true);
    }

    // Must run before start(), because the settings are read during the controller's init. A
    // failed QVERIFY here returns only from this helper.
    void writeSettings(const QByteArray& json) {
        QFile file(folder.filePath("settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    StudioPage& start() {
        // The options are filled in field order: the folder as data directory, the manual clock,
        // and a 0 ms animation duration so that nothing waits on animations; the updater keeps its
        // defaults. qFatal below ends the whole run, not just one test.
        page = std::make_unique<StudioPage>(host, StudioPage::Options{folder.path(), &timers, 0ms});
        // The settings file is read on the store's thread; the device scan follows.
        if (!QTest::qWaitFor([this] { return !page->studio().devices().empty(); }))
            qFatal("the page never listed the devices");
        return *page;
    }

    SoundStudio& studio() { return page->studio(); }
    RoutingPanel& routing() { return *page->routingPanel(); }
    DeviceField& field(RoutingPanel::Field which) { return *routing().field(which); }
    quorvane::ComboBox& combo(RoutingPanel::Field which) { return *field(which).comboBox(); }
    // Returns the first button whose text equals the translated label; a missing button ends the
    // whole run through qFatal.
    QAbstractButton* button(const char* label) {
        for (auto* button : page->findChildren<QAbstractButton*>())
            if (button->text() == text(label)) return button;
        qFatal("no button %s", label);
    }
    // Counts every call of that method the host has received, including those made during start().
    int count(const char* method) const { return host.callCount(method); }
    // Chooses the entry with that id in a field, as the user does from its list.
    void choose(RoutingPanel::Field which, const QString& id) {
        // setCurrentIndex alone does not emit activated, which is the signal a user's pick sends,
        // so it is emitted by hand to make the page react as to a user. An empty id finds the
        // first entry, the empty choice.
        quorvane::ComboBox& box = combo(which);
        const int index = box.findData(id);
        QVERIFY(index >= 0);
        box.setCurrentIndex(index);
        emit box.activated(index);
    }
};

// Item texts in list order, so comparisons also check the order of the entries.
QStringList entries(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts.append(box.itemText(i));
    return texts;
}

}  // namespace

// Each slot is one test; the ones with a _data twin run once per row.
class StudioPageTest : public QObject {
    Q_OBJECT

  private slots:
    // The theme is installed once, before any test, on the application QTEST_MAIN created.
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    // --- The routing panel's fields and buttons --------------------------------------------------

    void theRoutingButtonIsHeardAsAPushButtonThatOpensThePanel() {
        // Screen readers hear a pressed, expanded push button (not a check box), and its one
        // action opens and closes the panel through the page.
        Rig rig;
        // The button is found through its translated label and then used only through its
        // accessibility interface.
        StudioPage& page = rig.start();
        QAccessibleInterface* route =
            QAccessible::queryAccessibleInterface(rig.button(quorvane::texts::kWindowsSoundPath));
        QCOMPARE(route->role(), QAccessible::Button);
        QCOMPARE(route->text(QAccessible::Name), text(quorvane::texts::kWindowsSoundPath));
        QAccessibleActionInterface* actions = route->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // Closed at first: not pressed, not expanded, but marked as expandable.
        QVERIFY(!route->state().pressed && route->state().expandable && !route->state().expanded);

        // The press action goes through the page, so routingOpen() and the button's state change
        // together; a second press closes the panel again.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(page.routingOpen());
        QVERIFY(route->state().pressed && route->state().expanded);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!page.routingOpen());
        QVERIFY(!route->state().pressed && !route->state().expanded);
    }

    void fieldsOfferUsableDevicesOfTheirDirection() {
        Rig rig;
        rig.start();
        // Unplugged and disabled outputs are not offered; the virtual input starts with a prompt
        // to choose, while the physical output and the microphone start with the Windows default
        // entry.
        QCOMPARE(entries(rig.combo(RoutingPanel::kVirtualInput)),
                 QStringList({text(quorvane::texts::kChooseVirtualOutput),
                              text("Headphones • پیش‌فرض"), "Virtual Cable"}));
        QCOMPARE(entries(rig.combo(RoutingPanel::kPhysicalOutput)),
                 QStringList({text(quorvane::texts::kWindowsDefault),
                              text("Headphones • پیش‌فرض"), "Virtual Cable"}));
        QCOMPARE(entries(rig.combo(RoutingPanel::kMicrophone)),
                 QStringList({text(quorvane::texts::kWindowsDefault),
                              text("Microphone • پیش‌فرض")}));
        // With no settings file, each field shows its first entry.
        for (auto which : {RoutingPanel::kVirtualInput, RoutingPanel::kPhysicalOutput,
                           RoutingPanel::kMicrophone})
            QCOMPARE(rig.combo(which).currentIndex(), 0);

        // Device tuning for the default output, with its kind and advice.
        quorvane::Switch* tuning = rig.routing().tuningSwitch();
        // The tuning switch is visible and on because the default output is the headphones;
        // clicking it turns off the controller's deviceTuning.
        QVERIFY(!tuning->isHidden());
        QCOMPARE(tuning->text(), text("تنظیم خودکار خروجی · هدفون"));
        QCOMPARE(tuning->subtitle(), text(quorvane::texts::kHeadphonesAdvice));
        QVERIFY(tuning->isChecked());
        tuning->click();
        QVERIFY(!rig.studio().deviceTuning());
    }

    void storedOutputThatIsUnpluggedShowsWindowsDefault() {
        Rig rig;
        // The stored output is the unplugged speaker, which no field offers.
        rig.writeSettings(R"({"output":"sink:speakers","input":"sink:cable","deviceTuning":true})");
        rig.start();
        QCOMPARE(rig.studio().output(), QString("sink:speakers"));  // kept until the user chooses
        // The field falls back to showing the Windows default rather than the stored device.
        QCOMPARE(rig.combo(RoutingPanel::kPhysicalOutput).currentText(),
                 text(quorvane::texts::kWindowsDefault));
        QCOMPARE(rig.combo(RoutingPanel::kVirtualInput).currentText(), QString("Virtual Cable"));
        // Setting Windows' default output needs a chosen, offered output; it becomes enabled once
        // the cable is chosen in the next test.
        QVERIFY(!rig.button(quorvane::texts::kWindowsDefaultOutput)->isEnabled());

        // The error is set asynchronously, hence QTRY; no "start" call reaches the host.
        rig.button(quorvane::texts::kStartWindowsSound)->click();
        QTRY_COMPARE(rig.studio().error(), text(quorvane::texts::kOutputUnavailable));
        QCOMPARE(rig.count("start"), 0);
    }

    void sameDeviceInBothFieldsIsAllowedButDoesNotStart() {
        Rig rig;
        rig.start();
        rig.choose(RoutingPanel::kVirtualInput, "sink:cable");
        rig.choose(RoutingPanel::kPhysicalOutput, "sink:cable");
        QCOMPARE(rig.studio().input(), QString("sink:cable"));
        QCOMPARE(rig.studio().output(), QString("sink:cable"));
        QCOMPARE(rig.combo(RoutingPanel::kPhysicalOutput).currentText(), QString("Virtual Cable"));
        // Enabled because an offered output is now chosen.
        QVERIFY(rig.button(quorvane::texts::kWindowsDefaultOutput)->isEnabled());
        // Windows' default microphone needs a chosen one.
        QVERIFY(!rig.button(quorvane::texts::kWindowsDefaultMicrophone)->isEnabled());
        rig.choose(RoutingPanel::kMicrophone, "source:mic");
        QVERIFY(rig.button(quorvane::texts::kWindowsDefaultMicrophone)->isEnabled());

        // Starting with the same device as input and output fails before the host is asked.
        rig.button(quorvane::texts::kStartWindowsSound)->click();
        QTRY_COMPARE(rig.studio().error(), text(quorvane::texts::kSeparateDevices));
        QCOMPARE(rig.count("start"), 0);

        // The empty choice means Windows' default again.
        rig.choose(RoutingPanel::kPhysicalOutput, QString());
        // Choosing the empty entry clears the output rather than storing an empty id.
        QCOMPARE(rig.studio().output(), std::nullopt);
    }

    void blockedWhileStartingAndPlaying() {
        Rig rig;
        rig.start();
        rig.choose(RoutingPanel::kVirtualInput, "sink:cable");
        // The "start" reply is held, so the controller stays in starting until releaseHeld().
        rig.host.setDelivery("start", Delivery::kHeld);
        rig.button(quorvane::texts::kStartWindowsSound)->click();
        QTRY_VERIFY(rig.studio().starting());

        // While starting and while playing, device choice, starting, the microphone test and both
        // Windows-default buttons are disabled, but refreshing the devices and opening the Windows
        // sound settings stay enabled.
        const auto checkBlocked = [&rig] {
            for (auto which : {RoutingPanel::kVirtualInput, RoutingPanel::kPhysicalOutput,
                               RoutingPanel::kMicrophone})
                QVERIFY(!rig.combo(which).isEnabled());
            for (const char* label :
                 {quorvane::texts::kStartWindowsSound, quorvane::texts::kMicrophoneTest,
                  quorvane::texts::kWindowsDefaultOutput,
                  quorvane::texts::kWindowsDefaultMicrophone})
                QVERIFY2(!rig.button(label)->isEnabled(), label);
            for (const char* label :
                 {quorvane::texts::kRefreshDevices, quorvane::texts::kWindowsSoundSettings})
                QVERIFY2(rig.button(label)->isEnabled(), label);
        };
        checkBlocked();
        rig.host.releaseHeld();
        QTRY_VERIFY(rig.studio().active());
        checkBlocked();

        // "stop" is answered at once; once inactive, the fields and the start button are enabled
        // again.
        rig.studio().stop();
        QTRY_VERIFY(!rig.studio().active());
        QVERIFY(rig.combo(RoutingPanel::kVirtualInput).isEnabled());
        QVERIFY(rig.button(quorvane::texts::kStartWindowsSound)->isEnabled());
    }

    // rebuilds() counts how often the field was made anew.
    void fieldIsMadeAnewOnlyWhenItsLabelValueOrCountChanges() {
        Rig rig;
        rig.start();
        DeviceField& output = rig.field(RoutingPanel::kPhysicalOutput);
        const int before = output.rebuilds();
        // A refresh with nothing changed keeps the field as it is.
        rig.routing().refresh();
        QCOMPARE(output.rebuilds(), before);

        rig.choose(RoutingPanel::kPhysicalOutput, "sink:cable");
        // A new value rebuilds it once.
        QCOMPARE(output.rebuilds(), before + 1);

        // A renamed device keeps the field (same count, same value) and shows the new name.
        sound::ValueList devices = standardDevices();
        devices[1] = deviceEntry("sink:cable", "Cable Output", false, false, 1, -1);
        rig.host.answer("devices", devices);
        // Waits for the rescan to finish so the check sees the new device list.
        QCoro::waitFor(rig.studio().scan());
        QCOMPARE(output.rebuilds(), before + 1);
        QCOMPARE(rig.combo(RoutingPanel::kPhysicalOutput).currentText(), QString("Cable Output"));
    }

    void fullListCountsEveryEndpointAndFollowsStateChanges() {
        Rig rig;
        rig.start();
        quorvane::DeviceList& list = *rig.routing().deviceList();
        // The count covers all six endpoints, unplugged and disabled ones too; the list starts
        // collapsed.
        QCOMPARE(list.titleButton()->text(), text("همهٔ دستگاه‌ها (6)"));
        QVERIFY(!list.expanded());

        QStringList details;
        // Details are the labels named "deviceDetail", in the host's device order.
        for (QLabel* label : list.findChildren<QLabel*>("deviceDetail"))
            details.append(label->text());
        QCOMPARE(details,
                 QStringList({text("هدفون · پیش‌فرض ویندوز"),
                              text("دستگاه صوتی · آماده"), text("بلندگو · قطع‌شده"),
                              text("نمایشگر / HDMI · غیرفعال"),
                              text("ورودی ضبط · پیش‌فرض ویندوز"),
                              text("ورودی ضبط · قطع‌شده")}));

        // The cable is unplugged: no longer offered, and so shown in the list.
        sound::ValueList devices = standardDevices();
        // Only the state argument differs from the standard cable entry.
        devices[1] = deviceEntry("sink:cable", "Virtual Cable", false, false, 8, -1);
        rig.host.answer("devices", devices);
        // Opening the panel scans at once and so picks up the new answer.
        rig.page->toggleRouting();
        QTRY_VERIFY(!entries(rig.combo(RoutingPanel::kVirtualInput)).contains("Virtual Cable"));
        // Index 1 is the cable, which now ends with the unplugged state.
        QVERIFY(list.findChildren<QLabel*>("deviceDetail")[1]->text().endsWith(
            text(quorvane::texts::kStateUnplugged)));
    }

    // --- Rescans and the host's calls ------------------------------------------------------------

    void openPanelRescansQuietlyOnlyWhileTheWindowIsShown() {
        Rig rig;
        StudioPage& page = rig.start();
        // Scans made during start() are taken as the base.
        const int atStart = rig.count("devices");

        page.toggleRouting();
        QVERIFY(page.routingOpen());
        QCOMPARE(rig.count("devices"), atStart + 1);  // a full scan at once
        // One rescan for each 6 s while the panel is open and the window shown.
        rig.timers.advance(6s);
        QCOMPARE(rig.count("devices"), atStart + 2);

        // The host's call reaches the page's receiver; the page and the controller both record the
        // window as hidden, and 18 s pass with no rescan.
        rig.host.callApp("windowVisible", false);
        QVERIFY(!page.windowShown());
        QVERIFY(!rig.studio().visible());
        rig.timers.advance(18s);
        QCOMPARE(rig.count("devices"), atStart + 2);

        rig.host.callApp("windowVisible", true);  // one quiet scan on showing
        QCOMPARE(rig.count("devices"), atStart + 3);
        rig.timers.advance(6s);
        QCOMPARE(rig.count("devices"), atStart + 4);

        page.toggleRouting();  // closed: the rescans stop
        rig.timers.advance(30s);
        rig.host.callApp("windowVisible", true);
        QCOMPARE(rig.count("devices"), atStart + 4);
    }

    // One row calls windowVisible with a string instead of a bool, the other calls a method the
    // page does not handle.
    void hostCallsOtherThanABoolWindowVisibleChangeNothing_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<sound::Value>("argument");
        QTest::newRow("not a bool") << "windowVisible" << sound::Value("false");
        QTest::newRow("another call") << "status" << sound::Value(false);
    }

    void hostCallsOtherThanABoolWindowVisibleChangeNothing() {
        QFETCH(QString, method);
        QFETCH(sound::Value, argument);
        Rig rig;
        StudioPage& page = rig.start();
        page.toggleRouting();
        const int devices = rig.count("devices");
        // Either way the page replies with success and a null value, keeps the window shown and
        // starts no scan.
        const sound::MethodReply reply = rig.host.callApp(method.toStdString(), argument);
        QCOMPARE(int(reply.kind), int(sound::MethodReply::Kind::kSuccess));
        QCOMPARE(reply.value, sound::Value());
        QVERIFY(page.windowShown());
        QCOMPARE(rig.count("devices"), devices);
    }

    // After end(), the controller is disposed, "stop" is sent once and the host no longer has a
    // receiver.
    void endStopsTimersHandlerAndController() {
        Rig rig;
        StudioPage& page = rig.start();
        page.toggleRouting();
        const int devices = rig.count("devices");
        page.end();
        QVERIFY(rig.studio().disposed());
        QCOMPARE(rig.count("stop"), 1);
        QVERIFY(!rig.host.hasAppReceiver());
        // 12 s would have given two rescans with the panel open; none come, and no timer is left
        // pending.
        rig.timers.advance(12s);
        QCOMPARE(rig.count("devices"), devices);
        QCOMPARE(rig.timers.pending(), 0);
    }

    // --- The microphone test dialog --------------------------------------------------------------

    void microphoneTestStartsOnlyAfterStartWhileThePageLives_data() {
        // Each row gives the button pressed, whether the page ends first, and how many "start"
        // calls follow.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("endFirst");
        QTest::addColumn<int>("starts");
        QTest::newRow("start") << "start" << false << 1;
        QTest::newRow("cancel") << "cancel" << false << 0;
        QTest::newRow("page ended meanwhile") << "start" << true << 0;
    }

    void microphoneTestStartsOnlyAfterStartWhileThePageLives() {
        QFETCH(QString, answer);
        QFETCH(bool, endFirst);
        QFETCH(int, starts);
        Rig rig;
        StudioPage& page = rig.start();
        // The page is shown so that the dialog opens in its window, where findChild looks for it.
        page.show();
        rig.button(quorvane::texts::kMicrophoneTest)->click();
        auto* dialog = page.window()->findChild<quorvane::MicrophoneTestDialog*>();
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(dialog->windowTitle(), text(quorvane::texts::kMicrophoneTest));
        QCOMPARE(dialog->findChild<QLabel*>("dialogText")->text(),
                 text(quorvane::texts::kMicrophoneTestText));

        // Once the page has ended, even the start button sends nothing to the host.
        if (endFirst) page.end();
        (answer == "start" ? dialog->startButton() : dialog->cancelButton())->click();
        QTRY_COMPARE(rig.count("start"), starts);
        if (starts == 1) {
            // The start call asks for the microphone, and the controller then shows the monitoring
            // label.
            const sound::Value& arguments = rig.host.calls().back().arguments;
            QCOMPARE(arguments.as<sound::ValueMap>().at(sound::Value("microphone")),
                     sound::Value(true));
            QTRY_COMPARE(rig.studio().sourceLabel(),
                         text(quorvane::texts::kMicrophoneMonitorLabel));
        }
    }

    // --- Keyboard, layout and motion -------------------------------------------------------------

    void ctrlBHeldDownTogglesOnEveryRepeatAndPushesOnce() {
        Rig rig;
        StudioPage& page = rig.start();
        page.show();
        // Key events reach the page only once its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        rig.timers.advance(1s);  // the start-up pushes are out of the way
        const int pushes = rig.count("settings");

        // One press followed by four auto-repeats: each one toggles bypass, so five toggles leave
        // it on.
        for (int repeat = 0; repeat < 5; ++repeat)
            QTest::simulateEvent(&page, true, Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"),
                                 /*repeat=*/repeat > 0);
        QTest::simulateEvent(&page, false, Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"),
                             false);
        QVERIFY(rig.studio().bypass());  // five toggles
        // Nothing is pushed while the key is held; within 20 ms on the clock exactly one push
        // follows, carrying the final bypass value.
        QCOMPARE(rig.count("settings"), pushes);
        rig.timers.advance(20ms);
        QCOMPARE(rig.count("settings"), pushes + 1);
        const sound::Value& pushed = rig.host.calls().back().arguments;
        QCOMPARE(pushed.as<sound::ValueMap>().at(sound::Value("bypass")), sound::Value(true));
    }

    void bodyLaysOutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("margin");
        // 999 is below kWideLayoutWidth, so stacked with 14-px margins; 1000 is side by side with
        // 24; at 2000 the content is capped at 1450, and 270 + 1450 + 270 makes 1990 px.
        QTest::newRow("999 px: stacked") << 999 << false << 14;
        QTest::newRow("1000 px: side by side") << 1000 << true << 24;
        QTest::newRow("2000 px: centred at 1450") << 2000 << true << 270;
    }

    void bodyLaysOutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, margin);
        Rig rig;
        StudioPage& page = rig.start();
        page.resize(width, 865);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.wideLayout(), wide);

        // A child's rectangle in page coordinates, found by object name.
        const auto place = [&page](const char* name) {
            const QWidget* child = page.findChild<QWidget*>(name);
            return QRect(child->mapTo(&page, QPoint(0, 0)), child->size());
        };
        const QRect content = place("content");
        const QRect games = place("gameProfilesPanel");
        const QRect presets = place("presetsPanel");
        const QRect workspace = place("workspace");
        // Measured inside the scrolled area, beside the scroll bar when there is one.
        const QRect viewport = place("qt_scrollarea_viewport");
        QCOMPARE(content.left(), margin);
        QCOMPARE(viewport.right() - content.right(), margin);
        // QRect's bottom() is top + height − 1, so the + 1 turns it into the edge, leaving a 19-px
        // gap between the game profiles and the presets.
        QCOMPARE(presets.top(), games.bottom() + 1 + 19);
        if (wide) {
            // In the wide layout the presets are 207 px wide, with a 19-px gap before the
            // workspace, which reaches the content's right edge.
            QCOMPARE(presets.width(), 207);
            QCOMPARE(workspace.left(), presets.right() + 1 + 19);
            QCOMPARE(workspace.top(), presets.top());
            QCOMPARE(workspace.right(), content.right());
        } else {
            QCOMPARE(presets.width(), content.width());
            // Stacked, the presets and the workspace take the full content width, 14 px apart.
            QCOMPARE(workspace.top(), presets.bottom() + 1 + 14);
            QCOMPARE(workspace.width(), content.width());
        }
    }

    void routingFieldsStandTwoToALineAbove620Pixels() {
        Rig rig;
        StudioPage& page = rig.start();
        page.resize(1260, 865);
        page.show();
        page.toggleRouting();
        QTRY_VERIFY(rig.routing().isVisible());
        // The panel must be wider than kTwoFieldsWidth before two fields share a line.
        QTRY_VERIFY(rig.routing().width() > RoutingPanel::kTwoFieldsWidth);
        DeviceField& input = rig.field(RoutingPanel::kVirtualInput);
        DeviceField& output = rig.field(RoutingPanel::kPhysicalOutput);
        DeviceField& microphone = rig.field(RoutingPanel::kMicrophone);
        QTRY_COMPARE(output.y(), input.y());
        // Two fields split the width less 10 px, e.g. a 610-px panel gives 300-px fields.
        QCOMPARE(output.width(), (rig.routing().width() - 10) / 2);
        QVERIFY(microphone.y() > input.y());

        // At 640 px the panel falls below the threshold and the fields stack at equal widths.
        page.resize(640, 865);
        QTRY_VERIFY(output.y() > input.y());
        QCOMPARE(output.width(), input.width());
    }

    // Pictures for people to look at: the page wide and narrow, the routing panel open with the
    // device list, the microphone test dialog.
    void screenshots() {
        Rig rig;
        StudioPage& page = rig.start();
        // QV_SCREENSHOT_DIR is a build-time macro; the folder is made if needed.
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const auto save = [](QWidget& widget, const char* name) {
            QVERIFY(widget.grab().toImage().save(
                QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(name)));
        };
        page.resize(1260, 865);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        save(page, "page-1260");
        page.resize(999, 865);
        QTRY_VERIFY(!page.wideLayout());
        // A short wait lets the new layout paint before the grab.
        QTest::qWait(50);
        save(page, "page-999");

        page.resize(1260, 865);
        rig.choose(RoutingPanel::kVirtualInput, "sink:cable");
        page.toggleRouting();
        rig.routing().deviceList()->titleButton()->click();
        QTRY_VERIFY(rig.routing().isVisible());
        QTest::qWait(50);
        save(rig.routing(), "routing-panel");
        // Scrolls the body so the expanded device list is in view for the page shot.
        page.findChild<QScrollArea*>("body")->ensureWidgetVisible(rig.routing().deviceList(), 0, 0);
        QTest::qWait(50);
        save(page, "page-routing-open");

        rig.button(quorvane::texts::kMicrophoneTest)->click();
        auto* dialog = page.window()->findChild<quorvane::MicrophoneTestDialog*>();
        QTRY_VERIFY(dialog != nullptr && dialog->isVisible());
        QTest::qWait(50);
        save(*dialog, "microphone-test-dialog");
        // Closes the dialog so it does not outlive the test.
        dialog->reject();
    }

    // Duration is 0 whenever any given preference asks for less motion (the first field "1", the
    // second false, the third 0.0, the fourth false), otherwise 210; a factor of 0.5 does not
    // scale it.
    void animationDurationFollowsTheDesktop_data() {
        QTest::addColumn<quorvane::MotionPreferences>("preferences");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("nothing said") << quorvane::MotionPreferences{} << 210;
        QTest::newRow("variable 1") << quorvane::MotionPreferences{"1", {}, {}, {}} << 0;
        QTest::newRow("variable 0") << quorvane::MotionPreferences{"0", true, 1.0, true} << 210;
        QTest::newRow("GNOME animations off")
            << quorvane::MotionPreferences{{}, false, {}, {}} << 0;
        QTest::newRow("KDE factor 0") << quorvane::MotionPreferences{{}, {}, 0.0, {}} << 0;
        QTest::newRow("KDE factor 0.5") << quorvane::MotionPreferences{{}, {}, 0.5, {}} << 210;
        QTest::newRow("system animations off")
            << quorvane::MotionPreferences{{}, true, 1.0, false} << 0;
    }

    void animationDurationFollowsTheDesktop() {
        QFETCH(quorvane::MotionPreferences, preferences);
        QFETCH(int, milliseconds);
        // The free function is tested directly, with no page.
        QCOMPARE(quorvane::animationDuration(preferences).count(), milliseconds);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(StudioPageTest)
#include "studio_page_test.moc"
