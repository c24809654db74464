/*
 * Renames one association on the Accounts rows that carry it, through a small sheet with the old
 * name and a field for the new one. loadAssociation must run before OK, because it sets m_old,
 * which onOkClicked hands to renameAssociation as the text to replace. The accounts without
 * association are stored as "None" but shown under their list header's name, so stored and
 * displayed text are kept apart. After a successful write the other account lists are told of the
 * change and the sheet closes.
 */
#include "accounts/AssociationWindow.h"

#include "app/App.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "model/Localization.h"
#include "model/RecordChanges.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"

#include <QLabel>

namespace {
QPointer<AssociationWindow> g_instance;

// The stored text of the group of accounts without association, and its header's name.
const QString kNone = QStringLiteral("None");
QString noneHeader() { return Localization::localText(QStringLiteral("Accounts")); }
} // namespace

// `parent` counts only when a window is created here; an open one keeps the parent it has. The
// window deletes itself on closing, which turns the QPointer null, so the next call builds a new
// one.
AssociationWindow* AssociationWindow::instance(QWidget* parent)
{
    if (!g_instance)
        g_instance = new AssociationWindow(parent);
    return g_instance;
}

AssociationWindow* AssociationWindow::existing() { return g_instance; }

AssociationWindow::AssociationWindow(QWidget* parent) : LocalizedWindow(parent, Sheet)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Association"));
    setFixedSize(543, 319);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new AnchorLayout(this, QSize(543, 319));

    auto* intro = new QLabel(this);
    // The accessors find the controls by these object names, so a name changed here must change
    // there too, or the accessor returns null.
    intro->setObjectName(QStringLiteral("introLabel"));
    intro->setText(QStringLiteral("You can change the name of the Association using this window.\r\n"
                                  "All Accounts attached to this Association will have their Association updated "
                                  "to the text you enter here."));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->place(intro, 45, 53, 453, 61, QStringLiteral("LT"));

    auto* field = new SelectAllEditField(this);
    field->setObjectName(QStringLiteral("nameField"));
    layout->place(field, 246, 183, 212, 22, QStringLiteral("LT"));

    auto* ok = new LocalizedPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    layout->place(ok, 443, 279, 80, 20, QStringLiteral("RB"));
    connect(ok, &QPushButton::clicked, this, [this] { onOkClicked(); });

    auto* cancel = new LocalizedPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->place(cancel, 351, 279, 80, 20, QStringLiteral("RB"));
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    auto* newCaption = new LocalizedStaticText(QStringLiteral("New Association Name:"), this);
    newCaption->setObjectName(QStringLiteral("newNameLabel"));
    newCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->place(newCaption, 82, 183, 154, 20, QStringLiteral("LT"));

    auto* oldCaption = new LocalizedStaticText(QStringLiteral("Old Association Name:"), this);
    oldCaption->setObjectName(QStringLiteral("oldNameCaption"));
    oldCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->place(oldCaption, 80, 151, 154, 20, QStringLiteral("LT"));

    auto* oldName = new LocalizedStaticText(this);
    oldName->setObjectName(QStringLiteral("oldNameLabel"));
    oldName->keepsLaidOutText = true; // shows the stored name as it is
    oldName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->place(oldName, 246, 151, 212, 20, QStringLiteral("LT"));

    setTabOrder(field, ok);
    setTabOrder(ok, cancel);
}

QLabel* AssociationWindow::introLabel() const { return findChild<QLabel*>(QStringLiteral("introLabel")); }
SelectAllEditField* AssociationWindow::nameField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("nameField"));
}
LocalizedPushButton* AssociationWindow::okButton() const
{
    return findChild<LocalizedPushButton*>(QStringLiteral("okButton"));
}
LocalizedPushButton* AssociationWindow::cancelButton() const
{
    return findChild<LocalizedPushButton*>(QStringLiteral("cancelButton"));
}
LocalizedStaticText* AssociationWindow::newNameLabel() const
{
    return findChild<LocalizedStaticText*>(QStringLiteral("newNameLabel"));
}
LocalizedStaticText* AssociationWindow::oldNameCaption() const
{
    return findChild<LocalizedStaticText*>(QStringLiteral("oldNameCaption"));
}
LocalizedStaticText* AssociationWindow::oldNameLabel() const
{
    return findChild<LocalizedStaticText*>(QStringLiteral("oldNameLabel"));
}

// m_old keeps the stored text while both controls show the display name: for "None" that is the
// localized "Accounts", for "Travel" it is "Travel" itself. The field's text is selected, so
// typing replaces it.
void AssociationWindow::loadAssociation(const QString& association)
{
    App().addToMethodTrail(QStringLiteral("1320201"));
    m_old = association;
    // The accounts without association are listed under the header "Accounts".
    const QString shown = association == kNone ? noneHeader() : association;
    oldNameLabel()->setText(shown);
    nameField()->setText(shown);
    nameField()->setFocus();
    nameField()->selectAll();
}

// Turns "50%_net" into "50\%\_net", which matches that name alone; unescaped, the pattern would
// also match "500 net".
QString AssociationWindow::likePattern(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

bool AssociationWindow::renameAssociation(const QString& oldName, const QString& newName)
{
    return Db::runWrite([&] {
        // SQLite's LIKE ignores the case of A-Z, so renaming "travel" also takes rows stored as
        // "Travel". It has no escape character unless ESCAPE names one, and likePattern relies on
        // that. The new name is bound unescaped, since it is a value and not a pattern.
        SQLite::Statement up(Db::conn(), "UPDATE Accounts SET Association = ? WHERE Association LIKE ? ESCAPE '\\'");
        Db::bindText(up, 1, newName);
        Db::bindText(up, 2, likePattern(oldName));
        up.exec();
    });
}

bool AssociationWindow::onOkClicked()
{
    App().addToMethodTrail(QStringLiteral("1320202"));
    const QString typed = nameField()->text();
    // Leaving the header's name unchanged keeps the accounts without association as they are.
    const bool unchangedNoneGroup = m_old == kNone && typed == noneHeader();
    // Without this test, OK on the untouched "None" group would write the header's name into those
    // rows as a real association. An association really called "Accounts" has that text in m_old,
    // not "None", and goes through the rename.
    if (!unchangedNoneGroup && !renameAssociation(m_old, typed))
        return false; // shown; the window stays open with its texts
    // The sidebar and every other open list of accounts show them under the new name.
    Globals::announceRecordsChanged(Globals::RecordKind::Accounts);
    close();
    return true;
}

void AssociationWindow::onCancelClicked() { close(); }
