#pragma once

// Tells the main window's activations apart: a real return of the focus from another of the
// program's own windows (an editor, the events window or the setup dialog closed, a box
// answered, a click into the main window while another of them was in front) from every other
// way the window becomes active: a restore from the task bar, the program bringing itself
// forward (a second start, the alarm), a return from another application. Only a real return
// may send the program to the task bar; anything else would send a program the user has just
// brought back straight to the task bar again, out of reach of its setup dialog.
class ReturnWatch {
public:
    // The main window lost the activation: to another of the program's windows or not, while
    // it was on screen or as it went to the task bar.
    void lostActivation(bool toOwnWindow, bool windowMinimised) {
        returnPending_ = toOwnWindow && !windowMinimised;
    }
    // The main window went to the task bar, or came back from it.
    void minimisedOrRestored() { returnPending_ = false; }
    // No window of the program is active any more: the user is in another application.
    void programLostFocus() { returnPending_ = false; }
    // The program brings its main window forward itself.
    void broughtForward() { returnPending_ = false; }

    // The main window became active: whether the focus really came back from another of the
    // program's windows.
    bool activatedByReturn() {
        const bool byReturn = returnPending_;
        returnPending_ = false;
        return byReturn;
    }

private:
    // True at the start: the first activation, as the program starts, counts as a return.
    bool returnPending_ = true;
};
