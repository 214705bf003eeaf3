#pragma once

// The service's clock in whole seconds since the Unix epoch. Tests move it forward through the
// control interface to reach expiry times without waiting.

#include <QDateTime>

namespace devservice {

class ServiceClock {
  public:
    qint64 now() const { return QDateTime::currentSecsSinceEpoch() + offset_; }
    void advance(qint64 seconds) { offset_ += seconds; }

  private:
    qint64 offset_ = 0;
};

}  // namespace devservice
