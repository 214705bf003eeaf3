#include "host/radar/radar_overlay_window.h"

#include "host/radar/radar_overlay_drawing.h"

namespace sound {

RadarOverlay::RadarOverlay(platform::ForegroundQuery& query,
                           std::unique_ptr<platform::OverlaySurface> surface)
    : query_(query), surface_(std::move(surface)) {}

void RadarOverlay::update(const GameMatch& match, const RadarSnapshot& snapshot,
                          std::int32_t corner, double opacity) {
    OverlayPlacementInput input;
    input.corner = corner;
    ScreenRect client;
    if (!failed(query_.clientRect(match.window, client))) {
        input.client = client;
        input.screen = surface_->screenArea(client);
    }
    platform::MonitorGeometry geometry;
    if (!failed(query_.monitorGeometry(match.window, geometry))) input.monitor = geometry.monitor;
    std::uint32_t dpi = 0;
    if (!failed(query_.windowDpi(match.window, dpi))) input.dpi = dpi;

    const std::optional<OverlayBounds> bounds = placeOverlay(input);
    if (!bounds || (!surface_->exists() && !surface_->create())) {
        hide();
        return;
    }

    const OverlayChanges changes =
        model_.apply(*bounds, opacity,
                     makeOverlayPicture(match.displayName, snapshot.result, snapshot.spectrum,
                                        snapshot.spectrumValid),
                     OverlayWindowState{surface_->visible(), surface_->rect()});
    if (changes.alpha) surface_->setAlpha(*changes.alpha);
    if (changes.shape) {
        surface_->setShape(changes.shape->right, changes.shape->bottom, changes.shape->ellipse);
    }
    if (changes.place) {
        surface_->place(ScreenRect{bounds->x, bounds->y, bounds->x + bounds->width,
                                   bounds->y + bounds->height});
    }
    if (changes.repaint) {
        surface_->paint(drawOverlay(model_.picture()), overlayPaintScale(bounds->width));
    }
}

void RadarOverlay::hide() {
    if (surface_->exists() && surface_->visible()) surface_->hide();
}

void RadarOverlay::destroy() {
    surface_->destroy();
}

}  // namespace sound
