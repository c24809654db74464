/*
 * Ties the application object to the model and platform layers for as long as it lives. The
 * constructor hands those layers the connection holder, the error and method-trail sinks and the
 * callbacks that read preferences and menus. The destructor closes the connection first, then
 * withdraws them. Both sinks capture `this`, so neither may stay installed once the object is
 * gone.
 */
#include "app/App.h"
#include "controls/AltLetterKeys.h"
#include "controls/ButtonReturnKey.h"
#include "controls/FocusShowingStyle.h"
#include "controls/TextFit.h"
#include "model/YearStartMarks.h"

#include "app/CompanyFile.h"
#include "app/LockWaitNotice.h"
#include "app/MenuBar.h"
#include "model/Globals.h"
#include "model/PreferenceValues.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"
#include "platform/Memory.h"
#include "platform/MethodTrail.h"
#include "prefs/Preferences.h"

#include <QPrinter>

QuillmarkApp::QuillmarkApp(int& argc, char** argv) : QApplication(argc, argv)
{
    Memory::setUpAllocator();
    setApplicationName(QStringLiteral("Quillmark"));
    setOrganizationName(QStringLiteral("Quillmark"));
    setApplicationVersion(QStringLiteral("4.1.1"));
    Q_INIT_RESOURCE(quillmark);
    // Hands over the address of the pointer, not a connection: no file is open yet, and the
    // address stays the same when loadCompanyFile replaces what it holds.
    Db::setConnectionHolder(&companyDb);
    Db::setErrorSink([this](int code, const QString& message) { showDatabaseError(false, code, message); });
    LockWaitNotice::install();
    MethodTrail::setSink([this](const QString& code) { addToMethodTrail(code); });
    // What model code reads of the preferences and of the menu bar.
    PreferenceValues::setReaders({[] { return Preferences::registerSortOrder; },
                                  [] { return Preferences::includeSubAccountsInTotalsBar; }});
    // Looks the menu up at each call instead of keeping a pointer to it.
    Globals::specificAccountReportMenu = [] {
        return MenuBar::instance().menu(QStringLiteral("ReportsSpecificAccountReport"));
    };
    YearStartMarks::installGroupSteps();
    ValueText::dateReaderKind = 0;
    TextFit::install(this);
    FocusShowingStyle::install(this);
    ButtonReturnKey::install(this);
    AltLetterKeys::install(this);
    KeyRouter::install();
}

QuillmarkApp::~QuillmarkApp()
{
    // Workers still reading (a register load, a recalculation) must end before the
    // connection does: closing under them leaves statements open and the close fails.
    CompanyFile::closeConnection();
    MethodTrail::setSink({});
    Globals::specificAccountReportMenu = nullptr;
    PreferenceValues::setReaders({});
    ValueText::dateReaderKind = 2;
    Db::setErrorSink({});
    LockWaitNotice::remove();
    // companyDb is a member and is destroyed after this body, so its address must be withdrawn
    // here.
    Db::setConnectionHolder(nullptr);
}

QuillmarkApp* QuillmarkApp::instance() { return static_cast<QuillmarkApp*>(QCoreApplication::instance()); }

// Dereferences without a test: call it only while the application object exists.
QuillmarkApp& App() { return *QuillmarkApp::instance(); }
