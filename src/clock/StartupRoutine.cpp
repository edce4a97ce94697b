// The main window's start-up routine: settings, the data directory, the clock, the Murphy
// window, the events and the reminder check at start.

#include "app/AppState.h"
#include "clock/SecondTimer.h"
#include "clock/UQuelbin3.h"
#include "events/EventFile.h"
#include "events/ReminderCheck.h"
#include "murphy/UQuelbin3Murphy.h"
#include "platform/Clock.h"
#include "platform/DateValue.h"
#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"
#include "settings/DirectoryLists.h"
#include "settings/ProgramSettings.h"
#include "settings/UQuelbin3Setup.h"
#include "util/UUtil.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>

namespace {

constexpr quint8 DefaultDaysBefore = 4;

} // namespace

QString TQelTimer::readSetting(const QString& key) const {
    return ReadSetupSetting(state_.services.profile, key);
}

void TQelTimer::writeSetting(const QString& key, const QString& value) {
    WriteSetupSetting(state_.services.profile, key, value);
}

QString TQelTimer::todayText() const {
    return TodayDateText(state_.services.clock, state_.services.formats.current());
}

void TQelTimer::FormShow() {
    state_.DataDir = readSetting(QStringLiteral("path"));
    if (!ValidateEventFile(state_.DataDir + QStringLiteral("Quelbin.Ric")))
        askForDataDirectory();
    // Setting the box runs its click handler only when its state changes.
    state_.Setup->cbSorted->setChecked(IsTrueText(readSetting(QStringLiteral("sorted"))));
    Timer1->setEnabled(true);
    state_.ShowMessages = IsTrueText(readSetting(QStringLiteral("messages")));
    if (IsTrueText(readSetting(QStringLiteral("startMurphy")))) {
        OpenMurphy(state_);
        state_.Setup->MurphyCheckBox->setChecked(true);
    }
    readDaysBefore();
    LoadEventList(state_);
    try {
        checkEventsAtStart();
    } catch (const platform::ConvertError&) {
        checkEventsAfterFailedStartCheck();
    }
}

void TQelTimer::askForDataDirectory() {
    state_.services.desktop.showMessage(QStringLiteral("File eventi mancante o errato."));
    TSetup& setup = *state_.Setup;
    setup.CancelButton->hide();
    setup.CheckBox1->setChecked(state_.ShowMessages);
    // A stored folder that no longer exists leaves the list where it is.
    if (!state_.DataDir.isEmpty())
        setup.DirectoryListBox1->setDirectory(state_.DataDir);
    setup.ShowModalForStartup();
}

void TQelTimer::readDaysBefore() {
    try {
        state_.DaysBefore = static_cast<quint8>(
            platform::StrToInt(readSetting(QStringLiteral("dayBefore"))) & 0xFF);
    } catch (const platform::ConvertError&) {
        state_.DaysBefore = DefaultDaysBefore;
    }
}

void TQelTimer::checkEventsAtStart() {
    if (IsTrueText(readSetting(QStringLiteral("checkDay")))) {
        CheckEvents(state_);
        state_.Setup->StartCheckBox->setChecked(true);
        return;
    }
    const QDate today = state_.services.clock.today();
    const platform::DateValue lastDay = platform::StrToDate(
        readSetting(QStringLiteral("lastDay")), state_.services.formats.current(), today.year());
    const platform::DateValue todayValue =
        platform::EncodeDate(today.year(), today.month(), today.day());
    if (todayValue > lastDay) {
        CheckEvents(state_);
        writeSetting(QStringLiteral("lastDay"), todayText());
    }
}

// No usable last-check date, or a date in the events that does not convert: check at every
// start from now on.
void TQelTimer::checkEventsAfterFailedStartCheck() {
    state_.Setup->StartCheckBox->setChecked(true);
    CheckEvents(state_);
    writeSetting(QStringLiteral("lastDay"), todayText());
    writeSetting(QStringLiteral("checkDay"), QStringLiteral("True"));
}
