#pragma once

// A test hook: when the environment variable QV_APP_CALL_LOG names a file, every host call that
// reaches a receiver the app registered on its end of the messenger is appended to it as one line,
// "<method> <argument>" (for example "windowVisible true"), before the receiver runs. The desktop
// program's tests read it to see what the app was told. Nothing is written without the variable.

#include <fstream>
#include <memory>
#include <string>

#include "channel/messenger.h"

namespace sound {

class AppCallLog final : public BinaryMessenger {
  public:
    // Passes everything through to `appEnd`; logs to `path`.
    AppCallLog(BinaryMessenger& appEnd, const std::string& path);

    void setMessageHandler(std::string_view channel, BinaryMessageHandler handler) override;
    void removeMessageHandler(std::string_view channel) override;
    void send(std::string_view channel, std::span<const std::uint8_t> message,
              BinaryReply reply) override;

  private:
    BinaryMessenger& appEnd_;
    std::shared_ptr<std::ofstream> file_;
};

}  // namespace sound
