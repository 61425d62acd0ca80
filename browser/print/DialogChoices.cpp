#include "browser/print/DialogChoices.h"

#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QRadioButton>
#include <QStringList>
#include <QVariant>

namespace browser {

namespace {

// Qt's own name for it is private (PPK_CupsOptions); its value is fixed in Qt 6.
constexpr auto kCupsOptionsKey = static_cast<QPrintEngine::PrintEnginePropertyKey>(0xfe00);

PrintChoices::Sides sides(QPrinter::DuplexMode duplex)
{
    switch (duplex) {
    case QPrinter::DuplexNone: return PrintChoices::Sides::OneSided;
    case QPrinter::DuplexLongSide: return PrintChoices::Sides::LongEdge;
    case QPrinter::DuplexShortSide: return PrintChoices::Sides::ShortEdge;
    case QPrinter::DuplexAuto: break;
    }
    return PrintChoices::Sides::ByOrientation;
}

// For a printer of the print service, both Qt 6.4 and 6.8 hide the dialog's own
// Color/Grayscale choice and leave colorMode() at Color whatever it shows: only
// the printer's colour model (the Advanced tab's, among the CUPS options) and
// its model "Gray" reach colorMode(). The hidden choice still holds what was
// set there, and starts at colorMode().
PrintChoices::Colour colour(QPrintDialog& dialog)
{
    const auto* grey = dialog.findChild<QRadioButton*>(QStringLiteral("grayscale"));
    const bool chosen = dialog.printer()->colorMode() == QPrinter::GrayScale || (grey && grey->isChecked());
    return chosen ? PrintChoices::Colour::Monochrome : PrintChoices::Colour::Colour;
}

}  // namespace

PrintOptions dialogCupsOptions(QPrinter& printer)
{
    PrintOptions options;
    if (!printer.printEngine()) return options;
    const QStringList flat = printer.printEngine()->property(kCupsOptionsKey).toStringList();
    for (qsizetype i = 0; i + 1 < flat.size(); i += 2) options.append({flat.at(i), flat.at(i + 1)});
    return options;
}

void setDialogCupsOptions(QPrinter& printer, const PrintOptions& options)
{
    if (!printer.printEngine()) return;
    QStringList flat;
    for (const auto& [name, value] : options) flat << name << value;
    printer.printEngine()->setProperty(kCupsOptionsKey, flat);
}

PrintChoices dialogChoices(QPrintDialog& dialog, const QPageLayout& keptLayout, const PrintOptions& kept,
                           bool pageSetupShown)
{
    QPrinter& printer = *dialog.printer();
    PrintChoices choices;
    choices.printer = printer.printerName();
    choices.copies = printer.copyCount();
    choices.collate = printer.collateCopies();
    choices.sides = sides(printer.duplex());
    choices.colour = colour(dialog);
    choices.layout = pageSetupShown ? printer.pageLayout() : keptLayout;
    if (printer.printRange() == QPrinter::PageRange) choices.ranges = printer.pageRanges();
    choices.toFile = printer.outputFormat() == QPrinter::PdfFormat;
    choices.file = printer.outputFileName();
    choices.kept = kept;
    choices.dialog = dialogCupsOptions(printer);
    choices.pageSetupInDialog = pageSetupShown;
    return choices;
}

}  // namespace browser
