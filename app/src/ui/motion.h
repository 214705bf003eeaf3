#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace quorvane {

// What the desktop says about motion, read once at start.
struct MotionPreferences {
    QByteArray reducedMotionVariable;          // QUORVANE_REDUCED_MOTION
    std::optional<bool> gnomeAnimations;       // org.gnome.desktop.interface enable-animations
    std::optional<double> kdeAnimationFactor;  // kdeglobals [KDE] AnimationDurationFactor
};

// Reads the preferences of this desktop: the environment variable; GNOME's setting through
// gsettings when the session is GNOME's; KDE's factor from the user's kdeglobals file.
MotionPreferences desktopMotionPreferences();

// The desktop asks for reduced motion: QUORVANE_REDUCED_MOTION=1, GNOME's animations off or KDE's
// animation factor 0.
bool reducedMotion(const MotionPreferences& preferences);

// The one duration every animated part of the studio page uses: 210 ms, or 0 with reduced motion.
std::chrono::milliseconds animationDuration(const MotionPreferences& preferences);

}  // namespace quorvane
