// TDataSetWalk: the grid and the look-up list read every record of a dataset; this keeps its
// controls disabled meanwhile. Finish() puts the record under the cursor back and re-enables
// the controls; when an error ends the walk early the destructor only re-enables them (the
// error goes on to the caller, the position is where the error left it).
#pragma once

#include "platform/db/dataset.h"

namespace tb {

class TDataSetWalk {
 public:
  explicit TDataSetWalk(TDataSet& ds) : ds_(ds) {
    ds_.DisableControls();
    bookmark_ = ds_.GetBookmark();
  }
  ~TDataSetWalk() {
    if (!finished_) ds_.EnableControls();
  }
  void Finish() {
    finished_ = true;
    try {
      if (!bookmark_.empty() && ds_.BookmarkValid(bookmark_)) ds_.GotoBookmark(bookmark_);
    } catch (...) {
      ds_.EnableControls();
      throw;
    }
    ds_.EnableControls();
  }
  TDataSetWalk(const TDataSetWalk&) = delete;
  TDataSetWalk& operator=(const TDataSetWalk&) = delete;

 private:
  TDataSet& ds_;
  TBookmark bookmark_;
  bool finished_ = false;
};

}  // namespace tb
