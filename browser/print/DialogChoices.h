#pragma once

#include "browser/print/PrintJob.h"

class QPrintDialog;
class QPrinter;

namespace browser {

// The job options Qt's print and page-setup dialogs keep on the printer but hand
// over through no public call (pages per sheet, page set, server-side page ranges,
// the printer's own options): Qt 6 keeps them in the print engine's property
// 0xfe00 as a list of names and values. Empty when the printer has none.
PrintOptions dialogCupsOptions(QPrinter& printer);
// Puts options back where the dialogs read them, so a dialog shows them again.
void setDialogCupsOptions(QPrinter& printer, const PrintOptions& options);

// What the accepted print dialog left on its printer, over the page setup's kept
// options; the title is the caller's. The paper, orientation and margins are the
// dialog's when its page setup was shown (KeptPageSetup::shown()), keptLayout
// otherwise. Read before the dialog goes: its colour choice for a printer of the
// print service stays in the dialog (see the .cpp).
PrintChoices dialogChoices(QPrintDialog& dialog, const QPageLayout& keptLayout, const PrintOptions& kept,
                           bool pageSetupShown);

}  // namespace browser
