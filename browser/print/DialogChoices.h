#pragma once

#include "browser/print/PrintJob.h"

class QPageSetupDialog;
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
// options; the title is the caller's. Read before the dialog goes: its colour
// choice for a printer of the print service stays in the dialog (see the .cpp).
PrintChoices dialogChoices(QPrintDialog& dialog, const PrintOptions& kept);

// Shows the kept pages per sheet and their order in the page-setup dialog, which
// otherwise starts at one per sheet whatever its printer holds.
void showKeptPerSheet(QPageSetupDialog& dialog, const PrintOptions& kept);

}  // namespace browser
