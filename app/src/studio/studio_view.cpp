#include "app/src/studio/studio_view.h"

#include <QLabel>

#include "app/src/studio/equalizer_view.h"
#include "app/src/studio/workspace_texts.h"
#include "app/src/ui/panel.h"
#include "app/src/ui/plain_text_label.h"
#include "app/src/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kPlaceholderHeight = 172;  // as tall as the curve with its axis

}  // namespace

QString studioViewName(StudioView view) {
    switch (view) {
        case StudioView::kEqualizer:
            return QString::fromUtf8(texts::kEqualizerView);
        case StudioView::kSpectrum:
            return QString::fromUtf8(texts::kSpectrumView);
        case StudioView::kStereo:
            return QString::fromUtf8(texts::kStereoView);
        case StudioView::kRadar:
            return QString::fromUtf8(texts::kRadarView);
    }
    return {};
}

QWidget* makeStudioView(StudioView view, SoundStudio& studio, int duration, QWidget* parent) {
    if (view == StudioView::kEqualizer) return new EqualizerView(studio, duration, parent);

    // The spectrum, stereo and radar panels take this place once they exist.
    auto* placeholder = new Panel(parent);
    placeholder->setMinimumHeight(kPlaceholderHeight);
    placeholder->setAccessibleName(studioViewName(view));
    auto* name = new PlainTextLabel(studioViewName(view), placeholder);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(themeFont(theme().bodyPointSize, QFont::Medium));
    name->setForegroundRole(QPalette::PlaceholderText);
    placeholder->content()->addWidget(name, 1);
    return placeholder;
}

}  // namespace quorvane
