#include "desktop/QtDesktopServices.h"

#include "desktop/SoundModule.h"
#include "platform/TonePlayer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace platform {
namespace {

QMessageBox::StandardButton toStandard(DialogButton button) {
    switch (button) {
    case DialogButton::Ok:
        return QMessageBox::Ok;
    case DialogButton::Cancel:
        return QMessageBox::Cancel;
    case DialogButton::Yes:
        return QMessageBox::Yes;
    case DialogButton::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

struct KindLook {
    QMessageBox::Icon icon;
    QString caption;
};

KindLook lookOf(DialogKind kind) {
    switch (kind) {
    case DialogKind::Information:
        return {QMessageBox::Information, QStringLiteral("Information")};
    case DialogKind::Warning:
        return {QMessageBox::Warning, QStringLiteral("Attenzione")};
    case DialogKind::Error:
        return {QMessageBox::Critical, QStringLiteral("Errore")};
    }
    return {QMessageBox::NoIcon, QString()};
}

// Runs a message box modally over the whole application. A box without a parent is used so
// that it shows also while the main window is minimised.
int runBox(QMessageBox& box) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

void showPlainBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    runBox(box);
}

bool isAppWindow(const QWidget* widget) {
    return widget->isWindow() && widget->isVisible() &&
           !(widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip);
}

} // namespace

QtDesktopServices::QtDesktopServices()
    : QtDesktopServices(CreateAlsaTonePlayer(), [] { QApplication::beep(); }) {}

QtDesktopServices::QtDesktopServices(std::unique_ptr<TonePlayer> tone, std::function<void()> bell)
    : tone_(std::move(tone)), bell_(std::move(bell)) {}

QtDesktopServices::~QtDesktopServices() = default;

DialogButton QtDesktopServices::messageDialog(DialogKind kind, const QString& text,
                                              const QList<DialogButton>& buttons,
                                              DialogButton defaultButton) {
    const KindLook look = lookOf(kind);
    QMessageBox box(look.icon, look.caption, text);
    for (DialogButton button : buttons)
        box.addButton(toStandard(button));
    box.setDefaultButton(toStandard(defaultButton));
    const auto pressed = static_cast<QMessageBox::StandardButton>(runBox(box));
    for (DialogButton button : buttons) {
        if (toStandard(button) == pressed)
            return button;
    }
    return defaultButton;
}

void QtDesktopServices::showMessage(const QString& text) {
    showPlainBox(QMessageBox::NoIcon, title_, text);
}

void QtDesktopServices::showErrorBox(const QString& text) {
    showPlainBox(QMessageBox::Critical, title_, text);
}

// The desktop's bell is muted on most desktops and missing on Wayland; the sound device is
// where the user hears the alarm, so the beep goes there first.
void QtDesktopServices::beep() {
    if (tone_ && tone_->playTone())
        return;
    if (bell_)
        bell_();
}

void QtDesktopServices::pause(int milliseconds) {
    QThread::msleep(std::max(0, milliseconds));
}

void QtDesktopServices::setBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busyDepth_;
    } else if (busyDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --busyDepth_;
    }
}

void QtDesktopServices::setApplicationTitle(const QString& title) {
    title_ = title;
    if (mainWindow_)
        mainWindow_->setWindowTitle(title);
}

void QtDesktopServices::setMainWindow(QWidget* window) {
    mainWindow_ = window;
    if (mainWindow_ && !title_.isEmpty())
        mainWindow_->setWindowTitle(title_);
}

void QtDesktopServices::minimizeApplication() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isAppWindow(widget) && !widget->isMinimized())
            widget->showMinimized();
    }
}

// A program on screen is left as it is: taking the activation would hide the info window.
// Only the main window takes the activation: one window after another taking it would look
// to the main window like a return from another of the program's windows.
void QtDesktopServices::restoreApplication() {
    bool restored = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isMinimized()) {
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
            restored = true;
        }
    }
    if (restored && mainWindow_ && mainWindow_->isVisible()) {
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
}

void QtDesktopServices::bringForward() {
    restoreApplication();
    if (mainWindow_ && mainWindow_->isVisible()) {
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
}

void QtDesktopServices::endApplication() {
    // Not quit(): in Qt 6 it first asks every window to close, and a window that refuses (the
    // events window whose file cannot be written) would keep the program running.
    QCoreApplication::exit(0);
}

void QtDesktopServices::reportOnStandardError(const QString& text) {
    std::fprintf(stderr, "quelbin: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace platform
