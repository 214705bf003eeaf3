#pragma once

// The Persian texts of the sound workspace, in one place. Words written with a zero-width
// non-joiner (U+200C) keep it: without it the letters join across the boundary and read wrong.

// Each text stands on one line as the user reads it.
// clang-format off
namespace quorvane::texts {

// The editor panel.
inline constexpr char kDeskTitle[] = "میز تنظیم صدا";
inline constexpr char kRawSound[] = "صدای خام";
inline constexpr char kRawSoundShortcut[] = "Ctrl + B";
inline constexpr char kSlotA[] = "A";
inline constexpr char kSlotB[] = "B";
inline constexpr char kEqualizerView[] = "منحنی EQ";
inline constexpr char kSpectrumView[] = "طیف زنده";
inline constexpr char kStereoView[] = "فضای استریو";
inline constexpr char kRadarView[] = "رادار بازی";
inline constexpr char kPreamp[] = "پیش‌تقویت";
inline constexpr char kStereoWidth[] = "پهنای استریو";
inline constexpr char kPercent[] = "٪";
inline constexpr char kPeakLimiter[] = "محدودکنندهٔ پیک";
inline constexpr char kPeakLimiterCeiling[] = "−1 dBFS";

// The transport panel.
inline constexpr char kStop[] = "توقف";
inline constexpr char kHearSample[] = "شنیدن نمونه";
inline constexpr char kOpenWav[] = "باز کردن WAV";
inline constexpr char kWindowsSoundPath[] = "مسیر صدای ویندوز";
inline constexpr char kReadyToPlay[] = "آمادهٔ پخش";

}  // namespace quorvane::texts
// clang-format on
