#pragma once

#include "platform/DesktopServices.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace platform {

class TonePlayer;

// The desktop services on a real Qt desktop. On Linux the task bar shows a window's own
// title, so the application title is also shown as the main window's title.
class QtDesktopServices final : public DesktopServices {
public:
    // The beep is a tone on ALSA's default device, the desktop's bell when that cannot open.
    QtDesktopServices();
    QtDesktopServices(std::unique_ptr<TonePlayer> tone, std::function<void()> bell);
    ~QtDesktopServices() override;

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
    void bringForward() override;
    void endApplication() override;
    void reportOnStandardError(const QString& text) override;

    void setMainWindow(QWidget* window);

private:
    std::unique_ptr<TonePlayer> tone_;
    std::function<void()> bell_;
    QString title_;
    QPointer<QWidget> mainWindow_;
    int busyDepth_ = 0;
};

} // namespace platform
