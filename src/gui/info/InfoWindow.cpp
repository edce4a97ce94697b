#include "gui/info/InfoWindow.h"

#include "core/Release.h"
#include "desktop/Accessibility.h"
#include "desktop/WindowLook.h"
#include "gui/info/ClickArea.h"
#include "gui/info/InfoPictures.h"
#include "platform/ErrorHandler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

namespace {

const QString MakerPrefix = QStringLiteral("Autore : ");
constexpr char FontFamily[] = "Times New Roman";

constexpr QSize ClientSize(260, 348);
constexpr QRect PanelPlace(3, 3, 254, 203);
// Within the panel: the clock shows nearly all of it, the cake stands centred behind it.
constexpr QRect Image1Place(4, 5, 245, 193);
constexpr QRect Image2Place(25, 4, 204, 194);
constexpr QRect ClosePlace(3, 209, 63, 135);
constexpr QRect MemoPlace(69, 210, 188, 134);
// Within the memo's rectangle, near its upper right corner.
constexpr QRect HiddenLabelPlace(207, 214, 46, 23);

// Lines 1 and 2 stay empty until the window is shown.
const QStringList NoticeLines = {
    QString(),
    QString(),
    QStringLiteral("Realizzato dal Quelbin Team"),
    QStringLiteral("Data : 30/08/97"),
    QStringLiteral("Se usi questo programma spedisci "),
    QStringLiteral("una mail con il tuo nome a:"),
    QStringLiteral("quelbin@example.org"),
    QStringLiteral("L'autore non si assume responsabilita' "),
    QStringLiteral("per l'utilizzo del programma."),
};

QFont ItalicFont(int pixelSize) {
    QFont font{QString::fromLatin1(FontFamily)};
    font.setPixelSize(pixelSize);
    font.setItalic(true);
    return font;
}

QLabel* AddPicture(const char* name, const QRect& place, QWidget* parent) {
    auto* image = new QLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setGeometry(place);
    // Drawn at its own size from the top left corner; a frame smaller than the picture cuts
    // off its right and bottom edges.
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setScaledContents(false);
    return image;
}

// Replaces the text of one line of the memo; the other lines stay as they are.
void ReplaceLine(QPlainTextEdit* memo, int line, const QString& text) {
    QTextCursor cursor(memo->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

} // namespace

TinfoForm::TinfoForm(platform::ErrorHandler& errors) : errors_(errors) {
    setObjectName(QStringLiteral("infoForm"));
    setWindowTitle(QStringLiteral("infoForm"));
    buildPanel();
    // The memo comes first in the tab order, the Close button second.
    buildMemo();
    buildCloseButton();
    buildHiddenLabel();
    setTabOrder(Memo1, BitBtn1);
    platform::SetFixedWindow(this, ClientSize, platform::TitleButtons::None);
    platform::ApplyAccessibleNames(this);
}

void TinfoForm::buildPanel() {
    Panel1 = new QLabel(QStringLiteral("Panel1"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(PanelPlace);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    // Made first, so the cake lies beneath the clock. The pictures are drawn when the window
    // first shows.
    Image2 = AddPicture("Image2", Image2Place, Panel1);
    Image1 = AddPicture("Image1", Image1Place, Panel1);
}

// What only a window on screen needs waits for its first showing, so that a start-up does not
// pay for a window that may never be opened.
void TinfoForm::dressForFirstShowing() {
    Image2->setPixmap(DrawCakePicture());
    Image1->setPixmap(DrawClockPicture());
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Memo1->setPlainText(NoticeLines.join(QLatin1Char('\n')));
}

void TinfoForm::buildCloseButton() {
    BitBtn1 = new QToolButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("&Close"));
    BitBtn1->setIconSize(QSize(32, 32));
    BitBtn1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BitBtn1->setFont(ItalicFont(21));
    platform::FollowPalette(BitBtn1, [](QPalette& palette) {
        platform::UseDesignColour(palette, QPalette::ButtonText, Qt::blue, QPalette::Button);
    });
    BitBtn1->setFocusPolicy(Qt::StrongFocus);
    BitBtn1->setGeometry(ClosePlace);
    // A tool button answers the space bar only; Enter is taken here.
    BitBtn1->installEventFilter(this);
    connect(BitBtn1, &QToolButton::clicked, this, errors_.guarded([this] { BitBtn1Click(); }));
}

void TinfoForm::buildMemo() {
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(MemoPlace);
    Memo1->setReadOnly(true);
    Memo1->setTabChangesFocus(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(ItalicFont(11));
    platform::FollowPalette(Memo1, [](QPalette& palette) {
        const QColor windowColour = palette.color(QPalette::Active, QPalette::Window);
        // The memo is disabled whenever the window is seen; the notice stays red all the
        // same, a red that reads on the window's colour.
        const QColor red = platform::ReadableOn(Qt::red, windowColour);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, windowColour);
            palette.setColor(group, QPalette::Text, red);
        }
        // A selection keeps its colours when the memo is not the focused control.
        for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    });
    Memo1->installEventFilter(this);
}

void TinfoForm::buildHiddenLabel() {
    hiddenLabel = new ClickArea(this);
    hiddenLabel->setObjectName(QStringLiteral("hiddenLabel"));
    hiddenLabel->setGeometry(HiddenLabelPlace);
    // Above the memo, so that its clicks reach it while the memo is disabled.
    hiddenLabel->raise();
    connect(hiddenLabel, &ClickArea::clicked, this,
            errors_.guarded([this] { hiddenLabelClick(); }));
}

void TinfoForm::ShowInfo() {
    show();
    raise();
    activateWindow();
    Memo1->setEnabled(false);
    ReplaceLine(Memo1, 0, QLatin1String(ProgramRelease));
    ReplaceLine(Memo1, 1, MakerPrefix + MakerText());
}

void TinfoForm::Withdraw() {
    Image2->hide();
    Image1->show();
    hide();
}

void TinfoForm::BitBtn1Click() {
    hide();
}

void TinfoForm::hiddenLabelClick() {
    Image1->hide();
    Image2->show();
}

void TinfoForm::Memo1Enter() {
    setFocus(Qt::OtherFocusReason);
}

bool TinfoForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::FocusIn) {
        errors_.run([this] { Memo1Enter(); });
        return true;
    }
    if (watched == BitBtn1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            BitBtn1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TinfoForm::showEvent(QShowEvent* event) {
    if (!dressed_) {
        dressForFirstShowing();
        dressed_ = true;
    }
    QWidget::showEvent(event);
    platform::CenterOnScreen(this);
}
