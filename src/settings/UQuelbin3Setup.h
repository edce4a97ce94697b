#pragma once

#include <QDialog>

class DirectoryListBox;
class DriveComboBox;
class QCheckBox;
class QGroupBox;
class QPushButton;
class SpinEdit;
struct AppState;

namespace platform {
class MediaPlayer;
}

// The setup dialog: the data directory and the options of the settings file. It also carries
// the hidden media player that rings the alarm. Created once and only shown and hidden, so its
// controls keep their states between showings.
class TSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSetup(AppState& state);

    // The main window's menu item Setup: fills the dialog from the shared state and shows it,
    // not modal. Connected to the main window's Setup1 action when the dialog is created.
    void Setup1Click();
    // Stores every option, applies the chosen directory to the events and starts the clock.
    // An error leaves the steps before it done and the dialog open.
    void OkButtonClick();
    void CancelButtonClick();
    // Sorts or unsorts the events list as cbSorted says; runs whenever the box changes state.
    void cbSortedClick();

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
    platform::MediaPlayer* MediaPlayer1 = nullptr;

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
    void writeSetting(const QString& key, const QString& value);
    QString todayText() const;

    AppState& state_;
    bool modalForStartup_ = false;
    bool placed_ = false;
};
