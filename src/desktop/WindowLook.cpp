#include "desktop/WindowLook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

void SetFixedWindow(QWidget* window, QSize clientSize, TitleButtons buttons, WindowRole role) {
    const Qt::WindowType type = role == WindowRole::Dialog ? Qt::Dialog : Qt::Window;
    Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (buttons) {
    case TitleButtons::None:
        break;
    case TitleButtons::Close:
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    case TitleButtons::MinimizeClose:
        flags |=
            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    }
    window->setWindowFlags(flags);
    window->setFixedSize(clientSize);
}

void CenterOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void SetTabOrder(const QList<QWidget*>& order) {
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace platform
