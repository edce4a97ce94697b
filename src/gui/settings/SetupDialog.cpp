#include "gui/settings/SetupDialog.h"

#include "core/AppState.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/ProgramSettings.h"
#include "core/ReminderCheck.h"
#include "core/SettingsStore.h"
#include "core/UnsavedEvents.h"
#include "desktop/Accessibility.h"
#include "desktop/WindowLook.h"
#include "gui/settings/DirectoryLists.h"
#include "gui/settings/SpinEdit.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/RegionalSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int MinDaysBefore = 4;
constexpr int MaxDaysBefore = 9;

QFont ItalicFont(QFont font) {
    font.setItalic(true);
    return font;
}

} // namespace

// A dialog of the main window: window managers keep it with the main window and, where they
// honour the hints, give it neither a minimise nor a maximise box.
TSetup::TSetup(AppState& state, QWidget* mainWindow) : QDialog(mainWindow), state_(state) {
    setObjectName(QStringLiteral("Setup"));
    setWindowTitle(QStringLiteral("Setup"));
    buildControls();
    platform::SetFixedWindow(this, QSize(376, 276), platform::TitleButtons::None,
                             platform::WindowRole::Dialog);
    setTabOrderOfControls();
    connectHandlers();
    platform::ApplyAccessibleNames(this);
}

void TSetup::buildControls() {
    auto* right = new QVBoxLayout;
    right->setSpacing(4);

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    dayBeforeSpinEdit = new SpinEdit(MinDaysBefore, MaxDaysBefore, QLocale().decimalPoint(), this);
    dayBeforeSpinEdit->setObjectName(QStringLiteral("dayBeforeSpinEdit"));
    dayBeforeSpinEdit->setToolTip(QStringLiteral("Giorni di anticipo con cui avvertire"));

    right->addWidget(OkButton);
    right->addWidget(CancelButton);
    right->addWidget(dayBeforeSpinEdit, 0, Qt::AlignLeft);
    right->addSpacing(6);

    CheckBox1 = addCheckBox("CheckBox1", QStringLiteral("Visualizza Messaggi Errore"),
                            QStringLiteral("Abilita / Disabilita Messaggi Errore"));
    MurphyCheckBox = addCheckBox("MurphyCheckBox", QStringLiteral("Murphy alla partenza"),
                                 QStringLiteral("Visualizza i messagi di Murphy automaticamente"));
    StartCheckBox = addCheckBox(
        "StartCheckBox", QStringLiteral("Check Eventi Sempre"),
        QStringLiteral("Controlla gli eventi ad ogni esecuzione o solo una volta al giorno"));
    MinimizeCheckBox = addCheckBox("MinimizeCheckBox", QStringLiteral("Minimizza automaticamente"),
                                   QStringLiteral("Minimizza l'applicazione automaticamente"));
    cbSorted = addCheckBox("cbSorted", QStringLiteral("Ordina eventi"), QString());
    for (QCheckBox* box : {CheckBox1, MurphyCheckBox, StartCheckBox, MinimizeCheckBox, cbSorted})
        right->addWidget(box);
    right->addStretch();

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->addWidget(buildFolderGroup(), 1);
    columns->addLayout(right);
}

QWidget* TSetup::buildFolderGroup() {
    GroupBox1 = new QGroupBox(QStringLiteral("Directory File ausiliari"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    DriveComboBox1 = new DriveComboBox(GroupBox1);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1 = new DirectoryListBox(GroupBox1, DirectoryListBox::Entries::WhenShown);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setAccessibleName(QStringLiteral("Cartelle"));
    DriveComboBox1->showVolumeOf(DirectoryListBox1->directory());

    auto* column = new QVBoxLayout(GroupBox1);
    column->addWidget(DriveComboBox1);
    column->addWidget(DirectoryListBox1, 1);
    return GroupBox1;
}

QCheckBox* TSetup::addCheckBox(const char* name, const QString& caption, const QString& hint) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    box->setFont(ItalicFont(box->font()));
    return box;
}

void TSetup::setTabOrderOfControls() {
    platform::SetTabOrder({CheckBox1, DriveComboBox1, DirectoryListBox1, OkButton, CancelButton,
                           dayBeforeSpinEdit, MurphyCheckBox, StartCheckBox, MinimizeCheckBox,
                           cbSorted});
}

void TSetup::connectHandlers() {
    platform::ErrorHandler& errors = state_.services.errors;
    connect(OkButton, &QPushButton::clicked, this, errors.guarded([this] { okPressed(); }));
    connect(CancelButton, &QPushButton::clicked, this,
            errors.guarded([this] { CancelButtonClick(); }));
    connect(cbSorted, &QCheckBox::toggled, this, errors.guarded([this] { cbSortedClick(); }));
    connect(DriveComboBox1, &DriveComboBox::volumeChosen, this, [this](const QString& root) {
        state_.services.errors.run([this, &root] { DirectoryListBox1->setDirectory(root); });
    });
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this,
            [this](const QString& folder) {
                state_.services.errors.run(
                    [this, &folder] { DriveComboBox1->showVolumeOf(folder); });
            });
    connect(CheckBox1, &QCheckBox::toggled, this, &TSetup::messagesChoiceChanged);
}

