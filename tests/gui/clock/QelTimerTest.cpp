/*
 * Tests the clock window TQelTimer and SecondTimer. The window tests cover the start sequence, how
 * each tick updates the time and title, and the rules for when an alarm rings or is told as
 * missed. They also cover Enter in the alarm field, the menu and accessibility data, and the
 * fallback when the alarm sound fails. The fixture drives ticks by setting the fake clock and
 * calling Timer1Timer directly. The SecondTimer tests check how each shot is armed from the clock
 * it reads.
 */
#include "gui/clock/ClockWindow.h"
#include "gui/clock/SecondTimer.h"
#include "gui/events/EventEditor.h"
#include "gui/events/EventsWindow.h"
#include "gui/info/InfoWindow.h"
#include "gui/murphy/MurphyWindow.h"
#include "gui/settings/SetupDialog.h"
#include "support/ProgramFixture.h"

#include "platform/MediaPlayer.h"
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using platform::DialogKind;

namespace {

class ClockWindow : public ProgramFixture {
protected:
    TQelTimer& window() { return *program.QelTimer(); }

    // Keeps the fake clock's date and sets only the time, so "next day" tests move the date
    // themselves.
    void tickAt(QTime time) {
        clock.current = QDateTime(clock.current.date(), time);
        window().Timer1Timer();
    }

    void pressEnterWith(const QString& typed) {
        window().TimeField->setText(typed);
        // Character 13 is what the handler treats as Enter; it is passed by reference, so the
        // handler can change it.
        QChar enter(13);
        window().TimeFieldKeyPress(enter);
    }

    int alarmCount() const {
        int count = 0;
        for (const auto& call : desktop.calls)
            count += call.what == "dialog" && call.text == "E' Ora !!!";
        return count;
    }
};

TEST_F(ClockWindow, StartSequenceCreatesTheSixWindowsHiddenWithTheAlarmAtTheCurrentMinute) {
    EXPECT_EQ(desktop.title, "Quelbin");
    EXPECT_EQ(window().objectName(), "QelTimer");
    EXPECT_EQ(window().windowTitle(), "Quelbin");
    const std::vector<std::pair<QWidget*, QString>> windows = {
        {program.QelTimer(), "QelTimer"},     {program.Eventi(), "Eventi"},
        {program.InputForm(), "InputForm"},   {program.Setup(), "Setup"},
        {program.MurphyForm(), "MurphyForm"}, {program.infoForm(), "infoForm"}};
    for (const auto& [window, name] : windows) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), name);
        EXPECT_FALSE(window->isVisible());
    }
    // The field starts at the fake clock's minute at creation, and the shown time stays empty
    // until the first tick.
    EXPECT_EQ(window().TimeField->text(), "09.41");
    EXPECT_TRUE(window().TimeTime->text().isEmpty());
    EXPECT_FALSE(window().Timer1->isEnabled());
    EXPECT_EQ(formats.current().timeSeparator, QLatin1Char('.'));
    EXPECT_EQ(formats.current().dateSeparator, QLatin1Char('/'));
    EXPECT_EQ(program.alarmPlayer().objectName(), "MediaPlayer1");
}

// The title shows the field's text as it stands, even when it is incomplete or empty.
TEST_F(ClockWindow, TickShowsTheTimeAndTheTitleWithTheAlarmText) {
    window().TimeField->setText("07.30");
    tickAt(QTime(14, 5, 9));
    EXPECT_EQ(window().TimeTime->text(), "14.05.09");
    EXPECT_EQ(desktop.title, "Ora 14.05.09 Qb 07.30");
    EXPECT_EQ(alarmCount(), 0);

    window().TimeField->setText("7.");
    tickAt(QTime(14, 5, 10));
    EXPECT_EQ(desktop.title, "Ora 14.05.10 Qb 7.");
    window().TimeField->clear();
    tickAt(QTime(14, 5, 11));
    EXPECT_EQ(desktop.title, "Ora 14.05.11 Qb ");
}

// A locale change brings back the system's ':' and '-'. The next tick puts the time separator back
// to '.' and leaves the date separator as the system has it.
TEST_F(ClockWindow, ASystemLocaleChangeBringsBackTheSystemsSeparators) {
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&window(), &localeChange);
    EXPECT_EQ(formats.current().timeSeparator, QLatin1Char(':'));
    EXPECT_EQ(formats.current().dateSeparator, QLatin1Char('-'));
    tickAt(QTime(8, 0, 1));
    EXPECT_EQ(formats.current().timeSeparator, QLatin1Char('.'));
    EXPECT_EQ(formats.current().dateSeparator, QLatin1Char('-'));
}

