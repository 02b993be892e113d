/*
 * Looks up pipelines by upper-cased name and reads fields through whatever dataset the source has
 * at the moment of the call. Nothing is cached, so a changed source or a closed dataset shows at
 * the next lookup.
 */
#include "platform/report/pipeline.h"

#include "platform/rtl/strutils.h"

namespace tb::report {

bool Pipeline::Active() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active();
}

TField* Pipeline::FindField(std::string_view name) const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return nullptr;
  return ds->FindField(name);
}

std::string PipelineRegistry::Key(std::string_view name) { return UpperCase(name); }

Pipeline& PipelineRegistry::Add(const std::string& name, TDataSource* source, PipelineRange range) {
  auto& slot = pipes_[Key(name)];
  // Replacing destroys the former Pipeline, so pointers to it must not be kept.
  slot = std::make_unique<Pipeline>(name, source, range);
  return *slot;
}

void PipelineRegistry::Remove(std::string_view name) {
  auto it = pipes_.find(Key(name));
  if (it != pipes_.end()) pipes_.erase(it);
}

Pipeline* PipelineRegistry::Find(std::string_view name) const {
  auto it = pipes_.find(Key(name));
  return it == pipes_.end() ? nullptr : it->second.get();
}

}  // namespace tb::report
