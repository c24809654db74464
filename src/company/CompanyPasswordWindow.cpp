/*
 * Runs the dialog that sets, changes or removes the password of a company file. Showing or
 * activating the window leads to onActivated, which refreshes the title and, the first time, reads
 * the stored record; that record decides whether the current password is asked for. onOkClicked
 * checks the input against it and replaces the LoginInfo row in one write. There is one window at
 * a time: closing deletes it, and the next request builds a fresh one with empty fields and its
 * state flags reset.
 */
#include "company/CompanyPasswordWindow.h"

#include "app/App.h"
#include "app/PasswordHash.h"
#include "model/CompanySettings.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// A QPointer turns null by itself when the window is deleted on close, so instance() never returns
// a dangling pointer and existing() gives nullptr.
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
    // No close box; Escape, and a close the window manager asks for, are Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("CompanyPasswordWindow"));
    // The window goes away with its typed passwords and its copy of the stored record; g_instance
    // becomes null with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(497, 326);
    setWindowTitle(QStringLiteral("Set Company Password"));

    introLabel = makeLabel(this, "introLabel",
                       QStringLiteral("Quillmark asks for this password whenever it opens this company file. "
                                      "The file itself is not encrypted: other programs that read such files can "
                                      "still open it."),
                       QRect(24, 10, 448, 66), Qt::AlignHCenter | Qt::AlignTop);
    introLabel->setWordWrap(true);
    QFont f11 = introLabel->font();
    f11.setPointSize(11);
    introLabel->setFont(f11);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(397, 286, 80, 20);
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(305, 286, 80, 20);
    // An auto-default button becomes the default while it has the focus. With that off, Return
    // still presses OK when Cancel is focused, and Cancel needs Space or a click.
    cancelButton->setAutoDefault(false);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    currentPasswordLabel = makeLabel(this, "currentPasswordLabel", QStringLiteral("Current Password:"), QRect(73, 87, 171, 20), right);
    currentPasswordField = makeField(this, "currentPasswordField", QRect(250, 86, 119, 22));
    // The current password starts out disabled, and loadStoredPassword enables it only when the
    // file has one. A file without a password has nothing to confirm.
    currentPasswordLabel->setEnabled(false);
    currentPasswordField->setEnabled(false);
    topSeparator = makeSeparator(this, "topSeparator", QRect(24, 128, 448, 2));
    newPasswordLabel = makeLabel(this, "newPasswordLabel", QStringLiteral("New Password:"), QRect(73, 181, 171, 20), right);
    newPasswordField = makeField(this, "newPasswordField", QRect(250, 180, 119, 22));
    repeatPasswordLabel = makeLabel(this, "repeatPasswordLabel", QStringLiteral("Repeat New Password:"), QRect(73, 213, 171, 20), right);
    repeatPasswordField = makeField(this, "repeatPasswordField", QRect(249, 212, 119, 22));
    removalNoteLabel = makeLabel(this, "removalNoteLabel", QStringLiteral("Leave blank to remove password protection for this company file."),
                       QRect(24, 134, 448, 42), Qt::AlignHCenter | Qt::AlignVCenter);
    // At 11 points the line is wider than the dialog on Linux: it may take two lines.
    removalNoteLabel->setWordWrap(true);
    removalNoteLabel->setFont(f11);
    bottomSeparator = makeSeparator(this, "bottomSeparator", QRect(24, 258, 448, 2));

    // Tab as the dialog reads: the fields from the top, then the buttons from left to right.
    setTabOrder(currentPasswordField, newPasswordField);
    setTabOrder(newPasswordField, repeatPasswordField);
    setTabOrder(repeatPasswordField, cancelButton);
    setTabOrder(cancelButton, okButton);

    connect(okButton, &QPushButton::clicked, this, &CompanyPasswordWindow::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &CompanyPasswordWindow::onCancelClicked);
}

CompanyPasswordWindow::~CompanyPasswordWindow() = default;

void CompanyPasswordWindow::onActivated()
{
    // The name is read on each activation, so a company renamed while this window is open shows up
    // in the title.
    const QString name =
        Globals::readCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString();
    const QString title = Localization::localText(QStringLiteral("Set Company Password"));
    // Without a company name the title ends after its own words, not in a dangling " - ".
    setWindowTitle(name.trimmed().isEmpty() ? title : title + QStringLiteral(" - ") + name);
    // Activation comes again after each message box closes. Without this test the record would be
    // read again and the focus pulled away from the field onOkClicked had just chosen.
    if (!isSetUp)
        loadStoredPassword();
}

