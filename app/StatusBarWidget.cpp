/*
 * Lays out panels from their widths, paints them and passes mouse events to handlers in widget
 * coordinates. Geometry is not stored: panelRect works it out from panels_ and the current size,
 * drawRect narrows it to the text line, and paintEvent uses both. For an owner-drawn panel
 * paintEvent lends its painter through canvas_ while OnDrawPanel runs; at other times canvas()
 * throws.
 */
#include "app/StatusBarWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace demo {

namespace {

constexpr int TextMargin = 3;
// The sunken edge around an owner-drawn panel's drawing.
constexpr int BorderWidth = 1;

}  // namespace

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent), sizeGrip_(new QSizeGrip(this))
{
    // Move events come without a button held, so the handler can follow the pointer.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    placeSizeGrip();
}

void StatusBarWidget::setPanels(std::vector<StatusPanel> panels)
{
    // An owner-draw handler must not get here: the panel reference it was given points into this
    // vector.
    panels_ = std::move(panels);
    update();
}

// A negative index turns into a huge unsigned one, so at() throws std::out_of_range for it as
// well.
const StatusPanel& StatusBarWidget::panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }

QRect StatusBarWidget::panelRect(int index) const
{
    if (index < 0 || index >= panelCount()) return {};
    int left = 0;
    for (int i = 0; i < index; ++i) left += panels_[static_cast<std::size_t>(i)].width;
    // With widths 170, 100 and 50 in a bar 634 wide, panel 1 starts at 170 and is 100 wide, while
    // panel 2 starts at 270 and takes the remaining 364.
    const bool last = index == panelCount() - 1;
    const int right = last ? width() : left + panels_[static_cast<std::size_t>(index)].width;
    return QRect(left, 0, right - left, height());
}

QRect StatusBarWidget::drawRect(int index) const
{
    const QRect panel = panelRect(index);
    if (panel.isEmpty()) return panel;
    // Capping the line at the panel's height keeps top from going negative. A 14-pixel line in a
    // 19-pixel panel starts at (19 - 14) / 2 = 2.
    const int line = std::min(fontMetrics().height(), panel.height());
    // The line centred in the panel, rounded down as the system's bar does.
    const int top = panel.top() + (panel.height() - line) / 2;
    return QRect(panel.left() + BorderWidth, top, std::max(0, panel.width() - 2 * BorderWidth), line);
}

int StatusBarWidget::fittingWidth(const QString& text) const
{
    // A text 80 wide needs 80 + 6 + 1 = 87; painting takes 3 off each side, which leaves 81.
    return fontMetrics().horizontalAdvance(text) + 2 * TextMargin + 1;
}

void StatusBarWidget::setSizeGripEnabled(bool enabled) { sizeGrip_->setVisible(enabled); }

// isHidden reflects the setting itself; isVisible would also be false while the bar is not shown.
bool StatusBarWidget::isSizeGripEnabled() const { return !sizeGrip_->isHidden(); }

QPainter& StatusBarWidget::canvas() const
{
    if (!canvas_) throw std::logic_error("StatusBarWidget::canvas outside an owner draw");
    return *canvas_;
}

QSize StatusBarWidget::sizeHint() const { return {200, 19}; }

void StatusBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < panelCount(); ++i) {
        const StatusPanel& p = panels_[static_cast<std::size_t>(i)];
        const QRect rect = panelRect(i);
        // An owner-drawn panel without a handler falls through to the plain text branch.
        if (p.style == StatusPanel::Style::OwnerDraw && OnDrawPanel) {
            // Keeps the handler's pen and clipping from reaching the divider and the panels after
            // it.
            painter.save();
            painter.setFont(font());
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setBrush(palette().brush(QPalette::Button));
            painter.setBackground(palette().brush(QPalette::Button));
            canvas_ = &painter;
            // Clears canvas_ even when the handler throws, so it cannot point at a painter that is
            // gone.
            struct Reset {
                QPainter*& canvas;
                ~Reset() { canvas = nullptr; }
            } reset{canvas_};
            OnDrawPanel(this, p, drawRect(i));
            painter.restore();
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
            // From the top of the same line box an owner draw gets, so that both
            // kinds of panel put their text on one baseline.
            const int inset = TextMargin - BorderWidth;
            painter.drawText(drawRect(i).adjusted(inset, 0, -inset, 0),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, p.text);
        }
        // A sunken divider closes every panel but the last.
        if (i + 1 < panelCount()) {
            painter.setPen(palette().color(QPalette::Mid));
            // rect.right() is the panel's own last column: a first panel 170 wide in a bar 19 high
            // gets its line at x 169, from y 2 to 17.
            painter.drawLine(rect.right(), rect.top() + 2, rect.right(), rect.bottom() - 1);
        }
    }
}

void StatusBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, event->modifiers(), pos.x(), pos.y());
    event->accept();
}

void StatusBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    event->accept();
}

void StatusBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSizeGrip();
}

void StatusBarWidget::placeSizeGrip()
{
    const QSize grip = sizeGrip_->sizeHint();
    sizeGrip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
}

}  // namespace demo
