/*
 * Draws a raised frame with a one-line caption centred inside it, and repaints when the caption is
 * set.
 */
#include "app/PanelWidget.h"

#include <QPainter>

namespace demo {

PanelWidget::PanelWidget(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
}

void PanelWidget::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void PanelWidget::paintEvent(QPaintEvent* event)
{
    // The frame goes first; contentsRect then keeps the caption inside the bevel.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

}  // namespace demo
