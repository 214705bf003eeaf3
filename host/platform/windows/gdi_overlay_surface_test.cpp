// clang-format off
#include <windows.h>
// clang-format on

#include "host/platform/windows/gdi_overlay_surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

constexpr std::uint32_t kBackground = 0x0F1815;
constexpr std::uint32_t kAccent = 0x5E935E;
constexpr std::uint32_t kRing = 0x344D3F;
constexpr std::uint32_t kAmber = 0xFBBF68;
constexpr std::uint32_t kLavender = 0xCDB9FF;

// 0xRRGGBB as GetPixel answers it.
COLORREF gdi(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A small panel: background, an accent bar, a ring around an amber dot and a line of text.
DisplayList samplePanel() {
    return DisplayList{
        OverlayFill{0, 0, 252, 170, kBackground},
        OverlayFill{17, 0, 235, 2, kAccent},
        OverlayRing{55, 88, 36, kRing},
        OverlayDot{50, 83, 61, 94, kAmber},
        OverlayText{150, 100, 20, 600, kLavender, "HH\xC2\xB7"},  // "HH·"
    };
}

// A 32-bit top-down DIB selected into a memory DC, for reading painted pixels back.
class Canvas {
  public:
    Canvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        // White everywhere, so a background the painter must not draw shows up.
        const RECT all{0, 0, width, height};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

  private:
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

struct ScaleCase {
    double scale;
    // Scaled by round half away from zero: 17 × 1.5 = 25.5 → 26, 2 × 1.5 = 3.
    int accentLeft;
    int accentBottom;
    // The ring's outline on the centre row, left and right: (55 ∓ 36) × scale and 88 × scale.
    int ringLeft;
    int ringRight;
    int ringRow;
};

class PaintDisplayListTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PaintDisplayListTest, DrawsEachShapeAtItsScaledPlaceInItsColour) {
    const ScaleCase c = GetParam();
    const int width = scaleDesignUnits(252, c.scale);
    const int height = scaleDesignUnits(170, c.scale);
    const Canvas canvas(width, height);
    paintDisplayList(canvas.dc(), samplePanel(), c.scale);

    const auto s = [&](int units) { return scaleDesignUnits(units, c.scale); };
    EXPECT_EQ(canvas.at(0, 0), gdi(kBackground));
    EXPECT_EQ(canvas.at(width - 1, height - 1), gdi(kBackground));
    // The accent bar: its edges land on the rounded pixels; right and bottom are exclusive.
    EXPECT_EQ(canvas.at(c.accentLeft, 0), gdi(kAccent));
    EXPECT_EQ(canvas.at(c.accentLeft - 1, 0), gdi(kBackground));
    EXPECT_EQ(canvas.at(c.accentLeft, c.accentBottom - 1), gdi(kAccent));
    EXPECT_EQ(canvas.at(c.accentLeft, c.accentBottom), gdi(kBackground));
    // The ring is an outline: both extreme pixels on its centre row, nothing filled inside.
    EXPECT_EQ(canvas.at(c.ringLeft, c.ringRow), gdi(kRing));
    EXPECT_EQ(canvas.at(c.ringRight, c.ringRow), gdi(kRing));
    EXPECT_EQ(canvas.at(c.ringLeft - 1, c.ringRow), gdi(kBackground));
    EXPECT_EQ(canvas.at(s(35), c.ringRow), gdi(kBackground));
    // The dot is filled without an outline, and round: its box's corner stays background.
    EXPECT_EQ(canvas.at(s(55), s(88)), gdi(kAmber));
    EXPECT_EQ(canvas.at(s(51), s(88)), gdi(kAmber));
    EXPECT_EQ(canvas.at(s(50), s(83)), gdi(kBackground));

    // The text draws in its colour on a transparent background (an opaque one would be white).
    int textPixels = 0;
    for (int y = s(100); y < s(130); ++y) {
        for (int x = s(150); x < s(200); ++x) {
            const COLORREF pixel = canvas.at(x, y);
            ASSERT_NE(pixel, RGB(255, 255, 255)) << x << "," << y;
            if (pixel == gdi(kLavender)) ++textPixels;
        }
    }
    EXPECT_GT(textPixels, 10);  // solid stroke pixels, whatever the font's smoothing
    EXPECT_EQ(canvas.at(s(149), s(101)), gdi(kBackground));
    // The DC is handed back as it came.
    EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
}

INSTANTIATE_TEST_SUITE_P(Scales, PaintDisplayListTest,
                         ::testing::Values(ScaleCase{1.0, 17, 2, 19, 91, 88},
                                           ScaleCase{1.5, 26, 3, 29, 137, 132}));

// One overlay window, destroyed with the fixture.
class GdiOverlaySurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Wine creates windows only with an X display.
        if (!surface_.create()) {
            QV_SKIP_UNLESS_REQUIRED(Display, "no overlay window could be created");
        }
    }

    // Reads back what the window shows.
    COLORREF windowPixel(int x, int y) const {
        const HDC dc = GetDC(surface_.window());
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(surface_.window(), dc);
        return pixel;
    }

    GdiOverlaySurface surface_;
};

