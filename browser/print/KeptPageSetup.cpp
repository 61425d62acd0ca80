#include "browser/print/KeptPageSetup.h"

#include <QChildEvent>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QRadioButton>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <utility>

namespace browser {

namespace {

// Qt's name for its print dialog's Properties, a private class.
constexpr char kProperties[] = "QPrintPropertiesDialog";
// Set on Properties whose own OK was pressed: Qt keeps what they held then, and a
// later Cancel there returns to it.
constexpr char kAccepted[] = "navorinAccepted";

template <typename T>
T* part(QWidget& widget, const char* name)
{
    return widget.findChild<T*>(QString::fromLatin1(name));
}

QString valueOf(const PrintOptions& options, const QString& name)
{
    for (const auto& [key, value] : options) {
        if (key == name) return value;
    }
    return {};
}

// Picks the item whose value is the position of value in values: the page-setup
// part's items hold Qt's own numbering of them, in the order listed here.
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

void setValue(QDoubleSpinBox* box, double value)
{
    if (box) box->setValue(value);
}

// The part's items hold each paper as a QPageSize, its "Custom" item nothing.
void choosePaper(QWidget& widget, const QPageLayout& layout, QPageLayout::Unit unit)
{
    auto* combo = part<QComboBox>(widget, "pageSizeCombo");
    if (!combo) return;
    int custom = -1;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i);
        if (!data.isValid()) custom = i;
        if (data.canConvert<QPageSize>() && qvariant_cast<QPageSize>(data).isEquivalentTo(layout.pageSize())) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    if (custom < 0) return;
    combo->setCurrentIndex(custom);
    // As the part shows them, turned with the page.
    const QRectF full = layout.fullRect(unit);
    setValue(part<QDoubleSpinBox>(widget, "pageWidth"), full.width());
    setValue(part<QDoubleSpinBox>(widget, "pageHeight"), full.height());
}

}  // namespace

void showKeptPageSetup(QWidget& widget, const QPageLayout& layout, const PrintOptions& kept)
{
    if (layout.isValid()) {
        // Orientation first, as the part lays a custom paper's sides out by it;
        // margins last, as a change of paper sets them to the printer's least.
        const bool landscape = layout.orientation() == QPageLayout::Landscape;
        if (auto* turn = part<QRadioButton>(widget, landscape ? "landscape" : "portrait"); turn && !turn->isChecked()) {
            turn->click();
        }
        const auto* units = part<QComboBox>(widget, "unitCombo");
        const QPageLayout::Unit unit = units && units->currentData().isValid()
                                           ? qvariant_cast<QPageLayout::Unit>(units->currentData())
                                           : layout.units();
        choosePaper(widget, layout, unit);
        const QMarginsF margins = layout.margins(unit);
        setValue(part<QDoubleSpinBox>(widget, "leftMargin"), margins.left());
        setValue(part<QDoubleSpinBox>(widget, "topMargin"), margins.top());
        setValue(part<QDoubleSpinBox>(widget, "rightMargin"), margins.right());
        setValue(part<QDoubleSpinBox>(widget, "bottomMargin"), margins.bottom());
    }
    // Qt's QCUPSSupport::PagesPerSheet and PagesPerSheetLayout, as the service names them.
    static const QLatin1String perSheet[] = {QLatin1String("1"), QLatin1String("2"), QLatin1String("4"),
                                             QLatin1String("6"), QLatin1String("9"), QLatin1String("16")};
    static const QLatin1String layouts[] = {QLatin1String("lrtb"), QLatin1String("lrbt"), QLatin1String("rltb"),
                                            QLatin1String("rlbt"), QLatin1String("btlr"), QLatin1String("btrl"),
                                            QLatin1String("tblr"), QLatin1String("tbrl")};
    choose(part<QComboBox>(widget, "pagesPerSheetCombo"), perSheet, valueOf(kept, QStringLiteral("number-up")));
    choose(part<QComboBox>(widget, "pagesPerSheetLayoutCombo"), layouts,
           valueOf(kept, QStringLiteral("number-up-layout")));
}

KeptPageSetup::KeptPageSetup(QPrintDialog& dialog, const QPageLayout& layout, PrintOptions kept)
    : dialog_(&dialog), layout_(layout), kept_(std::move(kept))
{
    // The Properties are made later, as the dialog's child: each child made is
    // watched for being shown.
    dialog.installEventFilter(this);
}

bool KeptPageSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dialog_ && event->type() == QEvent::ChildAdded) {
        const auto* added = dynamic_cast<QChildEvent*>(event);
        if (added && added->child()->isWidgetType()) added->child()->installEventFilter(this);
    } else if (watched != dialog_ && event->type() == QEvent::Show) {
        auto* properties = qobject_cast<QDialog*>(watched);
        if (properties && properties != shown_ && qstrcmp(properties->metaObject()->className(), kProperties) == 0) {
            show(*properties);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeptPageSetup::show(QDialog& properties)
{
    showKeptPageSetup(properties, layout_, kept_);
    shown_ = &properties;
    connect(&properties, &QDialog::accepted, this, [this] {
        if (shown_) shown_->setProperty(kAccepted, true);
    });
    // Qt's Cancel returns the part to what it was built with, the printer's
    // defaults, until its OK was pressed once.
    connect(&properties, &QDialog::rejected, this, [this] {
        if (shown_ && !shown_->property(kAccepted).toBool()) showKeptPageSetup(*shown_, layout_, kept_);
    });
}

}  // namespace browser
