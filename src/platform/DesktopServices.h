#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace platform {

enum class DialogKind { Information, Warning, Error };
enum class DialogButton { Ok, Cancel, Yes, No };

// Everything the program asks of the desktop besides its own windows: message boxes, the
// beep, the busy cursor, the application title, minimising and restoring. Logic talks to this
// interface only, so tests can answer dialogs without showing a window.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // A modal message dialog of a kind, captioned "Information", "Attenzione" or "Errore", with
    // the given buttons; returns the button pressed (the default one when the box is closed
    // by other means).
    virtual DialogButton messageDialog(DialogKind kind, const QString& text,
                                       const QList<DialogButton>& buttons,
                                       DialogButton defaultButton) = 0;
    // The plain modal message box: no icon, the application title as caption, OK.
    virtual void showMessage(const QString& text) = 0;
    // The box of the default error handler: stop icon, OK, the application title as caption.
    virtual void showErrorBox(const QString& text) = 0;

    // One short beep that the user hears; returns when it has sounded.
    virtual void beep() = 0;
    virtual void pause(int milliseconds) = 0;
    // The hourglass cursor over the whole application while on.
    virtual void setBusyCursor(bool busy) = 0;

    virtual QString applicationTitle() const = 0;
    virtual void setApplicationTitle(const QString& title) = 0;
    // Sends the program to the task bar; nothing when it is there already.
    virtual void minimizeApplication() = 0;
    // Brings a minimised program back; nothing when it is not minimised.
    virtual void restoreApplication() = 0;
    // Brings the program back from the task bar and its main window in front of the other
    // programs' windows, active, even when it was not minimised.
    virtual void bringForward() = 0;

    // Ends the event loop, and with it the program, once the caller returns to it: also from
    // inside a modal box's or dialog's loop, which ends at once, and whatever windows are open.
    virtual void endApplication() = 0;
    // A line for whoever runs the program, where no box may be shown (the session is ending
    // and waits for no one): on standard error.
    virtual void reportOnStandardError(const QString& text) = 0;
};

// Keeps the busy cursor on for the lifetime of the object, also when an error leaves early.
class BusyCursor {
public:
    explicit BusyCursor(DesktopServices& desktop) : desktop_(desktop) {
        desktop_.setBusyCursor(true);
    }
    ~BusyCursor() { desktop_.setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    DesktopServices& desktop_;
};

} // namespace platform
