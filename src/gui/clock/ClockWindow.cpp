#include "gui/clock/ClockWindow.h"

#include "core/DataFiles.h"
#include "core/Notices.h"
#include "core/Options.h"
#include "core/OptionsInForce.h"
#include "desktop/Accessibility.h"
#include "desktop/WindowLook.h"
#include "gui/clock/SecondTimer.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"
#include "platform/MediaPlayer.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int AlarmFieldMaxLength = 5;
constexpr int FallbackBeeps = 5;
constexpr int FallbackBeepPauseMs = 30;
// A program suspended for longer than this does not ring an alarm that is long past.
constexpr qint64 CatchUpSeconds = 60;

QFont clockFont(const QFont& base) {
    QFont font = base;
    font.setPointSize(18);
    font.setItalic(true);
    return font;
}

} // namespace

TQelTimer::TQelTimer(platform::DesktopServices& desktop, const platform::Clock& clock,
                     platform::Formats& formats, platform::ErrorHandler& errors,
                     const Options& options, const OptionsInForce& inForce,
                     platform::MediaPlayer& alarmPlayer)
    : desktop_(desktop), clock_(clock), formats_(formats), errors_(errors), options_(options),
      inForce_(inForce), alarmPlayer_(alarmPlayer) {
    setObjectName(QStringLiteral("QelTimer"));
    setWindowTitle(QStringLiteral("Quelbin"));
    buildControls();
    buildMenu();
    Timer1 = new SecondTimer(clock_, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &SecondTimer::timeout, this, errors_.guarded([this] { Timer1Timer(); }));
    // The desktop says so once no window of the program has the focus any more (the offscreen
    // platform of the widget tests never does).
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    returnWatch_.programLostFocus();
            });
    platform::SetFixedWindow(this, sizeHint(), platform::TitleButtons::MinimizeClose);
    platform::ApplyAccessibleNames(this);
    FormCreate();
}

void TQelTimer::buildControls() {
    auto* client = new QWidget(this);
    auto* grid = new QGridLayout(client);

    OraLabel = new QLabel(QStringLiteral("Ora"), client);
    OraLabel->setObjectName(QStringLiteral("OraLabel"));
    OraLabel->setToolTip(QStringLiteral("Ora corrente"));

    TimeLabel = new QLabel(QStringLiteral("Quelbin"), client);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    TimeLabel->setToolTip(QStringLiteral("Orario Quelbin"));

    TimeTime = new QLineEdit(client);
    TimeTime->setObjectName(QStringLiteral("TimeTime"));
    TimeTime->setToolTip(QStringLiteral("Orario attuale"));
    TimeTime->setFont(clockFont(TimeTime->font()));
    TimeTime->setEnabled(false);
    // The field stays disabled, so that nobody types into the running clock, yet the time is
    // read at a glance: drawn as enabled text is, not in the faint disabled colour.
    platform::FollowPalette(TimeTime, [](QPalette& palette) {
        palette.setColor(QPalette::Disabled, QPalette::Text,
                         platform::ReadableOn(palette.color(QPalette::Active, QPalette::Text),
                                              palette.color(QPalette::Disabled, QPalette::Base)));
    });

    InfoButton = new QPushButton(QStringLiteral("&Info"), client);
    InfoButton->setObjectName(QStringLiteral("InfoButton"));
    InfoButton->setToolTip(QStringLiteral("Informazioni sull'autore"));
    InfoButton->setCursor(Qt::WhatsThisCursor);
    connect(InfoButton, &QPushButton::clicked, this,
            errors_.guarded([this] { InfoButtonClick(); }));

    TimeField = new QLineEdit(client);
    TimeField->setObjectName(QStringLiteral("TimeField"));
    TimeField->setToolTip(QStringLiteral("Orario Quelbin"));
    TimeField->setFont(clockFont(TimeField->font()));
    TimeField->setMaxLength(AlarmFieldMaxLength);
    TimeField->installEventFilter(this);

    grid->addWidget(OraLabel, 0, 0);
    grid->addWidget(TimeLabel, 0, 1);
    grid->addWidget(TimeTime, 1, 0);
    grid->addWidget(TimeField, 1, 1);
    grid->addWidget(InfoButton, 2, 0, 1, 2, Qt::AlignHCenter);
    setCentralWidget(client);

    setTabOrder(TimeTime, InfoButton);
    setTabOrder(InfoButton, TimeField);
}

QAction* TQelTimer::addMenuItem(const char* name, const QString& caption,
                                const QKeySequence& shortcut) {
    QAction* item = Prova1->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    return item;
}

