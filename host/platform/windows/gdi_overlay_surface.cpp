// The overlay window on Windows: user32 for the layered window, gdi32 for the painting.

#include "host/platform/windows/gdi_overlay_surface.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "host/platform/windows/wide_text.h"

namespace sound::platform {

namespace {

// The overlay floats over the game without taking the focus or the mouse, and stays off the
// taskbar and the task switcher.
constexpr DWORD kOverlayExStyle =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;

// 0xRRGGBB to GDI's 0x00BBGGRR.
COLORREF toColorRef(std::uint32_t rgb) noexcept {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Deletes a pen, brush, font, bitmap or region it still owns.
template <typename Handle>
class GdiObject {
  public:
    explicit GdiObject(Handle handle) noexcept : handle_(handle) {}
    ~GdiObject() {
        if (handle_ != nullptr) DeleteObject(handle_);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    Handle get() const noexcept { return handle_; }
    // Hands the object to the system (a window region belongs to the window once set).
    Handle release() noexcept { return std::exchange(handle_, nullptr); }

  private:
    Handle handle_;
};

// Selects an object into a DC and puts the previous one back, so the object can be deleted after.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A memory DC compatible with another one.
class MemoryDc {
  public:
    explicit MemoryDc(HDC compatible) noexcept : dc_(CreateCompatibleDC(compatible)) {}
    ~MemoryDc() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const noexcept { return dc_; }

  private:
    HDC dc_;
};

// BeginPaint … EndPaint on every path.
class PaintSession {
  public:
    explicit PaintSession(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &ps_)) {}
    ~PaintSession() { EndPaint(window_, &ps_); }
    PaintSession(const PaintSession&) = delete;
    PaintSession& operator=(const PaintSession&) = delete;
    HDC get() const noexcept { return dc_; }

  private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// Draws one shape of a display list.
class ShapePainter {
  public:
    ShapePainter(HDC dc, double scale) noexcept : dc_(dc), scale_(scale) {}

    void operator()(const OverlayFill& fill) const {
        const GdiObject<HBRUSH> brush(CreateSolidBrush(toColorRef(fill.colour)));
        if (brush.get() == nullptr) return;
        const RECT box{px(fill.left), px(fill.top), px(fill.right), px(fill.bottom)};
        FillRect(dc_, &box, brush.get());
    }

    void operator()(const OverlayRing& ring) const {
        const GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, toColorRef(ring.colour)));
        if (pen.get() == nullptr) return;
        const Selection penSelection(dc_, pen.get());
        const Selection brushSelection(dc_, GetStockObject(NULL_BRUSH));
        // A pen outline stays inside the box without its right and bottom edges: one more pixel
        // puts it through both centre ± radius pixels.
        Ellipse(dc_, px(ring.centreX - ring.radius), px(ring.centreY - ring.radius),
                px(ring.centreX + ring.radius) + 1, px(ring.centreY + ring.radius) + 1);
    }

    void operator()(const OverlayDot& dot) const {
        const GdiObject<HBRUSH> brush(CreateSolidBrush(toColorRef(dot.colour)));
        if (brush.get() == nullptr) return;
        const Selection penSelection(dc_, GetStockObject(NULL_PEN));
        const Selection brushSelection(dc_, brush.get());
        Ellipse(dc_, px(dot.left), px(dot.top), px(dot.right), px(dot.bottom));
    }

    void operator()(const OverlayText& text) const {
        // A height of 0 would ask for the font's default size, far too large on a tiny window.
        const int height = -std::max(1, px(text.size));
        const GdiObject<HFONT> font(CreateFontW(
            height, 0, 0, 0, text.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family().c_str()));
        if (font.get() == nullptr) return;
        const Selection fontSelection(dc_, font.get());
        SetTextColor(dc_, toColorRef(text.colour));
        const std::wstring wide = toWide(text.text);
        TextOutW(dc_, px(text.x), px(text.y), wide.c_str(), static_cast<int>(wide.size()));
    }

  private:
    int px(std::int32_t units) const noexcept { return scaleDesignUnits(units, scale_); }

    static const std::wstring& family() {
        static const std::wstring name = toWide(kOverlayFontFamily);
        return name;
    }

    HDC dc_;
    double scale_;
};

}  // namespace

void paintDisplayList(HDC dc, const DisplayList& list, double scale) {
    const COLORREF previousColour = GetTextColor(dc);
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const ShapePainter painter(dc, scale);
    for (const OverlayShape& shape : list)
        std::visit(painter, shape);
    if (previousMode != 0) SetBkMode(dc, previousMode);
    SetTextColor(dc, previousColour);
}

GdiOverlaySurface::~GdiOverlaySurface() {
    destroy();
}

bool GdiOverlaySurface::create() {
    if (exists()) return true;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const std::wstring className = toWide(kOverlayWindowClass);
    // Registered before every attempt, so a failed registration is retried with the window.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &GdiOverlaySurface::windowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className.c_str();
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    const std::wstring title = toWide(kOverlayWindowTitle);
    window_ = CreateWindowExW(kOverlayExStyle, className.c_str(), title.c_str(), WS_POPUP, 0, 0, 0,
                              0, nullptr, nullptr, module, this);
    return window_ != nullptr;
}

bool GdiOverlaySurface::exists() const {
    return window_ != nullptr && IsWindow(window_);
}

bool GdiOverlaySurface::visible() const {
    return exists() && IsWindowVisible(window_);
}

ScreenRect GdiOverlaySurface::rect() const {
    RECT bounds{};
    if (!exists() || !GetWindowRect(window_, &bounds)) return ScreenRect{};
    return ScreenRect{bounds.left, bounds.top, bounds.right, bounds.bottom};
}

std::optional<ScreenRect> GdiOverlaySurface::screenArea(const ScreenRect& area) const {
    const RECT rect{area.left, area.top, area.right, area.bottom};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY), &info))
        return std::nullopt;
    return ScreenRect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                      info.rcMonitor.bottom};
}

