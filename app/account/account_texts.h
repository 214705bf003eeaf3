#pragma once

// The Persian texts of the account session and the sign-in gate, in one place. Words written with
// a zero-width non-joiner (U+200C) keep it: without it the letters join across the boundary and
// read wrong.

// Each text stands on one line as the user reads it.
// clang-format off
namespace quorvane::texts {

// The account session's messages in the sign-in screens' error line.
inline constexpr char kWrongDetails[] = "اطلاعات ورود یا کد صحیح نیست.";
inline constexpr char kAccountUnavailable[] = "ورود به این حساب در دسترس نیست.";
inline constexpr char kTooManyRequests[] = "تعداد درخواست‌ها زیاد است. کمی بعد دوباره امتحان کن.";
inline constexpr char kServiceUnavailable[] = "سرویس ورود در دسترس نیست. دوباره تلاش کن.";
inline constexpr char kConnectionFailed[] = "ارتباط با حساب کوروین برقرار نشد.";
inline constexpr char kRestoreRetry[] = "برای بازیابی نشست به اینترنت وصل شو یا دوباره وارد شو.";
inline constexpr char kRestoreFailed[] = "بازیابی نشست ممکن نبود. دوباره وارد شو.";

// The sign-in card.
inline constexpr char kChecking[] = "در حال بررسی حساب کوروین…";
inline constexpr char kSignInHeading[] = "با حساب کوروین وارد شو";
inline constexpr char kMobileNumber[] = "شماره موبایل";
inline constexpr char kEmail[] = "ایمیل";
inline constexpr char kSmsCode[] = "کد پیامک";
inline constexpr char kPassword[] = "رمز عبور";
inline constexpr char kConnecting[] = "در حال ارتباط…";
inline constexpr char kSignIn[] = "ورود";
inline constexpr char kGetCode[] = "دریافت کد ورود";
inline constexpr char kSteamSignIn[] = "ورود یا ثبت‌نام با Steam";
inline constexpr char kChangeNumber[] = "تغییر شماره یا ارسال کد تازه";
inline constexpr char kWebAccount[] = "ساخت یا بازیابی حساب در سایت";

// The sign-in card's own checks.
inline constexpr char kEnterMobileNumber[] = "شماره موبایل ۱۱ رقمی را با ۰۹ وارد کن.";
inline constexpr char kEnterSmsCode[] = "کد پنج‌رقمی پیامک را وارد کن.";
inline constexpr char kEnterEmailAndPassword[] = "ایمیل و رمز عبور حساب را وارد کن.";

// Signing out, from the studio page's header.
inline constexpr char kSignOutTooltip[] = "خروج از حساب کوروین";
inline constexpr char kSignOutTitle[] = "خروج از حساب";
inline constexpr char kSignOutText[] = "با خروج از حساب، پخش و پردازش صدا متوقف می‌شود.";
inline constexpr char kBack[] = "بازگشت";
inline constexpr char kSignOut[] = "خروج";

}  // namespace quorvane::texts
// clang-format on
