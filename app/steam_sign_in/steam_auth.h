#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "app/steam_sign_in/steam_dialog.h"
#include "channel/value.h"

class QWidget;

namespace quorvane {

// Signs in with Steam: shows SteamDialog over parent's window (window-modal, without a nested
// event loop) and resumes when it closes, with the service's token answer ("accessToken",
// "refreshToken") after a successful sign-in, else none. The dialog is deleted once it closes, and
// also when parent goes first.
QCoro::Task<std::optional<sound::ValueMap>> showSteamAuth(QWidget* parent,
                                                          SteamAuthOptions options = {});

}  // namespace quorvane
