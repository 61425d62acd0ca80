#include "browser/print/DialogChoices.h"

#include <QPrintEngine>
#include <QPrinter>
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

PrintChoices dialogChoices(QPrinter& printer, const PrintOptions& kept)
{
    PrintChoices choices;
    choices.printer = printer.printerName();
    choices.copies = printer.copyCount();
    choices.collate = printer.collateCopies();
    choices.sides = sides(printer.duplex());
    choices.colour =
        printer.colorMode() == QPrinter::Color ? PrintChoices::Colour::Colour : PrintChoices::Colour::Monochrome;
    choices.layout = printer.pageLayout();
    if (printer.printRange() == QPrinter::PageRange) choices.ranges = printer.pageRanges();
    choices.toFile = printer.outputFormat() == QPrinter::PdfFormat;
    choices.file = printer.outputFileName();
    choices.kept = kept;
    choices.dialog = dialogCupsOptions(printer);
    return choices;
}

}  // namespace browser