TEST_F(ClockWindow, AlarmRingsOnceAtSecondZeroOfItsMinute) {
    window().TimeField->setText("07.30");
    // Two ticks on 07:30:00 still ring only once.
    for (QTime time : {QTime(7, 29, 58), QTime(7, 29, 59), QTime(7, 30, 0), QTime(7, 30, 0),
                       QTime(7, 30, 1), QTime(7, 30, 2)})
        tickAt(time);
    EXPECT_EQ(alarmCount(), 1);
    EXPECT_EQ(window().TimeField->text(), "07.30");
    const QStringList order = desktop.whats();
    const qsizetype restoreAt = order.indexOf("restore");
    ASSERT_GE(restoreAt, 0);
    // The window is restored immediately before the alarm box opens.
    EXPECT_EQ(order.indexOf("dialog"), restoreAt + 1);
    // DataDir is empty in this fixture, so the wave path is just the file name.
    EXPECT_EQ(wavePlayer.opened, QStringList{"Quelbin.wav"});
    EXPECT_EQ(wavePlayer.plays, 1);
    EXPECT_EQ(desktop.calls.back().kind, DialogKind::Information);
}

TEST_F(ClockWindow, ATickThatComesLateStillRingsForTheSecondItMissed) {
    window().TimeField->setText("07.30");
    tickAt(QTime(7, 29, 59));
    // The tick at 07:30:02 is two seconds late and still rings, and the tick after it does not
    // ring again.
    tickAt(QTime(7, 30, 2)); // seconds 00 and 01 got no tick
    EXPECT_EQ(alarmCount(), 1);
    tickAt(QTime(7, 30, 3));
    EXPECT_EQ(alarmCount(), 1);
}

TEST_F(ClockWindow, AnAlarmLongerAgoThanAMinuteDoesNotRingLate) {
    window().TimeField->setText("07.30");
    tickAt(QTime(7, 28, 0));
    // From 07:28:00 to 07:31:30 passes second zero more than a minute before the tick, so nothing
    // rings.
    tickAt(QTime(7, 31, 30)); // the machine slept through the alarm
    EXPECT_EQ(alarmCount(), 0);
}

TEST_F(ClockWindow, TheRingingAlarmIsAlsoAnUrgentNotificationSentBeforeItsBox) {
    window().TimeField->setText("07.30");
    std::size_t sentWhenTheBoxOpened = 0;
    desktop.whileModal = [&] { sentWhenTheBoxOpened = notifications.sent.size(); };
    tickAt(QTime(7, 29, 59));
    tickAt(QTime(7, 30, 0));
    tickAt(QTime(7, 30, 1));
    const std::vector<platform::Notification> expected = {
        {"E' Ora !!!", "Sveglia delle 07.30", platform::NotificationUrgency::Urgent}};
    EXPECT_EQ(notifications.sent, expected);
    // The urgent notification is already sent when the alarm box's modal loop runs.
    EXPECT_EQ(sentWhenTheBoxOpened, 1u);
}

