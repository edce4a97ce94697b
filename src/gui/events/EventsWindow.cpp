#include "gui/events/EventsWindow.h"

#include "core/AppState.h"
#include "core/DataFiles.h"
#include "core/ReminderCheck.h"
#include "core/UnsavedEvents.h"
#include "desktop/Accessibility.h"
#include "desktop/WindowLook.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Courier first, as the design has it; the other families are fixed-pitch fonts that Linux
// systems commonly carry (the project's scripts install DejaVu Sans Mono).
constexpr const char* ListFontFamilies[] = {"Courier",        "DejaVu Sans Mono", "Liberation Mono",
                                            "Noto Sans Mono", "Nimbus Mono PS",   "FreeMono"};
constexpr int ListFontPixels = 13;
constexpr int RowHeight = 13;
constexpr char ButtonFontFamily[] = "Times New Roman";
constexpr int ButtonFontPixels = 16;

using namespace platform::colours;

// Rows 13 pixels apart, so that many events show at once, yet never lower than the font needs.
class FixedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(RowHeight, option.fontMetrics.height()));
        return size;
    }
};

// Not every style draws every stock picture; the second is one that they all have.
QIcon StockPicture(const QStyle& style, QStyle::StandardPixmap wanted,
                   QStyle::StandardPixmap fallback) {
    const QIcon picture = style.standardIcon(wanted);
    return picture.isNull() ? style.standardIcon(fallback) : picture;
}

// What event lines hold: names as typed, dates, blanks and the type captions.
QString CharactersOfTheLines() {
    QString characters;
    for (char16_t c = u' '; c <= u'~'; ++c)
        characters += QChar(c);
    return characters + QStringLiteral("àèéìòùÀÈÉÌÒÙ");
}

bool CharactersLineUp(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString characters = CharactersOfTheLines();
    const int width = metrics.horizontalAdvance(characters.front());
    return width > 0 && std::all_of(characters.cbegin(), characters.cend(),
                                    [&](QChar c) { return metrics.horizontalAdvance(c) == width; });
}

QFont ListFontOf(QFont font) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(ListFontPixels);
    return font;
}

