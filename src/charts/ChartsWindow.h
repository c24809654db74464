#pragma once
#include "controls/LocalizedWindow.h"

class ChartView;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "Charts": what to chart (an income or expense account, a group of them, or taxable
// expenses against taxable income) and how (six display modes), over the chart canvas. One
// window at a time; its menus are refilled on every activation with the choices kept.
class ChartsWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The open charts window, or a new one.
    static ChartsWindow* instance();
    static ChartsWindow* existing();

    QLabel* chartLabel() const;
    QComboBox* chartPopup() const;
    QLabel* displayLabel() const;
    QComboBox* displayPopup() const;
    QPushButton* refreshButton() const;
    ChartView* chartView() const;
    QTimer* startDelayTimer() const;
    QProgressBar* progressWheel() const;

    bool isFillingMenus = false;

    void onChartChanged();
    void onDisplayChanged();
    void onRefreshClicked();
    void onStartTimeout();
    bool printChart();
    // Refills both menus from the company file, keeping the chart choice by its tag and the
    // display mode by its index.
    void loadMenus();
    // Widens the Chart pop-up to its longest name, the Display label and pop-up moving right
    // (the Display pop-up as narrow as its own longest row lets it be).
    void placeMenus();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

    // Delay of the first chart request after the window is made (ms).
    static int StartDelay;

protected:
    bool event(QEvent* e) override;
    bool keyDown(const QString& key) override { return closeOnEscape(key); }
    void resizeEvent(QResizeEvent* e) override;

private:
    explicit ChartsWindow(QWidget* parent = nullptr);
    void chartRequest(bool force);
    // Moves "expensevsincome" off a year-to-year mode with a beep; true when it moved.
    bool yearToYearCheck();

    ChartView* m_canvas = nullptr;
    QComboBox* m_chart = nullptr;
    QComboBox* m_display = nullptr;
    QProgressBar* m_wheel = nullptr;
    QTimer* m_start = nullptr;
};

// Sets the hooks that open the charts window.
void registerChartWindows();