// The program sees the clock jump from one tick to the next (the machine slept, the program
// was stopped) and tells of an alarm that the jump passed over, once.
TEST_F(ClockWindow, AJumpPastTheAlarmBeyondTheCatchUpWindowTellsOfTheMissedAlarmOnce) {
    struct Case {
        const char* title;
        QDateTime before;
        QDateTime after;
        bool messages;
        int missed; // notifications "Sveglia persa"
        int boxes;  // boxes "Sveglia persa delle 07.30"
        int rings;  // boxes "E' Ora !!!"
    };
    const QDate day(2026, 12, 16);
    const QDate nextDay = day.addDays(1);
    const Case cases[] = {
        {"minutes past the alarm, messages on", QDateTime(day, QTime(7, 28, 0)),
         QDateTime(day, QTime(7, 31, 30)), true, 1, 1, 0},
        {"minutes past the alarm, messages off: the notification alone",
         QDateTime(day, QTime(7, 28, 0)), QDateTime(day, QTime(7, 31, 30)), false, 1, 0, 0},
        {"a night's sleep over the alarm", QDateTime(day, QTime(23, 0, 0)),
         QDateTime(nextDay, QTime(8, 15, 0)), true, 1, 1, 0},
        {"a week away tells once", QDateTime(day, QTime(6, 0, 0)),
         QDateTime(day.addDays(7), QTime(6, 0, 0)), true, 1, 1, 0},
        {"one second past the window: missed", QDateTime(day, QTime(7, 29, 0)),
         QDateTime(day, QTime(7, 31, 0)), true, 1, 1, 0},
        {"a jump inside the window rings late instead", QDateTime(day, QTime(7, 29, 0)),
         QDateTime(day, QTime(7, 30, 59)), true, 0, 0, 1},
        {"a jump that lands on the alarm rings", QDateTime(day, QTime(6, 0, 0)),
         QDateTime(day, QTime(7, 30, 0)), true, 0, 0, 1},
        {"a jump that stops short of the alarm", QDateTime(day, QTime(6, 0, 0)),
         QDateTime(day, QTime(7, 29, 50)), true, 0, 0, 0},
        {"a jump that starts after the alarm", QDateTime(day, QTime(7, 30, 1)),
         QDateTime(day, QTime(9, 0, 0)), true, 0, 0, 0},
        {"a clock set back over the alarm", QDateTime(day, QTime(9, 0, 0)),
         QDateTime(day, QTime(7, 0, 0)), true, 0, 0, 0},
    };
    // Each row ticks once before the jump, once after it, and three more seconds after that, so
    // any repeat ring or repeat tell would be counted.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        desktop.calls.clear();
        notifications.sent.clear();
        state().inForce.ShowMessages = row.messages;
        window().TimeField->setText("07.30");
        clock.current = row.before;
        window().Timer1Timer();
        clock.current = row.after;
        window().Timer1Timer();
        for (int second = 1; second <= 3; ++second) {
            clock.current = row.after.addSecs(second);
            window().Timer1Timer();
        }
        int missed = 0;
        for (const platform::Notification& sent : notifications.sent) {
            if (sent.summary != "Sveglia persa")
                continue;
            ++missed;
            EXPECT_EQ(sent.body, "La sveglia delle 07.30 non ha suonato.");
            EXPECT_EQ(sent.urgency, platform::NotificationUrgency::Urgent);
        }
        EXPECT_EQ(missed, row.missed);
        EXPECT_EQ(desktop.textsOf("dialog").count("Sveglia persa delle 07.30"), row.boxes);
        EXPECT_EQ(alarmCount(), row.rings);
        if (row.boxes > 0) {
            // As with the alarm box, the window is restored before the missed-alarm box.
            EXPECT_LT(desktop.whats().indexOf("restore"), desktop.whats().indexOf("dialog"));
        }
        // Far from the alarm, so that the next row starts afresh.
        clock.current = row.after.addDays(3);
        window().Timer1Timer();
    }
}

// With no earlier tick there is no span to search, and second 5 is not second zero.
TEST_F(ClockWindow, TheFirstTickComparesOnlyItsOwnSecond) {
    window().TimeField->setText("07.30");
    tickAt(QTime(7, 30, 5));
    EXPECT_EQ(alarmCount(), 0);
}

TEST_F(ClockWindow, AlarmTextsThatAreNotHhDotNnNeverMatch) {
    // Only exactly two digits, a dot and two digits can match; each text gets its own day, so one
    // text cannot consume another's ring.
    for (const QString text : {"7.30", "", "07.3", "07:30"}) {
        SCOPED_TRACE(text.toStdString());
        window().TimeField->setText(text);
        tickAt(QTime(7, 29, 59));
        tickAt(QTime(7, 30, 0));
        clock.current = clock.current.addDays(1);
    }
    EXPECT_EQ(alarmCount(), 0);
}

TEST_F(ClockWindow, AlarmRingsAgainTheNextDay) {
    window().TimeField->setText("07.30");
    tickAt(QTime(7, 30, 0));
    clock.current = clock.current.addDays(1);
    tickAt(QTime(7, 29, 59));
    tickAt(QTime(7, 30, 0));
    EXPECT_EQ(alarmCount(), 2);
}

