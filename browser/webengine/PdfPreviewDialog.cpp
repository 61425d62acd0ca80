/*
 * Shows a PDF held in memory in a scrolling view with Print and Close buttons. The bytes go into
 * buffer_, the document loads from it and the view draws the document; printing is left to whoever
 * handles printRequested.
 */
#include "browser/webengine/PdfPreviewDialog.h"

#include <QDialogButtonBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QVBoxLayout>

namespace browser {

PdfPreviewDialog::PdfPreviewDialog(const QByteArray& pdf, QWidget* parent)
    : QDialog(parent), document_(new QPdfDocument(this)), view_(new QPdfView(this))
{
    setWindowTitle(tr("Print Preview"));
    // A member, as document_ goes on reading from the device while pages are drawn; a local buffer
    // would end with the constructor.
    buffer_.setData(pdf);
    buffer_.open(QIODevice::ReadOnly);
    document_->load(&buffer_);

    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setDocument(document_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button of ActionRole neither accepts nor rejects the dialog, so the preview stays open
    // after the click until the owner closes it.
    QPushButton* print = buttons->addButton(tr("&Print..."), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("print"));
    connect(print, &QPushButton::clicked, this, &PdfPreviewDialog::printRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(buttons);
    resize(700, 900);
}

}  // namespace browser
