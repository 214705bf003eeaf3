/*
 * Decides whether the studio animates, and gives the helpers that animated widgets use.
 * desktopMotionPreferences() gathers several signals: the QUORVANE_REDUCED_MOTION variable,
 * GNOME's setting read through a short gsettings call, and KDE's factor read from kdeglobals. The
 * system switch is left empty here. reducedMotion() turns these signals into one answer, and
 * animationDuration() turns that answer into 210 ms or 0. animateTo() either runs an animation or
 * applies the end value at once, and blend() mixes two colours for animated steps.
 */
#include "app/ui/motion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

namespace quorvane {

using namespace std::chrono_literals;

namespace {

constexpr auto kAnimationDuration = 210ms;
// gsettings answers from the dconf database in a few milliseconds; the UI thread waits on no
// other process for longer than this (an answer that comes later counts as none).
constexpr int kGsettingsWaitMs = 100;

std::optional<bool> readGnomeAnimations() {
    // The test is a substring match, so a value such as "ubuntu:GNOME" also counts as GNOME.
    if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP")
             .contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                              QStringLiteral("enable-animations")});
    // Running past the wait or exiting non-zero both count as no answer. The process is killed and
    // given one more short wait to end.
    if (!process.waitForFinished(kGsettingsWaitMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(kGsettingsWaitMs);
        return std::nullopt;
    }
    // Output other than exactly "true" or "false" after trimming (for example an error text) gives
    // no answer.
    const QByteArray answer = process.readAllStandardOutput().trimmed();
    if (answer == "true") return true;
    if (answer == "false") return false;
    return std::nullopt;
}

std::optional<double> readKdeAnimationFactor() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = QDir(folder).filePath(QStringLiteral("kdeglobals"));
    if (!QFile::exists(file)) return std::nullopt;
    // The key "KDE/AnimationDurationFactor" is AnimationDurationFactor in the [KDE] group.
    const QSettings settings(file, QSettings::IniFormat);
    bool ok = false;
    const double factor =
        settings.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    // ok is false when the key is missing or is not a number, and then KDE gives no answer.
    return ok ? std::optional<double>(factor) : std::nullopt;
}

}  // namespace

MotionPreferences desktopMotionPreferences() {
    // systemAnimations stays empty here, so only the three desktop sources can ask for reduced
    // motion.
    return {qgetenv("QUORVANE_REDUCED_MOTION"), readGnomeAnimations(), readKdeAnimationFactor(),
            std::nullopt};
}

bool reducedMotion(const MotionPreferences& preferences) {
    // A source that gave no answer never counts, because an empty optional compares unequal to
    // false and to 0.0. Only a KDE factor of exactly 0 counts; a factor of 0.5 still animates.
    return preferences.reducedMotionVariable == "1" || preferences.gnomeAnimations == false ||
           preferences.kdeAnimationFactor == 0.0 || preferences.systemAnimations == false;
}

std::chrono::milliseconds animationDuration(const MotionPreferences& preferences) {
    return reducedMotion(preferences) ? 0ms : kAnimationDuration;
}

void animateTo(QVariantAnimation& animation, const QWidget& owner, qreal from, qreal to,
               const std::function<void(qreal)>& set) {
    // Stopping first keeps a running animation from sending further steps toward an old target.
    animation.stop();
    if (animation.duration() <= 0 || !owner.isVisible()) {
        set(to);
        return;
    }
    // The animation always starts at the given from, not at the value where a stopped run left
    // off.
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.start();
}

QColor blend(const QColor& from, const QColor& to, qreal amount) {
    // Each channel moves linearly. For example, black to white at amount 0.25 gives grey with 0.25
    // per channel. fromRgbF's default alpha makes the result opaque.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

}  // namespace quorvane