TEST_F(GdiOverlaySurfaceTest, IsAHiddenClickThroughToolWindowOfTheOverlayClass) {
    const HWND window = surface_.window();
    std::array<wchar_t, 64> text{};
    ASSERT_GT(GetClassNameW(window, text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(std::wstring(text.data()), L"QuorvaneSoundRadar");
    ASSERT_GT(GetWindowTextW(window, text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(std::wstring(text.data()), L"Quorvane Sound Radar");

    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    for (const DWORD bit : std::array<DWORD, 5>{WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW,
                                                WS_EX_TRANSPARENT, WS_EX_TOPMOST}) {
        EXPECT_EQ(exStyle & bit, bit) << std::hex << bit;
    }
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & WS_POPUP, static_cast<DWORD>(WS_POPUP));
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&surface_));

    EXPECT_TRUE(surface_.exists());
    EXPECT_FALSE(surface_.visible());
    EXPECT_EQ(surface_.rect(), ScreenRect{});  // made at 0,0 with no size

    // Making it again keeps the window; after destroy a new one is made with the class that is
    // still registered.
    EXPECT_TRUE(surface_.create());
    EXPECT_EQ(surface_.window(), window);
    surface_.destroy();
    EXPECT_FALSE(surface_.exists());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(surface_.rect(), ScreenRect{});
    ASSERT_TRUE(surface_.create());
    EXPECT_TRUE(surface_.exists());
}

TEST_F(GdiOverlaySurfaceTest, WindowProcedureLetsClicksThroughAndRefusesActivation) {
    const HWND window = surface_.window();
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTTRANSPARENT);
    EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
    EXPECT_EQ(SendMessageW(window, WM_PAINT, 0, 0), 0);
    // Anything else gets the default handling, which answers from the window's own data.
    EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 20);  // "Quorvane Sound Radar"
}

TEST_F(GdiOverlaySurfaceTest, AppliesAlphaAndRoundedShape) {
    const HWND window = surface_.window();
    surface_.setAlpha(209);  // opacity 0.82
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 209);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

    surface_.place(ScreenRect{18, 892, 270, 1062});
    surface_.setShape(253, 171, 18);  // 252 × 170 with a corner ellipse of 252 / 14
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(window, region), ERROR);
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 252);
    EXPECT_EQ(box.bottom, 170);
    EXPECT_FALSE(PtInRegion(region, 0, 0));  // the rounded corner is cut away
    EXPECT_FALSE(PtInRegion(region, 251, 169));
    EXPECT_TRUE(PtInRegion(region, 126, 0));
    EXPECT_TRUE(PtInRegion(region, 126, 85));
    DeleteObject(region);
}

TEST_F(GdiOverlaySurfaceTest, PlacesTopmostWithoutTakingTheFocusAndHides) {
    const HWND game = CreateWindowExW(0, L"STATIC", L"game", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(game, nullptr);
    SetForegroundWindow(game);
    const HWND before = GetForegroundWindow();

    const ScreenRect bounds{18, 892, 270, 1062};  // corner 3 of a 1920 × 1080 client at 96 DPI
    surface_.place(bounds);
    EXPECT_TRUE(surface_.visible());
    EXPECT_EQ(surface_.rect(), bounds);
    EXPECT_NE(GetForegroundWindow(), surface_.window());
    EXPECT_EQ(GetForegroundWindow(), before);
    EXPECT_NE(GetActiveWindow(), surface_.window());
    EXPECT_NE(GetWindowLongPtrW(surface_.window(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    surface_.hide();
    EXPECT_FALSE(surface_.visible());
    EXPECT_EQ(surface_.rect(), bounds);  // hiding keeps the place
    surface_.hide();                     // hiding a hidden window changes nothing
    EXPECT_FALSE(surface_.visible());

    const ScreenRect moved{1650, 18, 1902, 188};
    surface_.place(moved);
    EXPECT_TRUE(surface_.visible());
    EXPECT_EQ(surface_.rect(), moved);
    EXPECT_NE(GetForegroundWindow(), surface_.window());
    DestroyWindow(game);
}

TEST_F(GdiOverlaySurfaceTest, PaintsTheKeptListWhenTheWindowRepaints) {
    surface_.setAlpha(255);
    surface_.place(ScreenRect{100, 100, 478, 355});  // 144 DPI: 378 × 255, scale 1.5
    surface_.paint(samplePanel(), 1.5);
    ASSERT_TRUE(UpdateWindow(surface_.window()));
    EXPECT_FALSE(GetUpdateRect(surface_.window(), nullptr, FALSE));  // painted and validated

    EXPECT_EQ(windowPixel(5, 10), gdi(kBackground));
    EXPECT_EQ(windowPixel(26, 0), gdi(kAccent));
    EXPECT_EQ(windowPixel(25, 0), gdi(kBackground));
    EXPECT_EQ(windowPixel(29, 132), gdi(kRing));
    EXPECT_EQ(windowPixel(83, 132), gdi(kAmber));

    // The class has no background brush: erasing leaves the panel as painted, so it never flickers.
    const HDC dc = GetDC(surface_.window());
    EXPECT_EQ(SendMessageW(surface_.window(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(surface_.window(), dc);
    EXPECT_EQ(windowPixel(5, 10), gdi(kBackground));

    // A new list replaces the kept one at the next paint.
    surface_.paint(DisplayList{OverlayFill{0, 0, 252, 170, kAmber}}, 1.5);
    UpdateWindow(surface_.window());
    EXPECT_EQ(windowPixel(5, 10), gdi(kAmber));
    EXPECT_EQ(windowPixel(29, 132), gdi(kAmber));
}

}  // namespace
}  // namespace sound::platform