// The first alarm box runs three ticks inside its modal loop. They keep updating the time and
// title to 07.30.03 but never ring again. The guard keeps any later box from nesting more ticks.
TEST_F(ClockWindow, TicksEnteredWhileTheAlarmBoxIsOpenKeepTheClockRunningWithoutRingingAgain) {
    window().TimeField->setText("07.30");
    int nestedTicks = 0;
    desktop.whileModal = [&] {
        if (nestedTicks > 0)
            return; // only the first box runs the nested ticks
        for (int second = 1; second <= 3; ++second) {
            ++nestedTicks;
            tickAt(QTime(7, 30, second));
        }
    };
    tickAt(QTime(7, 29, 59));
    tickAt(QTime(7, 30, 0));
    EXPECT_EQ(nestedTicks, 3);
    EXPECT_EQ(alarmCount(), 1);
    EXPECT_EQ(window().TimeTime->text(), "07.30.03");
    EXPECT_EQ(desktop.title, "Ora 07.30.03 Qb 07.30");
}

TEST_F(ClockWindow, EnterWithAGoodTimeShowsItAgainConfirmsAndMinimises) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    // One digit is padded, a missing minute is 00, AM and PM switch to 24 hours with 12AM giving
    // 00, and parts after the minute are dropped, as in "1.2.3" giving 01.02.
    const Case cases[] = {{"7", "07.00"},    {"7.5", "07.05"},  {"23.59", "23.59"},
                          {"7 PM", "19.00"}, {"12AM", "00.00"}, {"1.2.3", "01.02"}};
    window().show();
    for (bool messages : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (messages ? " with messages" : " silent"));
            desktop.calls.clear();
            state().inForce.ShowMessages = messages;
            window().TimeField->setFocus();
            pressEnterWith(c.typed);
            EXPECT_TRUE(window().timeValid());
            EXPECT_EQ(window().TimeField->text(), c.shown);
            QStringList expected;
            if (messages)
                expected << "dialog";
            expected << "minimize";
            EXPECT_EQ(desktop.whats(), expected);
            if (messages) {
                EXPECT_EQ(desktop.calls[0].text, QString("Quelbin settata alle : ") + c.shown);
                EXPECT_EQ(desktop.calls[0].kind, DialogKind::Information);
            }
            EXPECT_EQ(window().focusWidget(), window().InfoButton);
        }
    }
    window().hide();
}

TEST_F(ClockWindow, EnterWithABadTimePutsTheCurrentTimeBack) {
    // An hour of 24, a minute of 60, an empty hour or minute, a colon, or 0AM are all rejected,
    // and the field falls back to the fixture's current minute.
    const char* rejected[] = {"", "7:30", "24", "7.60", "7.", ".30", "0AM", "7h"};
    for (bool messages : {true, false}) {
        for (const char* typed : rejected) {
            SCOPED_TRACE(std::string(typed) + (messages ? " with messages" : " silent"));
            desktop.calls.clear();
            state().inForce.ShowMessages = messages;
            pressEnterWith(typed);
            EXPECT_FALSE(window().timeValid());
            EXPECT_EQ(window().TimeField->text(), "09.41");
            if (messages) {
                ASSERT_EQ(desktop.whats(), QStringList{"dialog"});
                EXPECT_EQ(desktop.calls[0].text, "L'orario e' errato. Formato orario [HH.MM]");
                EXPECT_EQ(desktop.calls[0].kind, DialogKind::Error);
            } else {
                EXPECT_TRUE(desktop.calls.empty());
            }
        }
    }
}

