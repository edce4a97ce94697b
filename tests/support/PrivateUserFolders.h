#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// The user's folders of a whole test run, in a temporary folder of its own: home, data,
// settings, state and cache. Whatever the code under test writes for "this user" (the kept
// calendar, the calendar service's source, the autostart entry, rescue files) lands there,
// never in the developer's own folders, also where a test unsets one of the variables and the
// home folder stands in. The working folder, where the program keeps its data by default, is
// one of the run's own too: test programs run side by side, and the data folder's lock (or a
// file left in it) of one must not reach another.
class PrivateUserFolders {
public:
    PrivateUserFolders() {
        if (!root_.isValid()) {
            std::fprintf(stderr, "no temporary folder for the test run's user folders\n");
            std::abort();
        }
        set("HOME", QString());
        set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
        set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
        set("XDG_STATE_HOME", QStringLiteral("/.local/state"));
        set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
        const QString working = root_.path() + QStringLiteral("/lavoro");
        if (!QDir().mkpath(working) || !QDir::setCurrent(working)) {
            std::fprintf(stderr, "no working folder for the test run\n");
            std::abort();
        }
    }

    QString home() const { return root_.path(); }

private:
    void set(const char* variable, const QString& below) {
        const QString folder = root_.path() + below;
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }

    QTemporaryDir root_;
};
