/*
 * Owns the shared AppState and every window, and wires them together. create() must run before
 * showMainWindow(). It builds the windows in dependency order and then connects the menu actions
 * and the signals between windows. showMainWindow queues FormShow, which emits startUpDue and so
 * runs the start-up routine. endForSession hands over to ProgramEnd.
 */
#include "gui/Program.h"

#include "core/Notices.h"
#include "gui/ProgramEnd.h"
#include "gui/StartupRoutine.h"
#include "gui/clock/ClockWindow.h"
#include "gui/events/EventEditor.h"
#include "gui/events/EventsWindow.h"
#include "gui/info/InfoWindow.h"
#include "gui/murphy/MurphyWindow.h"
#include "gui/settings/SetupDialog.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/Notifications.h"

#include <QAction>

// calendar_ is declared before state_, so the address given to keepCalendar points to a live
// object for the state's whole life.
Program::Program(const Services& services)
    : calendar_(KeptCalendar::OfThisUser()), state_(services), alarmPlayer_(services.wavePlayer) {
    alarmPlayer_.setObjectName(QStringLiteral("MediaPlayer1"));
    state_.events.keepCalendar(&calendar_);
}

Program::~Program() = default;

void Program::create() {
    const Services& services = state_.services;
    services.desktop.setApplicationTitle(QStringLiteral("Quelbin"));
    // The clock window comes first because setup_ takes its pointer and startup_ a reference to
    // it; eventi_ precedes inputForm_ and end_, which take it.
    qelTimer_ =
        std::make_unique<TQelTimer>(services.desktop, services.clock, services.formats,
                                    services.errors, state_.options, state_.inForce, alarmPlayer_);
    eventi_ = std::make_unique<TEventi>(state_);
    inputForm_ = std::make_unique<TInputForm>(services.desktop, services.clock, services.formats,
                                              services.errors, state_.inForce, eventi_.get());
    setup_ = std::make_unique<TSetup>(state_, qelTimer_.get());
    murphyForm_ = std::make_unique<TMurphyForm>(services.clock, services.formats, services.errors,
                                                state_.inForce);
    infoForm_ = std::make_unique<TinfoForm>(services.errors);
    startup_ = std::make_unique<StartupRoutine>(state_, *qelTimer_, *setup_, *murphyForm_);
    end_ = std::make_unique<ProgramEnd>(state_, *eventi_);
    connectMenu();
    connectWindows();
    qelTimer_->mySetTime();
}

void Program::connectMenu() {
    platform::ErrorHandler& errors = state_.services.errors;
    // Each handler runs under errors.guarded so that a thrown failure is reported, and the target
    // window as context drops the connection when that window is destroyed.
    QObject::connect(qelTimer_->Eventi1, &QAction::triggered, eventi_.get(),
                     errors.guarded([this] { eventi_->Eventi1Click(); }));
    QObject::connect(qelTimer_->MurphyMenu, &QAction::triggered, murphyForm_.get(),
                     errors.guarded([this] { murphyForm_->MurphyMenuClick(); }));
    QObject::connect(qelTimer_->Setup1, &QAction::triggered, setup_.get(),
                     errors.guarded([this] { setup_->Setup1Click(); }));
}

// Every signal here is emitted from inside a handler that already runs under the error
// handler, so a failure goes back to that handler, which reports it.
void Program::connectWindows() {
    TQelTimer* clock = qelTimer_.get();
    TEventi* events = eventi_.get();
    TInputForm* editor = inputForm_.get();
    TSetup* setup = setup_.get();
    TinfoForm* info = infoForm_.get();

    QObject::connect(clock, &TQelTimer::startUpDue, clock, [this] { startup_->run(); });
    QObject::connect(clock, &TQelTimer::infoRequested, info, &TinfoForm::ShowInfo);
    QObject::connect(clock, &TQelTimer::activatedFromAnotherWindow, info, &TinfoForm::Withdraw);
    QObject::connect(clock, &TQelTimer::minimizeOptionInForce, setup, &TSetup::ShowMinimizeOn);
    platform::Notifications& notifications = state_.services.notifications;
    // The lambdas hold the notifications service by reference; with the clock window as context
    // they end along with it.
    QObject::connect(clock, &TQelTimer::alarmRinging, clock, [&notifications](const QString& time) {
        notifications.notify(AlarmNotification(time));
    });
    QObject::connect(clock, &TQelTimer::alarmMissed, clock, [&notifications](const QString& time) {
        notifications.notify(MissedAlarmNotification(time));
    });
    // The clock window's closeEvent calls this check, so closing the main window first stores the
    // events through ProgramEnd.
    clock->setEndCheck([this] { return end_->mayEndAfterStoringEvents(); });

    // A new event goes from the events window to the editor by signal, and comes back through
    // newEventEntered to AddEvent.
    QObject::connect(events, &TEventi::newEventRequested, editor, &TInputForm::EnterNewEvent);
    QObject::connect(editor, &TInputForm::newEventEntered, events, &TEventi::AddEvent);
    // A change uses a direct callback rather than a signal, because the events window needs the
    // editor's return value.
    events->setChangeEditor([editor](const Event& event) { return editor->ChangeEvent(event); });
    QObject::connect(editor, &TInputForm::editingEnded, events, &TEventi::EditorClosed);

    // Setup can start the clock's timer, as the start-up routine does through StartClock.
    QObject::connect(setup, &TSetup::clockMayRun, clock, &TQelTimer::StartClock);
    QObject::connect(setup, &TSetup::messagesChoiceChanged, editor,
                     &TInputForm::setMissingNameTold);
}

void Program::showMainWindow() {
    TQelTimer* main = qelTimer_.get();
    main->show();
    // Queued, so that the start-up routine and the modal windows it opens run inside the event
    // loop, with the main window already on screen.
    QMetaObject::invokeMethod(
        main, [this, main] { state_.services.errors.run([main] { main->FormShow(); }); },
        Qt::QueuedConnection);
}

void Program::endForSession() {
    end_->endForSession();
}
