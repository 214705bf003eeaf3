#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>
#include <string>

#include "app/studio/settings_file.h"

namespace quorvane {

// The one reader and writer of a settings file. Reads and writes run one at a time, in call
// order, on a thread of their own, so the UI thread never waits for the disk and a write never
// overtakes an earlier one. Created and called on the UI thread.
//
// What the load found decides what later saves may do:
// - a file that exists but could not be read is never written over in this run (it may hold the
//   user's settings behind a passing lock or a permission problem);
// - a file that was read but is not a settings object is kept as "settings.json.bad" before the
//   first new write replaces it.
class SettingsStore {
  public:
    explicit SettingsStore(QString folder);
    // Waits for the steps still queued, so a save asked for just before this runs to its end.
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const QString& folder() const { return folder_; }

    // Reads the settings file after the steps queued before it.
    QCoro::Task<SettingsRead> load();
    // Writes text as the settings file after the steps queued before it; failures are silent.
    QCoro::Task<> save(std::string text);

    // Blocks until every queued step has run.
    void waitForSteps();

  private:
    // Runs on the store's thread.
    SettingsRead loadNow();
    void saveNow(const std::string& text);

    const QString folder_;
    QThreadPool thread_;  // one thread: the queue is the write chain
    // Touched on the store's thread only.
    bool writesRefused_ = false;
    bool setAsideFirst_ = false;
};

}  // namespace quorvane
