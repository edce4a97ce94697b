#pragma once

#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "gui/clock/ClockWindow.h"
#include "gui/events/EventEditor.h"
#include "gui/events/EventsWindow.h"
#include "gui/events/MaskedDateEdit.h"
#include "gui/events/RadioGroup.h"
#include "support/ModalRun.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// The enabled state of the events window's five buttons, in their order from the top.
struct ButtonStates {
    bool inserisci, modifica, cancella, esci, chkEvents;
    bool operator==(const ButtonStates&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ButtonStates& s) {
    return out << "Inserisci " << s.inserisci << ", Modifica " << s.modifica << ", Cancella "
               << s.cancella << ", Esci " << s.esci << ", Controlla Eventi " << s.chkEvents;
}

// The controls that Tab reaches in the window, in the order it reaches them from first.
inline QList<QWidget*> TabChain(QWidget* window, QWidget* first, qsizetype atMost) {
    QList<QWidget*> chain;
    QWidget* widget = first;
    do {
        if (window->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != first && chain.size() <= atMost);
    return chain;
}

// Sends each character as one key press with that text, as a keyboard layout that has it
// would; QTest's own typing knows only ASCII.
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// The program with its events window and editor, a data directory of its own and an events
// list to work on.
class EventsFixture : public ProgramFixture {
protected:
    EventsFixture() { state().inForce.DataDir = dataDir.path() + "/"; }

    TEventi& eventi() { return *program.Eventi(); }
    TInputForm& editor() { return *program.InputForm(); }
    EventList& events() { return eventi().events(); }
    QString eventFilePath() const { return dataDir.path() + "/Quelbin.Ric"; }

    ButtonStates buttons() {
        TEventi& w = eventi();
        return {w.Inserisci->isEnabled(), w.Modifica->isEnabled(), w.Cancella->isEnabled(),
                w.Esci->isEnabled(), w.chkEvents->isEnabled()};
    }
    void setButtons(const ButtonStates& s) {
        TEventi& w = eventi();
        w.Inserisci->setEnabled(s.inserisci);
        w.Modifica->setEnabled(s.modifica);
        w.Cancella->setEnabled(s.cancella);
        w.Esci->setEnabled(s.esci);
        w.chkEvents->setEnabled(s.chkEvents);
    }

    // Opens the window from the main window's menu.
    void open() { program.QelTimer()->Eventi1->trigger(); }

    // The rows shown highlighted.
    QList<int> highlightedRows() {
        QList<int> rows;
        for (const QModelIndex& index : eventi().ListaBoxNomi->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }

    // The user choosing a row, as the keyboard does it.
    void select(int row) { eventi().setSelectedIndex(row); }

    // Runs start, which may show the editor modally, and whileOpen once the editor's own loop
    // runs. Gives whether the editor closed by itself; an editor left open is closed after a
    // few seconds so that the test fails instead of hanging. When start shows nothing modal,
    // whileOpen never runs.
    bool runModal(const std::function<void()>& start, const std::function<void()>& whileOpen) {
        return RunModal(start, whileOpen, [this] { editor().done(QDialog::Rejected); });
    }

    // Selects the row and presses Modifica; whileOpen runs inside the editor's modal run.
    bool modify(int row, const std::function<void()>& whileOpen) {
        select(row);
        return runModal([this] { eventi().Modifica->click(); }, whileOpen);
    }

    QStringList dialogTexts() const { return desktop.textsOf("dialog"); }

    QTemporaryDir dataDir;
};
