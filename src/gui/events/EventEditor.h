#pragma once

#include "core/Event.h"

#include <QDialog>

#include <optional>

class MaskedDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
struct OptionsInForce;

namespace platform {
class Clock;
class DesktopServices;
class ErrorHandler;
class Formats;
} // namespace platform

// The small dialog in which one event's name, date and type are entered: modeless for a new
// event, modally for a change of an existing one. Created once and only shown and hidden, so
// the type chosen last stays chosen. OK gives the event entered: a new one through a signal, a
// changed one as the change's result.
class TInputForm : public QDialog {
    Q_OBJECT
public:
    // A dialog of the window it is opened from, to which the focus goes back when it closes.
    TInputForm(platform::DesktopServices& desktop, const platform::Clock& clock,
               const platform::Formats& formats, platform::ErrorHandler& errors,
               const OptionsInForce& inForce, QWidget* owner);

    // Opens empty, not modal, for a new event; OK gives it through newEventEntered.
    void EnterNewEvent();
    // Shows an event's columns, trailing blanks removed, and returns when the dialog has
    // closed: the event as changed after OK, nothing after Cancel. A date left as it was keeps
    // the whole date the file gave the event.
    std::optional<Event> ChangeEvent(const Event& event);
    // Whether a missing name is told in a box, as the box "Visualizza Messaggi Errore" of the
    // setup dialog stands.
    void setMissingNameTold(bool told) { missingNameTold_ = told; }

    // Gives the event entered when the name and the date pass, and closes the dialog; otherwise
    // it stays open with the focus on the field at fault.
    void okButtonClick();
    // Closes the dialog without storing anything.
    void cancelButtonClick();

    QLabel* Label1 = nullptr;
    QLineEdit* inputName = nullptr;
    QLabel* Label2 = nullptr;
    MaskedDateEdit* dateInput = nullptr;
    RadioGroup* TipoEvento = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

signals:
    // OK on a new event, before the dialog closes.
    void newEventEntered(const Event& event);
    // OK gave the event, or Cancel: the dialog is closed.
    void editingEnded();

public slots:
    // Esc and a close from the window manager count as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    bool nameGiven();
    bool dateConverts();
    QString chosenType() const;
    Event enteredEvent() const;

    platform::DesktopServices& desktop_;
    const platform::Clock& clock_;
    const platform::Formats& formats_;
    platform::ErrorHandler& errors_;
    const OptionsInForce& inForce_;
    bool placed_ = false;
    bool missingNameTold_ = false;
    // The event being changed, from a change's showing until the dialog closes.
    std::optional<Event> changing_;
};
