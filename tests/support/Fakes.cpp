/*
 * Implements the fakes the tests hand to the program as its services. Desktop records each request
 * as a DesktopCall in calls, in order, and answers dialogs from the queued answers or their
 * default button. Message, error and dialog boxes run whileModal to stand in for a modal loop.
 * WavePlayer plays nothing but counts opens, plays and closes, and fails on demand.
 */
#include "support/Fakes.h"

namespace fakes {

void Desktop::record(DesktopCall call) {
    calls.push_back(std::move(call));
}

void Desktop::runModal() {
    if (whileModal)
        whileModal();
}

platform::DialogButton Desktop::messageDialog(platform::DialogKind kind, const QString& text,
                                              const QList<platform::DialogButton>& buttons,
                                              platform::DialogButton defaultButton) {
    DesktopCall call = named("dialog");
    call.text = text;
    call.kind = kind;
    call.buttons = buttons;
    call.defaultButton = defaultButton;
    // Recording comes before runModal, so that anything whileModal does finds this dialog already
    // in calls, ahead of its own calls.
    record(call);
    runModal();
    // With answers {Yes}, the first dialog returns Yes and every later one its defaultButton.
    if (answers.empty())
        return defaultButton;
    const platform::DialogButton answer = answers.front();
    answers.pop_front();
    return answer;
}

void Desktop::showMessage(const QString& text) {
    DesktopCall call = named("message");
    call.text = text;
    record(call);
    runModal();
}

void Desktop::showErrorBox(const QString& text) {
    DesktopCall call = named("error");
    call.text = text;
    record(call);
    runModal();
}

void Desktop::minimizeApplication() {
    record(named("minimize"));
    minimized = true;
}

void Desktop::restoreApplication() {
    record(named("restore"));
    minimized = false;
}

void Desktop::bringForward() {
    record(named("forward"));
    // Like restoreApplication, this clears minimized.
    minimized = false;
}

void Desktop::endApplication() {
    record(named("end"));
    ++ends;
}

void Desktop::reportOnStandardError(const QString& text) {
    DesktopCall call = named("stderr");
    call.text = text;
    record(call);
}

QStringList Desktop::whats() const {
    QStringList result;
    for (const DesktopCall& call : calls)
        result << call.what;
    return result;
}

QStringList Desktop::textsOf(const QString& what) const {
    QStringList texts;
    for (const DesktopCall& call : calls) {
        if (call.what == what)
            texts << call.text;
    }
    return texts;
}

RegionalSettings::RegionalSettings() {
    settings.timeSeparator = QLatin1Char(':');
    settings.dateSeparator = QLatin1Char('-');
    settings.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    settings.shortMonthNames = {"gen", "feb", "mar", "apr", "mag", "giu",
                                "lug", "ago", "set", "ott", "nov", "dic"};
    settings.timeAMString = QStringLiteral("AM");
    settings.timePMString = QStringLiteral("PM");
}

void WavePlayer::open(const QString& path) {
    // The path is kept even when the open then fails.
    opened << path;
    if (!failOpenWith.isEmpty()) {
        lastError = failOpenWith;
        // open_ stays false after the throw, so a later play returns false without counting.
        throw platform::MediaError(failOpenWith);
    }
    open_ = true;
}

bool WavePlayer::play() {
    if (!open_)
        return false;
    ++plays;
    // plays is already counted and duringPlay has run before a failPlayWith refusal.
    if (duringPlay)
        duringPlay();
    if (!failPlayWith.isEmpty()) {
        lastError = failPlayWith;
        return false;
    }
    return true;
}

void WavePlayer::close() noexcept {
    ++closes;
    open_ = false;
}

} // namespace fakes
