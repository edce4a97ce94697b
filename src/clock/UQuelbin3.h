#pragma once

#include <QMainWindow>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class SecondTimer;
struct AppState;

// The main window: the running clock, the alarm field, the Info button and the menu that
// opens every other window. Closing it ends the program.
class TQelTimer : public QMainWindow {
    Q_OBJECT
public:
    explicit TQelTimer(AppState& state);

    // Handlers, public so that the entry point and the other windows can call them.
    void FormCreate();
    // The start-up routine: runs once, when the program first shows this window.
    void FormShow();
    void Timer1Timer();
    void mySetTime();
    void TimeFieldClick();
    void TimeFieldKeyPress(QChar& key);
    void Quit1Click();
    // The session asks the program to end (logout, shutdown, its terminal gone): the events
    // are stored as far as the disk allows and the program ends, without a box that would
    // keep the session waiting; what went wrong is told on standard error. Also while a box or
    // dialog of the program is open.
    void EndForSession();
    void PlayAlarmSound();
    void InfoButtonClick();
    void Info1Click();
    // Runs whenever this window takes over from another window of the program, and at its
    // first activation.
    void FormActivate();

    QLabel* OraLabel = nullptr;
    QLabel* TimeLabel = nullptr;
    QLineEdit* TimeTime = nullptr;
    QPushButton* InfoButton = nullptr;
    QLineEdit* TimeField = nullptr;
    SecondTimer* Timer1 = nullptr;
    QMenuBar* QuelbinMenu = nullptr;
    QMenu* Prova1 = nullptr;
    QAction* Info1 = nullptr;
    QAction* Eventi1 = nullptr;
    QAction* MurphyMenu = nullptr;
    QAction* Setup1 = nullptr;
    QAction* Quit1 = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    QAction* addMenuItem(const char* name, const QString& caption, const QKeySequence& shortcut);
    bool isMenuShortcut(const QKeyEvent& key) const;
    QString formatNow(const QString& pattern) const;
    bool alarmDueUpTo(const QDateTime& now, const QString& target);
    void askForDataDirectory();
    void readDaysBefore();
    void checkEventsAtStart();
    void checkEventsAfterFailedStartCheck();
    QString readSetting(const QString& key) const;
    void writeSetting(const QString& key, const QString& value);
    QString todayText() const;
    bool mayEndAfterStoringEvents();
    bool rescueEventsAndTell();
    void storeEventsForSessionEnd();
    void rescueEventsForSessionEnd();

    AppState& state_;
    bool placed_ = false;
    // The last wall-clock second (seconds since the epoch) compared with the alarm, so that
    // a late tick still checks the seconds it missed and no second rings twice.
    std::optional<qint64> lastCheckedSecond_;
    // Whether another window of the program took over when this one last lost the
    // activation (true before the first activation). Coming back from another application
    // or from the task bar changes no window of the program, so it runs no FormActivate:
    // with the setting minimize on, a restored program would otherwise go straight back to
    // the task bar.
    bool anotherWindowWasActive_ = true;
    // Counts the session's end requests, so that a Quit whose box was open when one came
    // knows that the program is ending already.
    int sessionEnds_ = 0;
    // While Quit tells where the rescued events went: a session end then has nothing to add.
    bool eventsRescued_ = false;
};
