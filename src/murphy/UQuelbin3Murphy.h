#pragma once

#include <QDialog>

struct AppState;

// The window with today's date and a saying picked at random.
class TMurphyForm : public QDialog {
    Q_OBJECT
public:
    explicit TMurphyForm(AppState& state);

private:
    AppState& state_;
};
