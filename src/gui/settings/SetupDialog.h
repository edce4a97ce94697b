#pragma once

#include <QDialog>

class DirectoryListBox;
class DriveComboBox;
class QCheckBox;
class QGroupBox;
class QPushButton;
class SpinEdit;
struct AppState;

// The setup dialog: the data directory and the options of the settings file. Created once and
// only shown and hidden, so its controls keep their states between showings.
class TSetup : public QDialog {
    Q_OBJECT
public:
    // A dialog of the main window.
    TSetup(AppState& state, QWidget* mainWindow);

    // The main window's menu item Setup: fills the dialog from the shared state and shows it,
    // not modal.
    void Setup1Click();
    // Stores every option, reloads the events from the chosen directory, checks them, writes
    // them back and lets the clock run. An error leaves the steps before it done and the
    // dialog open. Rows the reload would drop are saved before anything else; when they cannot
    // be, and the user keeps them rather than going on with them in a rescue file, nothing is
    // done and false is given.
    bool OkButtonClick();
    void CancelButtonClick();
    // Sorts or unsorts the events list as cbSorted says; runs whenever the box changes state.
    void cbSortedClick();

    // At start-up, when the data directory holds no valid event file: the boxes show the
    // options in force, and the dialog asks for the directory as ShowModalForStartup does, at
    // dataDir when that folder exists.
    int AskForDataDirectory(bool showMessages, const QString& dataDir);
    // The boxes follow the options that start-up and the main window find in force.
    void ShowSortedOption(bool sorted);
    void ShowStartMurphyOn();
    void ShowCheckAtEveryStartOn();
    void ShowMinimizeOn();

    // Shows the dialog modally without Cancel, as start-up does when the event file is
    // missing or not valid: Esc and closing do nothing, only OK ends it (also when OK fails).
    // Gives QDialog::Accepted.
    int ShowModalForStartup();

    QGroupBox* GroupBox1 = nullptr;
    DriveComboBox* DriveComboBox1 = nullptr;
    DirectoryListBox* DirectoryListBox1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    SpinEdit* dayBeforeSpinEdit = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* MurphyCheckBox = nullptr;
    QCheckBox* StartCheckBox = nullptr;
    QCheckBox* MinimizeCheckBox = nullptr;
    QCheckBox* cbSorted = nullptr;

signals:
    // OK or Cancel: the clock, held while the dialog was open at start-up, may run.
    void clockMayRun();
    // The box "Visualizza Messaggi Errore" as the user leaves it, stored or not.
    void messagesChoiceChanged(bool shown);

public slots:
    // Esc and the window manager's close come here: they count as Cancel while Cancel is
    // offered, and do nothing while it is hidden.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    QWidget* buildFolderGroup();
    QCheckBox* addCheckBox(const char* name, const QString& caption, const QString& hint);
    void setTabOrderOfControls();
    void connectHandlers();
    void okPressed();
    QString todayText() const;

    AppState& state_;
    bool modalForStartup_ = false;
    bool placed_ = false;
};
