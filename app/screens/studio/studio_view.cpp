/*
 * Gives each studio view its selector label and builds the widget that shows it. makeStudioView
 * goes through the private factory, so callers never choose widget classes themselves. The
 * spectrum and stereo views share one panel class that differs only by its mode, and the radar
 * panel takes no animation duration. A widget that arrives without an accessible name gets the
 * view's label.
 */
#include "app/screens/studio/studio_view.h"

#include "app/screens/game_radar/game_radar_panel.h"
#include "app/screens/spectrum/spectrum_panel.h"
#include "app/screens/studio/equalizer_view.h"
#include "app/screens/studio/workspace_texts.h"

namespace quorvane {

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
    // Only a value outside the four enumerators reaches this, giving an empty label.
    return {};
}

namespace {

QWidget* makeViewWidget(StudioView view, SoundStudio& studio, int duration, QWidget* parent) {
    switch (view) {
        case StudioView::kEqualizer:
            return new EqualizerView(studio, duration, parent);
        case StudioView::kSpectrum:
            return new SpectrumPanel(SpectrumView::kSpectrum, studio, duration, parent);
        case StudioView::kStereo:
            return new SpectrumPanel(SpectrumView::kStereo, studio, duration, parent);
        case StudioView::kRadar:
            return new GameRadarPanel(studio, parent);
    }
    // As with the label, only a value outside the four enumerators reaches this line.
    return nullptr;
}

}  // namespace

QWidget* makeStudioView(StudioView view, SoundStudio& studio, int duration, QWidget* parent) {
    QWidget* widget = makeViewWidget(view, studio, duration, parent);
    // Named like its segment, so assistive technology says which view is shown.
    if (widget->accessibleName().isEmpty()) widget->setAccessibleName(studioViewName(view));
    return widget;
}

}  // namespace quorvane
