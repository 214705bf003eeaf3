#pragma once

// The Persian texts of the game profiles, presets, radar and spectrum panels, in one place. Words
// written with a zero-width non-joiner (U+200C) keep it: without it the letters join across the
// boundary and read wrong.

// Each text stands on one line as the user reads it.
// clang-format off
namespace quorvane::texts {

// The game profiles panel.
inline constexpr char kCompetitiveProfiles[] = "پروفایل‌های رقابتی";
inline constexpr char kNaturalStereo[] = "استریوی طبیعی";

// The presets panel and its save dialog.
inline constexpr char kPresets[] = "پریست‌ها";
inline constexpr char kSaveCurrentSettings[] = "ذخیرهٔ تنظیمات فعلی";
inline constexpr char kDeletePreset[] = "حذف پریست";
inline constexpr char kSavePreset[] = "ذخیرهٔ پریست";
inline constexpr char kPresetName[] = "نام پریست";
inline constexpr char kCancel[] = "انصراف";
inline constexpr char kSave[] = "ذخیره";

// Directions, by index: 0 front, clockwise to 7 front left, 8 overhead.
inline constexpr const char* kDirectionNames[] = {"روبه‌رو", "جلو راست", "راست", "عقب راست", "پشت", "عقب چپ", "چپ", "جلو چپ", "بالای سر"};
inline constexpr char kAbovePrefix[] = "بالا · ";

// The radar panel.
inline constexpr char kGameSoundRadar[] = "رادار صدای بازی";
inline constexpr char kOpenSupportedGame[] = "یک بازی پشتیبانی‌شده باز کن.";
inline constexpr char kHeightChannels[] = "سه‌بعدی · کانال‌های ارتفاع بازی";
inline constexpr char kSurroundActive[] = "فراگیر · رادار هشت‌جهته فعال است";
inline constexpr char kCaptureUnavailable[] = "دریافت مستقیم صدا در دسترس نیست.";
inline constexpr char kGameOutputStereo[] = "خروجی بازی در ویندوز استریو است.";
inline constexpr char kReceivedStereo[] = "سیگنال دریافتی استریو است.";
inline constexpr char kNoDirectionalSignal[] = "خروجی چندکاناله است. هنوز سیگنال جهت‌دار از بازی دریافت نشده.";
inline constexpr char kWaitingForGameSound[] = "در انتظار صدای بازی…";
inline constexpr char kSetUpEightDirections[] = "راه‌اندازی هشت جهت";
inline constexpr char kDominantUnclear[] = "جهت غالب مشخص نیست";
inline constexpr char kDominantPrefix[] = "جهت غالب · ";
inline constexpr char kPossibleFootstep[] = "صدای پای احتمالی";
inline constexpr char kPossibleFootstepPrefix[] = "صدای پای احتمالی · ";
inline constexpr char kAboveSound[] = "بالا · صدا";
inline constexpr char kAboveNoData[] = "بالا · بدون داده";
inline constexpr char kAboveQuiet[] = "بالا · آرام";
inline constexpr char kBelowNoData[] = "پایین · بدون داده";
inline constexpr char kShowRadarOverGame[] = "نمایش رادار روی بازی";
inline constexpr char kOverlayModes[] = "برای حالت پنجره‌ای یا تمام‌صفحهٔ بدون حاشیه";
inline constexpr char kScreenCorner[] = "گوشهٔ نمایشگر";
inline constexpr const char* kCornerNames[] = {"بالا راست", "بالا چپ", "پایین راست", "پایین چپ"};
inline constexpr char kOpacity[] = "وضوح";
inline constexpr char kPercentSign[] = "٪";
inline constexpr char kRadarSourceNote[] = "منبع رادار و تشخیص قدم، صدای خود بازی است.";

// The radar's set-up dialog.
inline constexpr char kRadarSetupTitle[] = "راه‌اندازی رادار هشت‌جهته";
inline constexpr const char* kRadarSetupSteps[] = {
"۱. در بخش بلندگوهای ویندوز، خروجی سازگار را انتخاب کن و در Configure روی 7.1 Surround بگذار.",
"۲. اگر چند خروجی داری، در میکسر ویندوز همین دستگاه را فقط برای بازی انتخاب کن. دستگاه پخش تاک را می‌توانی جدا بگذاری.",
"۳. در تنظیمات صوتی بازی، اگر گزینهٔ بلندگو یا صدای فراگیر وجود دارد آن را فعال کن و بازی را دوباره باز کن.",
"اگر Configure فقط Stereo دارد، برای جهت‌یابی واقعی به خروجی فیزیکی یا مجازی سازگار با صدای چندکاناله نیاز داری.",
"برای شنیدن خروجی مجازی روی هدفون، در «مسیر صدای ویندوز» همان دستگاه را به‌عنوان ورودی مجازی و هدفون را به‌عنوان خروجی فیزیکی انتخاب کن و پردازش را شروع کن.",
"جهت بالا با کانال‌های ارتفاع فعال می‌شود. مسیر ضبط صدای بازی در ویندوز کانال پایین را ارائه نمی‌دهد.",
};
inline constexpr char kClose[] = "بستن";
inline constexpr char kAppMixer[] = "میکسر برنامه‌ها";
inline constexpr char kSpeakerSetup[] = "تنظیم بلندگوها";

// The spectrum panel.
inline constexpr char kSelectedRouteSource[] = "منبع · مسیر صدای انتخابی";
inline constexpr char kLeft[] = "چپ";
inline constexpr char kRight[] = "راست";
inline constexpr char kCentre[] = "مرکز";
inline constexpr char kSides[] = "کناره‌ها";
inline constexpr char kStereoUnit[] = "RMS · dBFS";
inline constexpr char kSpectrumUnit[] = "پیک هر باند · dBFS";
inline constexpr char kGameCaptureUnavailable[] = "دریافت مستقیم صدای بازی در این سیستم در دسترس نیست.";
inline constexpr char kWaitingForSample[] = "در انتظار نمونهٔ صوتی…";
inline constexpr char kPlayForAnalysis[] = "برای تحلیل زنده، یک بازی پشتیبانی‌شده یا نمونهٔ صوتی پخش کن.";

}  // namespace quorvane::texts
// clang-format on