TEST_F(ClockWindow, KeysOtherThanEnterAreLeftToTheField) {
    window().TimeField->setText("7");
    QChar key('5');
    window().TimeFieldKeyPress(key);
    // A key other than Enter comes back unchanged, and the field and desktop stay as they were.
    EXPECT_EQ(key, QChar('5'));
    EXPECT_EQ(window().TimeField->text(), "7");
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(ClockWindow, TypingIntoTheFieldAndPressingReturnSetsTheAlarm) {
    window().show();
    window().TimeField->setFocus();
    window().TimeField->selectAll();
    QTest::keyClicks(window().TimeField, "7.5123");
    // The field's limit of five characters drops the sixth key; after Backspace, "7.51" is
    // accepted and shown as 07.51.
    EXPECT_EQ(window().TimeField->text(), "7.512"); // at most five characters
    QTest::keyClick(window().TimeField, Qt::Key_Backspace);
    QTest::keyClick(window().TimeField, Qt::Key_Return);
    EXPECT_EQ(window().TimeField->text(), "07.51");
    EXPECT_TRUE(desktop.minimized);
    window().hide();
}

TEST_F(ClockWindow, ClickIntoTheFieldSelectsTheWholeTime) {
    window().show();
    // A click into a window that is not active activates it first, which parks the focus on
    // the Info button; the click then moves it to the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::mouseClick(window().TimeField, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window().TimeField->hasFocus());
    EXPECT_EQ(window().TimeField->selectedText(), "09.41");
    QTest::keyClicks(window().TimeField, "8");
    EXPECT_EQ(window().TimeField->text(), "8");
    window().hide();
}

TEST_F(ClockWindow, MenuShortcutsWinOverTheFieldsOwnKeys) {
    window().show();
    const std::vector<std::pair<QAction*, Qt::Key>> items = {{window().Eventi1, Qt::Key_E},
                                                             {window().MurphyMenu, Qt::Key_M},
                                                             {window().Setup1, Qt::Key_S}};
    for (const auto& [item, key] : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        window().TimeField->setFocus();
        QSignalSpy triggered(item, &QAction::triggered);
        // The Murphy window opens modally: close it once its loop runs. The closer dies with
        // this round, so it cannot close a window of a later test.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start(0);
        QTest::keyClick(window().TimeField, key, Qt::ControlModifier);
        EXPECT_EQ(triggered.count(), 1);
        // Every top-level window other than the main one is hidden, so the next shortcut starts
        // from the same state.
        for (QWidget* opened : QApplication::topLevelWidgets()) {
            if (opened != &window())
                opened->hide();
        }
    }
    window().hide();
}

TEST_F(ClockWindow, MenuHoldsItsItemsInOrderWithTheirShortcuts) {
    EXPECT_EQ(window().Prova1->objectName(), "Prova1");
    EXPECT_EQ(window().Prova1->title(), "Menu Quelbin");
    const QList<QAction*> items = window().Prova1->actions();
    const std::vector<std::tuple<QString, QString, QString>> expected = {
        {"Info1", "Info", ""},
        {"Eventi1", "Eventi", "Ctrl+E"},
        {"MurphyMenu", "Murphy", "Ctrl+M"},
        {"Setup1", "Setup", "Ctrl+S"},
        {"Quit1", "Quit", "Ctrl+Q"}};
    ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, caption, shortcut] = expected[i];
        EXPECT_EQ(items[i]->objectName(), name);
        EXPECT_EQ(items[i]->text(), caption);
        EXPECT_EQ(items[i]->shortcut().toString(), shortcut);
    }
}

