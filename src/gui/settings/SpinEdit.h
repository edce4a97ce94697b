#pragma once

#include <QLineEdit>

class QToolButton;

// A whole-number field with up and down buttons whose text is its own: unlike QSpinBox it
// keeps whatever text it is given (a number outside its range, an empty or half-typed text),
// and only corrects a number outside the range when the user leaves the field. Typing is
// limited to digits, the signs and the decimal separator, so a typed text may still not be a
// number; whoever reads the text converts it.
class SpinEdit : public QLineEdit {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, const QString& decimalSeparator, QWidget* parent = nullptr);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    // The number the text stands for, or the minimum when the text is not a whole number.
    int value() const;
    // Shows the value, brought into the range first.
    void setValue(int value);

    // The value one step up or down, brought into the range (buttons and arrow keys).
    void stepUp();
    void stepDown();

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

private:
    QToolButton* makeButton(Qt::ArrowType arrow, const QString& name);
    int bounded(int value) const;
    void placeButtons();

    int minimum_;
    int maximum_;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};
