#include "gui/events/MaskedDateEdit.h"

#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <array>
#include <exception>

namespace {

constexpr int PlaceCount = 8;
constexpr QChar Separator = u'/';
constexpr QChar Blank = u' ';
constexpr QChar EmptyMark = u'_';
// Day and month: either place may stay empty.
constexpr std::array<int, 2> OptionalPairStarts = {0, 3};
// The year: both places must be filled.
constexpr std::array<int, 2> RequiredPlaces = {6, 7};

bool IsSeparatorPlace(int place) {
    return place == 2 || place == 5;
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The text in the field's own form: separators in their places, a digit or a blank in every
// other place, and a lone digit of the day or the month after the blank of its pair.
QString Places(const QString& text) {
    QString places(PlaceCount, Blank);
    for (int place = 0; place < PlaceCount; ++place) {
        if (IsSeparatorPlace(place))
            places[place] = Separator;
        else if (place < text.size() && IsAsciiDigit(text[place]))
            places[place] = text[place];
    }
    for (const int start : OptionalPairStarts) {
        if (places[start] != Blank && places[start + 1] == Blank)
            std::swap(places[start], places[start + 1]);
    }
    return places;
}

} // namespace

const QString MaskedDateEdit::EmptyText = QStringLiteral("  /  /  ");
const QString MaskedDateEdit::InvalidInputMessage =
    QStringLiteral("Invalid input value.  Use escape key to abandon changes");

MaskedDateEdit::MaskedDateEdit(platform::DesktopServices& desktop, platform::ErrorHandler& errors,
                               QWidget* parent)
    : QLineEdit(parent), desktop_(desktop), errors_(errors), setByProgram_(EmptyText) {
    setInputMask(QStringLiteral("99/99/00;") + EmptyMark);
}

QString MaskedDateEdit::text() const {
    QString shown = displayText();
    shown.replace(EmptyMark, Blank);
    return Places(shown);
}

void MaskedDateEdit::setText(const QString& text) {
    const QString places = Places(text);
    QLineEdit::setText(places);
    // Qt drops a blank before a digit; only a year with its first place empty needs the
    // slower way, which leaves steps in the undo history.
    if (this->text() != places)
        fillPlaceByPlace(places);
    setModified(false);
    setByProgram_ = places;
}

void MaskedDateEdit::fillPlaceByPlace(const QString& places) {
    QLineEdit::setText(QString());
    for (int place = 0; place < PlaceCount; ++place) {
        if (IsSeparatorPlace(place) || places[place] == Blank)
            continue;
        setCursorPosition(place);
        insert(QString(places[place]));
    }
    setCursorPosition(0);
}

bool MaskedDateEdit::requiredPlacesFilled() const {
    return firstEmptyRequiredPlace() < 0;
}

int MaskedDateEdit::firstEmptyRequiredPlace() const {
    const QString places = text();
    for (const int place : RequiredPlaces) {
        if (places[place] == Blank)
            return place;
    }
    return -1;
}

void MaskedDateEdit::keyPressEvent(QKeyEvent* event) {
    // Esc abandons the changes; in an untouched field it goes on to the window (its Cancel).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isModified()) {
        setText(setByProgram_);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MaskedDateEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Checked once the focus has arrived: a box shown in the middle of the focus change would
    // leave it half done. A mouse press on a button is cancelled when the focus comes back here
    // before the button is released.
    QMetaObject::invokeMethod(
        this, [this] { errors_.run([this] { checkAfterLeaving(); }); }, Qt::QueuedConnection);
}

void MaskedDateEdit::checkAfterLeaving() {
    if (!isModified() || requiredPlacesFilled())
        return;
    // Only a move to another control of the window leaves the field: not the window going
    // away or into the background, a menu opening, or the focus having come back already.
    const QWidget* focused = QApplication::focusWidget();
    if (!isVisible() || !focused || focused == this || focused->window() != window())
        return;
    desktop_.beep();
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(firstEmptyRequiredPlace());
    errors_.handle(std::make_exception_ptr(platform::Error(InvalidInputMessage)));
}
