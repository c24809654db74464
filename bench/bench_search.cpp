// The main window's search over a large company file: for a few search texts, the time a
// search run takes from its start until its worker has finished (accounts, transactions and
// people, every year), against the plain SQLite query with LIKE over the same transaction
// columns, read to the end. Medians of five alternating runs. The many-hits case types its
// word in capitals, so that no row matches it byte for byte.
//
//   bench_search COMPANY_FILE   (works on a copy, the file is not changed)
#include "BenchSupport.h"
#include "controls/LocalizedListBox.h"
#include "mainwindow/SearchJob.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <vector>

using Bench::figure;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(0);

    // The transaction query alone, with SQLite's LIKE or with the search's folded_like.
    auto plainQuery = [&](const QString& text, bool folded) {
        QElapsedTimer t;
        t.start();
        const char* like = "SELECT Payee, AccountFrom, AccountTo, Amount, DateCreated, Memo, ExtraNotes, ID "
                           "FROM Transactions WHERE (Memo LIKE :text OR ExtraNotes LIKE :text "
                           "OR DateCreated LIKE :text OR PaymentMethod LIKE :text)";
        const char* foldedLike = "SELECT Payee, AccountFrom, AccountTo, Amount, DateCreated, Memo, ExtraNotes, ID "
                                 "FROM Transactions WHERE (folded_like(:text, Memo) OR folded_like(:text, ExtraNotes) "
                                 "OR folded_like(:text, DateCreated) OR folded_like(:text, PaymentMethod))";
        SQLite::Statement q(Db::conn(), folded ? foldedLike : like);
        Db::bindText(q, q.getIndex(":text"), QLatin1Char('%') + text + QLatin1Char('%'));
        qint64 rows = 0;
        while (q.executeStep())
            ++rows;
        return std::pair<double, qint64>{t.nsecsElapsed() / 1e6, rows};
    };
    auto searchRun = [&](const QString& text) {
        SearchJob job;
        job.searchText = text;
        QElapsedTimer t;
        t.start();
        job.prepareStart();
        job.start();
        job.wait();
        const double ms = t.nsecsElapsed() / 1e6;
        qint64 rows = 0;
        for (const SearchResultRow& r : job.pendingRows)
            rows += r.itemType == QLatin1String("TypeTransaction") ? r.records() : 0;
        return std::pair<double, qint64>{ms, rows};
    };

    const struct {
        const char* name;
        const char* text;
        const char* target; // of the ratio, where the search has one
    } cases[] = {{"word", "rent", nullptr},
                 {"word_no_hit", "zzqx", nullptr},
                 {"accented", "überweisung", nullptr},
                 {"shown_date", "7/16/2024", nullptr},
                 // A memo word of about one row in fourteen: most of the time goes to the rows found.
                 {"many_hits", "FUEL", "<= 1.5 x"}};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        std::vector<double> plain, folded, search;
        qint64 plainRows = 0, searchRows = 0;
        for (int i = 0; i < 5; ++i) {
            const auto p = plainQuery(text, false);
            plain.push_back(p.first);
            plainRows = p.second;
            folded.push_back(plainQuery(text, true).first);
            const auto s = searchRun(text);
            search.push_back(s.first);
            searchRows = s.second;
        }
        const std::string prefix(c.name);
        figure((prefix + "_plain_like_ms").c_str(), Bench::median(plain), "ms");
        figure((prefix + "_folded_like_ms").c_str(), Bench::median(folded), "ms");
        figure((prefix + "_search_ms").c_str(), Bench::median(search), "ms");
        const double ratio = Bench::median(search) / std::max(0.001, Bench::median(plain));
        if (c.target)
            figure((prefix + "_search_ratio").c_str(), ratio, "x", c.target, 2);
        else
            figure((prefix + "_search_ratio").c_str(), ratio, "x", 2);
        figure((prefix + "_plain_like_rows").c_str(), double(plainRows), "rows", 0);
        figure((prefix + "_search_rows").c_str(), double(searchRows), "rows", 0);
    }
    // The many-hits search as the main window runs it, until its last record is in the list,
    // while a 5 ms probe timer measures the longest time the user-interface thread was held.
    {
        std::vector<double> listed, stalls;
        qint64 listRows = 0;
        for (int i = 0; i < 5; ++i) {
            LocalizedListBox results;
            SearchJob* worker = nullptr;
            std::unique_ptr<SearchTimer> timer;
            SearchStart start;
            start.text = QStringLiteral("FUEL");
            start.results = &results;
            QEventLoop loop;
            Bench::StallProbe probe(5);
            probe.start();
            QElapsedTimer t;
            t.start();
            startSearchRun(worker, timer, start, nullptr);
            QObject::connect(timer.get(), &SearchTimer::finishedRun, &loop, &QEventLoop::quit);
            loop.exec();
            listed.push_back(t.nsecsElapsed() / 1e6);
            stalls.push_back(probe.stop());
            listRows = results.listCount();
            worker->wait();
            delete worker;
        }
        figure("many_hits_listed_ms", Bench::median(listed), "ms");
        figure("many_hits_list_rows", double(listRows), "rows", 0);
        figure("many_hits_ui_longest_stall_ms", Bench::median(stalls), "ms");
        figure("many_hits_ui_worst_stall_ms", *std::max_element(stalls.begin(), stalls.end()), "ms");
    }
    Db::waitForWorkers();
    app->companyDb.reset();
    return 0;
}
