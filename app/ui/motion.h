#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

namespace quorvane {

// What the desktop says about motion, read once at start; and the helpers every animated widget
// moves with.

// What the desktop says about motion.
struct MotionPreferences {
    QByteArray reducedMotionVariable;          // QUORVANE_REDUCED_MOTION
    std::optional<bool> gnomeAnimations;       // org.gnome.desktop.interface enable-animations
    std::optional<double> kdeAnimationFactor;  // kdeglobals [KDE] AnimationDurationFactor
    // The system's own switch, where the program reads one (Windows' "show animations",
    // SPI_GETCLIENTAREAANIMATION); none elsewhere.
    std::optional<bool> systemAnimations;
};

// Reads the preferences of this desktop: the environment variable; GNOME's setting through
// gsettings when the session is GNOME's; KDE's factor from the user's kdeglobals file.
MotionPreferences desktopMotionPreferences();

// The desktop asks for reduced motion: QUORVANE_REDUCED_MOTION=1, GNOME's animations off, KDE's
// animation factor 0 or the system's animations off.
bool reducedMotion(const MotionPreferences& preferences);

// The one duration every animated part of the studio page uses: 210 ms, or 0 with reduced motion.
std::chrono::milliseconds animationDuration(const MotionPreferences& preferences);

// Moves a value from `from` to `to` with animation, whose valueChanged listeners apply each
// step. With a duration of 0 (reduced motion) or while owner is hidden, stops the animation and
// applies `to` at once through set, so screenshots and tests see the end state without waiting.
void animateTo(QVariantAnimation& animation, const QWidget& owner, qreal from, qreal to,
               const std::function<void(qreal)>& set);

// The colour amount of the way from `from` to `to` (0 gives from, 1 gives to), opaque.
QColor blend(const QColor& from, const QColor& to, qreal amount);

}  // namespace quorvane
