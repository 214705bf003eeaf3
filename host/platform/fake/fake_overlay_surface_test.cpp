#include "host/platform/fake/fake_overlay_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace sound::platform {
namespace {

using Kind = FakeOverlayCall::Kind;

std::vector<Kind> kinds(const std::vector<FakeOverlayCall>& calls) {
    std::vector<Kind> out;
    for (const FakeOverlayCall& call : calls)
        out.push_back(call.kind);
    return out;
}

TEST(FakeOverlaySurface, ActsLikeAWindowAndLogsEveryCallThroughEachCopy) {
    FakeOverlaySurface test;
    FakeOverlaySurface owned = test;  // what the code under test would hold

    test.failCreate(true);
    EXPECT_FALSE(owned.create());
    EXPECT_FALSE(owned.exists());
    test.failCreate(false);
    ASSERT_TRUE(owned.create());
    EXPECT_FALSE(test.visible());
    EXPECT_EQ(test.rect(), (ScreenRect{}));

    owned.setAlpha(209);
    owned.setShape(253, 171, 18);
    owned.place({1650, 18, 1902, 188});
    const DisplayList list{OverlayFill{0, 0, 252, 170, 0x0F1815}};
    owned.paint(list, 1.0);
    owned.hide();

    FakeOverlayWindow window = test.window();
    EXPECT_TRUE(window.exists);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(window.rect, (ScreenRect{1650, 18, 1902, 188}));  // a hidden window keeps its place
    EXPECT_EQ(window.alpha, 209);
    ASSERT_TRUE(window.shape.has_value());
    EXPECT_EQ(window.shape->shapeEllipse, 18);
    EXPECT_EQ(window.list, list);
    EXPECT_EQ(window.paints, 1u);
    EXPECT_EQ(kinds(test.calls()),
              (std::vector<Kind>{Kind::Create, Kind::Create, Kind::SetAlpha, Kind::SetShape,
                                 Kind::Place, Kind::Paint, Kind::Hide}));
    EXPECT_FALSE(test.calls()[0].succeeded);

    owned.destroy();
    EXPECT_FALSE(test.exists());
    EXPECT_EQ(test.rect(), (ScreenRect{}));
    ASSERT_TRUE(owned.create());
    EXPECT_EQ(test.window().alpha, 0);  // a new window starts from scratch
    EXPECT_FALSE(test.window().shape.has_value());
}

}  // namespace
}  // namespace sound::platform
