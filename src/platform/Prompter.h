#pragma once
#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPrinter;
class QWidget;

// Everything that asks the user something in a modal way goes through the installed
// Prompter: message boxes, message dialogs with named buttons, file and folder choosers,
// the colour picker, text input, pop-up menus and the print dialogs. Production shows
// Qt's dialogs; tests install a ScriptedPrompter that records every request and answers
// from a script.
class QMessageBox;
class QPushButton;

class Prompter {
public:
    enum class Icon { None, Information, Caution, Stop, Question };

    // A message dialog: a message, an explanation under it and named buttons.
    struct Request {
        QString title;
        QString message;
        QString explanation;
        QStringList buttons{QStringLiteral("OK")}; // in order
        int defaultIndex = 0;                      // the button Return presses
        int cancelIndex = -1;                      // the button Escape presses (-1: none)
        Icon icon = Icon::None;
        QWidget* parent = nullptr;
        // Asked for by the typist's own key in the flow of typing (the save question, Quick Add,
        // setting up an account named in a row): keys typed before it shows answer it. Any
        // other question, a message that reports a failure or warns above all, takes only keys
        // pressed once it is on screen; those typed before are dropped with a beep.
        bool takesKeysTypedAhead = false;
    };

    virtual ~Prompter() = default;

    // Shows the dialog and returns the text of the button pressed; an empty text when the
    // dialog was closed without a button (which the caller treats like its cancel button).
    virtual QString ask(const Request& request);

    // A plain message box with an OK button.
    void showMessageBox(const QString& message, const QString& explanation = {}, QWidget* parent = nullptr);
    // What Return presses in a question; every question names its kind where it is asked.
    enum class Kind {
        // The question only confirms what the user asked for: it stores what was typed (Save)
        // or opens a window to create what was named (Quick Add), a window with its own
        // Cancel. Return presses the first button, the action. It takes keys typed ahead.
        Confirm,
        // The question warns of a likely mistake or of data that would be lost (delete,
        // replace, pay more than is owed, a date before a start date). Return presses the
        // cancel button, as Escape does. It takes only keys pressed once it is on screen.
        Warn,
        // The question reports a failure and offers ways on, none of which risks data (open
        // another file, the newest backup). Return presses the first button; like a warning it
        // takes only keys pressed once it is on screen.
        Report,
    };
    // A message dialog with the given buttons; returns the button pressed. Escape presses
    // `cancelIndex`; Return presses the button `kind` names.
    QString askButtons(Kind kind, const QString& message, const QString& explanation, const QStringList& buttons,
                       int cancelIndex, Icon icon = Icon::Caution, QWidget* parent = nullptr);
    // A question before something is deleted or removed: the buttons `action` and `keep`,
    // `keep` being the default button (Return) and the cancel button (Escape), so that a
    // hasty key keeps the data. True only when `action` was pressed.
    bool confirmRemoval(const QString& message, const QString& explanation, const QString& action,
                        const QString& keep, Icon icon = Icon::None, QWidget* parent = nullptr);

    // File and folder choosers. An empty result means cancelled.
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                                 QWidget* parent = nullptr);
    // `asksBeforeReplacing` false: the chooser does not ask about an existing file (the caller
    // asks its own question).
    virtual QString saveFileName(const QString& caption, const QString& suggestedPath,
                                 const QString& filter, QWidget* parent = nullptr, bool asksBeforeReplacing = true);
    virtual QString folder(const QString& caption, const QString& dir, QWidget* parent = nullptr);

    // The colour picker; no value when cancelled.
    virtual std::optional<QColor> color(const QColor& initial, const QString& title, QWidget* parent = nullptr);

    // A line of text (masked when `password`); no value when cancelled.
    virtual std::optional<QString> text(const QString& title, const QString& label, const QString& initial,
                                        bool password = false, QWidget* parent = nullptr);

    // Pops up `menu` at the global position and returns the action chosen (nullptr: none).
    virtual QAction* execMenu(QMenu* menu, const QPoint& globalPos);
    // Convenience over execMenu: a menu of plain items ("-" is a separator); returns the
    // index of the item chosen in `items`, or -1.
    int popupMenu(const QStringList& items, const QPoint& globalPos, int checkedIndex = -1);

    // The print and page-setup dialogs; false when cancelled.
    virtual bool printDialog(QPrinter& printer, QWidget* parent = nullptr);
    virtual bool pageSetupDialog(QPrinter& printer, QWidget* parent = nullptr);

    // The message box ask() shows for `request` (not yet shown), its buttons in the request's
    // order in `buttons`. It is at least wide enough for its title to show whole in its title
    // bar beside the window's own buttons.
    static std::unique_ptr<QMessageBox> messageBox(const Request& request, QList<QPushButton*>* buttons = nullptr);

    static Prompter& instance();
    static void install(Prompter* prompter); // the caller keeps ownership; nullptr restores Qt's
};

// Shorthand used by windows.
inline Prompter& prompter() { return Prompter::instance(); }
