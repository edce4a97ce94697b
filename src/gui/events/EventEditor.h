#pragma once

#include <QDialog>

class MaskedDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
struct AppState;

// The small dialog in which one event's name, date and type are entered: modeless for a new
// event, modally for a change of an existing one. Created once and only shown and hidden, so
// the type chosen last stays chosen. OK puts the event in the events list.
class TInputForm : public QDialog {
    Q_OBJECT
public:
    // A dialog of the main window.
    TInputForm(AppState& state, QWidget* mainWindow);

    // Opens empty, not modal, for a new event.
    void EnterNewEvent();
    // Shows an event's columns and returns when the dialog has closed; OK puts the changed
    // line at row EditIndex, above the old one.
    void ChangeEvent(const QString& name, const QString& dateText, const QString& typeText);
    // Whether a missing name is told in a box, as the box "Visualizza Messaggi Errore" of the
    // setup dialog stands.
    void setMissingNameTold(bool told) { missingNameTold_ = told; }

    // Stores the event in the events list when the name and the date pass, and closes the
    // dialog; otherwise it stays open with the focus on the field at fault.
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
    // OK stored the event, or Cancel: the dialog is closed.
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

    AppState& state_;
    bool placed_ = false;
    bool missingNameTold_ = false;
};
