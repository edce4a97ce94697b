#pragma once

#include <QDialog>

struct AppState;

// The window that lists the remembered events.
class TEventi : public QDialog {
    Q_OBJECT
public:
    explicit TEventi(AppState& state);

private:
    AppState& state_;
};