// The columns of the event lines only line up when every character the lines hold is equally
// wide. The font's own fixed-pitch flag is no guide: fontconfig answers a family the system
// lacks with another font, and some fixed fonts (Noto Sans Mono) say they are not fixed.
QFont ListFont() {
    for (const char* family : ListFontFamilies) {
        const QFont font = ListFontOf(QFont(QLatin1String(family)));
        if (CharactersLineUp(font))
            return font;
    }
    return ListFontOf(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// The row shown highlighted, the one Modifica and Cancella work on; -1 for none. The current
// row alone does not count: Ctrl+click takes the highlight off and leaves the row current.
int HighlightedRow(const QListView& list) {
    const QModelIndexList highlighted = list.selectionModel()->selectedRows();
    return highlighted.isEmpty() ? -1 : highlighted.front().row();
}

bool IsTabReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

} // namespace

TEventi::TEventi(AppState& state) : ListaBoxNomi(new QListView(this)), state_(state) {
    setObjectName(QStringLiteral("Eventi"));
    setWindowTitle(QStringLiteral("Gestione Eventi"));
    buildControls();
    platform::SetFixedWindow(this, QSize(614, 336), platform::TitleButtons::Close);
    connectHandlers();
    platform::ApplyAccessibleNames(this);
}

void TEventi::buildControls() {
    auto* buttons = new QVBoxLayout;
    Inserisci = addButton("Inserisci", QStringLiteral("&Inserisci"), Teal);
    Inserisci->setDefault(true);
    Modifica = addButton("Modifica", QStringLiteral("&Modifica"), Navy);
    Cancella = addButton("Cancella", QStringLiteral("Cancella"), Red);
    Esci = addButton("Esci", QStringLiteral("&Esci"), Black);
    chkEvents = addButton("chkEvents", QStringLiteral("Controlla Eventi"), Black);
    for (QPushButton* button : {Inserisci, Modifica, Cancella, Esci, chkEvents})
        buttons->addWidget(button);
    buttons->addStretch();

    auto* columns = new QHBoxLayout(this);
    columns->addWidget(buildListGroup(), 1);
    columns->addLayout(buttons);

    platform::SetTabOrder({ListaBoxNomi, Inserisci, Modifica, Cancella, Esci, chkEvents});
}

QWidget* TEventi::buildListGroup() {
    GroupBox1 = new QGroupBox(QStringLiteral("Eventi"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    ListaBoxNomi->setParent(GroupBox1);
    ListaBoxNomi->setObjectName(QStringLiteral("ListaBoxNomi"));
    ListaBoxNomi->setAccessibleName(QStringLiteral("Eventi"));
    ListaBoxNomi->setModel(&state_.events.list());
    ListaBoxNomi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListaBoxNomi->setSelectionMode(QAbstractItemView::SingleSelection);
    ListaBoxNomi->setItemDelegate(new FixedRowDelegate(ListaBoxNomi));
    ListaBoxNomi->setUniformItemSizes(true);
    // The lines are drawn in the palette's own text colour (black in a light palette, as the
    // design has it), which a dark palette pairs with its dark background.
    auto* frame = new QVBoxLayout(GroupBox1);
    frame->addWidget(ListaBoxNomi);
    return GroupBox1;
}

QPushButton* TEventi::addButton(const char* name, const QString& caption, const QColor& colour) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    QFont font{QLatin1String(ButtonFontFamily)};
    font.setPixelSize(ButtonFontPixels);
    button->setFont(font);
    // The caption's colour of the design, darkened or lightened where the desktop's buttons
    // would make it hard to read; a disabled button keeps the desktop's disabled look.
    platform::FollowPalette(button, [colour](QPalette& palette) {
        platform::UseDesignColour(palette, QPalette::ButtonText, colour, QPalette::Button);
    });
    return button;
}

void TEventi::connectHandlers() {
    platform::ErrorHandler& errors = state_.services.errors;
    connect(Inserisci, &QPushButton::clicked, this, errors.guarded([this] { InserisciItem(); }));
    connect(Modifica, &QPushButton::clicked, this, errors.guarded([this] { ModificaClick(); }));
    connect(Cancella, &QPushButton::clicked, this, errors.guarded([this] { CancellaClick(); }));
    connect(Esci, &QPushButton::clicked, this, errors.guarded([this] { EsciClick(); }));
    connect(chkEvents, &QPushButton::clicked, this, errors.guarded([this] { chkEventsClick(); }));
    QItemSelectionModel* selection = ListaBoxNomi->selectionModel();
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                state_.services.errors.run([this, row = current.row()] { rowBecameCurrent(row); });
            });
    // A click on the row that is current already changes no row, yet counts as choosing it;
    // a Ctrl+click that takes the highlight off chooses nothing.
    connect(ListaBoxNomi, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (ListaBoxNomi->selectionModel()->isRowSelected(index.row()))
            state_.services.errors.run([this] { ListaBoxNomiClick(); });
    });
    // Queued, so that it sees the list settled: clearing the list takes the highlight off
    // before it takes the current row away.
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            errors.guarded([this] { highlightChanged(); }), Qt::QueuedConnection);
    ListaBoxNomi->installEventFilter(this);
}

EventList& TEventi::events() {
    return state_.events.list();
}

int TEventi::selectedIndex() const {
    const QModelIndex current = ListaBoxNomi->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TEventi::setSelectedIndex(int index) {
    QItemSelectionModel* selection = ListaBoxNomi->selectionModel();
    const QModelIndex row = state_.events.list().index(index);
    if (!row.isValid()) {
        selection->clear();
        return;
    }
    selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
}

void TEventi::rowBecameCurrent(int row) {
    // The program clearing the selection chooses nothing.
    if (row < 0 || row >= state_.events.list().count())
        return;
    QItemSelectionModel* selection = ListaBoxNomi->selectionModel();
    if (listFocusArriving_ && !selection->isRowSelected(row)) {
        // The list makes its first row current, unmarked, when it gets the focus without a
        // current row. Tab bringing the focus in chooses that row, shown marked; the window
        // coming back (a message box or the editor closed) chooses nothing, so that a second
        // Esc cannot offer to delete a row nobody chose.
        if (!listFocusByTab_) {
            setSelectedIndex(-1);
            return;
        }
        selection->select(state_.events.list().index(row), QItemSelectionModel::Select);
    }
    ListaBoxNomiClick();
}

void TEventi::highlightChanged() {
    // A current row without the highlight: the user took it off (Ctrl+click), so there is no
    // row for Modifica and Cancella to work on.
    if (selectedIndex() >= 0 && HighlightedRow(*ListaBoxNomi) < 0)
        setRowButtonsEnabled(false);
}

bool TEventi::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ListaBoxNomi || event->type() != QEvent::FocusIn || listFocusArriving_)
        return QDialog::eventFilter(watched, event);
    // Passed on from here, so that rowBecameCurrent knows the row it is given was made current
    // by the focus arriving, and how it arrived.
    listFocusArriving_ = true;
    listFocusByTab_ = IsTabReason(static_cast<QFocusEvent*>(event)->reason());
    QCoreApplication::sendEvent(ListaBoxNomi, event);
    listFocusArriving_ = false;
    return true;
}

