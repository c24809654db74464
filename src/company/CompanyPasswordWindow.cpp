#include "company/CompanyPasswordWindow.h"

#include "app/App.h"
#include "app/PasswordHash.h"
#include "model/CompanySettings.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<CompanyPasswordWindow> g_instance;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& r, Qt::Alignment align)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->setAlignment(align);
    return l;
}

QLineEdit* makeField(QWidget* parent, const char* name, const QRect& r)
{
    auto* f = new QLineEdit(parent);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(r);
    f->setEchoMode(QLineEdit::Password);
    return f;
}

QFrame* makeSeparator(QWidget* parent, const char* name, const QRect& r)
{
    auto* s = new QFrame(parent);
    s->setObjectName(QLatin1String(name));
    s->setFrameShape(QFrame::HLine);
    s->setFrameShadow(QFrame::Sunken);
    s->setGeometry(r);
    return s;
}
} // namespace

CompanyPasswordWindow* CompanyPasswordWindow::instance()
{
    if (!g_instance)
        g_instance = new CompanyPasswordWindow;
    return g_instance;
}

CompanyPasswordWindow* CompanyPasswordWindow::existing() { return g_instance; }

CompanyPasswordWindow::CompanyPasswordWindow(QWidget* parent)
    : LocalizedWindow(parent, LocalizedWindow::MovableModal)
{
    // no close box: only the buttons end the dialog
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("CompanyPasswordWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(497, 326);
    setWindowTitle(QStringLiteral("Set Company Password"));

    Label1 = makeLabel(this, "Label1",
                       QStringLiteral("Quillmark asks for this password whenever it opens this company file. "
                                      "The file itself is not encrypted: other programs that read such files can "
                                      "still open it."),
                       QRect(24, 10, 448, 66), Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    QFont f11 = Label1->font();
    f11.setPointSize(11);
    Label1->setFont(f11);

    PushButton1 = new QPushButton(QStringLiteral("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(397, 286, 80, 20);
    PushButton1->setDefault(true);
    PushButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(305, 286, 80, 20);
    PushButton2->setAutoDefault(false);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    Label2 = makeLabel(this, "Label2", QStringLiteral("Current Password:"), QRect(73, 87, 171, 20), right);
    TextField1 = makeField(this, "TextField1", QRect(250, 86, 119, 22));
    Label2->setEnabled(false);
    TextField1->setEnabled(false);
    Separator1 = makeSeparator(this, "Separator1", QRect(24, 128, 448, 2));
    Label3 = makeLabel(this, "Label3", QStringLiteral("New Password:"), QRect(73, 181, 171, 20), right);
    TextField2 = makeField(this, "TextField2", QRect(250, 180, 119, 22));
    Label4 = makeLabel(this, "Label4", QStringLiteral("Repeat New Password:"), QRect(73, 213, 171, 20), right);
    TextField3 = makeField(this, "TextField3", QRect(249, 212, 119, 22));
    Label5 = makeLabel(this, "Label5", QStringLiteral("Leave blank to remove password protection for this company file."),
                       QRect(24, 134, 448, 42), Qt::AlignHCenter | Qt::AlignVCenter);
    // At 11 points the line is wider than the dialog on Linux: it may take two lines.
    Label5->setWordWrap(true);
    Label5->setFont(f11);
    Separator2 = makeSeparator(this, "Separator2", QRect(24, 258, 448, 2));

    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, TextField1);
    setTabOrder(TextField1, TextField2);
    setTabOrder(TextField2, TextField3);

    connect(PushButton1, &QPushButton::clicked, this, &CompanyPasswordWindow::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &CompanyPasswordWindow::PushButton2_Action);
}

CompanyPasswordWindow::~CompanyPasswordWindow() = default;

void CompanyPasswordWindow::Event_Activate()
{
    const QString name =
        Globals::GetCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString();
    const QString title = Localization::localText(QStringLiteral("Set Company Password"));
    // Without a company name the title ends after its own words, not in a dangling " - ".
    setWindowTitle(name.trimmed().isEmpty() ? title : title + QStringLiteral(" - ") + name);
    if (!hasSetup)
        SetupStuff();
}

void CompanyPasswordWindow::SetupStuff()
{
    hasSetup = true;
    QString stored;
    try {
        SQLite::Statement q(Db::conn(), "SELECT PWS FROM LoginInfo WHERE 1");
        if (q.executeStep())
            stored = Db::readText(q.getColumn(0));
    } catch (const SQLite::Exception& e) {
        // Without the stored password nothing may be changed: only Cancel leaves.
        readFailed = true;
        PushButton1->setEnabled(false);
        TextField2->setEnabled(false);
        TextField3->setEnabled(false);
        App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return;
    }
    if (!stored.isEmpty()) {
        Label2->setEnabled(true);
        TextField1->setEnabled(true);
        toMatch = stored;
        TextField1->setFocus();
    } else {
        TextField2->setFocus();
    }
}

void CompanyPasswordWindow::PushButton1_Action()
{
    if (readFailed)
        return;
    if (!toMatch.isEmpty() && !PasswordHash::verify(TextField1->text(), toMatch)) {
        prompter().msgBox(Localization::localText(
                              QStringLiteral("You've entered an incorrect Current Password. You must enter the current "
                                             "file password in order to change the password.")),
                          QString(), this);
        TextField1->setFocus();
        TextField1->selectAll();
        return;
    }
    if (TextField2->text().compare(TextField3->text(), Qt::CaseInsensitive) != 0) {
        prompter().msgBox(Localization::localText(
                              QStringLiteral("The New Password and Repeat New Password fields must match. Please try again.")),
                          QString(), this);
        TextField2->clear();
        TextField3->clear();
        TextField2->setFocus();
        return;
    }
    const QString newPassword = TextField2->text();
    const bool ok = Db::runWrite([&newPassword] {
        SQLite::Database& db = Db::conn();
        db.exec("DELETE FROM LoginInfo WHERE 1");
        if (!newPassword.isEmpty()) {
            SQLite::Statement ins(db, "INSERT INTO LoginInfo (PWS) VALUES (?)");
            Db::bindText(ins, 1, PasswordHash::makeRecord(newPassword));
            ins.exec();
        }
    });
    if (!ok)
        return; // reported; the stored password is unchanged
    prompter().msgBox(Localization::localText(newPassword.isEmpty()
                                                        ? QStringLiteral("Your password has been successfully removed!")
                                                        : QStringLiteral("Your password has been successfully updated!")),
                      QString(), this);
    m_mayClose = true;
    accept();
}

void CompanyPasswordWindow::PushButton2_Action()
{
    m_mayClose = true;
    reject();
}

void CompanyPasswordWindow::showEvent(QShowEvent* event)
{
    LocalizedWindow::showEvent(event);
    Event_Activate();
}

bool CompanyPasswordWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && isVisible())
        Event_Activate();
    return LocalizedWindow::event(e);
}

void CompanyPasswordWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    LocalizedWindow::keyPressEvent(event);
}

void CompanyPasswordWindow::closeEvent(QCloseEvent* event)
{
    if (!m_mayClose)
        event->ignore();
    else
        LocalizedWindow::closeEvent(event);
}

void CompanyPasswordWindow::done(int result)
{
    if (!m_mayClose)
        return;
    LocalizedWindow::done(result);
}
