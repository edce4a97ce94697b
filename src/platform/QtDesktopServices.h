#pragma once

#include "platform/DesktopServices.h"

#include <QPointer>

namespace platform {

// The desktop services on a real Qt desktop. On Linux the task bar shows a window's own
// title, so the application title is also shown as the main window's title.
class QtDesktopServices final : public DesktopServices {
public:
    DialogButton messageDialog(DialogKind kind, const QString& text,
                               const QList<DialogButton>& buttons,
                               DialogButton defaultButton) override;
    void showMessage(const QString& text) override;
    void showErrorBox(const QString& text) override;

    void beep() override;
    void pause(int milliseconds) override;
    void setBusyCursor(bool busy) override;

    QString applicationTitle() const override { return title_; }
    void setApplicationTitle(const QString& title) override;
    void minimizeApplication() override;
    void restoreApplication() override;
    void endApplication() override;
    void reportOnStandardError(const QString& text) override;

    void setMainWindow(QWidget* window);

private:
    QString title_;
    QPointer<QWidget> mainWindow_;
    int busyDepth_ = 0;
};

} // namespace platform
