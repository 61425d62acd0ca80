#pragma once

#include <QFrame>
#include <QString>

namespace demo {

// A panel: a raised one-pixel bevel, its caption centred both ways, and the
// parent's background showing through.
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
