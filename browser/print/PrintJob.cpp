#include "browser/print/PrintJob.h"

#include <QPageSize>
#include <QSizeF>

#include <cups/cups.h>

#include <algorithm>

namespace browser {

namespace {

const QString kPerSheet = QStringLiteral("number-up");
const QString kPageRanges = QStringLiteral("page-ranges");
const QString kColourMode = QStringLiteral("print-color-mode");
// The printer's own colour choice (its driver's), as the print dialog's Advanced tab keeps it.
const QString kColourModel = QStringLiteral("ColorModel");

// Sets an option once: a later value for the same name replaces the earlier one,
// where it stood, as the service's own option lists do.
void set(PrintOptions& options, const QString& name, const QString& value)
{
    const auto same = std::find_if(options.begin(), options.end(), [&](const auto& option) {
        return option.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (same != options.end()) {
        same->second = value;
    } else {
        options.append({name, value});
    }
}

QString value(const PrintOptions& options, const QString& name)
{
    for (const auto& [key, value] : options) {
        if (key == name) return value;
    }
    return {};
}

QString sides(const PrintChoices& choices)
{
    using Sides = PrintChoices::Sides;
    switch (choices.sides) {
    case Sides::PrinterDefault: return {};
    case Sides::OneSided: return QStringLiteral("one-sided");
    case Sides::LongEdge: return QStringLiteral("two-sided-long-edge");
    case Sides::ShortEdge: return QStringLiteral("two-sided-short-edge");
    case Sides::ByOrientation: break;
    }
    return choices.layout.orientation() == QPageLayout::Landscape ? QStringLiteral("two-sided-short-edge")
                                                                  : QStringLiteral("two-sided-long-edge");
}

QString colourMode(PrintChoices::Colour colour)
{
    switch (colour) {
    case PrintChoices::Colour::PrinterDefault: return {};
    case PrintChoices::Colour::Colour: return QStringLiteral("color");
    case PrintChoices::Colour::Monochrome: break;
    }
    return QStringLiteral("monochrome");
}

// Drivers name their grey models in many ways: Gray, KGray, Grayscale, CMYGray,
// Mono, Black; Qt's dialogs make a grey colorMode() of "Gray" alone.
bool isGreyModel(const QString& model)
{
    static const QLatin1String greys[] = {QLatin1String("gray"), QLatin1String("grey"), QLatin1String("mono"),
                                          QLatin1String("black")};
    return std::ranges::any_of(greys, [&](QLatin1String grey) { return model.contains(grey, Qt::CaseInsensitive); });
}

}  // namespace

QString mediaName(const QPageSize& size)
{
    if (!size.isValid()) return {};
    const QSizeF mm = size.size(QPageSize::Millimeter);
    const pwg_media_t* media = pwgMediaForSize(qRound(mm.width() * 100), qRound(mm.height() * 100));
    return media && media->pwg ? QString::fromLatin1(media->pwg) : QString();
}

PrintJob jobFor(const PrintChoices& choices)
{
    PrintJob job;
    job.printer = choices.printer;
    job.title = choices.title;
    job.layout = choices.layout;
    job.ranges = choices.ranges;
    job.toFile = choices.toFile;
    job.file = choices.file;

    PrintOptions& options = job.options;
    const int copies = std::max(1, choices.copies);
    set(options, QStringLiteral("copies"), QString::number(copies));
    if (copies > 1) {
        set(options, QStringLiteral("multiple-document-handling"),
            choices.collate ? QStringLiteral("separate-documents-collated-copies")
                            : QStringLiteral("separate-documents-uncollated-copies"));
    }
    if (const QString side = sides(choices); !side.isEmpty()) set(options, QStringLiteral("sides"), side);
    if (const QString mode = colourMode(choices.colour); !mode.isEmpty()) {
        set(options, kColourMode, mode);
    }
    if (const QString media = mediaName(choices.layout.pageSize()); !media.isEmpty()) {
        set(options, QStringLiteral("media"), media);
    }

    for (const auto& [name, value] : choices.kept) set(options, name, value);
    // Qt's print dialog always writes its own pages per sheet, one unless its page
    // setup was shown: its one, unseen, does not undo the page setup's choice.
    const QString keptPerSheet = value(choices.kept, kPerSheet);
    const QString dialogPerSheet = value(choices.dialog, kPerSheet);
    const bool keepPerSheet = !choices.pageSetupInDialog && !keptPerSheet.isEmpty() &&
                              keptPerSheet != QLatin1String("1") &&
                              (dialogPerSheet.isEmpty() || dialogPerSheet == QLatin1String("1"));
    for (const auto& [name, value] : choices.dialog) {
        if (name == kPageRanges) {
            job.ranges = QPageRanges::fromString(value);
        } else if (!(keepPerSheet && name.startsWith(kPerSheet))) {
            set(options, name, value);
            if (name == kColourModel) {
                set(options, kColourMode, isGreyModel(value) ? QStringLiteral("monochrome") : QStringLiteral("color"));
            }
        }
    }
    // The service lays pages out on a sheet as portrait pages unless told: landscape
    // ones would come out turned over and in the wrong order.
    const QString perSheet = value(options, kPerSheet);
    if (choices.layout.orientation() == QPageLayout::Landscape && !perSheet.isEmpty() &&
        perSheet != QLatin1String("1")) {
        set(options, QStringLiteral("orientation-requested"), QStringLiteral("4"));  // IPP's landscape
    }
    return job;
}

}  // namespace browser
