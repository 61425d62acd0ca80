#include "browser/print/DialogChoices.h"

#include <QComboBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QRadioButton>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <iterator>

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

QString valueOf(const PrintOptions& options, const QString& name)
{
    for (const auto& [key, value] : options) {
        if (key == name) return value;
    }
    return {};
}

// Picks the item whose value is the position of value in values: the page-setup
// dialog's items hold Qt's own numbering of them, in the order listed here.
template <typename T, std::size_t N>
void choose(QComboBox* combo, const T (&values)[N], const QString& value)
{
    if (!combo || value.isEmpty()) return;
    const auto* const at = std::find(std::begin(values), std::end(values), value);
    if (at == std::end(values)) return;
    const int wanted = static_cast<int>(at - std::begin(values));
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        if (combo->itemData(i).toInt(&ok) == wanted && ok) {
            combo->setCurrentIndex(i);
            return;
        }
    }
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

PrintChoices dialogChoices(QPrintDialog& dialog, const PrintOptions& kept)
{
    QPrinter& printer = *dialog.printer();
    PrintChoices choices;
    choices.printer = printer.printerName();
    choices.copies = printer.copyCount();
    choices.collate = printer.collateCopies();
    choices.sides = sides(printer.duplex());
    choices.colour = colour(dialog);
    choices.layout = printer.pageLayout();
    if (printer.printRange() == QPrinter::PageRange) choices.ranges = printer.pageRanges();
    choices.toFile = printer.outputFormat() == QPrinter::PdfFormat;
    choices.file = printer.outputFileName();
    choices.kept = kept;
    choices.dialog = dialogCupsOptions(printer);
    return choices;
}

void showKeptPerSheet(QPageSetupDialog& dialog, const PrintOptions& kept)
{
    // Qt's QCUPSSupport::PagesPerSheet and PagesPerSheetLayout, as the service names them.
    static const QLatin1String perSheet[] = {QLatin1String("1"), QLatin1String("2"), QLatin1String("4"),
                                             QLatin1String("6"), QLatin1String("9"), QLatin1String("16")};
    static const QLatin1String layouts[] = {QLatin1String("lrtb"), QLatin1String("lrbt"), QLatin1String("rltb"),
                                            QLatin1String("rlbt"), QLatin1String("btlr"), QLatin1String("btrl"),
                                            QLatin1String("tblr"), QLatin1String("tbrl")};
    choose(dialog.findChild<QComboBox*>(QStringLiteral("pagesPerSheetCombo")), perSheet,
           valueOf(kept, QStringLiteral("number-up")));
    choose(dialog.findChild<QComboBox*>(QStringLiteral("pagesPerSheetLayoutCombo")), layouts,
           valueOf(kept, QStringLiteral("number-up-layout")));
}

}  // namespace browser
