#pragma once

#include <QDialog>

struct AppState;

// The small dialog in which one event's name, date and type are entered.
class TInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputForm(AppState& state);

private:
    AppState& state_;
};
