#pragma once

// The sentences the print room reports: what the print service answered, and a
// PDF that could not be written. %1 and %2 are filled in with QString::arg.

#include "browser/common/Messages.h"

namespace browser::messages {

inline constexpr char16_t kNoPrinter[] = u"No printer is installed, so the page cannot be printed without a dialog.";
inline constexpr char16_t kPrintServiceUnavailable[] =
    u"The page cannot be printed on \"%1\": the print service cannot be reached: %2.";
inline constexpr char16_t kPrintServiceTimedOut[] =
    u"The page cannot be printed on \"%1\": the print service did not answer within %2 s.";
inline constexpr char16_t kPrinterNotFound[] = u"The page cannot be printed: there is no printer \"%1\" (%2).";
inline constexpr char16_t kPrinterPaused[] =
    u"the printer \"%1\" is paused (%2): the job waits in its queue until the printer is resumed.";
inline constexpr char16_t kPrinterRefusesJobs[] =
    u"The page cannot be printed on \"%1\": the printer is not accepting jobs (%2).";
inline constexpr char16_t kPrintJobRejected[] = u"The print service did not take the job for \"%1\": %2.";
inline constexpr char16_t kPrintFileNotWritten[] = u"The PDF could not be written to \"%1\": %2.";
inline constexpr char16_t kDefaultPrinter[] = u"the default printer";

}  // namespace browser::messages
