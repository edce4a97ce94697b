#pragma once

#include <QDialog>

class QTextEdit;
struct OptionsInForce;

namespace platform {
class Clock;
class ErrorHandler;
class Formats;
} // namespace platform

// The window with today's date and a saying picked at random from "Murphy.Dat". It is created
// once and only shown and hidden; each showing fills it anew. A click on any of its three text
// areas closes it.
class TMurphyForm : public QDialog {
    Q_OBJECT
public:
    TMurphyForm(const platform::Clock& clock, const platform::Formats& formats,
                platform::ErrorHandler& errors, const OptionsInForce& inForce);

    // Handlers, public so that OpenMurphy and the main window's menu can call them.
    void FormShow();
    void LoadMurphyMessage();
    void MemoDateClick();
    void MemoDateEnter();
    void MurphyMenuClick();

    QTextEdit* MemoDate = nullptr;
    QTextEdit* Memo1 = nullptr;
    QTextEdit* Memo2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc leaves the window open: it closes by a click on a text or by its close box.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMemos();
    QTextEdit* addMemo(const char* name, int height, const QColor& textColour, int pixelSize);
    QTextEdit* memoOf(QObject* watched) const;

    const platform::Clock& clock_;
    const platform::Formats& formats_;
    platform::ErrorHandler& errors_;
    // Where the file of sayings is looked for.
    const OptionsInForce& inForce_;
    // The memo where the left button went down, so that only a press and release on the same
    // memo count as a click.
    QTextEdit* pressedMemo_ = nullptr;
    // Whether the memos hold any text yet.
    bool filled_ = false;
};

// Shows the Murphy window modally and returns when it has closed. The window is filled before
// it appears: an error while reading the file reaches the caller and the window stays hidden,
// ready to be opened again.
void OpenMurphy(TMurphyForm& form);
