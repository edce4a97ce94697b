/*
 * Makes SpinEdit a QLineEdit with two arrow buttons drawn over its right end. The buttons and the
 * Up and Down keys go through stepUp and stepDown, which read the text with value() and write it
 * back with setValue. Each step therefore also brings the number into the range, while typed text
 * is left alone until the field loses focus.
 */
#include "gui/settings/SpinEdit.h"

#include "platform/Errors.h"
#include "platform/TextConversions.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int ButtonWidth = 16;

// Accepts any run, empty included, of digits, plus, minus and the escaped separator, so "1-,+"
// passes: the validator limits the characters, not their order.
QRegularExpression TypableText(const QString& decimalSeparator) {
    return QRegularExpression(
        QStringLiteral("[0-9+\\-%1]*").arg(QRegularExpression::escape(decimalSeparator)));
}

// Leaving the field for a context menu or another window is not leaving it for good: the
// user comes back to the same text.
bool LeavesTheField(Qt::FocusReason reason) {
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

SpinEdit::SpinEdit(int minimum, int maximum, const QString& decimalSeparator, QWidget* parent)
    : QLineEdit(parent), minimum_(minimum), maximum_(maximum) {
    setValidator(new QRegularExpressionValidator(TypableText(decimalSeparator), this));
    up_ = makeButton(Qt::UpArrow, QStringLiteral("Aumenta"));
    down_ = makeButton(Qt::DownArrow, QStringLiteral("Diminuisci"));
    connect(up_, &QToolButton::clicked, this, &SpinEdit::stepUp);
    connect(down_, &QToolButton::clicked, this, &SpinEdit::stepDown);
    setTextMargins(0, 0, ButtonWidth, 0);
    setValue(minimum_);
}

QToolButton* SpinEdit::makeButton(Qt::ArrowType arrow, const QString& name) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAccessibleName(name);
    // NoFocus keeps the focus in the line edit, so clicking a button causes no focusOutEvent;
    // auto-repeat keeps stepping while the button is held.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

int SpinEdit::bounded(int value) const {
    return std::clamp(value, minimum_, maximum_);
}

int SpinEdit::value() const {
    // A text that does not convert, such as an empty one, reads as the minimum.
    try {
        return platform::StrToInt(text());
    } catch (const platform::ConvertError&) {
        return minimum_;
    }
}

void SpinEdit::setValue(int value) {
    setText(QString::number(bounded(value)));
}

void SpinEdit::stepUp() {
    const int current = value();
    // Testing before adding keeps current + 1 from overflowing. With range 0..30, "45" steps to
    // 30, and "abc" (read as 0) steps to 1.
    setValue(current >= maximum_ ? maximum_ : current + 1);
}

void SpinEdit::stepDown() {
    const int current = value();
    setValue(current <= minimum_ ? minimum_ : current - 1);
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        stepUp();
        return;
    }
    if (event->key() == Qt::Key_Down) {
        stepDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // Only a whole number outside the range changes: with 0..30, "45" becomes "30", while "abc"
    // reads as the in-range minimum and keeps its text.
    if (LeavesTheField(event->reason()) && bounded(value()) != value())
        setValue(value());
    QLineEdit::focusOutEvent(event);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButtons();
}

void SpinEdit::placeButtons() {
    const int left = width() - ButtonWidth - 1;
    // Splits the height inside the 1-pixel frame: height 23 gives half 10, so the up button gets
    // 10 rows and the down button 11.
    const int half = (height() - 2) / 2;
    up_->setGeometry(left, 1, ButtonWidth, half);
    down_->setGeometry(left, 1 + half, ButtonWidth, height() - 2 - half);
}

QSize SpinEdit::sizeHint() const {
    const QSize base = QLineEdit::sizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("0000")) + ButtonWidth + 16,
            base.height()};
}
