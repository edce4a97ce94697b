#pragma once

#include "core/EventList.h"

#include <QDialog>

#include <functional>
#include <optional>

class QGroupBox;
class QListView;
class QPushButton;
struct AppState;

// The window that lists the remembered events, one event line per row, and where they are
// added, changed, deleted and checked. Created once, opened from the main window's menu and
// only shown and hidden; each close writes the list back to the event file. New and changed
// events are typed in the editor: a new one is asked for through a signal and arrives through
// AddEvent, a change goes through the change editor the program gives.
class TEventi : public QDialog {
    Q_OBJECT
public:
    explicit TEventi(AppState& state);

    // Shows the events list.
    QListView* ListaBoxNomi = nullptr;
    EventList& events();
    // The row shown highlighted and current; -1 when no line is selected.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    // Turns Inserisci, Esci and Controlla Eventi on; leaves Modifica and Cancella alone.
    void EnableEventButtons();
    // The editor closed, by OK or Cancel.
    void EditorClosed();
    // A new event entered in the editor: added at its place.
    void AddEvent(const Event& event);
    // What changes an event: shows it and gives it changed, or nothing when the change was
    // cancelled; it returns once the change is over.
    using ChangeEditor = std::function<std::optional<Event>(const Event&)>;
    void setChangeEditor(ChangeEditor editor) { changeEditor_ = std::move(editor); }

    // Handlers, public so that the main window's menu and the editor can call them.
    void Eventi1Click();
    void InserisciItem();
    void ModificaClick();
    void CancellaClick();
    void ListaBoxNomiClick();
    void chkEventsClick();
    void EsciClick();
    // The work of every close: the settings' program keys, the event file, the selection. A
    // refused settings write is shown and the events are written all the same; a failure to
    // write them is thrown.
    void FormClose();

    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Inserisci = nullptr;
    QPushButton* Modifica = nullptr;
    QPushButton* Cancella = nullptr;
    QPushButton* Esci = nullptr;
    QPushButton* chkEvents = nullptr;

signals:
    // Asks the editor to open, empty, for a new event; it stays open beside this window.
    void newEventRequested();

public slots:
    // Esc presses Cancella while it is enabled; it never closes the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Watches the focus arriving in the list: only Tab chooses the row it then makes current.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildListGroup();
    QPushButton* addButton(const char* name, const QString& caption, const QColor& colour);
    void connectHandlers();
    void setAllButtonsEnabled(bool enabled);
    void setRowButtonsEnabled(bool enabled);
    void rowBecameCurrent(int row);
    // No row highlighted any more: nothing for Modifica and Cancella to work on.
    void highlightChanged();
    void dressForFirstShowing();

    AppState& state_;
    bool placed_ = false;
    // From a request to the editor until it closed.
    bool editorOpen_ = false;
    ChangeEditor changeEditor_;
    bool listFocusArriving_ = false;
    bool listFocusByTab_ = false;
};
