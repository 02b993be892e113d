/*
 * Template text goes from the file into the memo when the form is shown, and comes back out
 * through JoinLines when a button needs it. CheckTemplateText stands in front of both Preview and
 * Save, so a text with a reported fault is neither printed nor written.
 */
#include "reports/designer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/os/osfile.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/template.h"
#include "platform/ui/frontend.h"

namespace tb {

std::function<void()> OnTemplateHalfWritten;

namespace {

// write may take fewer bytes than asked, so the loop moves on by what was taken. A size of 0
// succeeds without a call, as for the first half of a one-byte text.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; looping on it might never end.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The last line gets its line feed as well, so a file that lacked one gains it when saved.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

}  // namespace

std::string CheckTemplateText(const std::string& text, report::PipelineRegistry* pipelines,
                              const std::string& mainPipeline) {
  try {
    report::Report rep;
    rep.SetPipelines(pipelines);
    rep.SetMainPipeline(mainPipeline);
    rep.SetTemplate(report::Template::FromText(text));
    rep.Validate();
  } catch (const report::EReportError& e) {
    const std::string what = e.what();
    const size_t at = what.find("line ");
    return at == std::string::npos ? what : what.substr(at);
  }
  return {};
}

void SaveTemplateAtomic(const std::string& path, const std::string& text) {
  const std::string target = OSPath(path);
  // Staying in the target's folder keeps the rename within one file system, and the process id
  // keeps two programs off the same temporary file.
  const std::string temp = target + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("Cannot write report file " + path);
  const size_t half = text.size() / 2;
  bool ok = WriteAll(fd, text.data(), half);
  if (ok && OnTemplateHalfWritten) OnTemplateHalfWritten();
  // The sync comes before the rename, or a crash could leave the new name on data that never
  // reached the disk.
  ok = ok && WriteAll(fd, text.data() + half, text.size() - half) && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when ok is already false.
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("Cannot write report file " + path);
  }
  // The rename itself survives a crash once the folder is synced.
  const std::string dir = target.substr(0, target.find_last_of('/') + 1);
  // A path without a slash gives an empty folder, hence ".". A failure here is not raised, since
  // the new file is already in place.
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// The registry is kept as a plain pointer and not owned, so it must outlive the form.
TfrmDesigner::TfrmDesigner(std::string templateFile, report::PipelineRegistry* pipelines,
                           std::string mainPipeline)
    : TForm("frmDesigner"),
      memText(this, "memText"),
      cmdCheck(this, "cmdCheck"),
      cmdPreview(this, "cmdPreview"),
      cmdSave(this, "cmdSave"),
      cmdClose(this, "cmdClose"),
      staBar(this, "staBar"),
      file_(std::move(templateFile)),
      pipelines_(pipelines),
      main_(std::move(mainPipeline)) {
  SetCaption("TALLO BREMO Report Writer");
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(600, 400);
  memText.SetBounds(4, 4, 592, 330);
  memText.SetFont({.Name = "Liberation Mono", .Size = 9});
  cmdCheck.SetBounds(248, 340, 82, 26);
  cmdCheck.SetCaption("&Check");
  cmdPreview.SetBounds(336, 340, 82, 26);
  cmdPreview.SetCaption("Pre&view");
  cmdSave.SetBounds(424, 340, 82, 26);
  cmdSave.SetCaption("&Save");
  cmdClose.SetBounds(512, 340, 82, 26);
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  staBar.SetBounds(0, 374, 600, 26);
  staBar.SetPanels({{.Text = "Ready", .Width = 600}});
  OnShow = [this](TUiComponent&) { FormShow(); };
  cmdCheck.OnClick = [this](TUiComponent&) { cmdCheckClick(); };
  cmdPreview.OnClick = [this](TUiComponent&) { cmdPreviewClick(); };
  cmdSave.OnClick = [this](TUiComponent&) { cmdSaveClick(); };
  cmdClose.OnClick = [this](TUiComponent&) { Close(); };
}

// Each showing reads the file again and replaces the memo's text; a file that cannot be opened
// gives an empty memo.
void TfrmDesigner::FormShow() {
  std::ifstream in(OSPath(file_), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line)) {
    // Binary reading keeps the carriage returns of CRLF files, so they are dropped here and a
    // later save writes bare line feeds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  memText.SetLines(lines);
}

void TfrmDesigner::cmdCheckClick() {
  const std::string fault = CheckTemplateText(JoinLines(memText.Lines()), pipelines_, main_);
  staBar.SetPanelText(0, fault.empty() ? "No errors found" : fault);
  if (!fault.empty()) ShowError(fault);
}

void TfrmDesigner::cmdPreviewClick() {
  // The memo is read once, so the text that was checked is the text that prints.
  const std::string text = JoinLines(memText.Lines());
  const std::string fault = CheckTemplateText(text, pipelines_, main_);
  if (!fault.empty()) {
    ShowError(fault);
    return;
  }
  report::Report rep;
  rep.SetPipelines(pipelines_);
  rep.SetMainPipeline(main_);
  rep.SetTemplate(report::Template::FromText(text));
  rep.SetDevice(report::DeviceKind::Screen);
  rep.Print();
}

void TfrmDesigner::cmdSaveClick() {
  const std::string text = JoinLines(memText.Lines());
  const std::string fault = CheckTemplateText(text, pipelines_, main_);
  if (!fault.empty()) {
    ShowError(fault);
    return;
  }
  // A failed write throws from here, so "Saved" appears only after the file is in place.
  SaveTemplateAtomic(file_, text);
  staBar.SetPanelText(0, "Saved");
}

}  // namespace tb
