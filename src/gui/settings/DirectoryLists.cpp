/*
 * Builds the setup dialog's folder chooser from two widgets that read the disk directly.
 * DirectoryListBox keeps one folder path in directory_ and rebuilds its tree from it: a chain of
 * items from "/" down to that folder, then the folder's sorted subfolders. Each item carries its
 * full path under PathRole, so opening it moves there. DriveComboBox lists mounted volumes keyed
 * by root path and rereads them before each popup. Both leave icon lookups until their first
 * showEvent, and a WhenShown list also waits until then to read folders; that first showEvent
 * rebuilds or re-icons whatever was made earlier.
 */
#include "gui/settings/DirectoryLists.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace {

// Each item keeps its absolute path here; openEntry and entryPaths read it back.
constexpr int PathRole = Qt::UserRole;
// Names longer than this many average characters, deep in the tree, scroll sideways rather
// than making the dialog ever wider.
constexpr int WidestNameInCharacters = 60;

// Counts ancestors: the "/" item is 0, "/home" is 1.
int DepthOf(const QTreeWidgetItem* item) {
    int depth = 0;
    for (const QTreeWidgetItem* above = item->parent(); above; above = above->parent())
        ++depth;
    return depth;
}

QTreeWidgetItem* Describe(QTreeWidgetItem* item, const QString& path, const QIcon& icon) {
    item->setData(0, PathRole, path);
    item->setIcon(0, icon);
    item->setToolTip(0, path);
    return item;
}

QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, const QString& text, const QString& path,
                          const QIcon& icon) {
    return Describe(new QTreeWidgetItem(parent, QStringList{text}), path, icon);
}

// Avoids a doubled slash when folder is the root: ChildPath("/", "home") is "/home",
// ChildPath("/home", "ann") is "/home/ann".
QString ChildPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A volume whose name is empty or repeats its root shows as the root alone; otherwise root
// "/mnt/usb" named "STICK" shows "/mnt/usb [STICK]".
QString VolumeText(const QStorageInfo& volume) {
    const QString name = volume.name();
    if (name.isEmpty() || name == volume.rootPath())
        return volume.rootPath();
    return QStringLiteral("%1 [%2]").arg(volume.rootPath(), name);
}

} // namespace

// ---- DirectoryListBox -------------------------------------------------------------------

DirectoryListBox::DirectoryListBox(QWidget* parent, Entries entries)
    : QTreeWidget(parent), entriesWhenShown_(entries == Entries::WhenShown) {
    setHeaderHidden(true);
    setColumnCount(1);
    // rebuild expands every item, so the user gets no expand or collapse controls.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Deep paths and long names scroll sideways rather than being cut short.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { openEntry(item); });
    directory_ = QDir::cleanPath(QDir::currentPath());
    rebuildIfSeen();
}

// In WhenShown mode before the first showing this only marks the entries stale; entryPaths or
// showEvent builds them later.
void DirectoryListBox::rebuildIfSeen() {
    if (!entriesWhenShown_ || seen_)
        rebuild();
    else
        stale_ = true;
}

bool DirectoryListBox::setDirectory(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // Resolves a relative path against the working directory and drops trailing slashes and "." or
    // ".." parts, so directory() keeps its stated form. The signal fires even when the list was
    // only marked stale, or when the folder is the same as before.
    directory_ = QDir::cleanPath(info.absoluteFilePath());
    rebuildIfSeen();
    emit directoryChanged(directory_);
    return true;
}

void DirectoryListBox::openEntry(QTreeWidgetItem* item) {
    if (item)
        setDirectory(item->data(0, PathRole).toString());
}

QStringList DirectoryListBox::entryPaths() {
    if (stale_)
        rebuild();
    QStringList paths;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        paths << (*it)->data(0, PathRole).toString();
    return paths;
}

// An empty icon before the first showing; showEvent's rebuild then puts in the real icons, which
// is why even an Entries::Now list is rebuilt there.
QIcon DirectoryListBox::folderIcon(QStyle::StandardPixmap which) const {
    return seen_ ? style()->standardIcon(which) : QIcon();
}

void DirectoryListBox::showEvent(QShowEvent* event) {
    if (!seen_) {
        seen_ = true;
        rebuild();
    }
    QTreeWidget::showEvent(event);
}

