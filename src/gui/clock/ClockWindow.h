#pragma once

#include "gui/clock/ReturnWatch.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class Options;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class SecondTimer;
struct OptionsInForce;

namespace platform {
class Clock;
class DesktopServices;
class ErrorHandler;
class Formats;
class MediaPlayer;
} // namespace platform

// The main window: the running clock, the alarm field, the Info button and the menu that
// opens every other window. Closing it ends the program. The alarm plays through the player
// it is given.
class TQelTimer : public QMainWindow {
    Q_OBJECT
public:
    TQelTimer(platform::DesktopServices& desktop, const platform::Clock& clock,
              platform::Formats& formats, platform::ErrorHandler& errors, const Options& options,
              const OptionsInForce& inForce, platform::MediaPlayer& alarmPlayer);

    // Asked at every close whether the program may end now; without one it may.
    void setEndCheck(std::function<bool()> mayEnd) { mayEnd_ = std::move(mayEnd); }
    // Lets the clock tick, and so the alarm ring.
    void StartClock();
    // What a second start of the program asks for: the program back from the task bar and in
    // front of other programs' windows. It is no return from another window of the program.
    void BringForward();

    // Handlers, public so that the program and the tests can call them.
    void FormCreate();
    // Asks for the start-up routine: runs once, when the program first shows this window.
    void FormShow();
    void Timer1Timer();
    void mySetTime();
    void TimeFieldClick();
    void TimeFieldKeyPress(QChar& key);
    void Quit1Click();
    void PlayAlarmSound();
    void InfoButtonClick();
    void Info1Click();
    // Runs whenever the focus comes back to this window from another window of the program,
    // and at its first activation.
    void FormActivate();

    // Whether the alarm text typed last converted as a time.
    bool timeValid() const { return timeValid_; }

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

signals:
    void startUpDue();
    void infoRequested();
    // This window took over from another window of the program.
    void activatedFromAnotherWindow();
    // The setting "minimize" was found on as this window took over.
    void minimizeOptionInForce();
    // The alarm rings now, at the time of the alarm field's text alarmTime.
    void alarmRinging(const QString& alarmTime);
    // The clock jumped past the alarm's minute by more than the catch-up window (the machine
    // slept, the program stood still): the alarm will not ring for it. Once per jump.
    void alarmMissed(const QString& alarmTime);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void watchActivation(const QEvent& event);
    void buildControls();
    void buildMenu();
    QAction* addMenuItem(const char* name, const QString& caption, const QKeySequence& shortcut);
    bool isMenuShortcut(const QKeyEvent& key) const;
    QString formatNow(const QString& pattern) const;
    enum class AlarmCheck { NotDue, Due, Missed };
    AlarmCheck checkAlarmUpTo(const QDateTime& now, const QString& target);
    bool alarmAt(qint64 second, const QString& target) const;
    bool alarmInSkippedSeconds(qint64 from, qint64 to, const QString& target) const;
    void tellMissedAlarm();

    platform::DesktopServices& desktop_;
    const platform::Clock& clock_;
    platform::Formats& formats_;
    platform::ErrorHandler& errors_;
    const Options& options_;
    const OptionsInForce& inForce_;
    platform::MediaPlayer& alarmPlayer_;
    bool timeValid_ = false;
    std::function<bool()> mayEnd_;
    bool placed_ = false;
    // The last wall-clock second (seconds since the epoch) compared with the alarm, so that
    // a late tick still checks the seconds it missed and no second rings twice.
    std::optional<qint64> lastCheckedSecond_;
    ReturnWatch returnWatch_;
};
