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

    qint64 ReportType = 0;
    bool LoadingCurrencies = false;

    // Prepares a new window for ReportType (the opener calls it once, before showing it).
    void LoadFromType(qint64 accountID);
    void doitemchanged(bool now);
    void irfloadaccountmenu();
    void loadcurrencies(const QString& selectID);

    // Opens a new reports window of the kind (a report kind code) for the account (-1: none).
    static ReportWindow* open(qint64 reportType, qint64 accountID);

    // ---- controls ----
    ReportView* Canvas1() const;
    QScrollBar* ScrollBar1() const;
    QLabel* StaticText1() const;
    LocalizedPopupMenu* PopupMenu1() const;
    QComboBox* PopupMenu2() const;
    DateSelectorPopup* PopupDateSelector() const;
    SelectAllEditField* datefromfield() const;
    SelectAllEditField* datetofield() const;
    QLabel* StaticText2() const;
    QProgressBar* ProgressWheel1() const;
    QTimer* Timer1() const { return m_timer1; }
    QWidget* Canvas2() const;
    QCheckBox* CheckBox1() const;
    LocalizedStaticText* StaticText3() const;
    QScrollBar* ScrollBar2() const;
    QLabel* StaticText4() const;
    LocalizedPopupMenu* PopupMenu11() const;
    QLabel* StaticText41() const;
    LocalizedPopupMenu* PopCurrency() const;
    QPushButton* PushButton1() const;

    // ---- handlers ----
    void PopupMenu1_Change();
    void PopupMenu2_Change();
    void PopupMenu11_Change();
    void PopCurrency_Change();
    void PushButton1_Action();
    void Timer1_Action();
    bool _fileprint_Action();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

    // The date read from a date field: none for an empty field; a text that does not read
    // keeps the field's last readable date (and is shown in red).
    static bool readDateField(const QString& text, QDateTime& date);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While the report prints, asks whether to finish the print (the window closes when it
    // has ended) or to cancel it.
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closeWhenPrinted = false;
    void Layout();
    void CreateControls();
    void readDate(SelectAllEditField* field, QDateTime& lastGood, QDateTime& out);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QTimer* m_timer1 = nullptr;
    QDateTime m_lastStart, m_lastStop;
    bool m_built = false;
};
