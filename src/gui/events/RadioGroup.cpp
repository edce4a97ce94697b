/*
 * Builds one radio button for each item and registers it in a QButtonGroup under its own index.
 * The group's checked id is then the chosen item's index, and -1 when no button is checked.
 */
#include "gui/events/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), items_(items), group_(new QButtonGroup(this)) {
    auto* column = new QVBoxLayout(this);
    for (int index = 0; index < count(); ++index) {
        auto* radio = new QRadioButton(items_[index], this);
        // The index given as the id is the value that itemIndex reads back and that button looks
        // up.
        group_->addButton(radio, index);
        column->addWidget(radio);
    }
}

int RadioGroup::itemIndex() const {
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    // button gives null for an index with no button, so such an index falls through to unchecking
    // every button.
    if (QRadioButton* radio = button(index)) {
        radio->setChecked(true);
        return;
    }
    // An exclusive group never lets its last chosen button go by itself.
    group_->setExclusive(false);
    for (QAbstractButton* radio : group_->buttons())
        radio->setChecked(false);
    group_->setExclusive(true);
}

QRadioButton* RadioGroup::button(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}
