#pragma once

#include <QDialog>

struct AppState;

namespace platform {
class MediaPlayer;
}

// The setup dialog. It also carries the hidden media player that rings the alarm.
class TSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSetup(AppState& state);

    platform::MediaPlayer* MediaPlayer1 = nullptr;

private:
    AppState& state_;
};
