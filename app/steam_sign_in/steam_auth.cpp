/*
 * Opens the Steam sign-in dialog and awaits its closing result without a nested event loop.
 */
#include "app/steam_sign_in/steam_auth.h"

#include <QPointer>
#include <utility>

namespace quorvane {

QCoro::Task<std::optional<sound::ValueMap>> showSteamAuth(QWidget* parent,
                                                          SteamAuthOptions options) {
    QPointer<SteamDialog> dialog = new SteamDialog(std::move(options), parent);
    auto closed = dialog->closing().wait();
    dialog->open();
    // An empty outer value and an empty inner value both become none.
    std::optional<std::optional<sound::ValueMap>> tokens = co_await std::move(closed);
    // The QPointer is null when parent has already deleted the dialog.
    if (dialog) dialog->deleteLater();
    co_return tokens ? std::move(*tokens) : std::nullopt;
}

}  // namespace quorvane
