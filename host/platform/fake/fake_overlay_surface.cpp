#include "host/platform/fake/fake_overlay_surface.h"

namespace sound::platform {
namespace {

FakeOverlayCall callOf(FakeOverlayCall::Kind kind) {
    FakeOverlayCall call;
    call.kind = kind;
    return call;
}

}  // namespace

struct FakeOverlayState {
    FakeOverlayWindow window;
    std::vector<FakeOverlayCall> calls;
    bool failCreate = false;
    std::optional<ScreenRect> screen;
};

FakeOverlaySurface::FakeOverlaySurface() : state_(std::make_shared<FakeOverlayState>()) {}

void FakeOverlaySurface::failCreate(bool fail) {
    state_->failCreate = fail;
}

std::vector<FakeOverlayCall> FakeOverlaySurface::calls() const {
    return state_->calls;
}

void FakeOverlaySurface::clearCalls() {
    state_->calls.clear();
}

FakeOverlayWindow FakeOverlaySurface::window() const {
    return state_->window;
}

bool FakeOverlaySurface::create() {
    FakeOverlayCall call = callOf(FakeOverlayCall::Kind::Create);
    if (!state_->window.exists && !state_->failCreate) {
        // A new window starts hidden at 0,0 with no size, like a real one.
        const std::uint64_t paints = state_->window.paints;
        state_->window = FakeOverlayWindow{};
        state_->window.exists = true;
        state_->window.paints = paints;
    }
    call.succeeded = state_->window.exists;
    state_->calls.push_back(call);
    return call.succeeded;
}

bool FakeOverlaySurface::exists() const {
    return state_->window.exists;
}

bool FakeOverlaySurface::visible() const {
    return state_->window.exists && state_->window.visible;
}

ScreenRect FakeOverlaySurface::rect() const {
    return state_->window.exists ? state_->window.rect : ScreenRect{};
}

void FakeOverlaySurface::setScreen(std::optional<ScreenRect> screen) {
    state_->screen = screen;
}

std::optional<ScreenRect> FakeOverlaySurface::screenArea(const ScreenRect&) const {
    return state_->screen;
}

void FakeOverlaySurface::setAlpha(std::uint8_t alpha) {
    FakeOverlayCall call = callOf(FakeOverlayCall::Kind::SetAlpha);
    call.alpha = alpha;
    state_->calls.push_back(call);
    if (state_->window.exists) state_->window.alpha = alpha;
}

void FakeOverlaySurface::setShape(std::int32_t right, std::int32_t bottom, std::int32_t ellipse) {
    FakeOverlayCall call = callOf(FakeOverlayCall::Kind::SetShape);
    call.shapeRight = right;
    call.shapeBottom = bottom;
    call.shapeEllipse = ellipse;
    state_->calls.push_back(call);
    if (state_->window.exists) state_->window.shape = call;
}

void FakeOverlaySurface::place(const ScreenRect& bounds) {
    FakeOverlayCall call = callOf(FakeOverlayCall::Kind::Place);
    call.bounds = bounds;
    state_->calls.push_back(call);
    if (!state_->window.exists) return;
    state_->window.rect = bounds;
    state_->window.visible = true;
}

void FakeOverlaySurface::paint(const DisplayList& list, double scale) {
    FakeOverlayCall call = callOf(FakeOverlayCall::Kind::Paint);
    call.scale = scale;
    state_->calls.push_back(call);
    if (!state_->window.exists) return;
    state_->window.list = list;
    state_->window.scale = scale;
    ++state_->window.paints;
}

void FakeOverlaySurface::hide() {
    state_->calls.push_back(callOf(FakeOverlayCall::Kind::Hide));
    state_->window.visible = false;
}

void FakeOverlaySurface::destroy() {
    state_->calls.push_back(callOf(FakeOverlayCall::Kind::Destroy));
    const std::uint64_t paints = state_->window.paints;
    state_->window = FakeOverlayWindow{};
    state_->window.paints = paints;
}

}  // namespace sound::platform
