// The capital goods adjustment (CGA) of one asset: its yearly intervals (10 for land and
// building, 5 for other assets) with the input tax incurred and the percentage of taxable use
// entered, and the tax claimed, baseline, tax to be adjusted, adjustment percentage and amount
// derived from them (table cgacalc, one row per interval). The rules are free functions beside
// the entry form TfrmCgacalcd (Tag 4000905 add, 4000910 change, 4000915 display):
//
//   TCgaEntry e = LoadCga(assetRecord);       // or NewCgaEntry(...) for an asset without rows
//   e.Intervals[0].Intaxin = 1000; e.Intervals[0].Pe = 80;
//   RecalcCga(e);                              // C, A, B, G, M of intervals 1..N
//   SaveCga(e);                                // one transaction: old rows out, N rows in
//
// The save replaces the asset's rows in one transaction, so a failure (or a killed process)
// leaves the old rows whole; rows another workstation changed or deleted since the form loaded
// them are not written over (the save is refused and the asset shown as stored). User-interface thread (the tests' second process runs the save).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr const char* SCgaDuplicate = "Duplicate code found";
inline constexpr const char* SCgaCodeInvalid = "Code is not valid";
inline constexpr const char* SCgaNegative = "Field cannot be negative";
inline constexpr const char* SCgaOver100 = "Field cannot exceed 100.00%";
inline constexpr const char* SCgaStartAfterEnd = "Starting date must be earlier than or equal to the ending date";
inline constexpr const char* SCgaEndBeforeStart = "Ending date must be later than or equal to starting date";
inline constexpr const char* SCgaDelete = "Are you sure you want to delete this capital goods adjustment?";
inline constexpr const char* SCgaDiscard =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

inline constexpr int kCgaMaxIntervals = 10;

struct TCgaInterval {
  double Intaxin = 0;   // input tax incurred
  double Pe = 0;        // percentage of taxable use
  double Intaxcl = 0;   // input tax claimed
  double Cgabase = 0;   // baseline percentage
  double Intaxadj = 0;  // input tax to be adjusted
  double Cgaprct = 0;   // adjustment percentage
  double Cgaamt = 0;    // adjustment amount
  TDateTime Date1 = 0, Date2 = 0;
  std::string Words;    // "(mm/yy - mm/yy)"
};

struct TCgaEntry {
  int32_t Asset = 0;
  std::string Code, Name;
  TDateTime Date1 = 0, Date2 = 0;  // the first interval
  bool LandBuilding = false;
  std::array<TCgaInterval, kCgaMaxIntervals> Intervals{};
};

struct TCgaTotals {
  double Intaxin = 0, Intaxcl = 0, Cgaamt = 0;
};

// The asset category's type: land ("L") or building ("B").
bool IsLandAndBuildingType(const std::string& assetType);
// 10 for land and building, else 5.
int CgaIntervalCount(bool landBuilding);
// "(mm/yy - mm/yy)" of an interval's first and last day.
std::string CgaIntervalWords(TDateTime first, TDateTime last);
// The dates and labels of every interval from the first interval's dates (labels of intervals 6
// to 10 empty for an asset that is not land and building).
void SetCgaIntervals(TCgaEntry& entry);
// The derived values of intervals 1 to N (6 to 10 zero for an asset not land and building).
void RecalcCga(TCgaEntry& entry);
TCgaTotals CgaTotals(const TCgaEntry& entry);
// The check of an input: negative, or a percentage above 100; "" when right.
std::string CgaValueMessage(double value, bool percentage);

// The asset of a code: its record (0 when there is none), name and land-and-building flag.
struct TCgaAsset {
  int32_t Record = 0;
  std::string Name;
  bool LandBuilding = false;
};
TCgaAsset FindCgaAsset(const std::string& code);
// The check of the code field: blank, no such asset, or (adding) an asset that has rows already.
std::string CgaCodeMessage(const std::string& code, bool adding);
// The asset's rows (an entry of the program date with zero values when it has none).
TCgaEntry LoadCga(int32_t asset, TDateTime programDate);
// Replaces the asset's rows by intervals 1 to N in one transaction (std::exception passes on,
// nothing changed). afterRow, when set, is called after each row is written.
void SaveCga(const TCgaEntry& entry, const std::function<void(int interval)>& afterRow = {});
// Removes the asset's rows in one transaction.
void DeleteCga(int32_t asset);

class TfrmCgacalcd : public TEntryForm {
 public:
  // asset: the asset changed or displayed (0 when adding).
  explicit TfrmCgacalcd(int32_t asset = 0);
  ~TfrmCgacalcd() override;

  // The list the form was opened from (its rows carry "assrecno"): in display mode the navigator
  // walks it and each move loads the asset it stands on. Null: no navigator.
  TDataSet* BrowseList = nullptr;

  TGroupBox grpAsset{this, "grpAsset"};
  TEdit edtCode{&grpAsset, "edtCode"};
  TLabel staSname{&grpAsset, "staSname"};
  TDateEdit datDate1{&grpAsset, "datDate1"};
  TDateEdit datDate2{&grpAsset, "datDate2"};
  TLabel lblLandbldg{&grpAsset, "lblLandbldg"};
  TGroupBox grpIntervals{this, "grpIntervals"};
  struct TRow {
    std::unique_ptr<TLabel> lblInt, lblIntw;
    std::unique_ptr<TEdit> edtIntaxin, edtPe;
    std::unique_ptr<TLabel> staIntaxcl, staCgabase, staIntaxadj, staCgaprct, staCgaamt;
  };
  std::array<TRow, kCgaMaxIntervals> rows;
  std::vector<std::unique_ptr<TLabel>> headings;
  TLabel lblTotals{&grpIntervals, "lblTotals"};
  TLabel staIntaxinttl{&grpIntervals, "staIntaxinttl"};
  TLabel staIntaxclttl{&grpIntervals, "staIntaxclttl"};
  TLabel staCgaamtttl{&grpIntervals, "staCgaamtttl"};
  TLabel lblNote{&grpIntervals, "lblNote"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdRecalc{this, "cmdRecalc"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet assetFields;     // after the controls: its labels leave first
  TFieldSet intervalFields;

  void cmdOKClick();
  void cmdRecalcClick();
  bool RecalcPending() const { return recalcPending_; }
  const TCgaEntry& Entry() const { return entry_; }
  // The input controls of an interval (1 to 10).
  TEdit& Intaxin(int interval) { return *rows[size_t(interval - 1)].edtIntaxin; }
  TEdit& Pe(int interval) { return *rows[size_t(interval - 1)].edtPe; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void Load(int32_t asset);
  void ShowEntry();
  void ShowLabels();
  void ReadInputs();
  void SetInputsState();
  std::string CheckCode();
  std::string CheckDate(bool second);
  std::string CheckInput(int interval, bool percentage);
  int32_t asset_ = 0;
  int32_t loaded_ = 0;  // the asset whose rows the form loaded
  TCgaEntry entry_;
  bool recalcPending_ = false;
  bool hasEntry_ = false;  // a saved entry is loaded (Change)
  TDataSource dtsList_{nullptr};
};

}  // namespace tb
