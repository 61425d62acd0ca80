#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QSizeGrip;

namespace demo {

struct StatusPanel {
    enum class Style { Text, OwnerDraw };

    QString text;
    int width = 50;
    Style style = Style::Text;
};

// A status bar with fixed-width panels, the last one reaching the right end,
// owner-drawn panels, and mouse handlers that get the bar's client coordinates.
class StatusBarWidget : public QWidget {
    Q_OBJECT

public:
    using DrawPanelHandler =
        std::function<void(StatusBarWidget* statusBar, const StatusPanel& panel, const QRect& rect)>;
    using MouseMoveHandler = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;
    using MouseUpHandler =
        std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit StatusBarWidget(QWidget* parent);

    void setPanels(std::vector<StatusPanel> panels);
    int panelCount() const { return static_cast<int>(panels_.size()); }
    const StatusPanel& panel(int index) const;
    // Panel index's bounding rectangle in client coordinates; an empty rectangle
    // for an index outside the panels. Panels are laid end to end from x 0 at
    // their widths, and the last one reaches the right edge.
    QRect panelRect(int index) const;
    // The rectangle an owner-draw handler gets for panel index: the panel inside
    // its border, one line of the bar's font high and centred; the plain panels'
    // text is drawn from the top of the same line, so both share one baseline.
    QRect drawRect(int index) const;
    // The narrowest panel that shows text whole in the bar's font, margins included.
    int fittingWidth(const QString& text) const;

    void setSizeGripEnabled(bool enabled);
    bool isSizeGripEnabled() const;

    // The canvas that an owner-draw handler paints on; valid only while the handler
    // runs, with the bar's font and a solid brush in the button-face colour.
    QPainter& canvas() const;

    DrawPanelHandler OnDrawPanel;
    MouseMoveHandler OnMouseMove;
    MouseUpHandler OnMouseUp;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSizeGrip();

    std::vector<StatusPanel> panels_;
    QSizeGrip* sizeGrip_;
    QPainter* canvas_ = nullptr;
};

}  // namespace demo
