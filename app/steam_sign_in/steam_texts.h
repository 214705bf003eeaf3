#pragma once

// The Persian texts of the Steam sign-in, in one place, and the page the loopback listener shows
// the browser. Words written with a zero-width non-joiner (U+200C) keep it: without it the letters
// join across the boundary and read wrong.

// Each text stands on one line as the user reads it.
// clang-format off
namespace quorvane::texts {

// The dialog.
inline constexpr char kSteamTitle[] = "ورود با Steam";
inline constexpr char kBrowserStep[] = "ورود Steam را در مرورگر کامل کن و به برنامه برگرد.";
inline constexpr char kSteamClose[] = "بستن";
inline constexpr char kCreateAccount[] = "ساخت حساب";
inline constexpr char kHaveAccount[] = "حساب دارم";
inline constexpr char kSteamMobileNumber[] = "شمارهٔ موبایل";
inline constexpr char kSteamSmsCode[] = "کد پیامک";
inline constexpr char kSteamChangeNumber[] = "تغییر شماره یا دریافت دوبارهٔ کد";
inline constexpr char kSendConfirmationCode[] = "ارسال کد تأیید";
inline constexpr char kLinkAndSignIn[] = "اتصال و ورود";
inline constexpr char kRegisterAndSignIn[] = "ثبت‌نام و ورود";

// The browser step's failures.
inline constexpr char kBrowserNotOpened[] = "باز کردن مرورگر ممکن نشد.";
inline constexpr char kSteamTimedOut[] = "مهلت ورود تمام شد. دوباره با Steam وارد شو.";
inline constexpr char kSteamRefused[] = "Steam ورود را تأیید نکرد. دوباره تلاش کن.";
inline constexpr char kSteamUnreachable[] = "اتصال به سرویس ورود Steam ممکن نشد.";

// The service's answers outside 2xx, by status (409 by the chosen segment).
inline constexpr char kNumberRegistered[] = "این شماره قبلاً ثبت شده است. «حساب دارم» را انتخاب کن.";
inline constexpr char kAlreadyLinked[] = "این حساب یا Steam از قبل به حساب دیگری متصل است.";
inline constexpr char kSteamDetailsRefused[] = "کد یا اطلاعات ورود معتبر نیست یا مهلت ورود تمام شده است.";
inline constexpr char kTooManyAttempts[] = "تعداد تلاش‌ها زیاد است. کمی بعد دوباره امتحان کن.";
inline constexpr char kSteamServiceFailed[] = "سرویس ورود پاسخ نداد. دوباره تلاش کن.";

// The account step's own checks and its other failures.
inline constexpr char kSteamEnterMobileNumber[] = "شمارهٔ موبایل را با ۰۹ و به‌صورت ۱۱ رقمی وارد کن.";
inline constexpr char kSteamEnterSmsCode[] = "کد پنج‌رقمی پیامک را وارد کن.";
inline constexpr char kSteamAccountUnreachable[] = "ارتباط با حساب کوروین برقرار نشد.";

// The page the listener answers a sign-in's return with: three lines, no line feed at the end.
inline constexpr char kReturnPage[] =
    "<!doctype html><html lang=\"fa\" dir=\"rtl\"><meta charset=\"utf-8\">\n"
    "<title>Quorvane</title><body style=\"color:#fff;background:#10131a;font:18px Tahoma,sans-serif;padding:3rem\">\n"
    "<p>برای ادامه به برنامهٔ کوروین برگرد.</p></body></html>";

}  // namespace quorvane::texts
// clang-format on
