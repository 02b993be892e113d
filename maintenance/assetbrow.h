// TfrmAssetbrow: the browse of the asset register. Tag AssetsManage lists every asset and opens
// the asset form (assetdet.h) in its plain modes; FixedAssetOpeningBalancesManage lists the
// assets taken over with opening balances and opens the opening-balance modes.
//
// Ownership: the list base owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"

namespace tb::maintenance {

class TfrmAssetbrow : public TBrowseForm {
 public:
  explicit TfrmAssetbrow(int32_t tag);
  bool Opening() const { return opening_; }

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;

 private:
  bool opening_;
};

void RegisterAssetbrowScreen();

}  // namespace tb::maintenance