// For directory_ "/home/ann" this makes "/", then "home", then "ann", with ann's subfolders sorted
// case-insensitively beneath it; the deepest chain item becomes current.
void DirectoryListBox::rebuild() {
    stale_ = false;
    clear();
    const QIcon openIcon = folderIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = folderIcon(QStyle::SP_DirClosedIcon);

    QString path = QStringLiteral("/");
    QTreeWidgetItem* current =
        Describe(new QTreeWidgetItem(this, QStringList{path}), path, openIcon);
    for (const QString& part : directory_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = ChildPath(path, part);
        current = AddEntry(current, part, path, openIcon);
    }

    const QStringList subfolders =
        QDir(directory_)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                       QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& name : subfolders)
        AddEntry(current, name, ChildPath(directory_, name), closedIcon);

    // Needed because items cannot be expanded by the user; updateGeometry lets the layout pick up
    // the new width from sizeHint.
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
    updateGeometry();
}

int DirectoryListBox::entriesWidth() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    for (QTreeWidgetItemIterator it(const_cast<DirectoryListBox*>(this)); *it; ++it) {
        const QModelIndex index = indexFromItem(*it);
        // One indentation step per ancestor: a name at depth 3 with indentation 20 needs 60 pixels
        // plus its own width.
        const int indent = (DepthOf(*it) + (rootIsDecorated() ? 1 : 0)) * indentation();
        widest =
            std::max(widest, indent + itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return widest;
}

QSize DirectoryListBox::minimumSizeHint() const {
    QSize size = QTreeWidget::minimumSizeHint();
    // With an average character width of 7, the entries count for at most 420 pixels; the frame on
    // both sides and a vertical scroll bar's width are always added.
    const int limit = fontMetrics().averageCharWidth() * WidestNameInCharacters;
    const int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    size.setWidth(std::max(size.width(), std::min(entriesWidth(), limit) + frame));
    return size;
}

QSize DirectoryListBox::sizeHint() const {
    return QTreeWidget::sizeHint().expandedTo(minimumSizeHint());
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    // Enter opens the entry here rather than pressing the dialog's default button, so that
    // the keyboard can walk the tree as the mouse does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // openEntry ignores a null current item.
        openEntry(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- DriveComboBox ----------------------------------------------------------------------

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    connect(this, &QComboBox::activated, this,
            [this](int index) { emit volumeChosen(rootPathAt(index)); });
    refresh();
}

void DriveComboBox::refresh() {
    // Remembered by root path, since clear() drops the selection; if that volume is gone, findData
    // gives -1 and nothing stays selected.
    const QString shown = rootPathAt(currentIndex());
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Files mounted on their own (as containers do) are no place for data files.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            volumes << volume;
    }
    std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
        return a.rootPath() < b.rootPath();
    });

    clear();
    const QIcon icon = driveIcon();
    for (const QStorageInfo& volume : volumes) {
        // Keeps one entry per root path when the same root is mounted more than once.
        if (findData(volume.rootPath()) < 0)
            addItem(icon, VolumeText(volume), volume.rootPath());
    }
    setCurrentIndex(findData(shown));
}

QStringList DriveComboBox::rootPaths() const {
    QStringList paths;
    for (int i = 0; i < count(); ++i)
        paths << rootPathAt(i);
    return paths;
}

QString DriveComboBox::rootPathAt(int index) const {
    return itemData(index).toString();
}

void DriveComboBox::showVolumeOf(const QString& path) {
    // setCurrentIndex does not raise activated, so volumeChosen stays quiet. A volume mounted
    // since the last read is found after one refresh; if it is still missing, the index is -1 and
    // no entry shows.
    int index = findData(QStorageInfo(path).rootPath());
    if (index < 0) {
        refresh();
        index = findData(QStorageInfo(path).rootPath());
    }
    setCurrentIndex(index);
}

QIcon DriveComboBox::driveIcon() const {
    return seen_ ? style()->standardIcon(QStyle::SP_DriveHDIcon) : QIcon();
}

void DriveComboBox::showEvent(QShowEvent* event) {
    if (!seen_) {
        seen_ = true;
        // Items added before the first showing got empty icons from driveIcon; they receive the
        // real one here.
        const QIcon icon = driveIcon();
        for (int i = 0; i < count(); ++i)
            setItemIcon(i, icon);
    }
    QComboBox::showEvent(event);
}

void DriveComboBox::showPopup() {
    // Rereads the volumes so the popup lists what is mounted now.
    refresh();
    QComboBox::showPopup();
}
