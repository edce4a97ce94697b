#include "gui/murphy/MurphyWindow.h"

#include "core/MurphyFile.h"
#include "core/OptionsInForce.h"
#include "desktop/Accessibility.h"
#include "desktop/WindowLook.h"
#include "platform/Clock.h"
#include "platform/ErrorHandler.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

constexpr char DatePattern[] = "dd  mmm  yyyy";
constexpr char MemoFontFamily[] = "Times New Roman";

using namespace platform::colours;

// Every line of the memo centred; setting the text drops the block formats, so this follows
// each change of text.
void SetCentredText(QTextEdit* memo, const QString& text) {
    memo->setPlainText(text);
    QTextCursor whole(memo->document());
    whole.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    whole.mergeBlockFormat(centred);
}

void Paint(QTextEdit* memo, const QColor& textColour) {
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, Silver);
    palette.setColor(QPalette::Text, textColour);
    memo->setPalette(palette);
}

// A selection keeps its colours when the memo is not the focused control.
void KeepSelectionVisible(QTextEdit* memo) {
    QPalette palette = memo->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    memo->setPalette(palette);
}

// Whether anything at all is at the path, a link whose target is gone included: only an
// empty place means "no messages"; whatever is there but cannot be read is an error to show.
bool SomethingAt(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::uint32_t ClockSeed(const platform::Clock& clock) {
    return static_cast<std::uint32_t>(clock.now().time().msecsSinceStartOfDay());
}

} // namespace

TMurphyForm::TMurphyForm(const platform::Clock& clock, const platform::Formats& formats,
                         platform::ErrorHandler& errors, const OptionsInForce& inForce)
    : clock_(clock), formats_(formats), errors_(errors), inForce_(inForce) {
    setObjectName(QStringLiteral("MurphyForm"));
    setWindowTitle(QStringLiteral("Murphy"));
    buildMemos();
    platform::SetFixedWindow(this, QSize(427, 399), platform::TitleButtons::Close);
    platform::ApplyAccessibleNames(this);
}

void TMurphyForm::buildMemos() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    MemoDate = addMemo("MemoDate", 89, Teal, 64);
    KeepSelectionVisible(MemoDate);
    Memo1 = addMemo("Memo1", 88, Red, 29);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    Memo2 = addMemo("Memo2", 222, Navy, 27);
    Memo2->setLineWrapMode(QTextEdit::WidgetWidth);
    for (QTextEdit* memo : {MemoDate, Memo1, Memo2})
        stack->addWidget(memo);
    platform::SetTabOrder({Memo1, Memo2, MemoDate});
}

QTextEdit* TMurphyForm::addMemo(const char* name, int height, const QColor& textColour,
                                int pixelSize) {
    auto* memo = new QTextEdit(this);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setAcceptRichText(false);
    // No memo ever takes the focus, so none ever shows a caret; MemoDateEnter sends away a
    // focus given from code.
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFixedHeight(height);
    QFont font{QString::fromLatin1(MemoFontFamily)};
    font.setPixelSize(pixelSize);
    memo->setFont(font);
    Paint(memo, textColour);
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
    return memo;
}

void TMurphyForm::FormShow() {
    LoadMurphyMessage();
}

void TMurphyForm::LoadMurphyMessage() {
    filled_ = true;
    SetCentredText(MemoDate, platform::FormatDateTime(QLatin1String(DatePattern),
                                                      platform::ToDateValue(clock_.now()),
                                                      formats_.current()));
    // Cleared first, so that a file that fails to read leaves no saying of an earlier showing.
    SetCentredText(Memo1, QString());
    SetCentredText(Memo2, QString());
    const QString path = MurphyFilePath(inForce_.DataDir);
    if (!SomethingAt(path))
        return;
    const QStringList lines = ReadMurphyFile(path);
    const qsizetype pick = DrawMurphyPick(MurphyPairCount(lines), ClockSeed(clock_));
    const MurphyMessage message = MurphyMessageForPick(lines, pick);
    SetCentredText(Memo1, message.first);
    SetCentredText(Memo2, message.second);
}

void TMurphyForm::MemoDateClick() {
    close();
}

void TMurphyForm::MemoDateEnter() {
    setFocus(Qt::OtherFocusReason);
}

void TMurphyForm::MurphyMenuClick() {
    OpenMurphy(*this);
}

QTextEdit* TMurphyForm::memoOf(QObject* watched) const {
    for (QTextEdit* memo : {MemoDate, Memo1, Memo2}) {
        if (memo && (watched == memo || watched == memo->viewport()))
            return memo;
    }
    return nullptr;
}

bool TMurphyForm::eventFilter(QObject* watched, QEvent* event) {
    QTextEdit* memo = memoOf(watched);
    if (!memo)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        errors_.run([this] { MemoDateEnter(); });
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        pressedMemo_ = memo;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const bool clicked =
            pressedMemo_ == memo && memo->viewport()->rect().contains(mouse->position().toPoint());
        pressedMemo_ = nullptr;
        if (clicked)
            errors_.run([this] { MemoDateClick(); });
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TMurphyForm::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMurphyForm::showEvent(QShowEvent* event) {
    // A window shown before it was ever filled shows each memo's name. Set no earlier, since
    // laying out the texts loads their fonts, which a start-up need not wait for.
    if (!filled_) {
        for (QTextEdit* memo : {MemoDate, Memo1, Memo2})
            SetCentredText(memo, memo->objectName());
        filled_ = true;
    }
    QDialog::showEvent(event);
    platform::CenterOnScreen(this);
}

void OpenMurphy(TMurphyForm& form) {
    // Already open: its own modal run is going on, and a second one would nest inside it.
    if (form.isVisible())
        return;
    // Filled before it appears: a file that cannot be read leaves the window hidden.
    form.FormShow();
    form.exec();
}
