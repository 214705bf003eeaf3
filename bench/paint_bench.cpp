// Cost of one paint of the radar disc and of the equaliser's curve, offscreen into an image the
// size of the widget: what every new game frame or every step of the curve's animation costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "app/screens/game_radar/radar_disc.h"
#include "app/studio/game_sound_frame.h"
#include "app/ui/response_painter.h"
#include "app/ui/theme.h"

namespace {

using quorvane::GameSoundFrame;

GameSoundFrame frameHeard() {
    sound::ValueList directions;
    for (double level : {0.02, 0.05, 0.1, 0.0, 0.0, 0.03, 0.25, 0.12})
        directions.emplace_back(level);
    sound::ValueMap reply{{sound::Value("game"), "Counter-Strike 2"},
                          {sound::Value("surround"), true},
                          {sound::Value("height"), true},
                          {sound::Value("strongest"), std::int32_t{6}},
                          {sound::Value("step"), std::int32_t{7}},
                          {sound::Value("confidence"), 0.6},
                          {sound::Value("directions"), directions}};
    return *GameSoundFrame::fromStatus(sound::Value(reply));
}

void paintInto(QWidget& widget, QImage& image) {
    image.fill(quorvane::theme().panelSurface);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_PaintRadarDisc(benchmark::State& state) {
    quorvane::RadarDisc disc;
    disc.setFrame(frameHeard());
    QImage image(disc.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintInto(disc, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PaintResponseCurve(benchmark::State& state) {
    quorvane::ResponsePainter curve;
    curve.resize(640, quorvane::theme().responseHeight);
    curve.setGains({0, -2, -3, -2, 0, 2, 4, 4, 1, 0});
    QImage image(curve.size(), QImage::Format_ARGB32_Premultiplied);
    double intensity = 0;
    for (auto _ : state) {
        // A new intensity each paint, as while raw sound is switched on or off.
        intensity = intensity >= 1 ? 0 : intensity + 0.01;
        curve.setIntensity(intensity);
        paintInto(curve, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_PaintRadarDisc);
BENCHMARK(BM_PaintResponseCurve);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quorvane::installApplicationTheme(application);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
