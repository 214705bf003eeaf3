#pragma once

// The Persian texts of the update button and dialog, in one place. Words written with a zero-width
// non-joiner (U+200C) keep it: without it the letters join across the boundary and read wrong.

// clang-format off
namespace quorvane::texts {

inline constexpr char kUpdateTitle[] = "به‌روزرسانی برنامه";  // the dialog's title and the button's tooltip
// Two spaces, then the program's own version.
inline constexpr char kInstalledVersion[] = "نسخهٔ نصب‌شده  ";
inline constexpr char kShareUsageTitle[] = "آمار نصب اختیاری";
inline constexpr char kShareUsageSubtitle[] = "فقط شناسهٔ تصادفی نصب و نسخهٔ برنامه ارسال می‌شود.";
inline constexpr char kAutoUpdateTitle[] = "به‌روزرسانی خودکار";
inline constexpr char kAutoUpdateSubtitle[] = "نصب پس از توقف پخش انجام می‌شود.";
inline constexpr char kUpdatesUnsupported[] = "این گزینه در نسخه‌ای که با نصب‌کنندهٔ رسمی نصب شده فعال است.";
inline constexpr char kClose[] = "بستن";
inline constexpr char kInstallNow[] = "الان نصب کن";
inline constexpr char kCheckVersion[] = "بررسی نسخه";

// The status line, by the updater's state.
inline constexpr char kUpdateIdle[] = "بررسی خودکار در پس‌زمینه انجام می‌شود.";
inline constexpr char kUpdateChecking[] = "در حال بررسی کانال انتشار";
inline constexpr char kUpdateDownloadingBefore[] = "دریافت نسخهٔ ";  // then the version, " · ", N, "٪"
inline constexpr char kUpdatePercent[] = "٪";
inline constexpr char kUpdateReadyBefore[] = "نسخهٔ ";  // then the version, then kUpdateReadyAfter
inline constexpr char kUpdateReadyAfter[] = " تأیید و آمادهٔ نصب است.";
inline constexpr char kUpdateInstalling[] = "در حال راه‌اندازی نصب‌کننده";
inline constexpr char kUpdateCurrent[] = "آخرین نسخه نصب است.";
inline constexpr char kUpdateFailed[] = "دریافت یا اعتبارسنجی نسخه انجام نشد.";

}  // namespace quorvane::texts
// clang-format on
