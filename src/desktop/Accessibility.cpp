/*
 * Goes over every widget of a window except those without an object name or whose name starts with
 * "qt_". Each one gets its tooltip as its accessible description. A widget with no accessible name
 * and no caption is then named after its tooltip. Failing that, it is named after its object name,
 * unless a buddy label with text already names it.
 */
#include "desktop/Accessibility.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace platform {
namespace {

QString captionOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return {};
}

bool hasBuddyLabel(const QWidget* widget, const QWidget* window) {
    const auto labels = window->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [widget](const QLabel* label) {
        return label->buddy() == widget && !label->text().isEmpty();
    });
}

void nameOne(QWidget* widget, const QWidget* window) {
    const QString hint = widget->toolTip();
    // This runs before the early return, so a captioned or already named widget still gets its
    // hint as description, and an empty tooltip clears any earlier description.
    widget->setAccessibleDescription(hint);
    if (!widget->accessibleName().isEmpty() || !captionOf(widget).isEmpty())
        return;
    if (!hint.isEmpty())
        widget->setAccessibleName(hint);
    else if (!hasBuddyLabel(widget, window) && !widget->objectName().isEmpty())
        widget->setAccessibleName(widget->objectName());
}

} // namespace

void ApplyAccessibleNames(QWidget* window) {
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty() &&
            !widget->objectName().startsWith(QLatin1String("qt_")))
            nameOne(widget, window);
    }
}

} // namespace platform
