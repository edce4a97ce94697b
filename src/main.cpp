#include "cli/CommandLine.h"
#include "core/ProgramFiles.h"
#include "desktop/DesktopNotifications.h"
#include "desktop/EndRequests.h"
#include "desktop/GuardedApplication.h"
#include "desktop/QtDesktopServices.h"
#include "desktop/SoundModule.h"
#include "gui/Program.h"
#include "gui/clock/ClockWindow.h"
#include "instance/SingleInstance.h"
#include "platform/Clock.h"
#include "platform/ErrorHandler.h"
#include "platform/PlatformChoice.h"
#include "platform/ProfileService.h"
#include "platform/QtTranslations.h"
#include "platform/RegionalSettings.h"
#include "platform/StaleTemporaryFiles.h"
#include "platform/WavePlayer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Qt aborts with a long backtrace-like text when there is no display; say it in one line.
bool displayAvailable() {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName && *platformName)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv) {
    // Beyond a file-size limit (ulimit -f) a write then fails with EFBIG and takes the path of
    // any failed write (its temporary file removed, the error told, the events rescued), in the
    // window as on the terminal, instead of the process being killed in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    // Options that answer on the terminal need no display and make no window.
    const app::Command command = app::ParseCommandLine(app::ArgumentsOf(argc, argv));
    if (command.action != app::CommandAction::Start)
        return app::RunCommand(command, argc, argv);
    platform::ApplyPlatformChoice(command.platformArgument);
    if (!command.platformArgument && !displayAvailable()) {
        std::fputs("quelbin: nessuno schermo grafico (DISPLAY e WAYLAND_DISPLAY non sono "
                   "impostate): avvia Quelbin da una sessione del desktop.\n",
                   stderr);
        return 1;
    }
    platform::SystemRegionalSettings regional;
    platform::Formats formats(regional);
    platform::GuardedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    platform::ItalianQtTexts(app);

    platform::QtDesktopServices desktop;
    platform::SystemClock clock;
    platform::ErrorHandler errors(desktop);
    app.setErrorHandler(&errors);
    platform::DesktopNotifications notifications;
    const auto wavePlayer = platform::CreateAlsaWavePlayer();
    platform::XdgSettingsFolder settingsFolder;
    // Decided before any window exists or any file is read; it outlives the windows, whose
    // ending may still write the event file.
    platform::SingleInstance runningCopy(settingsFolder.path());
    if (const std::optional<int> status = runningCopy.claimForThisStart())
        return *status;
    // What killed saves of earlier runs left beside the program's files goes before the
    // first save.
    platform::RemoveStaleTemporaryFiles(ProgramFiles(ProgramFilePlacesOf(settingsFolder)));
    platform::ProfileService profile(settingsFolder);

    Program program(Services{desktop, clock, formats, *wavePlayer, profile, errors, notifications});
    program.create();
    TQelTimer* mainWindow = program.QelTimer();
    desktop.setMainWindow(mainWindow);
    QObject::connect(&runningCopy, &platform::SingleInstance::activationRequested, mainWindow,
                     errors.guarded([mainWindow] { mainWindow->BringForward(); }));

    // A logout or shutdown stores what Quit stores and ends the program, with no box to wait
    // for, also when one is open.
    platform::EndRequests endRequests;
    QObject::connect(&endRequests, &platform::EndRequests::endRequested, mainWindow,
                     errors.guarded([&program] { program.endForSession(); }));
    // Losing the display ends the session as well, but Qt has already decided to exit:
    // nothing is shown, what the end stores is stored before the process goes.
    QObject::connect(&endRequests, &platform::EndRequests::displayLost, mainWindow,
                     [&program] { program.endForSession(); });
    // The alarm's sound plays on the GUI thread; it stops at once for a session's end.
    wavePlayer->stopWhen(&platform::EndRequests::endPending());

    program.showMainWindow();
    return app.exec();
}
