#pragma once

namespace quorvane::testing {

// Persian words as they read without their zero-width non-joiner (U+200C): none of them may stand
// in the program's texts, which write each with the non-joiner inside.
// clang-format off
inline constexpr const char* kUnjoinedWords[] = {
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