TEST_F(ClockWindow, ControlsCarryTheirHintsNamesAndTabOrder) {
    struct Control {
        QWidget* widget;
        QString name;
        QString hint;
    };
    const std::vector<Control> controls = {
        {window().TimeTime, "Orario attuale", "Orario attuale"},
        {window().TimeField, "Orario Quelbin", "Orario Quelbin"},
        {window().InfoButton, "Info", "Informazioni sull'autore"},
        {window().OraLabel, "Ora", "Ora corrente"},
        {window().TimeLabel, "Quelbin", "Orario Quelbin"}};
    for (const auto& [widget, name, hint] : controls) {
        SCOPED_TRACE(widget->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
        EXPECT_EQ(widget->toolTip(), hint);
        EXPECT_EQ(accessible->text(QAccessible::Description), hint);
    }
    EXPECT_FALSE(window().TimeTime->isEnabled());
    EXPECT_TRUE(window().TimeField->font().italic());
    EXPECT_EQ(window().TimeField->maxLength(), 5);
    // Tab from the Info button lands on the alarm field.
    EXPECT_EQ(window().InfoButton->nextInFocusChain(), window().TimeField);
}

TEST_F(ClockWindow, QuitClosesTheMainWindow) {
    window().show();
    window().Quit1->trigger();
    EXPECT_FALSE(window().isVisible());
}

// A program of its own for each row of a tick table, so that no row inherits the seconds an
// earlier row compared.
class TickRun : public ClockWindow {
public:
    // Ticks at each moment in turn, "hh.mm.ss" today or "+1 hh.mm.ss" a day later, with the
    // alarm field holding alarm, and counts the alarms that rang.
    int alarmsFor(const QString& alarm, const std::vector<QString>& moments) {
        window().TimeField->setText(alarm);
        const QDate today = clock.current.date();
        for (const QString& moment : moments) {
            // "+1 " moves the moment to the day after the date captured on entry; every moment is
            // taken from that same start date.
            const bool nextDay = moment.startsWith(QLatin1String("+1 "));
            const QTime time =
                QTime::fromString(nextDay ? moment.mid(3) : moment, QStringLiteral("hh.mm.ss"));
            EXPECT_TRUE(time.isValid()) << moment.toStdString();
            clock.current = QDateTime(today.addDays(nextDay ? 1 : 0), time);
            window().Timer1Timer();
        }
        return alarmCount();
    }

private:
    // gtest's TestBody is pure virtual, so this empty override makes the fixture constructible on
    // its own.
    void TestBody() override {}
};

TEST(AlarmTicks, RingOnceForEachReachOfSecondZeroThatIsLessThanAMinuteLate) {
    struct Row {
        const char* title;
        const char* alarm;
        std::vector<QString> ticks;
        int alarms;
    };
    // A ring needs a tick at second zero, or a tick less than 60 s past it with the span since the
    // previous tick covering it. Setting the clock back lets second zero be reached, and ring,
    // again.
    const Row rows[] = {
        {"on time", "07.30", {"07.29.59", "07.30.00", "07.30.01"}, 1},
        {"the same second twice rings once", "07.30", {"07.29.59", "07.30.00", "07.30.00"}, 1},
        {"late by 1 s rings", "07.30", {"07.29.59", "07.30.01"}, 1},
        {"late by 59 s rings", "07.30", {"07.29.59", "07.30.59"}, 1},
        {"late by 59 s after a quiet minute rings", "07.30", {"07.29.00", "07.30.59"}, 1},
        {"late by 60 s does not", "07.30", {"07.29.59", "07.31.00"}, 0},
        {"a late tick after the alarm rang does not ring again",
         "07.30",
         {"07.29.59", "07.30.00", "07.30.59"},
         1},
        {"set back from 07.40.00 to 07.29.59 still rings at 07.30.00 once",
         "07.30",
         {"07.39.59", "07.40.00", "07.29.59", "07.30.00", "07.30.01"},
         1},
        {"set back onto second 00 itself rings", "07.30", {"07.40.00", "07.30.00"}, 1},
        {"set back past second 00 does not ring", "07.30", {"07.40.00", "07.30.01"}, 0},
        {"set back after the alarm rang reaches second 00 again and rings again",
         "07.30",
         {"07.29.59", "07.30.00", "07.30.05", "07.29.58", "07.29.59", "07.30.00"},
         2},
        {"set forward over the alarm by less than a minute rings",
         "07.30",
         {"07.29.20", "07.30.10"},
         1},
        {"the first tick compares only its own second", "07.30", {"07.30.05"}, 0},
        {"late across midnight rings", "00.00", {"23.59.30", "+1 00.00.20"}, 1},
        {"late by 60 s across midnight does not", "00.00", {"23.59.59", "+1 00.01.00"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        TickRun run;
        EXPECT_EQ(run.alarmsFor(QString::fromLatin1(row.alarm), row.ticks), row.alarms);
    }
}

class AlarmSound : public ClockWindow {};

TEST_F(AlarmSound, PlaysTheWaveOfTheDataDirectoryAndClosesIt) {
    state().inForce.DataDir = "/home/anna/quelbin/";
    window().PlayAlarmSound();
    // The path is DataDir followed directly by "Quelbin.wav", and the file is closed after
    // playing.
    EXPECT_EQ(wavePlayer.opened, QStringList{"/home/anna/quelbin/Quelbin.wav"});
    EXPECT_EQ(wavePlayer.plays, 1);
    EXPECT_EQ(wavePlayer.closes, 1);
    EXPECT_FALSE(wavePlayer.isOpen());
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(AlarmSound, AFileThatCannotBeOpenedFallsBackToFiveBeeps) {
    // A failed open gives a "Media error : " message with messages on, then five beep and pause
    // pairs, and leaves nothing open.
    wavePlayer.failOpenWith = "The file was not found: Quelbin.wav";
    for (bool messages : {true, false}) {
        SCOPED_TRACE(messages ? "with messages" : "silent");
        desktop.calls.clear();
        state().inForce.ShowMessages = messages;
        window().PlayAlarmSound();
        QStringList expected;
        if (messages)
            expected << "message";
        for (int i = 0; i < 5; ++i)
            expected << "beep"
                     << "pause";
        EXPECT_EQ(desktop.whats(), expected);
        if (messages) {
            EXPECT_EQ(desktop.calls[0].text, "Media error : The file was not found: Quelbin.wav");
        }
        EXPECT_EQ(desktop.calls.back().number, 30);
        EXPECT_FALSE(wavePlayer.isOpen());
    }
}

TEST_F(AlarmSound, AtTheAlarmTheErrorAndBeepsComeBeforeTheAlarmBox) {
    wavePlayer.failOpenWith = "No sound device available: No such file or directory";
    state().inForce.ShowMessages = true;
    window().TimeField->setText("07.30");
    tickAt(QTime(7, 30, 0));
    const QStringList order = desktop.whats();
    // 13 calls: restore, the error message, ten beeps and pauses, and the alarm box last.
    ASSERT_EQ(order.size(), 1 + 1 + 10 + 1);
    EXPECT_EQ(order.first(), "restore");
    EXPECT_EQ(order[1], "message");
    EXPECT_EQ(desktop.calls.back().text, "E' Ora !!!");
}

// When the file opens but playing is refused, nothing is shown or beeped, yet the player is still
// closed once.
TEST_F(AlarmSound, ARefusedPlayIsNeitherReportedNorBeeped) {
    wavePlayer.failPlayWith = "device busy";
    state().inForce.ShowMessages = true;
    window().PlayAlarmSound();
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_EQ(wavePlayer.closes, 1);
}

TEST(SecondTimerTest, ArmsItsShotToLandFiveMillisecondsAfterTheNextWholeSecond) {
    struct Row {
        int msecIntoSecond;
        int armedMs;
    };
    // The delay is 1000 minus the milliseconds into the second plus 5. For example, 300 ms in
    // gives 705, and 999 ms in gives 6.
    const Row rows[] = {{0, 1005}, {300, 705}, {500, 505}, {995, 10}, {999, 6}};
    fakes::Clock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20)));
    SecondTimer timer(clock);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.msecIntoSecond);
        timer.setEnabled(false);
        clock.current.setTime(QTime(9, 41, 20, row.msecIntoSecond));
        timer.setEnabled(true);
        EXPECT_EQ(timer.armedDelayMs(), row.armedMs);
    }
    timer.setEnabled(false);
}