void CompanyPasswordWindow::loadStoredPassword()
{
    // Set before the read, so that an activation arriving while the error is being reported below
    // does not start a second read.
    isSetUp = true;
    QString stored;
    try {
        SQLite::Statement q(Db::conn(), "SELECT PWS FROM LoginInfo WHERE 1");
        if (q.executeStep())
            stored = Db::readText(q.getColumn(0));
    } catch (const SQLite::Exception& e) {
        // Without the stored password nothing may be changed: only Cancel leaves.
        isUnreadable = true;
        okButton->setEnabled(false);
        newPasswordField->setEnabled(false);
        repeatPasswordField->setEnabled(false);
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return;
    }
    if (!stored.isEmpty()) {
        currentPasswordLabel->setEnabled(true);
        currentPasswordField->setEnabled(true);
        // This is the record made by PasswordHash, not the password itself, so it can be tested
        // only through PasswordHash::verify and never compared with typed text.
        storedPassword = stored;
        currentPasswordField->setFocus();
    } else {
        newPasswordField->setFocus();
    }
}

void CompanyPasswordWindow::onOkClicked()
{
    // OK is disabled in this state as well; the test holds for calls to this slot that do not come
    // from the button.
    if (isUnreadable)
        return;
    // The current password is tested before the new one is looked at, and a failure keeps what was
    // typed in the two new fields. With no stored password the test is skipped.
    if (!storedPassword.isEmpty() && !PasswordHash::verify(currentPasswordField->text(), storedPassword)) {
        prompter().showMessageBox(Localization::localText(
                              QStringLiteral("You've entered an incorrect Current Password. You must enter the current "
                                             "file password in order to change the password.")),
                          QString(), this);
        currentPasswordField->setFocus();
        currentPasswordField->selectAll();
        return;
    }
    if (newPasswordField->text().compare(repeatPasswordField->text(), Qt::CaseInsensitive) != 0) {
        prompter().showMessageBox(Localization::localText(
                              QStringLiteral("The New Password and Repeat New Password fields must match. Please try again.")),
                          QString(), this);
        // Both fields are masked, so the user cannot see which one was mistyped; both are typed
        // again.
        newPasswordField->clear();
        repeatPasswordField->clear();
        newPasswordField->setFocus();
        return;
    }
    const QString newPassword = newPasswordField->text();
    // The delete and the insert form one write: if the insert fails, the old row is still there.
    // An empty new password runs the delete alone, which removes the protection. Afterwards the
    // table holds one row or none.
    const bool ok = Db::runWrite([&newPassword] {
        SQLite::Database& db = Db::conn();
        db.exec("DELETE FROM LoginInfo WHERE 1");
        if (!newPassword.isEmpty()) {
            SQLite::Statement ins(db, "INSERT INTO LoginInfo (PWS) VALUES (?)");
            Db::bindText(ins, 1, PasswordHash::makeRecord(newPassword));
            ins.exec();
        }
    });
    // The dialog stays open with its fields as typed, so the user can try again or cancel.
    if (!ok)
        return; // reported; the stored password is unchanged
    prompter().showMessageBox(Localization::localText(newPassword.isEmpty()
                                                        ? QStringLiteral("Your password has been successfully removed!")
                                                        : QStringLiteral("Your password has been successfully updated!")),
                      QString(), this);
    // storedPassword still holds the old record here. That does no harm because the window closes
    // now and the next one reads the table again.
    accept();
}

void CompanyPasswordWindow::onCancelClicked() { reject(); }

void CompanyPasswordWindow::showEvent(QShowEvent* event)
{
    // The base class handles the event first, so the title set in onActivated is the one that
    // stays.
    LocalizedWindow::showEvent(event);
    onActivated();
}

bool CompanyPasswordWindow::event(QEvent* e)
{
    // An activation before the window is visible is ignored; showEvent makes that first call
    // itself.
    if (e->type() == QEvent::WindowActivate && isVisible())
        onActivated();
    return LocalizedWindow::event(e);
}

bool CompanyPasswordWindow::keyDown(const QString& key) { return closeOnEscape(key); }
