#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {
class ProfileService;
}

// The options the user sets in the setup dialog, kept in section "setup" of the settings file
// "Quelbin.Ini". Each option's key, and what a missing or unusable value means, is named here
// and nowhere else. Nothing is cached: every read goes to the file, so that a change made to it
// by hand counts at the next use. A refused write throws platform::SettingsWriteError.
class Options {
public:
    explicit Options(const platform::ProfileService& profile) : profile_(profile) {}

    // "path": the data directory as stored, ending with "/"; empty (none stored) is the
    // working directory.
    QString dataDirectory() const;
    void setDataDirectory(const QString& folder) const;
    // "messages": whether the optional confirmations and error messages show. Default: off.
    bool showMessages() const;
    void setShowMessages(bool on) const;
    // "startMurphy": whether the Murphy window opens at start. Default: off.
    bool startMurphy() const;
    void setStartMurphy(bool on) const;
    // "minimize": whether the program goes to the task bar when its main window takes over.
    // Default: off.
    bool minimize() const;
    void setMinimize(bool on) const;
    // "sorted": whether the events list is kept in alphabetical order. Default: off.
    bool sorted() const;
    void setSorted(bool on) const;
    // "checkDay": whether the reminders are checked at every start rather than once a day.
    // Default: off.
    bool checkAtEveryStart() const;
    void setCheckAtEveryStart(bool on) const;
    // "lastDay": the day of the last reminder check, as a short date text; empty when none.
    QString lastCheckDay() const;
    void setLastCheckDay(const QString& dayText) const;
    // "dayBefore": how many days ahead the reminders warn, the low 8 bits of the stored
    // number; DefaultDaysBefore when it is not a number.
    quint8 daysBefore() const;
    void setDaysBefore(const QString& number) const;

    static constexpr quint8 DefaultDaysBefore = 4;

private:
    QString read(const char* key) const;
    bool readSwitch(const char* key) const;
    void write(const char* key, const QString& value) const;
    void writeSwitch(const char* key, bool on) const;

    const platform::ProfileService& profile_;
};
