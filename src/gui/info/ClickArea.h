#pragma once

#include <QWidget>

// A caption-less place that answers clicks and draws nothing. Stacked above another control,
// a disabled one included, it takes the clicks at its place while that control shows through.
class ClickArea : public QWidget {
    Q_OBJECT
public:
    explicit ClickArea(QWidget* parent);

signals:
    // The left button went down and came up again inside the area.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
