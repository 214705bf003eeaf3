#pragma once

#include <QString>
#include <QStringList>

// The Persian words that are written with a zero-width non-joiner (U+200C) inside. Written without
// it their letters join across the boundary and the word reads wrong, so no text table of the app
// may hold one of them in that unjoined form.
namespace quorvane::testing {

inline constexpr const char* kJoinedPersianWords[] = {
    "ارتفاع‌های",   "اعلان‌ها",
    "اعلان‌های",     "افکت‌ها",
    "انتخاب‌شده",   "برنامه‌ها",
    "به‌روز",           "به‌روزرسانی",
    "به‌صورت",         "به‌عنوان",
    "تازه‌سازی",     "تلاش‌ها",
    "تمام‌صفحهٔ",   "توانایی‌ها",
    "ثبت‌نام",         "جهت‌دار",
    "جهت‌یابی",       "درخواست‌ها",
    "دستگاه‌ها",     "دستگاه‌های",
    "راه‌اندازی",   "روبه‌رو",
    "سه‌بعدی",         "طلسم‌ها",
    "فرکانس‌های",   "قدم‌ها",
    "قطع‌شده",         "می‌توانی",
    "می‌شود",           "نسخه‌ای",
    "نصب‌شده",         "نصب‌کننده",
    "نصب‌کنندهٔ",   "نمی‌دهد",
    "هشت‌جهته",       "پایین‌تر",
    "پروفایل‌های", "پریست‌ها",
    "پس‌زمینه",       "پشتیبانی‌شده",
    "پنج‌رقمی",       "پنجره‌ای",
    "پیش‌تقویت",     "پیش‌فرض",
    "کانال‌های",     "کناره‌ها"};

// The words of kJoinedPersianWords as they read without their non-joiner.
inline QStringList unjoinedPersianWords() {
    QStringList words;
    for (const char* word : kJoinedPersianWords)
        words.append(QString::fromUtf8(word).remove(QChar(0x200C)));
    return words;
}

// The first of those unjoined forms that source holds, or an empty text when it holds none.
inline QString firstUnjoinedWord(const QString& source) {
    for (const QString& word : unjoinedPersianWords()) {
        if (source.contains(word)) return word;
    }
    return {};
}

}  // namespace quorvane::testing