void TSetup::Setup1Click() {
    CheckBox1->setChecked(state_.inForce.ShowMessages);
    // A data directory that has gone since it was stored leaves the list where it is.
    DirectoryListBox1->setDirectory(state_.inForce.DataDir);
    // Set as text, past the range check, so the value in force shows as it is.
    dayBeforeSpinEdit->setText(QString::number(state_.inForce.DaysBefore != 0
                                                   ? int{state_.inForce.DaysBefore}
                                                   : dayBeforeSpinEdit->minimum()));
    CancelButton->show();
    show();
    raise();
    activateWindow();
}

QString TSetup::todayText() const {
    return TodayDateText(state_.services.clock, state_.services.formats.current());
}

// Loading a valid event file replaces the list, so rows typed since it was last saved would be
// dropped: they are saved to their own folder first, before anything is written, so that the
// user who keeps them rather than going on leaves everything as it was. A directory without a
// valid event file needs no such save: the list stays and is written into it below, rows and
// all. Saving them to the old folder as well would only ask a needless question when that
// folder is the one the user is leaving because it can no longer be written.
bool TSetup::OkButtonClick() {
    const Options& options = state_.options;
    const QString dir = DirectoryListBox1->directory() + QLatin1Char('/');
    if (ValidateEventFile(EventFilePath(dir)) && !StoreEventsBeforeReplacingList(state_))
        return false;
    state_.inForce.storeDataDirectory(options, dir);
    state_.inForce.storeShowMessages(options, CheckBox1->isChecked());
    options.setStartMurphy(MurphyCheckBox->isChecked());
    options.setMinimize(MinimizeCheckBox->isChecked());
    options.setSorted(cbSorted->isChecked());
    if (StartCheckBox->isChecked()) {
        options.setLastCheckDay(QString());
        options.setCheckAtEveryStart(true);
    } else {
        options.setLastCheckDay(todayText());
        options.setCheckAtEveryStart(false);
    }
    state_.inForce.storeDaysBefore(options, dayBeforeSpinEdit->text());

    if (ValidateEventFile(EventFilePath(state_.inForce.DataDir)))
        state_.events.load(EventFilePath(state_.inForce.DataDir));
    CheckEvents(state_);
    WriteProgramInfo(state_.services.profile);
    state_.events.save(EventFilePath(state_.inForce.DataDir));

    emit clockMayRun();
    CancelButton->hide();
    hide();
    return true;
}

void TSetup::okPressed() {
    if (!modalForStartup_) {
        OkButtonClick();
        return;
    }
    // At start-up OK ends the modal showing whether or not its work succeeded, after the
    // error box; start-up then goes on with what was stored. Only typed rows that were neither
    // saved nor rescued keep it open, nothing done, as they do when it is opened from the menu.
    bool rowsKept = false;
    state_.services.errors.run([this, &rowsKept] { rowsKept = !OkButtonClick(); });
    if (!rowsKept)
        done(QDialog::Accepted);
}

void TSetup::CancelButtonClick() {
    emit clockMayRun();
    hide();
}

void TSetup::cbSortedClick() {
    state_.events.list().setSorted(cbSorted->isChecked());
}

void TSetup::reject() {
    if (!CancelButton->isHidden())
        state_.services.errors.run([this] { CancelButtonClick(); });
}

int TSetup::AskForDataDirectory(bool showMessages, const QString& dataDir) {
    state_.services.desktop.showMessage(EventFileFaultText());
    CancelButton->hide();
    CheckBox1->setChecked(showMessages);
    // A stored folder that no longer exists leaves the list where it is.
    if (!dataDir.isEmpty())
        DirectoryListBox1->setDirectory(dataDir);
    return ShowModalForStartup();
}

void TSetup::ShowSortedOption(bool sorted) {
    cbSorted->setChecked(sorted);
}

void TSetup::ShowStartMurphyOn() {
    MurphyCheckBox->setChecked(true);
}

void TSetup::ShowCheckAtEveryStartOn() {
    StartCheckBox->setChecked(true);
}

void TSetup::ShowMinimizeOn() {
    MinimizeCheckBox->setChecked(true);
}

int TSetup::ShowModalForStartup() {
    CancelButton->hide();
    modalForStartup_ = true;
    struct LeaveModal {
        bool& flag;
        ~LeaveModal() { flag = false; }
    } leaveModal{modalForStartup_};
    return exec();
}

void TSetup::showEvent(QShowEvent* event) {
    if (!placed_) {
        // The stock pictures wait for the first showing, so that a start-up does not look
        // them up for a dialog that may never be opened.
        OkButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        CancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        platform::CenterOnScreen(this);
        placed_ = true;
    }
    QDialog::showEvent(event);
}