void TEventi::setAllButtonsEnabled(bool enabled) {
    for (QPushButton* button : {Inserisci, Modifica, Cancella, Esci, chkEvents})
        button->setEnabled(enabled);
}

void TEventi::setRowButtonsEnabled(bool enabled) {
    Cancella->setEnabled(enabled);
    Modifica->setEnabled(enabled);
}

void TEventi::EnableEventButtons() {
    Inserisci->setEnabled(true);
    Esci->setEnabled(true);
    chkEvents->setEnabled(true);
}

void TEventi::EditorClosed() {
    editorOpen_ = false;
    EnableEventButtons();
}

// The window holds the event file's folder from its opening to the save of its closing, so that
// an import or another user's copy cannot write the file under the rows being typed; what such
// a program stored before is loaded first, when the list holds nothing of its own to save.
void TEventi::Eventi1Click() {
    const QString eventFile = EventFilePath(state_.inForce.DataDir);
    state_.events.claimEventFile(eventFile);
    state_.events.catchUpWith(eventFile);
    show();
    raise();
    activateWindow();
    EnableEventButtons();
    setRowButtonsEnabled(false);
}

void TEventi::InserisciItem() {
    setAllButtonsEnabled(false);
    setSelectedIndex(-1);
    editorOpen_ = true;
    emit newEventRequested();
}

void TEventi::ModificaClick() {
    EventList& events = state_.events.list();
    const int row = selectedIndex();
    // The list can lose its selection while the button is on (the setup dialog reloads it),
    // and a new event may be open in the editor: a second showing would mix the two.
    if (row < 0 || editorOpen_)
        return;
    setAllButtonsEnabled(false);
    editorOpen_ = true;
    const std::optional<Event> changed = changeEditor_(events.at(row));
    editorOpen_ = false;
    setSelectedIndex(-1);
    // In its old place, even while sorting is on.
    if (changed)
        events.replace(row, *changed);
}

void TEventi::AddEvent(const Event& event) {
    state_.events.list().add(event);
}

// No is the default: Esc opens the question, and an Enter pressed after it must not delete.
void TEventi::CancellaClick() {
    const platform::DialogButton answer = state_.services.desktop.messageDialog(
        platform::DialogKind::Warning, QStringLiteral("Vuoi cancellare questo evento ?"),
        {platform::DialogButton::Yes, platform::DialogButton::No}, platform::DialogButton::No);
    const int row = HighlightedRow(*ListaBoxNomi);
    if (answer == platform::DialogButton::Yes && row >= 0)
        state_.events.list().remove(row);
    setSelectedIndex(-1);
    setRowButtonsEnabled(false);
}

void TEventi::ListaBoxNomiClick() {
    setRowButtonsEnabled(true);
}

void TEventi::chkEventsClick() {
    CheckEvents(state_);
}

void TEventi::EsciClick() {
    close();
}

void TEventi::FormClose() {
    const ProgramKeysAndEventsWrites writes = WriteProgramKeysAndEvents(state_);
    if (writes.settingsFailure)
        state_.services.errors.handle(writes.settingsFailure);
    if (writes.eventsFailure)
        std::rethrow_exception(writes.eventsFailure);
    setSelectedIndex(-1);
}

void TEventi::reject() {
    if (Cancella->isEnabled())
        Cancella->click();
}

void TEventi::closeEvent(QCloseEvent* event) {
    // A failure to write leaves the window open, its events still there to be saved again.
    bool written = false;
    state_.services.errors.run([this, &written] {
        FormClose();
        written = true;
    });
    if (written) {
        state_.events.releaseEventFile();
        event->accept();
    } else {
        event->ignore();
    }
}

// What only a window on screen needs waits for its first showing, so that a start-up does not
// pay for a window that may never be opened: the stock pictures of the buttons, and the list's
// font, which is chosen by measuring the candidates.
void TEventi::dressForFirstShowing() {
    Inserisci->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    Modifica->setIcon(
        StockPicture(*style(), QStyle::SP_DialogYesToAllButton, QStyle::SP_DialogApplyButton));
    Cancella->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    Esci->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ListaBoxNomi->setFont(ListFont());
}

void TEventi::showEvent(QShowEvent* event) {
    if (!placed_) {
        dressForFirstShowing();
        platform::CenterOnScreen(this);
        placed_ = true;
    }
    QDialog::showEvent(event);
}
