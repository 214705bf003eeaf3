#pragma once

// The Persian words that are written with a zero-width non-joiner (U+200C), in the form they take
// without it: no text table of the app may hold one of these.
namespace quorvane::testing {

// clang-format off
inline constexpr const char* kUnjoinedPersianWords[] = {
    "ارتفاعهای",  "اعلانها",    "اعلانهای",  "افکتها",      "انتخابشده", "برنامهها",
    "بهروز",      "بهروزرسانی", "بهصورت",    "بهعنوان",     "تازهسازی",  "تلاشها",
    "تمامصفحهٔ",   "تواناییها",  "ثبتنام",    "جهتدار",      "جهتیابی",   "درخواستها",
    "دستگاهها",   "دستگاههای",  "راهاندازی", "روبهرو",      "سهبعدی",    "طلسمها",
    "فرکانسهای",  "قدمها",      "قطعشده",    "میتوانی",     "میشود",     "نسخهای",
    "نصبشده",     "نصبکننده",   "نصبکنندهٔ",  "نمیدهد",      "هشتجهته",   "پایینتر",
    "پروفایلهای", "پریستها",    "پسزمینه",   "پشتیبانیشده", "پنجرقمی",   "پنجرهای",
    "پیشتقویت",   "پیشفرض",     "کانالهای",  "کنارهها"};
// clang-format on

}  // namespace quorvane::testing
