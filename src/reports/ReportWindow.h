#pragma once
// The reports window: the user picks a report kind, an account, a date range and the display
// options at the top; the report canvas below draws the report. A new window per opening;
// several may be open at once.
#include "controls/LocalizedWindow.h"

#include <QDateTime>

class AnchorLayout;
class ReportView;
class DateSelectorPopup;
class LocalizedPopupMenu;
class LocalizedStaticText;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;
class SelectAllEditField;

class ReportWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);

    qint64 reportKind = 0;
    bool isLoadingCurrencies = false;

    // Prepares a new window for reportKind (the opener calls it once, before showing it).
    void loadForKind(qint64 accountID);
    // Takes the options into the report (now, or 1000 ms after the last change). While a date
    // is being typed (`typing`), only a date whose year shows whole is taken.
    void applyOptions(bool now, bool typing = false);
    void loadAccountMenu();
    // Fills the currency list and chooses `selectID` ("trans": the rows' own currencies) when
    // it is listed, else the default currency.
    void loadCurrencies(const QString& selectID);
    // The list follows a change of the company's currencies: the chosen currency stays while
    // the table has it, else the default is chosen; the report is drawn again.
    void followCurrencies();

    // Opens a new reports window of the kind (a report kind code) for the account (-1: none).
    static ReportWindow* open(qint64 reportType, qint64 accountID);

    // ---- controls ----
    ReportView* reportView() const;
    QScrollBar* verticalBar() const;
    QLabel* kindLabel() const;
    LocalizedPopupMenu* kindPopup() const;
    QComboBox* accountPopup() const;
    DateSelectorPopup* datePresetPopup() const;
    SelectAllEditField* fromDateField() const;
    SelectAllEditField* toDateField() const;
    QLabel* toLabel() const;
    QProgressBar* progressWheel() const;
    QTimer* firstDrawTimer() const { return m_firstDrawTimer; }
    QWidget* ruleStrip() const;
    QCheckBox* showItemsCheckBox() const;
    LocalizedStaticText* loadingLabel() const;
    QScrollBar* horizontalBar() const;
    QLabel* fontSizeLabel() const;
    LocalizedPopupMenu* fontSizePopup() const;
    QLabel* currencyLabel() const;
    LocalizedPopupMenu* currencyPopup() const;
    QPushButton* excludeButton() const;

    // ---- handlers ----
    void onKindChanged();
    void onAccountChanged();
    void onFontSizeChanged();
    void onCurrencyChanged();
    void onExcludeClicked();
    void onFirstDrawTimeout();
    bool printReport();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

    // The date read from a date field: none for an empty field; a text that does not read
    // keeps the field's last readable date (and is shown in red).
    static bool readDateField(const QString& text, QDateTime& date);

protected:
    // Escape closes the window (while printing, through the question of closeEvent).
    bool keyDown(const QString& key) override { return closeOnEscape(key); }
    void resizeEvent(QResizeEvent* event) override;
    // While the report prints, asks whether to finish the print (the window closes when it
    // has ended) or to cancel it.
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closeWhenPrinted = false;
    void setUpFrame();
    void createControls();
    void readDate(SelectAllEditField* field, QDateTime& lastGood, QDateTime& out, bool typing);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QTimer* m_firstDrawTimer = nullptr;
    QDateTime m_lastStart, m_lastStop;
    bool m_built = false;
};
