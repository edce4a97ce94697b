#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A framed column of radio buttons, one for each item, addressed by index from 0. At most one
// item is chosen; -1 means none.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    // -1 when no item is chosen.
    int itemIndex() const;
    // An index outside the items chooses none.
    void setItemIndex(int index);
    QRadioButton* button(int index) const;

private:
    QStringList items_;
    QButtonGroup* group_;
};
