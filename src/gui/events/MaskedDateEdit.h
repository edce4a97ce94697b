#pragma once

#include <QLineEdit>

namespace platform {
class DesktopServices;
class ErrorHandler;
} // namespace platform

// The date field of the event editor: two places for the day, "/", two for the month, "/",
// two for the year. Day and month places may stay empty, the year's two must be filled. "_"
// marks an empty place on screen.
//
// text() and setText() hide QLineEdit's own pair on purpose: Qt's masked line edit drops the
// empty places from its text and packs a set text to the left of each group, so neither keeps
// the places where they are. Use the field through a MaskedDateEdit pointer.
class MaskedDateEdit : public QLineEdit {
    Q_OBJECT
public:
    // The text of a field with every place empty.
    static const QString EmptyText;
    // What the field reports when it is left with a year place empty.
    static const QString InvalidInputMessage;

    MaskedDateEdit(platform::DesktopServices& desktop, platform::ErrorHandler& errors,
                   QWidget* parent = nullptr);

    // Always 8 characters, a blank in each empty place. An empty place of the day or the month
    // stands before the digit of its pair (" 5/ 1/26"), so that the date conversion, which skips
    // blanks before a number only, reads the pair as the number typed.
    QString text() const;
    // Puts each character of an 8-character text of the field's form in its place; a blank or
    // anything else that is not a digit leaves its place empty. The field counts as untouched
    // afterwards, and Esc later brings this text back.
    void setText(const QString& text);

    // Whether both year places hold a digit.
    bool requiredPlacesFilled() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void fillPlaceByPlace(const QString& places);
    void checkAfterLeaving();
    int firstEmptyRequiredPlace() const;

    platform::DesktopServices& desktop_;
    platform::ErrorHandler& errors_;
    // The text last set by the program, which Esc restores.
    QString setByProgram_;
};
