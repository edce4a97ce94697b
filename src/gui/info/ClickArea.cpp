/*
 * Turns a left press followed by a left release inside the area into one clicked signal; other
 * buttons go on to QWidget's handling.
 */
#include "gui/info/ClickArea.h"

#include <QMouseEvent>

ClickArea::ClickArea(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void ClickArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A release outside the area, or one with no press before it, emits nothing.
    const bool completed = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (completed)
        emit clicked();
}