void TQelTimer::buildMenu() {
    QuelbinMenu = menuBar();
    QuelbinMenu->setObjectName(QStringLiteral("QuelbinMenu"));
    Prova1 = QuelbinMenu->addMenu(QStringLiteral("Menu Quelbin"));
    Prova1->setObjectName(QStringLiteral("Prova1"));
    Info1 = addMenuItem("Info1", QStringLiteral("Info"), QKeySequence());
    connect(Info1, &QAction::triggered, this, errors_.guarded([this] { Info1Click(); }));
    Eventi1 =
        addMenuItem("Eventi1", QStringLiteral("Eventi"), QKeySequence(QStringLiteral("Ctrl+E")));
    MurphyMenu =
        addMenuItem("MurphyMenu", QStringLiteral("Murphy"), QKeySequence(QStringLiteral("Ctrl+M")));
    Setup1 = addMenuItem("Setup1", QStringLiteral("Setup"), QKeySequence(QStringLiteral("Ctrl+S")));
    Quit1 = addMenuItem("Quit1", QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(Quit1, &QAction::triggered, this, errors_.guarded([this] { Quit1Click(); }));
}

void TQelTimer::FormCreate() {
    platform::UseProgramSeparators(formats_.current());
}

QString TQelTimer::formatNow(const QString& pattern) const {
    return platform::FormatDateTime(pattern, platform::ToDateValue(clock_.now()),
                                    formats_.current());
}

void TQelTimer::Timer1Timer() {
    platform::FormatSettings& formats = formats_.current();
    formats.timeSeparator = platform::ProgramTimeSeparator;
    const QDateTime now = clock_.now();
    const QString nowText =
        platform::FormatDateTime(QStringLiteral("hh:nn:ss"), platform::ToDateValue(now), formats);
    TimeTime->setText(nowText);
    desktop_.setApplicationTitle(QStringLiteral("Ora ") + nowText + QStringLiteral(" Qb ") +
                                 TimeField->text());
    const QString target = TimeField->text() + formats.timeSeparator + QStringLiteral("00");
    switch (checkAlarmUpTo(now, target)) {
    case AlarmCheck::NotDue:
        return;
    case AlarmCheck::Missed:
        tellMissedAlarm();
        return;
    case AlarmCheck::Due:
        break;
    }
    returnWatch_.broughtForward();
    desktop_.restoreApplication();
    emit alarmRinging(TimeField->text());
    PlayAlarmSound();
    desktop_.messageDialog(platform::DialogKind::Information, QStringLiteral("E' Ora !!!"),
                           {platform::DialogButton::Ok}, platform::DialogButton::Ok);
}

void TQelTimer::tellMissedAlarm() {
    const QString alarmTime = TimeField->text();
    emit alarmMissed(alarmTime);
    if (!inForce_.ShowMessages)
        return;
    returnWatch_.broughtForward();
    desktop_.restoreApplication();
    desktop_.messageDialog(platform::DialogKind::Information, MissedAlarmMessage(alarmTime),
                           {platform::DialogButton::Ok}, platform::DialogButton::Ok);
}

bool TQelTimer::alarmAt(qint64 second, const QString& target) const {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(second);
    return platform::FormatDateTime(QStringLiteral("hh:nn:ss"), platform::ToDateValue(moment),
                                    formats_.current()) == target;
}

// Compares the alarm text with every second after the last one compared, up to now, and marks
// them all compared before the caller rings, so that a tick entered while the alarm box is
// open does not ring the same second again. Seconds longer ago than the catch-up window no
// longer ring; an alarm among them was missed.
TQelTimer::AlarmCheck TQelTimer::checkAlarmUpTo(const QDateTime& now, const QString& target) {
    const qint64 nowSecond = now.toSecsSinceEpoch();
    if (lastCheckedSecond_ && *lastCheckedSecond_ == nowSecond)
        return AlarmCheck::NotDue;
    qint64 first = nowSecond;
    std::optional<qint64> firstSkipped;
    if (lastCheckedSecond_ && *lastCheckedSecond_ < nowSecond) {
        first = std::max(*lastCheckedSecond_ + 1, nowSecond - CatchUpSeconds + 1);
        if (first > *lastCheckedSecond_ + 1)
            firstSkipped = *lastCheckedSecond_ + 1;
    }
    lastCheckedSecond_ = nowSecond;

    for (qint64 second = first; second <= nowSecond; ++second)
        if (alarmAt(second, target))
            return AlarmCheck::Due;
    if (firstSkipped && alarmInSkippedSeconds(*firstSkipped, first - 1, target))
        return AlarmCheck::Missed;
    return AlarmCheck::NotDue;
}

// The alarm text names second 00 of a minute, so only the minutes' first seconds can match.
// Every time of day comes round within two days (a day changing its clock included), so a
// longer jump needs no more than its last two days looked at.
bool TQelTimer::alarmInSkippedSeconds(qint64 from, qint64 to, const QString& target) const {
    constexpr qint64 SecondsPerMinute = 60;
    constexpr qint64 LongestSearch = 2 * 24 * 60 * 60;
    from = std::max(from, to - LongestSearch);
    const qint64 firstMinute = (from + SecondsPerMinute - 1) / SecondsPerMinute * SecondsPerMinute;
    for (qint64 second = firstMinute; second <= to; second += SecondsPerMinute)
        if (alarmAt(second, target))
            return true;
    return false;
}

void TQelTimer::mySetTime() {
    TimeField->setText(formatNow(QStringLiteral("hh:nn")));
}

void TQelTimer::TimeFieldClick() {
    TimeField->setEnabled(false);
    TimeField->setEnabled(true);
    TimeField->setFocus(Qt::MouseFocusReason);
    TimeField->selectAll();
}

void TQelTimer::TimeFieldKeyPress(QChar& key) {
    if (key != QChar(13))
        return;
    timeValid_ = true;
    platform::DateValue time = 0;
    try {
        time = platform::StrToTime(TimeField->text(), formats_.current());
    } catch (const platform::ConvertError&) {
        timeValid_ = false;
    }
    if (timeValid_) {
        TimeField->setText(
            platform::FormatDateTime(QStringLiteral("hh:nn"), time, formats_.current()));
        if (inForce_.ShowMessages)
            desktop_.messageDialog(platform::DialogKind::Information,
                                   QStringLiteral("Quelbin settata alle : ") + TimeField->text(),
                                   {platform::DialogButton::Ok}, platform::DialogButton::Ok);
        InfoButton->setFocus();
        desktop_.minimizeApplication();
    } else {
        if (inForce_.ShowMessages)
            desktop_.messageDialog(platform::DialogKind::Error,
                                   QStringLiteral("L'orario e' errato. Formato orario [HH.MM]"),
                                   {platform::DialogButton::Ok}, platform::DialogButton::Ok);
        mySetTime();
    }
}

void TQelTimer::Quit1Click() {
    close();
}

void TQelTimer::PlayAlarmSound() {
    platform::MediaPlayer& player = alarmPlayer_;
    bool failed = false;
    try {
        player.setFileName(AlarmSoundPath(inForce_.DataDir));
        player.open();
        player.play();
    } catch (...) {
        failed = true;
    }
    player.close();
    if (!failed)
        return;
    if (inForce_.ShowMessages)
        desktop_.showMessage(QStringLiteral("Media error : ") + player.errorMessage());
    for (int i = 0; i < FallbackBeeps; ++i) {
        desktop_.beep();
        desktop_.pause(FallbackBeepPauseMs);
    }
}

void TQelTimer::InfoButtonClick() {
    emit infoRequested();
}

void TQelTimer::Info1Click() {
    emit infoRequested();
}

void TQelTimer::FormShow() {
    emit startUpDue();
}

void TQelTimer::StartClock() {
    Timer1->setEnabled(true);
}

void TQelTimer::BringForward() {
    returnWatch_.broughtForward();
    desktop_.bringForward();
}

void TQelTimer::FormActivate() {
    emit activatedFromAnotherWindow();
    formats_.current().timeSeparator = platform::ProgramTimeSeparator;
    TimeTime->setText(formatNow(QStringLiteral("hh:nn:ss")));
    InfoButton->setFocus();
    if (options_.minimize()) {
        emit minimizeOptionInForce();
        desktop_.minimizeApplication();
    }
}

bool TQelTimer::isMenuShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* item : Prova1->actions()) {
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return true;
    }
    return false;
}

