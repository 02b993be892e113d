// Test kit of the report engine (tests only): PDFs read back with the poppler tools, the first
// page of each test report kept as PNG for a person to look at, and the texts of a PageSet.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/pagemodel.h"
#include "platform/os/cp1252.h"
#include "platform/report/reportfonts.h"

namespace tb::report::testing {

// The standard output of a command line (paths are the test's own temporary files).
inline std::string RunTool(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// pdftotext -layout: the non-blank lines, trimmed at the right.
inline std::vector<std::string> PdfLines(const std::string& pdf) {
  std::istringstream in(RunTool("pdftotext -layout " + Quote(pdf) + " -"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f' || line.back() == '\r'))
      line.pop_back();
    while (!line.empty() && line.front() == '\f') line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A field of pdfinfo's output ("Pages", "Page size").
inline std::string PdfInfo(const std::string& pdf, const std::string& key) {
  std::istringstream in(RunTool("pdfinfo " + Quote(pdf)));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) {
      std::string v = line.substr(key.size() + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  return {};
}

// pdffonts: one row per font, the "emb" column as read.
struct PdfFont {
  std::string Name;
  bool Embedded = false;
};
inline std::vector<PdfFont> PdfFonts(const std::string& pdf) {
  std::istringstream in(RunTool("pdffonts " + Quote(pdf)));
  std::vector<PdfFont> fonts;
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    if (++row <= 2 || line.empty()) continue;  // heading and rule
    std::istringstream cols(line);
    PdfFont f;
    cols >> f.Name;
    // name type [encoding] emb sub uni object ID: the "emb" column is the 4th from the end of
    // the 7 last fields.
    std::vector<std::string> rest;
    std::string w;
    while (cols >> w) rest.push_back(w);
    if (rest.size() >= 5) f.Embedded = rest[rest.size() - 5] == "yes";
    fonts.push_back(f);
  }
  return fonts;
}

// Renders the PDF's first page as <screenshots>/<name>.png (pdftoppm).
inline void KeepFirstPage(const std::string& pdf, const std::string& name) {
#ifdef TB_SCREENSHOT_DIR
  std::error_code ec;
  std::filesystem::create_directories(TB_SCREENSHOT_DIR, ec);
  RunTool("pdftoppm -png -r 70 -f 1 -l 1 -singlefile " + Quote(pdf) + " " +
          Quote(std::string(TB_SCREENSHOT_DIR) + "/report_" + name));
#else
  (void)pdf;
  (void)name;
#endif
}

// The texts of a page in the order they were laid out.
inline std::vector<std::string> PageTexts(const PageSet& set, int page) {
  std::vector<std::string> out;
  for (const auto& item : set.Pages.at(static_cast<size_t>(page)).Items)
    if (const auto* t = std::get_if<TextRun>(&item)) out.push_back(t->Text);
  return out;
}

// The first text run of a page whose text is text; null when none.
inline const TextRun* FindText(const PageSet& set, int page, const std::string& text) {
  for (const auto& item : set.Pages.at(static_cast<size_t>(page)).Items)
    if (const auto* t = std::get_if<TextRun>(&item); t && t->Text == text) return t;
  return nullptr;
}

// The width in points of a single-line text in a font of the set, measured as the devices lay
// it out.
inline double TextWidth(const PageSet& set, const TextRun& t) {
  // One layout for the test program, on the thread that lays reports out.
  static PangoLayout* const layout = [] {
    PangoContext* ctx = NewReportPangoContext();
    PangoLayout* l = pango_layout_new(ctx);
    g_object_unref(ctx);  // the layout keeps its context
    return l;
  }();
  PangoFontDescription* font = NewFontDescription(set.Fonts.at(static_cast<size_t>(t.Font)));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  const std::string utf8 = Cp1252ToUtf8(t.Text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

// The single-line texts of a page wider than their boxes, which the devices cut at the box.
inline std::vector<std::string> CutTexts(const PageSet& set, int page) {
  std::vector<std::string> out;
  for (const auto& item : set.Pages.at(static_cast<size_t>(page)).Items)
    if (const auto* t = std::get_if<TextRun>(&item);
        t && !t->Wrap && t->W > 0 && !t->Text.empty() && TextWidth(set, *t) > t->W + 0.01)
      out.push_back(t->Text);
  return out;
}

// Single-line texts of a page standing on one line closer than gap points to each other, as
// drawn (aligned in their boxes, cut at them): "left|right" per pair.
inline std::vector<std::string> CrowdedTexts(const PageSet& set, int page, double gap) {
  struct Drawn {
    double Left, Right, Y;
    const TextRun* Run;
  };
  std::vector<Drawn> drawn;
  for (const auto& item : set.Pages.at(static_cast<size_t>(page)).Items) {
    const auto* t = std::get_if<TextRun>(&item);
    if (!t || t->Wrap || t->W <= 0 || t->Text.find_first_not_of(' ') == std::string::npos) continue;
    const double w = std::min(TextWidth(set, *t), t->W);
    const double left = t->Alignment == Align::Right    ? t->X + t->W - w
                        : t->Alignment == Align::Center ? t->X + (t->W - w) / 2
                                                        : t->X;
    drawn.push_back({left, left + w, t->Y, t});
  }
  std::vector<std::string> out;
  for (const Drawn& a : drawn)
    for (const Drawn& b : drawn)
      if (&a != &b && std::abs(a.Y - b.Y) < 1 && a.Left <= b.Left && b.Left - a.Right < gap)
        out.push_back(a.Run->Text + "|" + b.Run->Text);
  return out;
}

}  // namespace tb::report::testing