void GdiOverlaySurface::setAlpha(std::uint8_t alpha) {
    if (!exists()) return;
    SetLayeredWindowAttributes(window_, 0, alpha, LWA_ALPHA);
}

void GdiOverlaySurface::setShape(std::int32_t right, std::int32_t bottom, std::int32_t ellipse) {
    if (!exists()) return;
    GdiObject<HRGN> region(CreateRoundRectRgn(0, 0, right, bottom, ellipse, ellipse));
    if (region.get() == nullptr) return;
    // Once set, the region belongs to the window; a failed call leaves the window rectangular.
    if (SetWindowRgn(window_, region.get(), FALSE) != 0) region.release();
}

void GdiOverlaySurface::place(const ScreenRect& bounds) {
    if (!exists()) return;
    SetWindowPos(window_, HWND_TOPMOST, bounds.left, bounds.top, bounds.width(), bounds.height(),
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
}

void GdiOverlaySurface::paint(const DisplayList& list, double scale) {
    list_ = list;
    scale_ = scale;
    if (exists()) InvalidateRect(window_, nullptr, FALSE);
}

void GdiOverlaySurface::hide() {
    if (visible()) ShowWindow(window_, SW_HIDE);
}

void GdiOverlaySurface::destroy() {
    if (window_ == nullptr) return;
    if (IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
}

// Thread: the control thread, from the message loop or a SendMessage of the same thread.
LRESULT CALLBACK GdiOverlaySurface::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // clicks fall through to the game below
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_PAINT: {
            auto* surface =
                reinterpret_cast<GdiOverlaySurface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (surface == nullptr) break;
            surface->paintWindow();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Draws the kept list off screen and copies it in one step, so the panel never flickers. When the
// bitmap cannot be made the window keeps its previous contents.
void GdiOverlaySurface::paintWindow() {
    const PaintSession session(window_);
    if (session.get() == nullptr || list_.empty()) return;  // nothing to show before paint()
    RECT client{};
    if (!GetClientRect(window_, &client) || client.right <= 0 || client.bottom <= 0) return;
    const MemoryDc memory(session.get());
    if (memory.get() == nullptr) return;
    const GdiObject<HBITMAP> bitmap(
        CreateCompatibleBitmap(session.get(), client.right, client.bottom));
    if (bitmap.get() == nullptr) return;
    const Selection bitmapSelection(memory.get(), bitmap.get());
    paintDisplayList(memory.get(), list_, scale_);
    BitBlt(session.get(), 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
}

std::unique_ptr<OverlaySurface> createOverlaySurface() {
    return std::make_unique<GdiOverlaySurface>();
}

}  // namespace sound::platform
