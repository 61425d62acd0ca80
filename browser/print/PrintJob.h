#pragma once

#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QPair>
#include <QString>

class QPageSize;

namespace browser {

// Job options as the print service names them (IPP's), name and value, in order.
using PrintOptions = QList<QPair<QString, QString>>;

// What the person chose for one print: in the print dialog, or the kept page
// setup alone for a print without one.
struct PrintChoices {
    enum class Sides { PrinterDefault, OneSided, LongEdge, ShortEdge, ByOrientation };
    enum class Colour { PrinterDefault, Colour, Monochrome };

    QString printer;  // empty: the service's default printer
    QString title;
    int copies = 1;
    bool collate = true;
    Sides sides = Sides::PrinterDefault;
    Colour colour = Colour::PrinterDefault;
    QPageLayout layout;   // paper, orientation and margins the page is written on
    QPageRanges ranges;   // the dialog's range of pages; empty: all
    bool toFile = false;  // "Print to File": the PDF goes to file, not to a printer
    QString file;
    PrintOptions kept;    // the page setup's options that only the service applies (pages per sheet)
    PrintOptions dialog;  // what the print dialog keeps on the printer besides (see DialogChoices.h)
    // The print dialog's own page setup was shown, starting from the kept one:
    // its pages per sheet are the person's, one included.
    bool pageSetupInDialog = false;
};

// One print as it goes out: what the engine writes, where it goes, and with
// which options.
struct PrintJob {
    QString printer;  // empty: the service's default printer
    QString title;
    QPageLayout layout;
    QPageRanges ranges;  // the engine writes only these pages; empty: all
    bool toFile = false;
    QString file;
    PrintOptions options;  // every option the service gets, in the order it gets them
};

// The one place a print's choices become its job and the service's options:
// copies, sides, colour, paper ("media"), then the page setup's options with the
// dialog's over them (its printer's colour model over the colour), and landscape
// for pages per sheet of a landscape layout. Pages chosen anywhere are written by
// the engine alone, so the service is never asked to pick among them again.
PrintJob jobFor(const PrintChoices& choices);

// The paper as IPP's "media" names it (PWG 5101.1: "iso_a4_210x297mm",
// "na_letter_8.5x11in", "custom_…" for a size no standard has); empty for none.
QString mediaName(const QPageSize& size);

}  // namespace browser
