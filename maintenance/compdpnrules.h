// The depreciation run (the form is compdpn.h): straight-line depreciation of every fixed asset
// for the months of a date range, posted as one GL journal transaction (debit the category's
// depreciation account, credit its provision account) and one asset-ledger row (-amount, marked
// computed) per asset and month, every one dated and described with the range's end date.
//
// What keeps the books agreeing: a run first removes the computed transactions it replaces
// (those dated at the end date, or with a reset every one within the range) together with
// exactly their asset-ledger rows, recomputes each asset from its remaining asset-ledger rows,
// and then posts. The removal and recomputation are one transaction; each asset's monthly plan
// is one, and each asset-month (number, header, lines, ledger rows, asset-ledger row, asset
// update) is one: a failure leaves the books agreeing on everything done before it.
//
// User-interface thread (the shared asset and asset-ledger table objects).
#pragma once

#include "app/posting/assetpost.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/datetime.h"

namespace tb::maintenance {

inline constexpr const char* SCompdepnCaption = "Compute Depreciation/Amortisation Amounts";
inline constexpr const char* SDepnMissingType =
    "The asset transaction type DEPN does not exist. Depreciation/Amortisation cannot be computed.";
inline constexpr const char* SDepnMissingCategory = "The asset category of asset %s does not exist. "
                                                    "Depreciation/Amortisation cannot be computed.";

// The run refused before anything was written (the message names what is missing).
class EDepreciationRefused : public ERefusal {
 public:
  using ERefusal::ERefusal;
};

// The asset figures and the month-by-month charges (TDepnAsset, DepreciationCharges,
// RemainingValue) are the posting layer's (app/posting/assetpost.h), shared with the reports.
using tb::DepreciationCharges;
using tb::RemainingValue;
using tb::TDepnAsset;

// The description of every transaction of a run ending at end.
std::string DepreciationDescription(TDateTime end);
// "Depreciation/Amortisation has been computed using dd/mm/yyyy! Are you sure ...".
std::string RecomputeQuestion(TDateTime end);
// "Computation completed. n asset(s) processed."
std::string CompletedMessage(int32_t processed);

// True when computed transactions are dated end (the run asks before replacing them).
bool DepreciationComputedOn(TDateTime end);

struct TDepnRun {
  TDateTime Start = 0, End = 0;
  bool Reset = false;     // reset and recompute every computed transaction within the range
  std::string BatchId;    // the GL batch ("" or unknown: record 0)
};

struct TDepnProgress {
  std::function<void(const std::string&)> Status;
  std::function<void(int64_t position, int64_t max)> Gauge;
};

// The tables one step of the run writes.
const std::vector<std::string>& DepreciationTables();

// Runs the depreciation as described at the top; the number of assets processed.
// EDepreciationRefused when the type DEPN or the category of an asset bought on or before the
// end date is missing (nothing written); engine errors pass on (the steps committed so far stay).
int32_t RunDepreciation(const TDepnRun& run, const TDepnProgress& progress = {});

}  // namespace tb::maintenance
