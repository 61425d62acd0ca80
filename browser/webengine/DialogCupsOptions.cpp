/*
 * Reads and writes the CUPS options in a printer's print engine as one flat string list, name and
 * value alternating; a printer without an engine reads as empty and ignores writes.
 */
#include "browser/webengine/DialogCupsOptions.h"

#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <QVariant>

namespace browser {

namespace {

// Qt's own name for it is private (PPK_CupsOptions); its value is fixed in Qt 6.
constexpr auto kCupsOptionsKey = static_cast<QPrintEngine::PrintEnginePropertyKey>(0xfe00);

}  // namespace

CupsOptionList dialogCupsOptions(QPrinter& printer)
{
    CupsOptionList options;
    if (!printer.printEngine()) return options;
    const QStringList flat = printer.printEngine()->property(kCupsOptionsKey).toStringList();
    // A last name without a value is dropped: five strings give two pairs.
    for (qsizetype i = 0; i + 1 < flat.size(); i += 2) options.append({flat.at(i), flat.at(i + 1)});
    return options;
}

void setDialogCupsOptions(QPrinter& printer, const CupsOptionList& options)
{
    if (!printer.printEngine()) return;
    QStringList flat;
    for (const auto& [name, value] : options) flat << name << value;
    printer.printEngine()->setProperty(kCupsOptionsKey, flat);
}

}  // namespace browser
