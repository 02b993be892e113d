// Test kit: the print sink of the scripted front end. It installs itself for its lifetime,
// answers the print dialog from a queue (copies, or nothing for Cancel; without an answer the
// dialog is confirmed with one copy) and records every job: pages, copies, which dialogs were
// shown, pages printed and whether it was cancelled.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/preview/printsink.h"

namespace tb::preview::testing {

struct TRecordedPrintJob {
  std::string Title;
  int Pages = 0;
  int Copies = 1;
  bool PrintDialogShown = false;
  bool CancelDialogShown = false;
  int PagesPrinted = 0;
  bool Cancelled = false;
  std::vector<std::string> FirstTexts;  // the first text run of every page printed
};

class TScriptedPrintSink : public IPrintSink {
 public:
  TScriptedPrintSink() : before_(PrintSink()) { SetPrintSink(this); }
  ~TScriptedPrintSink() override {
    if (PrintSink() == this) SetPrintSink(before_);
  }
  TScriptedPrintSink(const TScriptedPrintSink&) = delete;
  TScriptedPrintSink& operator=(const TScriptedPrintSink&) = delete;

  void AnswerPrintDialog(std::optional<int> copies) { answers_.push_back(copies); }
  // Runs after each page printed (a test cancels from here, as a user would mid-job).
  std::function<void(int printed)> OnPage;
  const std::vector<TRecordedPrintJob>& Jobs() const { return jobs_; }

  bool Print(const TPrintJob& job) override {
    TRecordedPrintJob rec;
    rec.Title = job.Title;
    rec.Pages = job.Pages ? job.Pages->PageCount() : 0;
    rec.PrintDialogShown = job.ShowPrintDialog;
    rec.CancelDialogShown = job.ShowCancelDialog;
    if (job.ShowPrintDialog && !answers_.empty()) {
      const std::optional<int> copies = answers_.front();
      answers_.pop_front();
      if (!copies) {
        rec.Cancelled = true;
        jobs_.push_back(rec);
        return false;
      }
      rec.Copies = *copies;
    }
    for (int i = 0; i < rec.Pages; ++i) {
      std::string first;
      for (const auto& item : job.Pages->Pages[static_cast<size_t>(i)].Items)
        if (const auto* t = std::get_if<report::TextRun>(&item)) {
          first = t->Text;
          break;
        }
      rec.FirstTexts.push_back(first);
      rec.PagesPrinted = i + 1;
      if (OnPage) OnPage(i + 1);
      if (job.Progress && !job.Progress(i + 1)) {
        rec.Cancelled = true;
        break;
      }
    }
    jobs_.push_back(rec);
    return !rec.Cancelled;
  }

 private:
  IPrintSink* before_;
  std::deque<std::optional<int>> answers_;
  std::vector<TRecordedPrintJob> jobs_;
};

}  // namespace tb::preview::testing
