// TDataSetWalk: the grid and the look-up list read every record of a dataset; this keeps its
// controls disabled meanwhile. Finish() puts the record under the cursor back, with Bof and Eof
// as they were (a walk must not change what a caller's loop tests), and re-enables the controls; when an error ends the walk early the destructor only re-enables them (the
// error goes on to the caller, the position is where the error left it).
#pragma once

#include "platform/db/dataset.h"

namespace tb {

class TDataSetWalk {
 public:
  explicit TDataSetWalk(TDataSet& ds) : ds_(ds) {
    ds_.DisableControls();
    bookmark_ = ds_.GetBookmark();
    bof_ = ds_.Bof();
    eof_ = ds_.Eof();
  }
  ~TDataSetWalk() {
    if (!finished_) ds_.EnableControls();
  }
  void Finish() {
    finished_ = true;
    try {
      if (bof_) {
        ds_.First();
      } else if (eof_) {
        ds_.Last();
        ds_.Next();  // stays on the last record with Eof set
      } else if (!bookmark_.empty() && ds_.BookmarkValid(bookmark_)) {
        ds_.GotoBookmark(bookmark_);
      }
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
  bool bof_ = false;
  bool eof_ = false;
  bool finished_ = false;
};

}  // namespace tb
