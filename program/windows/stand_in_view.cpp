/*
 * Supplies a UI engine whose view is a plain Win32 child window. The constructor registers the
 * window class, creates the window with `this` as its creation parameter, and answers every call
 * on the sound channel with a null success envelope. redraw() posts a private message, so
 * renderFrame() runs on a later turn of the message loop: it paints into a memory bitmap, copies
 * it to the window, counts the frame and runs the callbacks queued by requestNextFrame().
 * windowProcedure() finds the view through GWLP_USERDATA and drops that link on WM_NCDESTROY.
 */
#include "program/windows/stand_in_view.h"

#include <algorithm>
#include <span>
#include <utility>

#include "channel/codec.h"
#include "channel/value.h"
#include "host/controller/sound_controller.h"

namespace sound {

namespace {

constexpr wchar_t kViewClass[] = L"QuorvaneSound.StandInView";
// Posted to the view: render the frame that redraw() asked for.
constexpr UINT kRenderMessage = WM_APP + 1;
// The app's page background, 0x080E0B.
constexpr COLORREF kPageColour = RGB(0x08, 0x0E, 0x0B);

// Succeeds whether the class is newly registered or was registered by an earlier view, so a second
// view in the same process can still be made.
bool registerViewClass(WNDPROC procedure) {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = procedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = kViewClass;
    return RegisterClassExW(&viewClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

StandInView::StandInView(HWND parent, int width, int height, BinaryMessenger& appEnd)
    : appEnd_(appEnd) {
    // `this` reaches windowProcedure as CREATESTRUCTW::lpCreateParams during WM_NCCREATE, before
    // CreateWindowExW returns.
    if (registerViewClass(&StandInView::windowProcedure)) {
        window_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                  width, height, parent, nullptr, GetModuleHandleW(nullptr), this);
    }
    // Registration or creation failed. Marking the view disposed keeps dispose() from removing a
    // handler that was never set, and createView() turns this view into null.
    if (window_ == nullptr) {
        disposed_ = true;
        return;
    }
    // The app answers the host's calls ("windowVisible") with null.
    appEnd_.setMessageHandler(kSoundChannelName,
                              [](std::span<const std::uint8_t>, BinaryReply reply) {
                                  reply(encodeSuccessEnvelope(Value()));
                              });
}

// DestroyWindow delivers WM_NCDESTROY, which nulls window_ before dispose() removes the channel
// handler.
StandInView::~StandInView() {
    if (window_ != nullptr) DestroyWindow(window_);
    dispose();
}

void StandInView::requestNextFrame(std::function<void()> painted) {
    waitingForFrame_.push_back(std::move(painted));
}

void StandInView::redraw() {
    // renderPosted_ folds every redraw() made before the posted message is handled into one frame.
    // If posting fails the flag stays false, so a later call tries again.
    if (window_ == nullptr || renderPosted_) return;
    renderPosted_ = PostMessageW(window_, kRenderMessage, 0, 0) != FALSE;
}

// Returning false passes every main-window message on to its normal handling.
bool StandInView::firstLook(HWND, UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

void StandInView::reloadFonts() {
    redraw();
}

void StandInView::dispose() {
    if (disposed_) return;
    disposed_ = true;
    appEnd_.removeMessageHandler(kSoundChannelName);
}

// Paints a frame into a memory bitmap of the view's size, shows it where the view is visible and
// tells whoever waits for it.
void StandInView::renderFrame() {
    // Cleared first, so a redraw() made from a callback below posts a fresh frame.
    renderPosted_ = false;
    RECT area{};
    GetClientRect(window_, &area);
    const HDC screen = GetDC(window_);
    const HDC memory = CreateCompatibleDC(screen);
    // std::max keeps the bitmap at least one pixel wide and high when the client area is empty.
    const HBITMAP bitmap =
        CreateCompatibleBitmap(screen, std::max(1L, area.right), std::max(1L, area.bottom));
    // If either GDI object could not be made, no frame is counted, but the waiting callbacks below
    // still run.
    if (memory != nullptr && bitmap != nullptr) {
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        paint(memory, area);
        BitBlt(screen, 0, 0, area.right, area.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        ++framesRendered_;
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(window_, screen);
    // Taken first: a callback may ask for the next frame.
    std::vector<std::function<void()>> waiting = std::exchange(waitingForFrame_, {});
    for (const auto& painted : waiting)
        if (painted) painted();
}

void StandInView::paint(HDC dc, const RECT& area) const {
    const HBRUSH brush = CreateSolidBrush(kPageColour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

LRESULT CALLBACK StandInView::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    // WM_NCCREATE is where the creation parameter arrives; storing it links the HWND to the view
    // for every later message.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* view = reinterpret_cast<StandInView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after WM_NCDESTROY has cleared the link, get
    // default handling.
    if (view == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case kRenderMessage:
            view->renderFrame();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            const HDC dc = BeginPaint(window, &ps);
            // Only the invalid rectangle is filled, in the same colour a rendered frame uses.
            if (dc != nullptr) view->paint(dc, ps.rcPaint);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers everything
        case WM_NCDESTROY:
            // After this, redraw() stops posting and the destructor skips DestroyWindow.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            view->window_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::uint32_t StandInEngine::monitorDpi(HMONITOR monitor) {
    return platform::effectiveMonitorDpi(monitor);
}

std::unique_ptr<UiView> StandInEngine::createView(HWND parent, int width, int height,
                                                  BinaryMessenger& appEnd, const AppStart&) {
    auto view = std::make_unique<StandInView>(parent, width, height, appEnd);
    // A view without a window is reported as null, as UiEngine::createView promises.
    if (view->window() == nullptr) return nullptr;
    return view;
}

std::unique_ptr<UiEngine> createUiEngine() {
    return std::make_unique<StandInEngine>();
}

}  // namespace sound
