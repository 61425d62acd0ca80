#pragma once

#include <QBuffer>
#include <QDialog>

class QPdfDocument;
class QPdfView;

namespace browser {

// The print preview: the PDF that would be printed, every page, drawn by Qt PDF.
// Its print button asks the owner to print it (printRequested).
class PdfPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    PdfPreviewDialog(const QByteArray& pdf, QWidget* parent);

    QPdfDocument* document() const { return document_; }
    QPdfView* view() const { return view_; }

Q_SIGNALS:
    void printRequested();

private:
    QBuffer buffer_;
    QPdfDocument* document_;
    QPdfView* view_;
};

}  // namespace browser
