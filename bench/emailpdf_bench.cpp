// The PDF e-mailing: 500 queued PDF files (one small PDF each) sent by the sending window to a
// local SMTP server over one connection (no pauses), each message logged and unqueued.
//
//   BM_EmailPdfFiveHundred   counters: messages_per_s (wall clock, server included) and
//                            sender_ms_per_message (the program's own CPU time per message)
//
// Goal: at least 20 messages per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/settings.h"
#include "bench/documentsbench.h"
#include "platform/mail/testing/smtptestserver.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "reports/emailpdf.h"
#include "reports/pdfqueue.h"

namespace tb {
namespace {

using bench_documents::Exec;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 500;

// CLOCK_PROCESS_CPUTIME_ID adds up the CPU time of every thread in the process, so work done on
// the window's worker thread counts, while time spent blocked on the socket does not.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_EmailPdfFiveHundred(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  TTestTempDir serverDir;
  TSmtpTestServer server(serverDir.Path(), TSmtpTestServer::TMode::Plain);
  // The port comes from the running test server, so the server has to be constructed before this
  // update. Both pause settings are 0, which keeps waiting time out of the measured rate.
  Exec("update prefer set emailtested=True, emailsecure=False, emailsvr='127.0.0.1', emailname='', "
       "emailpass='', emailport=:p, emailpausecnt=0, emailpausetime=0, emailfrom='accounts@bench.example'",
       {{"p", Variant(int32_t{server.Port()})}});
  Exec("insert into ardata (arpcode, arpname, arpcp, arpemail, arpemailinv) values ('B1', 'BENCH PARTY', 'MR B', "
       "'b1@example.com', True)");
  // The padding of 20,000 spaces after the end-of-file mark brings each attachment to about 20 KB.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
      "trailer<</Root 1 0 R>>\n%%EOF\n" + std::string(20000, ' ');
  ReportVariables[repvar::coname] = Variant("BENCH TRADING");
  RegisterEmailPdfScreen();
  std::filesystem::create_directories(OSPath(EmailPdfFolder()));
  double wall = 0, cpu = 0;
  int sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The running total makes the batch name differ from pass to pass: BENCHBATCH0 first, then
    // BENCHBATCH500 once 500 messages have gone out.
    const std::string batch = "BENCHBATCH" + std::to_string(sent);
    for (int i = 0; i < kMessages; ++i) {
      const std::string file = EmailPdfFolder() + "\\INV_2024-06-30_B" + std::to_string(i) + ".pdf";
      // The stream is a temporary that closes at the end of this statement, so the file is
      // complete on disk before its queue row is inserted.
      std::ofstream(OSPath(file), std::ios::binary) << pdf;
      Exec("insert into pdfemlst (batch, arpcode, arpname, arpcp, arpemail, filename, enddate, docno) values "
           "(:b, 'B1', 'BENCH PARTY', 'MR B', 'b1@example.com', :f, '2024-06-30', :d)",
           {{"b", Variant(batch)}, {"f", Variant(file)}, {"d", Variant("INV" + std::to_string(i))}});
    }
    // ShowEmailPdfSender takes no arguments; the batch and document kind are put in the settings
    // block before the call.
    SettingsBlock[slot::EmailBatchId] = Variant(batch);
    SettingsBlock[slot::EmailDocKind] = Variant("inv");
    // The handler has to be registered before the window is shown. It moves the test clock on,
    // waits for the worker, and only then reads the count, which would otherwise be taken while
    // messages were still going out.
    company.Ui().OnModal("frmEmailpdf", [&](TForm& form) {
      auto& f = static_cast<TfrmEmailpdf&>(form);
      company.Ui().AdvanceTime(1000);
      company.Ui().WaitForWorker(f.trdSub);
      sent += f.SentCount();
    });
    state.ResumeTiming();
    const auto start = Clock::now();
    const double cpu0 = CpuSeconds();
    ShowEmailPdfSender();
    cpu += CpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Both figures divide by or into the number actually sent, not by kMessages.
  state.counters["messages_per_s"] = sent / wall;
  state.counters["sender_ms_per_message"] = 1000.0 * cpu / sent;
}
BENCHMARK(BM_EmailPdfFiveHundred)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb
