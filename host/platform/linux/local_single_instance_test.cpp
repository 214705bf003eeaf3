// One copy per user on Linux: two guards in one process stand for two copies of the program; the
// runtime folder is a private temporary one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <memory>

#include "host/platform/main_window.h"

namespace sound::platform {
namespace {

class LocalSingleInstanceTest : public ::testing::Test {
  protected:
    // QLocalServer and QLocalSocket need a QCoreApplication; argc and argv are static because the
    // application keeps references to them, and only one application is created for the whole test
    // process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "single_instance_linux_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        // claim takes its folder from QStandardPaths::RuntimeLocation, which follows
        // XDG_RUNTIME_DIR, so every guard in this test uses the temporary folder.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

    QString path(const char* suffix) const {
        // The name must match kSingleInstanceName, which claim joins with ".lock" and ".socket".
        return runtime.filePath(QStringLiteral("QuorvaneSound.Window") + QLatin1String(suffix));
    }

    // Runs the event loop until `done` holds or two seconds pass.
    template <typename Done>
    static bool waitFor(Done done) {
        QElapsedTimer timer;
        timer.start();
        // Events are processed in this thread, so the first guard's newConnection and readyRead
        // handlers run inside this loop.
        while (!done() && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QTemporaryDir runtime;
};

TEST_F(LocalSingleInstanceTest, TheFirstCopyHoldsTheGuardAndALaterOneRestoresIt) {
    auto first = createSingleInstance();
    ASSERT_EQ(first->claim(), SingleInstance::Claim::kFirst);
    int restores = 0;
    first->listen([&restores] { ++restores; });
    EXPECT_TRUE(QFile::exists(path(".socket")));
    EXPECT_EQ(QFile::permissions(path(".socket")) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions())
        << "only the user may connect";

    auto second = createSingleInstance();
    ASSERT_EQ(second->claim(), SingleInstance::Claim::kAnotherRuns);
    // true only says the bytes were written; the restore arrives once the event loop runs, hence
    // the waitFor.
    EXPECT_TRUE(second->signalFirstCopy());
    EXPECT_TRUE(waitFor([&] { return restores == 1; }));
    EXPECT_TRUE(second->signalFirstCopy());
    EXPECT_TRUE(waitFor([&] { return restores == 2; }));

    // Anything but the request itself is ignored.
    QLocalSocket stranger;
    stranger.connectToServer(path(".socket"));
    ASSERT_TRUE(stranger.waitForConnected(1000));
    // The server reads exactly the 8 bytes of kRestoreRequest; the first 8 bytes here are
    // "restore" followed by a space, which differ in the last byte, so the server disconnects
    // without restoring.
    stranger.write("restore everything\n");
    stranger.waitForBytesWritten(1000);
    waitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; });
    QCoreApplication::processEvents();
    EXPECT_EQ(restores, 2);

    // Once the first copy has gone, the next one is first again.
    first.reset();
    second.reset();
    // The socket file is gone only because the first copy's server removed it when it was
    // destroyed.
    EXPECT_FALSE(QFile::exists(path(".socket")));
    auto third = createSingleInstance();
    EXPECT_EQ(third->claim(), SingleInstance::Claim::kFirst);
}

TEST_F(LocalSingleInstanceTest, ALockLeftByACopyThatDiedIsTakenOverWithItsSocket) {
    // The child exits at once, and after waitpid its process id names no process, so the lock
    // written below names a dead owner.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    QFile lock(path(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock holds a process id, an application name and this host's name, one per line, so the
    // owner is judged on this host by its process id.
    lock.write(QByteArray::number(dead) + "\nquorvane_sound\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // An empty regular file at the socket path: listening succeeds only because listen removes it
    // first.
    QFile socket(path(".socket"));  // a socket file the dead copy left behind
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    auto first = createSingleInstance();
    ASSERT_EQ(first->claim(), SingleInstance::Claim::kFirst);
    int restores = 0;
    first->listen([&restores] { ++restores; });
    auto second = createSingleInstance();
    ASSERT_EQ(second->claim(), SingleInstance::Claim::kAnotherRuns);
    EXPECT_TRUE(second->signalFirstCopy());
    EXPECT_TRUE(waitFor([&] { return restores == 1; }));
}

TEST_F(LocalSingleInstanceTest, AFirstCopyThatIsNotListeningYetCannotBeSignalled) {
    auto first = createSingleInstance();
    ASSERT_EQ(first->claim(), SingleInstance::Claim::kFirst);
    auto second = createSingleInstance();
    ASSERT_EQ(second->claim(), SingleInstance::Claim::kAnotherRuns);
    // claim succeeded but listen was never called, so nothing serves the socket path and the
    // connection fails within the signal timeout.
    EXPECT_FALSE(second->signalFirstCopy());
}

}  // namespace
}  // namespace sound::platform
