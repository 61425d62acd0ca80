#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QPrinter;

namespace browser {

using CupsOptionList = QList<QPair<QString, QString>>;

// The job options Qt's print and page-setup dialogs keep on the printer but hand
// over through no public call (pages per sheet, page set, server-side page ranges,
// the printer's own options): Qt 6 keeps them in the print engine's property
// 0xfe00 as a list of names and values. Empty when the printer has none.
CupsOptionList dialogCupsOptions(QPrinter& printer);
// Puts options back where the dialogs read them, so a dialog shows them again.
void setDialogCupsOptions(QPrinter& printer, const CupsOptionList& options);

}  // namespace browser
