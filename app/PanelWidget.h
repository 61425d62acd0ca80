#pragma once

#include <QFrame>
#include <QString>

namespace demo {

// A panel: a raised one-pixel bevel, its caption centred both ways, filled with
// the window colour it inherits from its parent. It is opaque: a panel that floats
// over the browser hides the page under it.
class PanelWidget : public QFrame {
    Q_OBJECT

public:
    explicit PanelWidget(QWidget* parent);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

}  // namespace demo
