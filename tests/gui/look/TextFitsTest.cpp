#include "gui/look/LookSupport.h"
#include "gui/settings/DirectoryLists.h"
#include "support/FakeServices.h"

#include <QAbstractButton>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Run twice by ctest: at the scale the screen gives, and with QT_SCALE_FACTOR=2 as on a
// screen of twice the density.

namespace {

// A desktop whose font is larger than the 9 points the windows were drawn for.
constexpr int DesktopFontPoints = 11;
// The frame a button draws round its caption.
constexpr int FrameMargin = 2;

QString WithoutMnemonic(QString text) {
    return text.replace(QLatin1String("&&"), QLatin1String("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

std::string Where(const QWidget* window, const QWidget* widget) {
    return window->objectName().toStdString() + "/" + widget->objectName().toStdString() + " (" +
           widget->metaObject()->className() + ")";
}

// The program made on a desktop with an 11-point font.
class TextFits : public ::testing::Test, public FakeServices {
protected:
    TextFits() : savedFont_(QApplication::font()) {
        QFont font = QApplication::font();
        font.setPointSize(DesktopFontPoints);
        QApplication::setFont(font);
        program.emplace(services());
        program->create();
    }

    ~TextFits() override {
        HideAll(windows);
        program.reset();
        QApplication::setFont(savedFont_);
    }

    QFont savedFont_;
    std::optional<Program> program;
    QList<QWidget*> windows;
};

// Every widget lies whole inside its window, so no window edge cuts anything off.
void ExpectInsideItsWindow(const QWidget* window, const QWidget* widget) {
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(window->rect().contains(place))
        << Where(window, widget) << " lies at " << place.x() << "," << place.y() << " "
        << place.width() << "x" << place.height() << " in a window of " << window->width() << "x"
        << window->height();
}

void ExpectTextFits(const QWidget* window, const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label && !label->text().isEmpty()) {
        const QSize text = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
        EXPECT_LE(text.width(), label->contentsRect().width()) << Where(window, widget);
        EXPECT_LE(text.height(), label->contentsRect().height()) << Where(window, widget);
    }
    // The info window's Close button stands at its design place, its caption under the
    // picture: the caption must fit between the button's edges.
    if (const auto* tool = qobject_cast<const QToolButton*>(widget)) {
        const int caption = tool->fontMetrics().horizontalAdvance(WithoutMnemonic(tool->text()));
        EXPECT_LE(caption, tool->width() - 2 * FrameMargin) << Where(window, widget);
        return;
    }
    // A button's size hint is its caption and picture with the style's margins round them.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << Where(window, widget);
        EXPECT_GE(button->height(), button->sizeHint().height()) << Where(window, widget);
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        const int title = group->fontMetrics().horizontalAdvance(WithoutMnemonic(group->title()));
        EXPECT_LT(title, group->width()) << Where(window, widget);
    }
}

TEST_F(TextFits, NoTextOfTheWindowsIsCutAtALargerDesktopFont) {
    windows = ShowTextWindows(*program);
    for (QWidget* window : windows) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->window() != window || !widget->isVisibleTo(window))
                continue;
            SCOPED_TRACE(Where(window, widget));
            ExpectInsideItsWindow(window, widget);
            ExpectTextFits(window, widget);
        }
    }
}

// The notice has no scroll bars: each of its lines must fit the memo.
TEST_F(TextFits, EveryLineOfTheInfoNoticeFitsTheMemo) {
    windows = ShowTextWindows(*program);
    const QPlainTextEdit& memo = *program->infoForm()->Memo1;
    const QFontMetrics metrics(memo.font());
    const int room = memo.viewport()->width() - 2 * int(memo.document()->documentMargin());
    for (QTextBlock line = memo.document()->begin(); line.isValid(); line = line.next()) {
        SCOPED_TRACE(line.text().toStdString());
        EXPECT_LE(metrics.horizontalAdvance(line.text()), room);
    }
}

// The folder tree shows the path from the root down and the subfolders, each name whole.
TEST_F(TextFits, TheFolderTreeShowsWholeNames) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("Documenti di famiglia/Promemoria"));
    for (const char* name : {"Compleanni e anniversari", "Onomastici degli amici", "Archivio"})
        ASSERT_TRUE(QDir().mkpath(data + QLatin1Char('/') + QLatin1String(name)));
    DirectoryListBox& tree = *program->Setup()->DirectoryListBox1;
    ASSERT_TRUE(tree.setDirectory(data));
    windows = ShowTextWindows(*program);

    EXPECT_EQ(tree.horizontalScrollBar()->maximum(), 0);
    const int viewportWidth = tree.viewport()->width();
    int entries = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++entries) {
        const QString name = (*it)->text(0);
        SCOPED_TRACE(name.toStdString());
        const QRect place = tree.visualItemRect(*it);
        const int textRight =
            place.left() + tree.iconSize().width() + tree.fontMetrics().horizontalAdvance(name);
        EXPECT_LE(textRight, viewportWidth);
        EXPECT_LE(place.right(), viewportWidth);
    }
    EXPECT_GE(entries, 5);
}

} // namespace
