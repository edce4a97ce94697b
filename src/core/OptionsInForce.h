#pragma once

#include <QString>
#include <QtGlobal>

class Options;

// The options the running program goes by, as taken from the settings file or chosen in the
// setup dialog; unlike Options they are not read again at each use.
//
// The program changes them only through the functions below, so that each value is changed
// together with its own read or write of the settings file, in one order. They come one at a
// time rather than all at once because the moments differ and matter: the start-up takes the
// data folder before it may open the setup dialog and the other two only after it, and the
// setup dialog's OK stores them among its other settings, so a write refused part-way leaves in
// force the values stored before it and not those after. The fields stay open so that tests
// can set any state directly.
struct OptionsInForce {
    // The folder of the data files, ending with "/" (or empty: the working directory).
    QString DataDir;
    // How many days ahead the reminder check warns of an event.
    quint8 DaysBefore = 0;
    // Whether the optional confirmations and error messages are shown.
    bool ShowMessages = false;

    // Take the value the settings file holds now.
    void takeDataDirectory(const Options& options);
    void takeShowMessages(const Options& options);
    void takeDaysBefore(const Options& options);

    // Store the value in the settings file, then put it in force: a refused write leaves the
    // value in force as it was.
    void storeDataDirectory(const Options& options, const QString& folder);
    void storeShowMessages(const Options& options, bool on);
    // The number must convert (platform::ConvertError otherwise) before anything changes. It is
    // put in force before it is written, so a refused write leaves it in force all the same, as
    // the setup dialog has always done.
    void storeDaysBefore(const Options& options, const QString& number);
};
