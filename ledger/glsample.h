// The sample chart of accounts: the 116 accounts a company may start from, the preferences'
// default accounts and the depreciation links of the fixed-asset accounts, written over an
// existing chart.
//
// All or nothing: the old chart is removed, the sample written, the defaults and links set in
// one transaction on "MyData"; a failure at any point rolls back and leaves the old chart and
// the preferences exactly as they were (the error passes on to the caller).
//
// User-interface thread (or a modal job), on session "Default".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tb::ledger {

// Called after each sample account is inserted with the count written so far (a progress
// display; an exception thrown here ends the write like any other failure).
using TSampleProgress = std::function<void(size_t written)>;

// Writes the sample chart as described above.
void WriteSampleChart(const TSampleProgress& progress = {});

// True while no general-ledger posting exists (the sample may only replace an unused chart).
bool SampleChartAllowed();

}  // namespace tb::ledger
