#include "app/studio/settings_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <utility>

namespace quorvane {

namespace {

// Queues work on pool and hands back its result as a future.
template <typename Work>
auto enqueue(QThreadPool& pool, Work work) {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
    });
    return future;
}

QCoro::Task<SettingsRead> awaitRead(QFuture<SettingsRead> read) {
    co_return co_await read;
}

QCoro::Task<> awaitWrite(QFuture<void> write) {
    co_await write;
}

}  // namespace

SettingsStore::SettingsStore(QString folder) : folder_(std::move(folder)) {
    thread_.setMaxThreadCount(1);
}

SettingsStore::~SettingsStore() {
    waitForSteps();
}

// Not coroutines themselves: the work is queued at the call, and only its future is awaited.
QCoro::Task<SettingsRead> SettingsStore::load() {
    return awaitRead(enqueue(thread_, [this] { return loadNow(); }));
}

QCoro::Task<> SettingsStore::save(std::string text) {
    return awaitWrite(enqueue(thread_, [this, text = std::move(text)] { saveNow(text); }));
}

void SettingsStore::waitForSteps() {
    thread_.waitForDone();
}

SettingsRead SettingsStore::loadNow() {
    SettingsRead read = readSettingsFile(folder_);
    writesRefused_ = read.outcome == SettingsRead::Outcome::kUnreadable;
    setAsideFirst_ = read.outcome == SettingsRead::Outcome::kMalformed;
    return read;
}

void SettingsStore::saveNow(const std::string& text) {
    if (writesRefused_) return;
    if (setAsideFirst_) {
        if (!setAsideBadSettings(folder_)) return;  // tried again at the next save
        setAsideFirst_ = false;
    }
    writeSettingsFile(folder_, text);
}

}  // namespace quorvane
