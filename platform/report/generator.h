// Generation and layout: one algorithm for every device. Internal to the report engine; Report
// (report.h) is its caller.
//
// 1. Bind every expression of the template to the pipelines' fields, the variables and the host
//    functions once; a missing one is an ETemplateError with the template line.
// 2. Walk the main dataset with First and Next (or only its current record). At each record the
//    group keys are compared; on a break the walk steps back with Prior so that the footers print
//    while the dataset stands on the group's last record (the program's AfterScroll handlers have
//    then brought its look-ups back in step), prints footers inner to outer, goes Next again and
//    prints headers outer to inner, each after its band handler.
// 3. Each band instance is measured: fixed elements keep their boxes; a stretching memo is
//    measured with Pango and pushes down every element that starts below its bottom.
// 4. Pages break when a band does not fit above the page footer; flagged group headers are
//    printed again at the top of the next page; groups start new pages and reset page numbers
//    (a new document) when they say so; a group header keeps with its first detail; footers and
//    summaries may be anchored at the bottom of the page's body; detail instances run across the
//    columns, then down.
// 5. Primitives in points go into the PageSet (and the band stream when asked).
// 6. Texts that use page numbers or counts are captured at their record and finished after the
//    whole layout, so "page n of m" (per document too) needs no second walk of the data.
// 7. After every record the progress handler is asked whether to go on.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/report/pagemodel.h"
#include "platform/report/pipeline.h"
#include "platform/report/template.h"

namespace tb::report {

struct ElementOverride;

struct GenerateContext {
  const PipelineRegistry* Pipelines = nullptr;
  Pipeline* Main = nullptr;
  const TFormatSettings* Settings = nullptr;
  bool RecordBands = false;
  std::function<bool(int records, int pages)> Progress;
  // Keyed by upper-case name.
  const std::map<std::string, std::function<Variant(std::span<const Variant>)>, std::less<>>* Hosts = nullptr;
  const std::map<std::string, std::function<void(const Band&)>, std::less<>>* Handlers = nullptr;
  const std::map<std::string, ElementOverride, std::less<>>* Overrides = nullptr;
};

// Binds every expression of t without laying anything out (the designer's Check): ETemplateError
// with the line for an unknown pipeline, field, variable or function.
void BindTemplate(Template& t, const GenerateContext& context);

// Lays out t over the data into out (replaced). False when the progress handler cancelled.
// ETemplateError for binding and evaluation faults, with the template line.
bool GeneratePages(Template& t, const GenerateContext& context, PageSet& out);

}  // namespace tb::report