bool TQelTimer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != TimeField)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The line edit claims keys such as Ctrl+E for itself; the menu's shortcuts win.
        if (isMenuShortcut(*static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QChar enter(13);
            errors_.run([&] { TimeFieldKeyPress(enter); });
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // Selecting the whole text must come after the line edit has placed its cursor for
        // the click, so the reaction waits for the event to be done.
        QMetaObject::invokeMethod(
            this, [this] { errors_.run([this] { TimeFieldClick(); }); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TQelTimer::event(QEvent* event) {
    watchActivation(*event);
    return QMainWindow::event(event);
}

void TQelTimer::watchActivation(const QEvent& event) {
    switch (event.type()) {
    case QEvent::WindowActivate:
        if (returnWatch_.activatedByReturn())
            errors_.run([this] { FormActivate(); });
        break;
    case QEvent::WindowDeactivate:
        // By now the application's active window is the one taking over, or none when the
        // user went to another application or the program went to the task bar.
        returnWatch_.lostActivation(QApplication::activeWindow() != nullptr, isMinimized());
        break;
    case QEvent::WindowStateChange: {
        const auto& change = static_cast<const QWindowStateChangeEvent&>(event);
        if (change.oldState().testFlag(Qt::WindowMinimized) != isMinimized())
            returnWatch_.minimisedOrRestored();
        break;
    }
    default:
        break;
    }
}

void TQelTimer::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placed_) {
        placed_ = true;
        platform::CenterOnScreen(this);
        // Looked up once the window is on its way to the screen: the first stock picture
        // loads the icon theme, which the program's start need not wait for. It is in place
        // before the window is first painted.
        QMetaObject::invokeMethod(
            this,
            [this] { InfoButton->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton)); },
            Qt::QueuedConnection);
    }
}

void TQelTimer::closeEvent(QCloseEvent* event) {
    // A close that fails unforeseen keeps the program: hiding its only window without ending
    // it would leave it running out of reach.
    bool mayEnd = !mayEnd_;
    if (mayEnd_)
        errors_.run([this, &mayEnd] { mayEnd = mayEnd_(); });
    if (!mayEnd) {
        event->ignore();
        return;
    }
    event->accept();
    desktop_.endApplication();
}

void TQelTimer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        formats_.reloadFromSystem();
    QMainWindow::changeEvent(event);
}
