#pragma once

#include "events/EventList.h"

#include <QDialog>

class QListWidget;
struct AppState;

// The window that lists the remembered events.
class TEventi : public QDialog {
    Q_OBJECT
public:
    explicit TEventi(AppState& state);

    QListWidget* ListaBoxNomi = nullptr;
    // The operations the program uses on ListaBoxNomi.
    EventList& events() { return events_; }

private:
    AppState& state_;
    EventList events_;
};
