#pragma once

#include <QDialog>

struct AppState;

// The window with the program's release and its maker.
class TinfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TinfoForm(AppState& state);

private:
    AppState& state_;
};
