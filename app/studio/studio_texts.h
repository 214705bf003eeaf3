#pragma once

// The Persian texts of the studio controller, in one place. Words written with a zero-width
// non-joiner (U+200C) keep it: without it the letters join across the boundary and read wrong.

// Each text stands on one line as the user reads it.
// clang-format off
namespace quorvane::texts {

// Device kinds: the label and the advice shown for the selected output and every device row.
inline constexpr char kHeadphonesLabel[] = "هدفون";
inline constexpr char kHeadphonesAdvice[] = "استریوی طبیعی برای حفظ جهت صدا و تقویت ملایم جزئیات.";
inline constexpr char kSpeakersLabel[] = "بلندگو";
inline constexpr char kSpeakersAdvice[] = "کاهش بیس عمیق و تأکید ملایم بر وضوح در حجم کم.";
inline constexpr char kDisplayLabel[] = "نمایشگر / HDMI";
inline constexpr char kDisplayAdvice[] = "کاهش فرکانس‌های پایین برای بلندگوهای کوچک نمایشگر.";
inline constexpr char kBluetoothLabel[] = "بلوتوث";
inline constexpr char kBluetoothAdvice[] = "تقویت ملایم و محدودکنندهٔ فعال. برای بازی، خروجی استریو را انتخاب کن.";
inline constexpr char kMicrophoneLabel[] = "ورودی ضبط";
inline constexpr char kOtherLabel[] = "دستگاه صوتی";
// Shared by recording inputs and other devices.
inline constexpr char kGeneralAdvice[] = "پروفایل اصلی با محدودکنندهٔ پیک و تنظیم دستی قابل استفاده است.";

// What is playing.
inline constexpr char kStudioSampleLabel[] = "نمونهٔ استودیو";
inline constexpr char kMicrophoneMonitorLabel[] = "پایش میکروفون";
inline constexpr char kWindowsSoundLabel[] = "صدای ویندوز";

// Errors under the transport buttons.
inline constexpr char kDevicesUnavailable[] = "فهرست دستگاه‌های صدا در دسترس نیست";
inline constexpr char kOutputUnavailable[] = "خروجی انتخاب‌شده در دسترس نیست. خروجی دیگری انتخاب کن.";
inline constexpr char kNoMicrophone[] = "برای شنیدن ورودی، یک میکروفون فعال انتخاب کن.";
inline constexpr char kSeparateDevices[] = "ورودی مجازی و خروجی فیزیکیِ جداگانه را انتخاب کن";
inline constexpr char kEngineStartFailed[] = "راه‌اندازی موتور صدا ممکن نشد";
inline constexpr char kEngineConnectionLost[] = "ارتباط با موتور صدا قطع شد";

// Notices under the routing buttons.
inline constexpr char kDefaultDeviceUpdated[] = "دستگاه پیش‌فرض ویندوز به‌روز شد.";
inline constexpr char kDefaultDeviceNotChanged[] = "تغییر مستقیم ممکن نبود. از تنظیمات صدای ویندوز انتخاب کن.";
inline constexpr char kOpenSoundSettingsYourself[] = "در ویندوز به تنظیمات System → Sound برو.";

// The game profiles: a one-line summary and a set-up tip each.
inline constexpr char kWarzoneSummary[] = "تفکیک قدم‌ها در درگیری";
inline constexpr char kWarzoneTip[] = "با خروجی هدفون شروع کن و موسیقی بازی را پایین بیاور. اگر حالت هدفون فضایی بازی را فعال کردی، صدای فضایی ویندوز و هدفون را همزمان فعال نکن. یک مسیر ثابت با سطوح و ارتفاع‌های مختلف را با صدای خام مقایسه کن.";
inline constexpr char kCs2Summary[] = "قدم، تعویض خشاب و جهت صدا";
inline constexpr char kCs2Tip[] = "در CS2 از EQ متعادل بازی شروع کن تا دو EQ روی هم اعمال نشوند. در یک نقشهٔ تمرینی، قدم و تعویض خشاب در دو سمت و دو طبقه را با صدای خام مقایسه کن.";
inline constexpr char kDota2Summary[] = "وضوح طلسم‌ها و اعلان‌های نبرد";
inline constexpr char kDota2Tip[] = "موسیقی را پایین‌تر از افکت‌ها و اعلان‌های ضروری قرار بده. در Demo Hero یا بازپخش نبرد تیمی، شروع طلسم و اعلان‌ها را بدون بالا بردن صدای کل بسنج.";
inline constexpr char kDeadlockSummary[] = "حرکت، فرود و شروع توانایی‌ها";
inline constexpr char kDeadlockTip[] = "در محیط تمرین، قدم‌ها، فرود و شروع توانایی‌ها را از چند جهت امتحان کن. برای حفظ جهت، پهنای استریو را روی ۱۰۰٪ بگذار و فقط یک لایهٔ صدای فضایی فعال کن.";

// The studio page's header and the routing panel.
inline constexpr char kSendToTray[] = "فرستادن به سینی ویندوز";
inline constexpr char kRoutingHint[] = "در تنظیمات صدای ویندوز، پخش برنامه‌ها را به یک خروجی مجازی نصب‌شده بفرست و هدفون یا بلندگو را اینجا به‌عنوان خروجی انتخاب کن.";
inline constexpr char kVirtualInputField[] = "ورودی مجازی";
inline constexpr char kPhysicalOutputField[] = "خروجی فیزیکی";
inline constexpr char kMicrophoneField[] = "میکروفون / ورودی ضبط";
inline constexpr char kChooseVirtualOutput[] = "انتخاب خروجی مجازی…";
inline constexpr char kWindowsDefault[] = "پیش‌فرض ویندوز";
inline constexpr char kDefaultSuffix[] = " • پیش‌فرض";
inline constexpr char kDeviceTuningTitle[] = "تنظیم خودکار خروجی · ";
inline constexpr char kAllDevicesTitle[] = "همهٔ دستگاه‌ها (";
inline constexpr char kStateReady[] = "آماده";
inline constexpr char kStateDisabled[] = "غیرفعال";
inline constexpr char kStateNotPresent[] = "در دسترس نیست";
inline constexpr char kStateUnplugged[] = "قطع‌شده";
inline constexpr char kStateUnknown[] = "نامشخص";
inline constexpr char kRefreshDevices[] = "تازه‌سازی دستگاه‌ها";
inline constexpr char kStartWindowsSound[] = "شروع پردازش صدای ویندوز";
inline constexpr char kMicrophoneTest[] = "آزمایش میکروفون";
inline constexpr char kWindowsDefaultOutput[] = "خروجی پیش‌فرض ویندوز";
inline constexpr char kWindowsDefaultMicrophone[] = "میکروفون پیش‌فرض ویندوز";
inline constexpr char kWindowsSoundSettings[] = "تنظیمات صدای ویندوز";
inline constexpr char kMicrophoneTestText[] = "برای جلوگیری از بازخورد صوتی، از هدفون استفاده کن. صدای میکروفون فقط روی خروجی انتخابی پخش می‌شود.";
inline constexpr char kCancel[] = "انصراف";
inline constexpr char kStart[] = "شروع";

}  // namespace quorvane::texts
// clang-format on
