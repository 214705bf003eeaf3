// The studio controller against the real host controller, over the desktop program's two-ended
// messenger (every reply on a later turn of the event loop) and the real codec, with the fake
// audio layer under the engine thread. The controller's own timers drive the meter poll.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/studio/sound_studio.h"
#include "app/studio/studio_texts.h"
#include "channel/event_loop_messenger.h"
#include "host/controller/sound_controller.h"
#include "host/platform/fake/fake_audio_system.h"

using quorvane::SoundStudio;
using sound::platform::DataFlow;
using sound::platform::FakeAudioSystem;
using sound::platform::FakeEndpointScript;

namespace {

// Speakers (the default output) and headphones.
FakeAudioSystem outputs() {
    FakeAudioSystem audio;
    FakeEndpointScript speakers;
    speakers.id = u"speakers";
    speakers.name = u"Speakers";
    speakers.formFactor = 1;
    audio.addEndpoint(speakers);
    FakeEndpointScript headphones;
    headphones.id = u"headphones";
    headphones.name = u"Headphones";
    headphones.formFactor = 3;
    audio.addEndpoint(headphones);
    audio.setDefaultForAllRoles(DataFlow::Render, u"speakers");
    return audio;
}

// The host and the studio on the two ends of one messenger, as in the program; the studio goes
// first.
struct Desk {
    QTemporaryDir folder;
    FakeAudioSystem audio = outputs();
    QObject turns;  // posted turns die with it
    sound::EventLoopMessenger messenger{[this](std::function<void()> task) {
        QMetaObject::invokeMethod(&turns, std::move(task), Qt::QueuedConnection);
    }};
    sound::SoundController host{messenger.hostEnd(), std::make_unique<FakeAudioSystem>(audio)};
    SoundStudio studio{messenger.appEnd(), folder.path()};
};

}  // namespace

class StudioHostTest : public QObject {
    Q_OBJECT

  private slots:
    void theDemoPlaysWithALiveMeterUntilStopped() {
        Desk desk;
        QCoro::waitFor(desk.studio.init());
        QCOMPARE(desk.studio.devices().size(), 2u);
        QCOMPARE(desk.studio.selectedOutput()->id, QString("speakers"));

        QCoro::waitFor(desk.studio.play(SoundStudio::PlayMode::kDemo));
        QVERIFY(!desk.studio.error());
        QVERIFY(desk.studio.active());
        QTRY_VERIFY_WITH_TIMEOUT(desk.studio.meter().value().peak > 0.0, 10000);
        QVERIFY(desk.studio.meter().value().active);
        QVERIFY(!desk.audio.clients(u"speakers").empty());

        QCoro::waitFor(desk.studio.stop());
        QVERIFY(!desk.studio.active());
        QCOMPARE(desk.studio.meter().value().peak, 0.0);
        QVERIFY(!desk.studio.sourceLabel());
        QVERIFY(!desk.host.engine().active.load());
    }

    void anOutputThatDisappearsEndsTheRun() {
        Desk desk;
        QCoro::waitFor(desk.studio.init());
        desk.studio.selectDevice(QString("headphones"), false);
        QCoro::waitFor(desk.studio.play(SoundStudio::PlayMode::kDemo));
        QVERIFY(desk.studio.active());

        // Unplugged while playing: the engine ends the run and the meter poll shows why.
        desk.audio.invalidate(u"headphones");
        QTRY_VERIFY_WITH_TIMEOUT(!desk.studio.active(), 10000);
        // The engine's own words for the step that met the unplugged device, with its code.
        QVERIFY(desk.studio.error());
        QVERIFY2(desk.studio.error()->endsWith("(0x88890004)"), qPrintable(*desk.studio.error()));

        // Gone from the list, it cannot be started again.
        desk.audio.editEndpoint(u"headphones", [](FakeEndpointScript& script) {
            script.state = sound::platform::kDeviceStateNotPresent;
        });
        QCoro::waitFor(desk.studio.scan());
        QCoro::waitFor(desk.studio.play(SoundStudio::PlayMode::kDemo));
        QCOMPARE(desk.studio.error(),
                 std::optional<QString>(QString::fromUtf8(quorvane::texts::kOutputUnavailable)));
        QVERIFY(!desk.studio.active());
    }
};

QTEST_GUILESS_MAIN(StudioHostTest)
#include "studio_host_test.moc"
