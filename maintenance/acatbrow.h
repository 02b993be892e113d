// TfrmAcatbrow, "Manage Asset Categories": the list of the asset categories (`assetcat`),
// opened by the main window with AssetCategoriesManage. Add, Change and Display open the
// category form (acatdet.h) with their module codes; that form works on the row the data
// module's category table stands on, so the list keeps that table open, in code order as the
// list is, and puts it on the chosen row first (the display navigator then walks the same
// rows). Delete refuses a category that assets use.
//
// Ownership: the list base owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"

namespace tb::maintenance {

class TfrmAcatbrow : public TBrowseForm {
 public:
  TfrmAcatbrow();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  void FirstShow() override;

 private:
  bool opened_ = false;  // the list opened the category table and closes it again
};

void RegisterAcatbrowScreen();

}  // namespace tb::maintenance
