/*
 * Builds the events window; the list box is created with the window as its parent, before events_
 * takes it.
 */
#include "events/UQuelbin3Eventi.h"

#include "platform/WindowLook.h"

#include <QListWidget>

namespace {

QListWidget* createListBox(QWidget* parent) {
    auto* box = new QListWidget(parent);
    box->setObjectName(QStringLiteral("ListaBoxNomi"));
    return box;
}

} // namespace

TEventi::TEventi(AppState& state)
    : ListaBoxNomi(createListBox(this)), state_(state), events_(*ListaBoxNomi) {
    setObjectName(QStringLiteral("Eventi"));
    setWindowTitle(QStringLiteral("Gestione Eventi"));
    platform::SetFixedWindow(this, QSize(614, 336), platform::TitleButtons::Close);
}
