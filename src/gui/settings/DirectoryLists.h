#pragma once

#include <QComboBox>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>

// The folder chooser of the setup dialog: a list of the mounted volumes above a folder tree.
// The tree shows the path of its current folder from the root down, then the current
// folder's subfolders; opening an entry (double click or Enter) makes it the current folder.
// Both read the disk afresh whenever they change, so nothing here goes stale for long.

class DirectoryListBox : public QTreeWidget {
    Q_OBJECT
public:
    enum class Entries { Now, WhenShown };
    // Starts at the process's working directory. With Entries::WhenShown the entries are read
    // from the disk only once the list is first seen (or asked for them), so that a dialog
    // made at start-up and perhaps never opened does not read folders then.
    explicit DirectoryListBox(QWidget* parent = nullptr, Entries entries = Entries::Now);

    // The current folder: an absolute path without a trailing "/" (but "/" for the root).
    QString directory() const { return directory_; }
    // Moves to path (relative paths count from the working directory). An empty path, or one
    // that names no existing folder, leaves the list where it is and gives false.
    bool setDirectory(const QString& path);

    // The entries in order: the path from the root to the current folder, then its subfolders.
    QStringList entryPaths();
    // Opens an entry as the user would.
    void openEntry(QTreeWidgetItem* item);

    // Wide enough for every entry's whole name in the list's font, up to a limit beyond which
    // the list scrolls sideways.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void directoryChanged(const QString& directory);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildIfSeen();
    QIcon folderIcon(QStyle::StandardPixmap which) const;
    int entriesWidth() const;

    QString directory_;
    bool entriesWhenShown_ = false;
    // The entries do not show directory_ yet.
    bool stale_ = false;
    // The folder pictures are looked up once the list is first seen: a start-up need not wait
    // for the icon theme for a dialog it may never show.
    bool seen_ = false;
};

class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // Reads the mounted volumes again, keeping the shown one when it is still there.
    void refresh();
    // The root path of each entry, in list order.
    QStringList rootPaths() const;
    QString rootPathAt(int index) const;
    // Shows the volume that holds path, without raising the choice signal.
    void showVolumeOf(const QString& path);

signals:
    // The user chose the volume with this root path.
    void volumeChosen(const QString& rootPath);

protected:
    void showPopup() override;
    void showEvent(QShowEvent* event) override;

private:
    QIcon driveIcon() const;

    // As for the folder list: the pictures wait until the list is first seen.
    bool seen_ = false;
};
