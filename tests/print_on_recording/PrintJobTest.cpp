/*
 * Checks how browser::jobFor turns print choices into the job a print service gets. A table row
 * starts from Plain(), changes that copy through a small function and lists the options expected
 * in return. The parameterized test gathers the job's options in a map and compares it whole, so a
 * missing, extra or repeated option fails just as a wrong value does; the page ranges are compared
 * beside it. A separate test follows the printer, title, layout and file, which the table leaves
 * out.
 */
#include "browser/print/PrintJob.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QSizeF>

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace navorin::test {
namespace {

using browser::PrintChoices;
using browser::PrintOptions;
using Sides = PrintChoices::Sides;
using Colour = PrintChoices::Colour;
using Options = std::map<std::string, std::string>;

QPageLayout Layout(QPageSize::PageSizeId size, QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    return {QPageSize(size), orientation, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter};
}

// A print without a dialog: the kept page setup on A4, nothing else chosen.
PrintChoices Plain()
{
    PrintChoices choices;
    choices.title = QStringLiteral("Two pages");
    choices.layout = Layout(QPageSize::A4);
    return choices;
}

PrintOptions List(std::initializer_list<std::pair<const char*, const char*>> options)
{
    PrintOptions list;
    for (const auto& [name, value] : options) list.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return list;
}

struct ChoicesCase {
    const char* name;
    PrintChoices choices;
    Options options;    // every option the service gets, none more
    const char* pages;  // the pages the engine writes ("" for all)
};

void PrintTo(const ChoicesCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<ChoicesCase>& param) { return param.param.name; }

// Runs choose on a fresh copy of the plain choices, so a row states just what differs from an A4
// portrait print and no row affects another. The expected pairs may stand in any order, since they
// end up in a map.
ChoicesCase Case(const char* name, std::function<void(PrintChoices&)> choose,
                 std::initializer_list<std::pair<const char*, const char*>> options, const char* pages = "")
{
    PrintChoices choices = Plain();
    choose(choices);
    Options expected;
    // A key listed twice would silently keep its first value, so a row must name an option once.
    for (const auto& [key, value] : options) expected.emplace(key, value);
    return {name, choices, expected, pages};
}

constexpr auto kA4 = std::pair{"media", "iso_a4_210x297mm"};
constexpr auto kA5 = std::pair{"media", "iso_a5_148x210mm"};
constexpr auto kLandscape = std::pair{"orientation-requested", "4"};

// Every row expects copies, even for a single one. The media follows from the layout unless the
// dialog names its own, and is left out for a layout with no paper.
const ChoicesCase kChoices[] = {
    Case("WithoutADialogOneCopyOnThePrintersOwnSidesAndColour", [](PrintChoices&) {}, {{"copies", "1"}, kA4}),
    Case("PageSetupsPagesPerSheetGoWithoutADialog",
         [](PrintChoices& c) {
             c.kept = List({{"number-up", "2"}, {"number-up-layout", "btlr"}});
         },
         {{"copies", "1"}, kA4, {"number-up", "2"}, {"number-up-layout", "btlr"}}),
    Case("CollatedCopiesTwoSidedInColour",
         [](PrintChoices& c) {
             // collate keeps its default here, and the expected handling shows that default to be
             // collated. Rows with one copy expect no handling at all.
             c.copies = 2;
             c.sides = Sides::LongEdge;
             c.colour = Colour::Colour;
         },
         {{"copies", "2"},
          {"multiple-document-handling", "separate-documents-collated-copies"},
          {"sides", "two-sided-long-edge"},
          {"print-color-mode", "color"},
          kA4}),
    Case("UncollatedCopiesOneSidedInGrey",
         [](PrintChoices& c) {
             c.copies = 3;
             c.collate = false;
             c.sides = Sides::OneSided;
             c.colour = Colour::Monochrome;
         },
         {{"copies", "3"},
          {"multiple-document-handling", "separate-documents-uncollated-copies"},
          {"sides", "one-sided"},
          {"print-color-mode", "monochrome"},
          kA4}),
    Case("OneCopyNeedsNoHandlingOfCopiesAndNoneIsOne", [](PrintChoices& c) { c.copies = 0; }, {{"copies", "1"}, kA4}),
    Case("ShortEdgeChosen", [](PrintChoices& c) { c.sides = Sides::ShortEdge; },
         {{"copies", "1"}, {"sides", "two-sided-short-edge"}, kA4}),
    Case("TwoSidedByOrientationPortraitTurnsOnTheLongEdge", [](PrintChoices& c) { c.sides = Sides::ByOrientation; },
         {{"copies", "1"}, {"sides", "two-sided-long-edge"}, kA4}),
    Case("TwoSidedByOrientationLandscapeTurnsOnTheShortEdgeOnTheSamePaper",
         [](PrintChoices& c) {
             // The edge follows the layout: portrait gives two-sided-long-edge in the row above,
             // landscape gives two-sided-short-edge here. The media stays iso_a4_210x297mm, not
             // 297x210, because the paper itself is not turned.
             c.sides = Sides::ByOrientation;
             c.layout = Layout(QPageSize::A4, QPageLayout::Landscape);
         },
         {{"copies", "1"}, {"sides", "two-sided-short-edge"}, kA4}),
    Case("LetterPaper", [](PrintChoices& c) { c.layout = Layout(QPageSize::Letter); },
         {{"copies", "1"}, {"media", "na_letter_8.5x11in"}}),
    Case("LegalPaper", [](PrintChoices& c) { c.layout = Layout(QPageSize::Legal); },
         {{"copies", "1"}, {"media", "na_legal_8.5x14in"}}),
    Case("A3Paper", [](PrintChoices& c) { c.layout = Layout(QPageSize::A3); },
         {{"copies", "1"}, {"media", "iso_a3_297x420mm"}}),
    Case("PaperNoStandardHasIsNamedByItsSize",
         [](PrintChoices& c) {
             c.layout =
                 QPageLayout(QPageSize(QSizeF(123, 234), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF());
         },
         {{"copies", "1"}, {"media", "custom_123x234mm_123x234mm"}}),
    Case("NoPaperNoMedia", [](PrintChoices& c) { c.layout = QPageLayout(); }, {{"copies", "1"}}),
    Case("DialogsOneCopyPerSheetKeepsThePageSetupsTwo",
         [](PrintChoices& c) {
             c.kept = List({{"number-up", "2"}});
             // Without pageSetupInDialog, a dialog's number-up of 1 does not count as a choice: it
             // is dropped together with its number-up-layout, and the kept 2 stands. The unrelated
             // job-priority still goes through.
             c.dialog = List({{"number-up", "1"}, {"number-up-layout", "lrtb"}, {"job-priority", "60"}});
         },
         {{"copies", "1"}, kA4, {"number-up", "2"}, {"job-priority", "60"}}),
    Case("DialogsFourPerSheetWinsOverThePageSetupsTwo",
         [](PrintChoices& c) {
             c.kept = List({{"number-up", "2"}});
             c.dialog = List({{"number-up", "4"}, {"number-up-layout", "lrtb"}});
         },
         {{"copies", "1"}, kA4, {"number-up", "4"}, {"number-up-layout", "lrtb"}}),
    // Shown, the dialog's page setup started from the kept one: its one is the person's.
    Case("DialogsOnePerSheetChosenInItsOwnPageSetupWinsOverThePageSetupsTwo",
         [](PrintChoices& c) {
             c.kept = List({{"number-up", "2"}, {"number-up-layout", "btlr"}});
             c.dialog = List({{"number-up", "1"}, {"number-up-layout", "lrtb"}});
             // This flag turns the outcome round: with it the dialog's 1 and lrtb replace the kept
             // 2 and btlr, where without it the 1 would be dropped.
             c.pageSetupInDialog = true;
         },
         {{"copies", "1"}, kA4, {"number-up", "1"}, {"number-up-layout", "lrtb"}}),
    Case("DialogsOptionReplacesThePageSetupsOfTheSameName",
         [](PrintChoices& c) {
             // The merge goes by name: page-set is in both lists and takes the dialog's even,
             // while number-up is in the kept list alone and stays.
             c.kept = List({{"page-set", "odd"}, {"number-up", "1"}});
             c.dialog = List({{"page-set", "even"}});
         },
         {{"copies", "1"}, kA4, {"page-set", "even"}, {"number-up", "1"}}),
    Case("DialogsOwnOptionsOverTheStandardOnes",
         [](PrintChoices& c) {
             // The choices alone would give color and iso_a4_210x297mm. The dialog names both
             // options itself, so its values must take their place rather than follow them, or an
             // option would be sent twice.
             c.colour = Colour::Colour;
             c.dialog = List({{"print-color-mode", "monochrome"}, {"media", "na_letter_8.5x11in"}});
         },
         {{"copies", "1"}, {"print-color-mode", "monochrome"}, {"media", "na_letter_8.5x11in"}}),
    // Qt's dialogs leave colorMode() at Color for every grey model of the printer's but "Gray".
    Case("PrintersGreyModelPrintsInGreyWhateverColorModeSays",
         [](PrintChoices& c) {
             // The derived print-color-mode follows the ColorModel option and not the colour
             // field: KGray with Colour gives monochrome, and ColorModel itself is still passed
             // on.
             c.colour = Colour::Colour;
             c.dialog = List({{"ColorModel", "KGray"}});
         },
         {{"copies", "1"}, {"print-color-mode", "monochrome"}, kA4, {"ColorModel", "KGray"}}),
    Case("PrintersGrayModelPrintsInGrey",
         [](PrintChoices& c) {
             c.colour = Colour::Monochrome;
             c.dialog = List({{"ColorModel", "Gray"}});
         },
         {{"copies", "1"}, {"print-color-mode", "monochrome"}, kA4, {"ColorModel", "Gray"}}),
    Case("PrintersColourModelPrintsInColour",
         [](PrintChoices& c) {
             c.colour = Colour::Monochrome;
             c.dialog = List({{"ColorModel", "RGB"}});
         },
         {{"copies", "1"}, {"print-color-mode", "color"}, kA4, {"ColorModel", "RGB"}}),
    Case("LandscapePagesPerSheetAreLaidOutAsLandscape",
         [](PrintChoices& c) {
             c.layout = Layout(QPageSize::A5, QPageLayout::Landscape);
             // Two pages per sheet of a landscape layout add orientation-requested 4, while the
             // media stays A5 upright, 148x210.
             c.kept = List({{"number-up", "2"}, {"number-up-layout", "lrtb"}});
         },
         {{"copies", "1"}, kA5, {"number-up", "2"}, {"number-up-layout", "lrtb"}, kLandscape}),
    Case("DialogsFourPerSheetOfLandscapePagesToo",
         [](PrintChoices& c) {
             c.layout = Layout(QPageSize::A4, QPageLayout::Landscape);
             c.dialog = List({{"number-up", "4"}});
         },
         {{"copies", "1"}, kA4, {"number-up", "4"}, kLandscape}),
    // One per sheet, the service turns a landscape page onto the paper itself.
    Case("LandscapeOnePerSheetSaysNoOrientation",
         [](PrintChoices& c) {
             c.layout = Layout(QPageSize::A5, QPageLayout::Landscape);
             c.kept = List({{"number-up", "1"}});
         },
         {{"copies", "1"}, kA5, {"number-up", "1"}}),
    Case("PortraitPagesPerSheetSayNoOrientation",
         [](PrintChoices& c) {
             c.kept = List({{"number-up", "2"}});
         },
         {{"copies", "1"}, kA4, {"number-up", "2"}}),
    Case(
        "DialogsRangeIsWrittenByTheEngine",
        [](PrintChoices& c) { c.ranges = QPageRanges::fromString(QStringLiteral("2")); }, {{"copies", "1"}, kA4}, "2"),
    Case(
        "ServerSidePageRangesAreWrittenByTheEngineAndNeverAskedOfTheService",
        [](PrintChoices& c) {
            c.ranges = QPageRanges::fromString(QStringLiteral("1"));
            // The dialog's page-ranges leaves the options and replaces the range in the choices: 1
            // gives way to 2-3,5 in the job's ranges. Sent as an option too, it would make the
            // service pick pages from a document already cut down to them.
            c.dialog = List({{"page-ranges", "2-3,5"}});
        },
        {{"copies", "1"}, kA4}, "2-3,5"),
};

class PrintJobChoices : public ::testing::TestWithParam<ChoicesCase> {};

TEST_P(PrintJobChoices, BecomeTheServicesOptionsEachOnce)
{
    const ChoicesCase& c = GetParam();
    const browser::PrintJob job = browser::jobFor(c.choices);
    Options got;
    for (const auto& [name, value] : job.options) {
        // The map would swallow a second option of the same name, so the result of emplace is
        // checked: false means the name was already there.
        EXPECT_TRUE(got.emplace(name.toStdString(), value.toStdString()).second)
            << name.toStdString() << " is sent twice";
    }
    EXPECT_EQ(got, c.options);
    EXPECT_EQ(job.ranges.toString().toStdString(), c.pages);
    // Copies come first, so a later option of the printer's own can never hide them.
    ASSERT_FALSE(job.options.isEmpty());
    EXPECT_EQ(job.options.first().first, QStringLiteral("copies"));
}

INSTANTIATE_TEST_SUITE_P(Table, PrintJobChoices, ::testing::ValuesIn(kChoices), CaseName);

TEST(PrintJob, CarriesWhereItGoesAndWhatTheEngineWrites)
{
    PrintChoices choices = Plain();
    choices.printer = QStringLiteral("keep");
    choices.layout = Layout(QPageSize::Letter, QPageLayout::Landscape);
    choices.toFile = true;
    choices.file = QStringLiteral("/tmp/page.pdf");
    const browser::PrintJob job = browser::jobFor(choices);
    EXPECT_EQ(job.printer, QStringLiteral("keep"));
    EXPECT_EQ(job.title, QStringLiteral("Two pages"));
    // Compares size, orientation and margins. The landscape must survive here, even though one
    // page per sheet adds no orientation to the options.
    EXPECT_TRUE(job.layout.isEquivalentTo(choices.layout));
    EXPECT_TRUE(job.toFile);
    EXPECT_EQ(job.file, QStringLiteral("/tmp/page.pdf"));
}

}  // namespace
}  // namespace navorin::test