TEST(SecondTimerTest, EachFiringArmsTheNextFromTheClockItReads) {
    fakes::Clock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20, 995)));
    SecondTimer timer(clock);
    QSignalSpy fired(&timer, &SecondTimer::timeout);
    timer.setEnabled(true);
    ASSERT_EQ(timer.armedDelayMs(), 10);
    // The shot lands 7 ms into the next second by the clock.
    clock.current.setTime(QTime(9, 41, 21, 7));
    ASSERT_TRUE(fired.wait(1000));
    EXPECT_EQ(timer.armedDelayMs(), 998);
    timer.setEnabled(false);
}

TEST(SecondTimerTest, FiresOnceEachWallClockSecondJustAfterItBegins) {
    platform::SystemClock clock;
    SecondTimer timer(clock);
    std::vector<QDateTime> firings;
    QObject::connect(&timer, &SecondTimer::timeout, [&] { firings.push_back(clock.now()); });
    timer.setEnabled(true);
    QTest::qWait(3300);
    timer.setEnabled(false);
    ASSERT_GE(firings.size(), 3u);
    for (size_t i = 0; i < firings.size(); ++i) {
        SCOPED_TRACE(i);
        // With the real clock, each firing lands early in its second and consecutive firings are
        // exactly one second apart.
        EXPECT_LT(firings[i].time().msec(), 200);
        if (i > 0) {
            EXPECT_EQ(firings[i].toSecsSinceEpoch() - firings[i - 1].toSecsSinceEpoch(), 1);
        }
    }
}

TEST(SecondTimerTest, KeepsTickingWhileAHandlerRunsANestedEventLoop) {
    platform::SystemClock clock;
    SecondTimer timer(clock);
    int ticks = 0;
    int nestedTicks = 0;
    bool inHandler = false;
    QObject::connect(&timer, &SecondTimer::timeout, [&] {
        ++ticks;
        if (inHandler) {
            ++nestedTicks;
            return;
        }
        inHandler = true;
        QEventLoop modal;
        // The handler blocks in its own event loop for 2.5 s; the timer must keep firing inside
        // it, which at least two nested ticks prove.
        QTimer::singleShot(2500, &modal, &QEventLoop::quit);
        modal.exec();
        inHandler = false;
    });
    timer.setEnabled(true);
    QTest::qWait(3200);
    timer.setEnabled(false);
    EXPECT_GE(nestedTicks, 2);
}

} // namespace
