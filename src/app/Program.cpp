/*
 * Builds the program's six windows on one shared AppState and puts the main window on screen. Each
 * window lives in a unique_ptr member of Program, and a plain pointer to it goes into AppState so
 * the windows can reach each other. show reads state_.QelTimer, so it needs create to have run
 * first.
 */
#include "app/Program.h"

#include "clock/UQuelbin3.h"
#include "events/UQuelbin3Eventi.h"
#include "events/UQuelbin3Input.h"
#include "info/UInfo.h"
#include "murphy/UQuelbin3Murphy.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "settings/UQuelbin3Setup.h"

namespace {

template <class Window>
Window* createInto(std::unique_ptr<Window>& owner, Window*& reference, AppState& state) {
    // Program keeps ownership, and AppState gets only a non-owning pointer. Windows are built in
    // call order, so a window's constructor can already see the pointers of the windows made
    // before it.
    owner = std::make_unique<Window>(state);
    reference = owner.get();
    return reference;
}

} // namespace

Program::Program(const Services& services) : state_(services) {}

Program::~Program() = default;

void Program::create() {
    state_.services.desktop.setApplicationTitle(QStringLiteral("Quelbin"));
    createInto(qelTimer_, state_.QelTimer, state_);
    createInto(eventi_, state_.Eventi, state_);
    createInto(inputForm_, state_.InputForm, state_);
    createInto(setup_, state_.Setup, state_);
    createInto(murphyForm_, state_.MurphyForm, state_);
    createInto(infoForm_, state_.infoForm, state_);
    // Runs only after every window exists.
    state_.QelTimer->mySetTime();
}

void Program::show() {
    TQelTimer* main = state_.QelTimer;
    main->show();
    // Queued, so that the start-up routine and the modal windows it opens run inside the event
    // loop, with the main window already on screen.
    QMetaObject::invokeMethod(
        main, [this, main] { state_.services.errors.run([main] { main->FormShow(); }); },
        Qt::QueuedConnection);
}
