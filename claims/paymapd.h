// TfrmPaymapdet, "Employee/Payroll Field Mapping Data": adds, changes or displays one mapping of
// an employee to a payroll income or deduction code (`paymap`) with its processing periods
// (`paymap2`), which the period form (TfrmPaymapdet2, paymapd2.h) adds, changes and shows. The
// mode comes from Tag (PaymapAdd .. PaymapDisplay); change and display work on the mapping named
// by MappingRecord (or SelectedRecord, set by the list).
//
// The periods are a working copy edited in memory. Save refuses a mapping without periods, with
// a period starting within another, or whose employee and code another mapping already joins;
// otherwise it writes the mapping and replaces its periods in one transaction (SaveMapping,
// paymaprules.h). Add mode stays open for the next mapping; change mode closes.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/helpers/modulecodes.h"
#include "claims/claimlayout.h"
#include "claims/paymaprules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
class TDataSet;
}  // namespace tb

namespace tb::claims {

// The mapping screens' mode codes; the module catalogue names them after the GL opening
// balances, whose codes they share.
inline constexpr int32_t PaymapAdd = code::GlOpeningBalancesManage;
inline constexpr int32_t PaymapChange = code::GlOpeningBalancesAdd;
inline constexpr int32_t PaymapDisplay = code::GlOpeningBalancesChange;
inline constexpr int32_t PaymapDelete = code::GlOpeningBalancesDisplay;

inline constexpr const char* SDeleteProcessingDate = "Are you sure you want to delete this processing date?";

struct TIdCode {
  int32_t Record = 0;
  std::string Desc, Ums;
};
// The income/deduction code of the text (Record 0 when none).
TIdCode IdCodeOf(const std::string& code);

// The working copy's periods, and one period written into the copy's current row (the copy in
// insert or edit state).
std::vector<TPayPeriod> PeriodsOfCopy(TDataSet& copy);
void PutPeriod(TDataSet& copy, const TPayPeriod& p);

class TfrmPaymapdet : public TEntryForm {
 public:
  TfrmPaymapdet();
  ~TfrmPaymapdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtEmpcode{&grpData, "edtEmpcode"};
  TLabel lblEmpname{&grpData, "lblEmpname"};
  TLabel staEmpname{&grpData, "staEmpname"};
  TEdit edtPaycode{&grpData, "edtPaycode"};
  TLabel lblPayname{&grpData, "lblPayname"};
  TLabel staPayname{&grpData, "staPayname"};
  TLabel lblUms{&grpData, "lblUms"};
  TLabel staUms{&grpData, "staUms"};
  TLabel lblPeriods{this, "lblPeriods"};
  TDBGrid grdPeriods{this, "grdPeriods"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdDelete{this, "cmdDelete"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideCaptionGrid()};  // after the controls: its labels leave first

  // The mapping to change or display (0: SelectedRecord).
  int32_t MappingRecord = 0;
  // The list the form was opened from (rows carry "record"); borrowed, outlives the form.
  TDataSet* BrowseList = nullptr;

  TTabraQuery& Periods() const { return *periods_; }

  std::string CheckEmpcode();
  std::string CheckPaycode();
  void OpenPeriod(int32_t code);
  void DeletePeriod();
  void cmdOKClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void NewMapping();
  void LoadMapping();
  void OpenPeriods();
  std::string DuplicateMessage();

  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
  std::unique_ptr<TTabraQuery> periods_;
  TDataSource dtsPeriods_{nullptr};
};

}  // namespace tb::claims
