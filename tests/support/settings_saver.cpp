// Saves settings files back to back until it is killed, for the kill test (tests/settings_kill.py).
// Save n names slot A "Save n" and holds n % 21 presets, so the size changes from save to save
// and a torn file cannot pass for a whole one. Prints "ready" once the first save is complete.
//
//     settings_saver FOLDER

#include <QString>
#include <cstdio>

#include "app/studio/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_saver FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (long long save = 0;; ++save) {
        quorvane::StoredSettings settings;
        settings.a = quorvane::Profile(QString("Save %1").arg(save), {}, -3, 1, true);
        for (long long preset = 0; preset < save % 21; ++preset)
            settings.profiles.push_back(settings.a);
        if (!quorvane::writeSettingsFile(folder, quorvane::encodeSettings(settings))) {
            std::fprintf(stderr, "settings_saver: save %lld failed\n", save);
            return 1;
        }
        if (save == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
