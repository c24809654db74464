// The main window's sidebar, search and overview on a large company file, offscreen: filling
// the sidebar with every account and its balance, a search that matches about ten thousand
// transactions (the memo "rent" in the fiscal year 2024), and the 30-day overview ending on
// the file's last day. A 5 ms probe timer on the user-interface thread measures the longest
// time the window could not run while each one worked.
//
//   bench_sidebar COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "controls/LocalizedListBox.h"
#include "mainwindow/CanvasOverviewClass.h"
#include "mainwindow/LBmainwinCanv.h"
#include "mainwindow/THROverview.h"
#include "mainwindow/THRSearch.h"
#include "model/ModYearSplit.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "prefs/ModPrefs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdio>

using Bench::figure;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    ModPrefs::ResetToDefaults();

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;

    // The overview period ends on the file's last transaction day.
    QDateTime last;
    {
        SQLite::Statement q(Db::conn(), "SELECT MAX(DateCreated) FROM Transactions");
        if (q.executeStep())
            last = Db::readDate(q.getColumn(0));
    }
    FixedClock clock(last.isValid() ? QDateTime(last.date(), QTime(23, 0)) : QDateTime::currentDateTime());
    Clock::install(&clock);
    Bench::StallProbe probe(5);

    // 1. Filling the sidebar (on the user-interface thread, as the window does).
    LBmainwinCanv sidebar;
    sidebar.resize(288, 454);
    sidebar.ColumnCount = 1;
    QElapsedTimer t;
    t.start();
    sidebar.FillAccounts(QString());
    const double fillMs = double(t.nsecsElapsed()) / 1e6;
    figure("sidebar_rows", double(sidebar.ListCount()), "rows");
    figure("sidebar_fill_ms", fillMs, "ms");
    t.restart();
    sidebar.FillAccounts(QString());
    figure("sidebar_refill_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    QImage img(sidebar.size(), QImage::Format_ARGB32);
    t.restart();
    for (int i = 0; i < 20; ++i) {
        QPainter g(&img);
        sidebar.Paint(g);
    }
    figure("sidebar_paint_ms", double(t.nsecsElapsed()) / 1e6 / 20, "ms");

    // 2. Search.
    std::atomic_ref<qint64>(ModYearSplit::CurrentSelectedFiscalYear).store(2024);
    LocalizedListBox results, people;
    results.resize(600, 400);
    THRSearch* worker = nullptr;
    std::unique_ptr<TIMERSearch> timer;
    SearchStart st;
    st.text = QStringLiteral("rent");
    st.results = &results;
    st.people = &people;
    QEventLoop loop;
    probe.start();
    t.restart();
    StartSearchThread(worker, timer, st, app.get());
    QObject::connect(timer.get(), &TIMERSearch::finishedRun, &loop, &QEventLoop::quit);
    loop.exec();
    figure("search_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    figure("search_rows", double(results.ListCount()), "rows");
    figure("search_longest_stall_ms", probe.stop(), "ms");
    {
        // The plain statement alone, for comparison.
        QElapsedTimer p;
        p.start();
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Transactions WHERE (Memo LIKE '%rent%' OR ExtraNotes LIKE '%rent%' "
                                        "OR DateCreated LIKE '%rent%' OR PaymentMethod LIKE '%rent%') AND FiscalYear = 2024");
        qint64 n = 0;
        while (q.executeStep())
            ++n;
        const double plain = double(p.nsecsElapsed()) / 1e6;
        figure("search_plain_query_ms", plain, "ms");
    }

    // 3. Overview.
    CanvasOverviewClass pane;
    pane.resize(800, 530);
    THROverview* oworker = nullptr;
    std::unique_ptr<TIMEROverview> otimer;
    probe.start();
    t.restart();
    StartOverviewThread(oworker, otimer, &pane, nullptr, app.get());
    QObject::connect(otimer.get(), &TIMEROverview::finishedRun, &loop, &QEventLoop::quit);
    loop.exec();
    figure("overview_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    figure("overview_longest_stall_ms", probe.stop(), "ms");
    figure("overview_transactions", double(pane.NumberOfTransactions), "rows");
    QImage oimg(800, 530, QImage::Format_ARGB32);
    t.restart();
    {
        QPainter g(&oimg);
        pane.Paint(g);
    }
    figure("overview_paint_ms", double(t.nsecsElapsed()) / 1e6, "ms");

    timer.reset();
    otimer.reset();
    delete worker;
    delete oworker;
    Clock::install(nullptr);
    app->OrdersDB.reset();
    return 0;
}
