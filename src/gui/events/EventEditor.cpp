#include "gui/events/EventEditor.h"

#include "core/EventLayouts.h"
#include "core/OptionsInForce.h"
#include "core/TextColumns.h"
#include "desktop/Accessibility.h"
#include "desktop/WindowLook.h"
#include "gui/events/MaskedDateEdit.h"
#include "gui/events/RadioGroup.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"
#include "platform/Windows1252.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QValidator>

namespace {

constexpr int NameMaxLength = NameColumnWidth;

const QStringList EventTypes = {QStringLiteral("Compleanno"), QStringLiteral("Onomastico"),
                                QStringLiteral("Anniversario"), QStringLiteral("Ricordarsi")};

// Refuses every edit, typed or pasted, that would bring in a character the event file cannot
// hold, so that nothing typed is changed behind the user's back when the file is written.
class Windows1252Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& /*position*/) const override {
        return platform::CanEncodeWindows1252(input) ? Acceptable : Invalid;
    }
};

// The dialog has no default button, so Enter in a field presses nothing; on a button that has
// the focus it presses that button, as Space does.
class EnterPressesButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new EnterPressesButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // An auto-default button would become the default while the dialog shows, and Enter in
    // the name or date field would press it.
    button->setAutoDefault(false);
    return button;
}

// The radio item chosen for a type text: the last item whose caption contains the text,
// letter case counting; none matching, or an empty text, leaves the first item.
int TypeItemFor(const QString& type, const QStringList& captions) {
    int chosen = 0;
    if (type.isEmpty())
        return chosen;
    for (int index = 0; index < captions.size(); ++index) {
        if (captions[index].contains(type, Qt::CaseSensitive))
            chosen = index;
    }
    return chosen;
}

} // namespace

// A dialog of its owner: window managers keep it with the owner, give the focus back to the
// owner when it closes and, where they honour the hints, give it neither a minimise nor a
// maximise box.
TInputForm::TInputForm(platform::DesktopServices& desktop, const platform::Clock& clock,
                       const platform::Formats& formats, platform::ErrorHandler& errors,
                       const OptionsInForce& inForce, QWidget* owner)
    : QDialog(owner), desktop_(desktop), clock_(clock), formats_(formats), errors_(errors),
      inForce_(inForce) {
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(QStringLiteral("InputForm"));
    buildControls();
    platform::SetFixedWindow(this, QSize(297, 203), platform::TitleButtons::None,
                             platform::WindowRole::Dialog);
    connectHandlers();
    platform::ApplyAccessibleNames(this);
}

void TInputForm::buildControls() {
    Label1 = new QLabel(QStringLiteral("Nome"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    inputName = new QLineEdit(this);
    inputName->setObjectName(QStringLiteral("inputName"));
    inputName->setMaxLength(NameMaxLength);
    inputName->setValidator(new Windows1252Validator(inputName));
    Label1->setBuddy(inputName);

    Label2 = new QLabel(QStringLiteral("Data"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    dateInput = new MaskedDateEdit(desktop_, errors_, this);
    dateInput->setObjectName(QStringLiteral("dateInput"));
    Label2->setBuddy(dateInput);

    TipoEvento = new RadioGroup(QStringLiteral("Tipo Evento"), EventTypes, this);
    TipoEvento->setObjectName(QStringLiteral("TipoEvento"));
    TipoEvento->setItemIndex(0);

    okButton = MakeButton(this, "okButton", QStringLiteral("OK"));
    cancelButton = MakeButton(this, "cancelButton", QStringLiteral("Cancel"));

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(inputName, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(dateInput, 1, 1, Qt::AlignLeft);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch();

    auto* lower = new QHBoxLayout;
    lower->addWidget(TipoEvento, 1);
    lower->addLayout(buttons);

    auto* whole = new QVBoxLayout(this);
    whole->addLayout(fields);
    whole->addLayout(lower, 1);

    QList<QWidget*> order = {inputName, dateInput};
    for (int index = 0; index < TipoEvento->count(); ++index)
        order << TipoEvento->button(index);
    order << okButton << cancelButton;
    platform::SetTabOrder(order);
}

void TInputForm::connectHandlers() {
    connect(okButton, &QPushButton::clicked, this, errors_.guarded([this] { okButtonClick(); }));
    connect(cancelButton, &QPushButton::clicked, this,
            errors_.guarded([this] { cancelButtonClick(); }));
}

void TInputForm::EnterNewEvent() {
    inputName->setText(QString());
    dateInput->setText(MaskedDateEdit::EmptyText);
    show();
    raise();
    activateWindow();
    inputName->setFocus(Qt::OtherFocusReason);
}

std::optional<Event> TInputForm::ChangeEvent(const Event& event) {
    inputName->setText(TrimText(NameColumn(event)));
    dateInput->setText(DateColumn(event));
    TipoEvento->setItemIndex(TypeItemFor(TrimText(TypeColumn(event)), TipoEvento->items()));
    inputName->setFocus(Qt::OtherFocusReason);
    changing_ = event;
    // Only OK accepts; the fields still hold what it accepted.
    std::optional<Event> changed;
    if (exec() == QDialog::Accepted)
        changed = enteredEvent();
    changing_.reset();
    return changed;
}

bool TInputForm::nameGiven() {
    // Tested before trimming: a name of blanks passes.
    if (!inputName->text().isEmpty())
        return true;
    // The box as the user left it in the setup dialog, which need not be what is stored.
    if (missingNameTold_)
        desktop_.messageDialog(platform::DialogKind::Information, QStringLiteral("Manca il nome !"),
                               {platform::DialogButton::Yes}, platform::DialogButton::Yes);
    inputName->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TInputForm::dateConverts() {
    try {
        // The value only proves the text a date; the line keeps the text as typed.
        platform::StrToDate(dateInput->text(), formats_.current(), clock_.today().year());
        return true;
    } catch (const platform::ConvertError&) {
        if (inForce_.ShowMessages)
            desktop_.messageDialog(platform::DialogKind::Information,
                                   QStringLiteral("La data e' errata. Formato data [GG/MM/YY]"),
                                   {platform::DialogButton::Yes}, platform::DialogButton::Yes);
        dateInput->setFocus(Qt::OtherFocusReason);
        return false;
    }
}

QString TInputForm::chosenType() const {
    return TipoEvento->items().value(TipoEvento->itemIndex());
}

Event TInputForm::enteredEvent() const {
    Event entered{TrimText(inputName->text()), dateInput->text(), chosenType(), std::nullopt};
    // A date left as it was keeps the year the file gave it, which the column cannot show.
    if (changing_ && DateColumn(entered) == DateColumn(*changing_))
        entered.fileDate = changing_->fileDate;
    return entered;
}

void TInputForm::okButtonClick() {
    if (!nameGiven() || !dateConverts())
        return;
    if (!changing_)
        emit newEventEntered(enteredEvent());
    done(QDialog::Accepted);
    emit editingEnded();
}

void TInputForm::cancelButtonClick() {
    emit editingEnded();
    done(QDialog::Rejected);
}

void TInputForm::reject() {
    errors_.run([this] { cancelButtonClick(); });
}

void TInputForm::showEvent(QShowEvent* event) {
    if (!placed_) {
        // The stock pictures wait for the first showing, so that a start-up does not look
        // them up for a dialog that may never be opened.
        okButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        platform::CenterOnScreen(this);
        placed_ = true;
    }
    QDialog::showEvent(event);
}
