/*
 * On Windows runOverlay only reports that it needs the Linux build. Otherwise it reads a JSON
 * snapshot into an OverlaySnapshot. Small helpers check each field's type and range and throw a
 * message naming the field. The snapshot becomes an OverlayPicture, whose display list is painted
 * with Qt on the offscreen platform. The target is a transparent image of the DPI-scaled design
 * size, clipped to a rounded rectangle and saved as PNG, and only the image's size is printed.
 */
#include "cli/overlay_command.h"

#include <cstdio>

#ifndef _WIN32
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "channel/json.h"
#include "cli/arguments.h"
#include "host/base/files.h"
#include "host/platform/linux/qt_overlay_surface.h"
#include "host/radar/radar_overlay_drawing.h"
#endif

namespace cli {

#ifdef _WIN32

// Prints its own message and returns 1 directly instead of throwing, so main adds nothing.
int runOverlay(const std::vector<std::string>&) {
    std::fprintf(stderr, "The overlay picture needs the Linux build\n");
    return 1;
}

#else

namespace {

// Highest DPI the command accepts: 10 times the base DPI is far past any real monitor.
constexpr std::uint64_t kMaxDpi = 960;

// A radar snapshot as the overlay draws it: the game's name, the analyser's result and the
// game's spectrum when one is given.
struct OverlaySnapshot {
    std::string gameName;
    sound::RadarResult result;
    sound::SpectrumResult spectrum;
    // Set only when both spectra are present in the snapshot.
    bool spectrumValid = false;
};

// Being noreturn lets the helpers call it in a branch without a return value after it.
[[noreturn]] void fieldError(std::string_view key, std::string_view what) {
    throw std::runtime_error("Snapshot field \"" + std::string(key) + "\" must be " +
                             std::string(what));
}

// A missing key gives null. Each helper below decides what a missing key means.
const sound::Value* field(const sound::ValueMap& map, const char* key) {
    const auto found = map.find(sound::Value(key));
    return found == map.end() ? nullptr : &found->second;
}

double numberField(const sound::ValueMap& map, const char* key, double fallback) {
    const sound::Value* value = field(map, key);
    if (value == nullptr) return fallback;
    // The fallback covers only a missing key. A present value that is text, null, NaN or infinite
    // is an error.
    if (!value->is<double>() || !std::isfinite(value->as<double>())) fieldError(key, "a number");
    return value->as<double>();
}

bool boolField(const sound::ValueMap& map, const char* key) {
    const sound::Value* value = field(map, key);
    // A missing flag reads as false.
    if (value == nullptr) return false;
    if (!value->is<bool>()) fieldError(key, "true or false");
    return value->as<bool>();
}

// A direction index: -1 none, 0..7 clockwise from the front, 8 overhead.
std::int32_t directionField(const sound::ValueMap& map, const char* key) {
    const double index = numberField(map, key, -1.0);
    // Accepts whole values such as 3 or 3.0, and rejects 2.5, -2 and 9.
    if (index != std::floor(index) || index < -1.0 || index > 8.0) {
        fieldError(key, "a whole number from -1 to 8");
    }
    return static_cast<std::int32_t>(index);
}

// Exactly `count` finite numbers into `out`; false when the key is missing.
template <typename Number, std::size_t count>
bool numbersField(const sound::ValueMap& map, const char* key, std::array<Number, count>& out) {
    const sound::Value* value = field(map, key);
    // A missing key leaves out as it was, so the RadarResult's own defaults stay in place.
    if (value == nullptr) return false;
    const std::string what = "a list of " + std::to_string(count) + " numbers";
    if (!value->is<sound::ValueList>()) fieldError(key, what);
    const sound::ValueList& items = value->as<sound::ValueList>();
    if (items.size() != count) fieldError(key, what);
    for (std::size_t i = 0; i < count; ++i) {
        if (!items[i].is<double>() || !std::isfinite(items[i].as<double>())) fieldError(key, what);
        // JSON numbers arrive as double and are narrowed to the array's element type.
        out[i] = static_cast<Number>(items[i].as<double>());
    }
    return true;
}

OverlaySnapshot readSnapshot(const std::string& path) {
    const std::optional<std::string> text = sound::readWholeFile(path);
    if (!text) throw std::runtime_error("Cannot read the snapshot file");
    sound::Value document;
    try {
        // A parse error is replaced by a single plain message; the parser's detail is not shown.
        document = sound::parseJson(*text);
    } catch (const sound::JsonError&) {
        throw std::runtime_error("The snapshot file is not valid JSON");
    }
    if (!document.is<sound::ValueMap>()) {
        throw std::runtime_error("The snapshot must be a JSON object");
    }
    const sound::ValueMap& map = document.as<sound::ValueMap>();

    OverlaySnapshot snapshot;
    if (const sound::Value* game = field(map, "game")) {
        if (!game->is<std::string>()) fieldError("game", "a text");
        snapshot.gameName = game->as<std::string>();
    }
    sound::RadarResult& result = snapshot.result;
    // The result is ignored here: a snapshot without "directions" simply keeps the default values.
    numbersField(map, "directions", result.directions);
    result.strongest = directionField(map, "strongest");
    result.strongestAbove = boolField(map, "strongestAbove");
    result.step = directionField(map, "step");
    result.stepAbove = boolField(map, "stepAbove");
    result.confidence = static_cast<float>(numberField(map, "confidence", 0.0));
    result.upperLevel = static_cast<float>(numberField(map, "upperLevel", 0.0));
    result.surround = boolField(map, "surround");
    result.height = boolField(map, "height");

    const bool left = numbersField(map, "leftSpectrum", snapshot.spectrum.left);
    const bool right = numbersField(map, "rightSpectrum", snapshot.spectrum.right);
    // Neither spectrum is allowed and only turns the spectrum off; exactly one of the two is an
    // error.
    if (left != right) {
        throw std::runtime_error("The snapshot needs both \"leftSpectrum\" and \"rightSpectrum\"");
    }
    snapshot.spectrumValid = left && right;
    return snapshot;
}

}  // namespace

int runOverlay(const std::vector<std::string>& words) {
    const CommandLine line(words, {"snapshot", "dpi"}, {});
    const std::string usage = "Usage: quorvane-cli overlay --snapshot FILE.json [--dpi N] OUT.png";
    line.expectPositional(1, usage);
    // --snapshot is parsed as an option but is required.
    if (!line.value("snapshot")) throw std::runtime_error(usage);
    const auto dpi = static_cast<std::uint32_t>(
        line.value("dpi") ? parseWholeNumber(*line.value("dpi"), 1, kMaxDpi,
                                             "--dpi takes a whole number from 1 to 960")
                          : sound::kOverlayBaseDpi);
    const OverlaySnapshot snapshot = readSnapshot(*line.value("snapshot"));

    const sound::OverlayPicture picture = sound::makeOverlayPicture(
        snapshot.gameName, snapshot.result, snapshot.spectrum, snapshot.spectrumValid);
    const std::int32_t width = sound::scaleForDpi(sound::kOverlayDesignWidth, dpi);
    const std::int32_t height = sound::scaleForDpi(sound::kOverlayDesignHeight, dpi);

    // Nothing is shown: the offscreen platform gives fonts and painting without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!sound::platform::ensureQtApplication()) {
        throw std::runtime_error("Cannot start the drawing system");
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent keeps the pixels outside the clip shape transparent in the PNG.
    image.fill(Qt::transparent);
    {
        // The painter lives in this block so that it has finished with the image before image.save
        // reads it.
        QPainter painter(&image);
        // The window's rounded shape: corner ellipse width / 14, outside it nothing is drawn.
        const double corner = static_cast<double>(width / 14) / 2.0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0.0, 0.0, width + 1, height + 1), corner, corner);
        painter.setClipPath(shape);
        sound::platform::paintDisplayList(painter, sound::drawOverlay(picture),
                                          sound::overlayPaintScale(width));
    }
    const std::string& out = line.positional()[0];
    // The path is converted from UTF-8 with its explicit length, so file names outside ASCII
    // survive.
    if (!image.save(QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())), "PNG")) {
        throw std::runtime_error("Cannot write the picture file");
    }
    std::printf("{\"width\":%d,\"height\":%d}\n", static_cast<int>(width),
                static_cast<int>(height));
    return 0;
}

#endif

}  // namespace cli
