// The integrity check a company file gets on a worker after it opens, on a large file: the
// processor time the check's thread takes and the time until it has finished, with no write
// meanwhile and while the user-interface thread begins a write (a setting stored) every 100 ms
// and every 20 ms, as the first opening in a new year writes year-start figures.
//
//   bench_integrity_check COMPANY_FILE   (works on a copy, the file is not changed)
#include "BenchSupport.h"
#include "app/CompanyFile.h"
#include "app/FileSafety.h"
#include "model/Globals.h"
#include "platform/Prompter.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <string>

using Bench::figure;

namespace {
// Answers every question with its last button (a notice's OK, a question's Cancel).
class QuietPrompter : public Prompter {
public:
    QString ask(const Request& request) override { return request.buttons.isEmpty() ? QString() : request.buttons.last(); }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    QuietPrompter prompter;
    Prompter::install(&prompter);
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok())
        return 1;

    bool allFinished = true;
    for (const int everyMs : {0, 100, 20}) {
        if (!app->loadCompanyFile(copy.path(), false, false)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(copy.path()));
            return 1;
        }
        qint64 writes = 0;
        QTimer writer;
        writer.setInterval(everyMs);
        QObject::connect(&writer, &QTimer::timeout,
                         [&writes] { Globals::saveCompanySetting(QStringLiteral("BenchCheckProbe"), qint64(++writes)); });
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (everyMs > 0)
            writer.start();
        const bool finished = Bench::waitFor([] { return !FileSafety::integrityCheckRunning(); }, 600000);
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        writer.stop();
        allFinished = allFinished && finished;
        const std::string name = everyMs > 0 ? "writes_every_" + std::to_string(everyMs) + "ms" : std::string("no_writes");
        figure(("check_cpu_s_" + name).c_str(), finished ? FileSafety::integrityCheckCpuSeconds() : -1, "s", 2);
        figure(("check_wall_ms_" + name).c_str(), finished ? wallMs : -1, "ms");
        figure(("process_cpu_s_" + name).c_str(), processCpuSeconds() - cpuBefore, "s", 2);
        figure(("writes_begun_" + name).c_str(), double(writes), "writes", 0);
        figure(("found_damage_" + name).c_str(), FileSafety::integrityCheckFoundDamage() ? 1 : 0, "bool", 0);
        CompanyFile::closeConnection();
    }
    Prompter::install(nullptr);
    return allFinished ? 0 : 1;
}
