// Pipelines: the named doors through which templates read the program's datasets.
//
// A pipeline is a name and a TDataSource (borrowed: the data module that owns the source
// outlives the pipeline's use). It never opens or closes its dataset: the dialogs do. Fields are
// found by name without regard to case. The main pipeline of a report is walked from First to the
// end, or stays on its current record (range CurrentRecord: one cheque); any other pipeline is
// read at whatever record its dataset stands on, which the program's AfterScroll handlers keep in
// step with the main one.
//
// PipelineRegistry holds the pipelines by name (case-insensitive); the report container fills
// one at start-up and every report reads from it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"

namespace tb::report {

enum class PipelineRange : uint8_t { AllRecords, CurrentRecord };

class Pipeline {
 public:
  Pipeline(std::string name, TDataSource* source, PipelineRange range = PipelineRange::AllRecords)
      : name_(std::move(name)), source_(source), range_(range) {}

  const std::string& Name() const { return name_; }
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source) { source_ = source; }
  // The source's dataset, null when there is none.
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  PipelineRange Range() const { return range_; }
  void SetRange(PipelineRange range) { range_ = range; }
  // The open dataset's field of that name (any case); null when the dataset is closed or has
  // no such field.
  TField* FindField(std::string_view name) const;
  // True when the dataset exists and is open.
  bool Active() const;

 private:
  std::string name_;
  TDataSource* source_;
  PipelineRange range_;
};

class PipelineRegistry {
 public:
  // Adds a pipeline, replacing one of the same name.
  Pipeline& Add(const std::string& name, TDataSource* source,
                PipelineRange range = PipelineRange::AllRecords);
  void Remove(std::string_view name);
  // Null when none.
  Pipeline* Find(std::string_view name) const;
  int Count() const { return static_cast<int>(pipes_.size()); }

 private:
  static std::string Key(std::string_view name);
  std::map<std::string, std::unique_ptr<Pipeline>, std::less<>> pipes_;
};

}  // namespace tb::report
