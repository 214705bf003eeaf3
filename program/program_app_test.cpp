// The app as quorvane_sound starts it, on both platforms: what the composition root gives it.
#include "program/program_app.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "app/account/account_texts.h"
#include "app/core/testing/scripted_host.h"
#include "app/screens/account_gate/account_gate.h"
#include "app/ui/theme.h"

using namespace std::chrono_literals;

namespace {

// A desktop that says nothing about motion: no GNOME, no kdeglobals, no variable.
class QuietDesktop {
  public:
    QuietDesktop() {
        qunsetenv("QUORVANE_REDUCED_MOTION");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

  private:
    QTemporaryDir config_;
};

}  // namespace

class ProgramAppTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    // Windows' "show animations" off stops the page's animations; on, or unknown, the desktop's
    // own preference decides.
    void theSystemsAnimationSwitchReachesThePage_data() {
        QTest::addColumn<int>("system");  // -1: none
        QTest::addColumn<int>("pageMs");
        QTest::newRow("off") << 0 << 0;
        QTest::newRow("on") << 1 << 210;
        QTest::newRow("none") << -1 << 210;
    }
    void theSystemsAnimationSwitchReachesThePage() {
        QFETCH(int, system);
        QFETCH(int, pageMs);
        const QuietDesktop desktop;
        sound::AppStart start;
        if (system >= 0) start.systemAnimations = system == 1;
        const quorvane::StudioPageOptions options =
            sound::programPageOptions(start, sound::programMotion(start));
        QCOMPARE(options.animationDuration, std::optional(std::chrono::milliseconds(pageMs)));
    }

    // After the updater has started an installer, the page's updater ends the program the way
    // the composition root says (which removes the tray icon first).
    void theUpdaterEndsTheProgramAsTheRootSays() {
        std::vector<int> ends;
        sound::AppStart start;
        start.endProgram = [&ends](int code) { ends.push_back(code); };
        const quorvane::StudioPageOptions options =
            sound::programPageOptions(start, sound::programMotion(start));
        QVERIFY(options.updater.endProgram);
        options.updater.endProgram(0);
        QCOMPARE(ends, std::vector<int>{0});
    }

    // The sign-in card offers the Steam sign-in.
    void theCardOffersTheSteamSignIn() {
        QTemporaryDir data;
        qputenv("LOCALAPPDATA", data.path().toUtf8());
        quorvane::testing::ScriptedHost host;
        std::unique_ptr<quorvane::SoundApp> app(sound::makeProgramApp(host, sound::AppStart{}));
        QPushButton* steam = nullptr;
        for (QPushButton* button : app->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(quorvane::texts::kSteamSignIn)) steam = button;
        }
        QVERIFY(steam != nullptr);
        QVERIFY(!steam->isHidden());
        app->dispose();
    }
};

QTEST_MAIN(ProgramAppTest)
#include "program_app_test.moc"
