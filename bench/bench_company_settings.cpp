// The company settings window on a large company file: opening the settings editor (every
// page filled from the stored settings), and changing the fiscal-year start month, from the
// user's "Save" until the month pop-up can be used again, with the longest time the
// user-interface thread could not run meanwhile (gaps of a 10 ms timer).
//
//   bench_company_settings PATH
#include "BenchSupport.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedPopupMenu.h"
#include "app/CompanyFile.h"
#include "model/FiscalDates.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

using Bench::figure;

namespace {
// Answers every question with its first button ("Save" for the fiscal-year question).
class SavingPrompter : public Prompter {
public:
    QString ask(const Request& request) override { return request.buttons.value(0); }
};
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    SavingPrompter prompter;
    Prompter::install(&prompter);

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;

    // Opening the settings editor, five times, closed in between.
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        CompanySettingsWindow::openSettingsEditor(0);
        QApplication::processEvents();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        CompanySettingsWindow::existing()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A new fiscal-year start: the question is answered "Save" at once; the time runs until the
    // handler has finished and the pop-up is enabled again.
    CompanySettingsWindow::openSettingsEditor(1);
    QApplication::processEvents();
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    const int stored = FiscalDates::thisFiscalYearStart().date().month() - 1;
    const int target = stored == 6 ? 0 : 6;
    Bench::StallProbe probe(10);
    probe.start();
    QElapsedTimer t;
    t.start();
    w->fiscalYearStartPopup->setCurrentIndex(target);
    const double changeMs = double(t.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    const double stall = probe.stop();
    const bool changed = w->fiscalYearStartPopup->isEnabled() && w->fiscalYearStartPopup->currentIndex() == target &&
                         FiscalDates::thisFiscalYearStart().date().month() == target + 1;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    figure("settings_editor_open_ms", Bench::median(opens), "ms");
    figure("settings_editor_open_max_ms", *std::max_element(opens.begin(), opens.end()), "ms");
    figure("fiscal_start_change_ms", changeMs, "ms");
    figure("ui_max_stall_ms", stall, "ms");
    figure("fiscal_start_changed", changed ? 1 : 0, "bool", 0);
    Prompter::install(nullptr);
    // The fiscal-year change left workers reading (balances, year-start figures): the file is
    // closed as the program closes it, after them.
    CompanyFile::closeConnection();
    return changed ? 0 : 1;
}
