#pragma once

#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Notifications.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"
#include "platform/WavePlayer.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace platform {
inline void PrintTo(const Notification& notification, std::ostream* out) {
    *out << (notification.urgency == NotificationUrgency::Urgent ? "urgent" : "normal") << " \""
         << notification.summary.toStdString() << "\" \"" << notification.body.toStdString() << '"';
}
} // namespace platform

namespace fakes {

// One thing the program asked of the desktop, in the order asked.
struct DesktopCall {
    // "dialog", "message", "error", "beep", "pause", "busy", "minimize", "restore", "forward",
    // "end", "stderr"
    QString what;
    QString text;
    platform::DialogKind kind = platform::DialogKind::Information;
    QList<platform::DialogButton> buttons;
    platform::DialogButton defaultButton = platform::DialogButton::Ok;
    int number = 0;
};

// Records every request and answers dialogs with their default button (or a queued answer).
class Desktop final : public platform::DesktopServices {
public:
    platform::DialogButton messageDialog(platform::DialogKind kind, const QString& text,
                                         const QList<platform::DialogButton>& buttons,
                                         platform::DialogButton defaultButton) override;
    void showMessage(const QString& text) override;
    void showErrorBox(const QString& text) override;
    void beep() override { record(named("beep")); }
    void pause(int milliseconds) override { record(named("pause", milliseconds)); }
    void setBusyCursor(bool busy) override { record(named("busy", busy ? 1 : 0)); }
    QString applicationTitle() const override { return title; }
    void setApplicationTitle(const QString& newTitle) override { title = newTitle; }
    void minimizeApplication() override;
    void restoreApplication() override;
    void bringForward() override;
    void endApplication() override;
    void reportOnStandardError(const QString& text) override;

    // Runs while a modal box is "open", as a user's other events would during its loop.
    std::function<void()> whileModal;
    // The buttons the next dialogs answer with, taken from the front; none left: the default.
    std::deque<platform::DialogButton> answers;

    std::vector<DesktopCall> calls;
    QString title;
    bool minimized = false;
    // How many times the program asked to end.
    int ends = 0;

    QStringList whats() const;
    // The texts of the calls of one kind ("dialog", "error", ...), in order.
    QStringList textsOf(const QString& what) const;

private:
    static DesktopCall named(const QString& what, int number = 0) {
        DesktopCall call;
        call.what = what;
        call.number = number;
        return call;
    }
    void record(DesktopCall call);
    void runModal();
};

class Clock final : public platform::Clock {
public:
    explicit Clock(QDateTime start) : current(std::move(start)) {}
    QDateTime now() const override { return current; }
    QDateTime current;
};

class RegionalSettings final : public platform::RegionalSettingsSource {
public:
    RegionalSettings();
    platform::FormatSettings systemSettings() const override { return settings; }
    platform::FormatSettings settings;
};

// A sound device that plays nothing; open fails when told to.
class WavePlayer final : public platform::WavePlayer {
public:
    void open(const QString& path) override;
    bool play() override;
    void close() noexcept override;
    bool isOpen() const override { return open_; }
    QString lastErrorText() const override { return lastError; }

    QString failOpenWith; // when set, open throws MediaError with this text
    QString failPlayWith; // when set, play refuses with this text
    QStringList opened;   // paths opened, in order
    int plays = 0;
    int closes = 0;
    QString lastError;
    std::function<void()> duringPlay;

private:
    bool open_ = false;
};

// A settings folder of the test's choosing.
// Keeps every notification sent, in order.
class Notifications final : public platform::Notifications {
public:
    void notify(const platform::Notification& notification) override {
        sent.push_back(notification);
    }
    std::vector<platform::Notification> sent;
};

class SettingsFolder final : public platform::SettingsFolder {
public:
    explicit SettingsFolder(QString folder) : folder_(std::move(folder)) {}
    QString path() const override { return folder_; }

private:
    QString folder_;
};

} // namespace fakes
