#pragma once

#include <QWidget>

class ClickArea;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace platform {
class ErrorHandler;
}

// The window with the program's release, its maker and a short notice. It is created once,
// hidden, and only shown and hidden afterwards; the main window puts it away whenever the
// main window becomes active again.
class TinfoForm : public QWidget {
    Q_OBJECT
public:
    explicit TinfoForm(platform::ErrorHandler& errors);

    // Shows the window in front, without making it modal, with the release and the maker.
    void ShowInfo();
    // Hidden again with its first picture, as when the main window takes over from it.
    void Withdraw();

    // Handlers, public so that the main window and the tests can call them.
    void BitBtn1Click();
    void hiddenLabelClick();
    void Memo1Enter();

    // A framed panel whose own caption lies behind the pictures.
    QLabel* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    ClickArea* hiddenLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPanel();
    void buildCloseButton();
    void buildMemo();
    void buildHiddenLabel();
    void dressForFirstShowing();

    platform::ErrorHandler& errors_;
    bool dressed_ = false;
};
