#pragma once

#include "browser/print/PrintJob.h"

#include <QObject>
#include <QPageLayout>
#include <QPointer>

class QDialog;
class QPrintDialog;
class QWidget;

namespace browser {

// Puts the kept page setup (paper, orientation, margins, pages per sheet and
// their order) in the page-setup part of one of Qt's dialogs: the page-setup
// dialog, or the print dialog's Properties. Both build that part from their
// printer's name alone, on its default paper and printable margins, at one page
// per sheet, whatever the printer holds, and write it back when accepted.
void showKeptPageSetup(QWidget& part, const QPageLayout& layout, const PrintOptions& kept);

// Keeps the page setup through Qt's print dialog: its Properties show the kept
// page setup whenever they are opened, and again after a Cancel there. The
// dialog makes them anew, unseen, when accepted after none were opened or after
// the printer was changed, and then writes the printer's defaults: the job's
// page setup is then the kept one (see dialogChoices).
class KeptPageSetup final : public QObject {
public:
    KeptPageSetup(QPrintDialog& dialog, const QPageLayout& layout, PrintOptions kept);

    // Whether the page setup the dialog writes on its printer, if accepted now,
    // was shown to the person.
    bool shown() const { return !shown_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(QDialog& properties);

    QPointer<QPrintDialog> dialog_;
    QPageLayout layout_;
    PrintOptions kept_;
    QPointer<QDialog> shown_;
};

}  // namespace browser
