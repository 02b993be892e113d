// The price table without a window: the checks of the price entry form, the writing and deleting
// of one price row with its user-log row, and the bulk changes of the price-table browse (change
// of salesman, of an item's price, fast additions over a debtor range, fast deletions).
//
// One price row per debtor, stock item and salesman: the entry form refuses a second row of a
// triple whatever its dates, a fast addition counts a debtor that already has a row of the triple
// as not added, and a salesman change leaves a row whose new triple is already taken where it
// was (and says how many it left).
//
//   TFastAddition run{"D001", "D010", item, EncodeDate(2025, 1, 1), EncodeDate(2999, 12, 31), 9.90};
//   const TFastAddResult r = FastAddPrices(run);
//   ShowInformation(FastAddMessage(r));             // "3 out of 5 records added"
//
// The data functions run on "MyData" with bound values; user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb::documents {

inline constexpr const char* SPriceDuplicate = "Duplicate debtor+stock+salesman code combination found";
inline constexpr const char* SPriceNotPositive = "Value must be more than 0.00";
inline constexpr const char* SDiscountNegative = "Value must be more than or equal 0.00";
inline constexpr const char* SPriceStartAfterEnd = "Starting date must be earlier than or equal the ending date";
inline constexpr const char* SPriceEndBeforeStart = "Ending date must be later than or equal the starting date";
inline constexpr const char* SPriceRowGone = "This debtor/stock price data no longer exists";
inline constexpr const char* SDeletePriceQuestion = "Are you sure you want to delete this debtor/stock price data?";
inline constexpr const char* SSameSalesman = "Existing and new salesman cannot be the same";
inline constexpr const char* SNewPriceNotPositive = "New price must be more than 0.00";
inline constexpr const char* SFastPriceNotPositive = "Price must be more than 0.00";
inline constexpr const char* SUnknownCode = "Unknown Code";

// The debtor, stock item and salesman records of a price row.
struct TPriceTriple {
  int32_t Debtor = 0, Item = 0, Salesman = 0;
};

struct TPriceRow {
  int32_t Record = 0;  // 0: a new row
  TPriceTriple Triple;
  double Price = 0, Discamt = 0, Discprct = 0;
  TDateTime Start = 0, End = 0;
};

// The last day of a new row's validity: 31/12/2999.
TDateTime PriceEndDefault();

// The rows of a triple (record above 0), first record first.
std::vector<int32_t> PriceRowsOfTriple(const TPriceTriple& triple);
// The triple is taken: in add mode by any row, in change mode by a row other than the one edited.
bool PriceTripleTaken(bool adding, const TPriceTriple& triple, int32_t editedRecord);
// The record of the triple's first row (0 when none).
int32_t FindPriceRow(const TPriceTriple& triple);
// The row by record; Record 0 when it no longer exists.
TPriceRow ReadPriceRow(int32_t record);
// The columns StorePriceRow writes.
std::vector<std::string> PriceColumns();

// Field messages ("" when right): price text above 0; a discount text 0 or above.
std::string PriceValueMessage(const std::string& text);
std::string DiscountValueMessage(const std::string& text);
// What the other discount becomes after one was entered: 0 when the entered one is above 0.
double OtherDiscountAfterEntry(double entered, double other);
// The two dates checked from the side left (startSide); 0 is blank.
std::string PriceDateMessage(TDateTime start, TDateTime end, bool startSide);

// Writes the row (insert when Record is 0, else update) and its user-log row in one transaction;
// the record written. Changing a row that no longer exists writes nothing and raises
// std::runtime_error(SPriceRowGone); a triple taken by another row raises
// std::runtime_error(SPriceDuplicate).
int32_t StorePriceRow(const TPriceRow& row, const std::string& logModule, const std::string& remarks);

// The user-log remarks of a row: debtor code, salesman code and stock code joined by ", ".
std::string PriceLogRemarks(const TPriceTriple& triple);

// "n record(s) <verb>".
std::string RecordCountMessage(int64_t n, const std::string& verb);

// Moves every price row of one salesman to another; rows whose new triple another row already
// holds stay with the old salesman.
struct TSalesmanChange {
  int32_t Changed = 0, Skipped = 0;
};
TSalesmanChange ChangePriceSalesman(int32_t from, int32_t to, const std::string& fromName,
                                    const std::string& toName);
std::string SalesmanChangeMessage(const TSalesmanChange& change);

// Sets one price on every row of the item; the rows changed.
int32_t ChangeItemPrice(int32_t item, double price, const std::string& code, const std::string& priceText);

struct TFastAddition {
  std::string Code1 = "!!", Code2 = "zz";  // debtor range ("!!"/"zz" for blank)
  int32_t Item = 0;
  std::string ItemCode;
  TDateTime Start = 0, End = 0;
  double Price = 0;
};
struct TFastAddResult {
  int32_t Added = 0, Debtors = 0;
};
// A row for every debtor of the range that has none of the triple (debtor, item, the debtor's
// salesman or else the salesman NS, or 0). progress(done, total) after each debtor.
TFastAddResult FastAddPrices(const TFastAddition& run, const std::function<void(int, int)>& progress = {});
std::string FastAddMessage(const TFastAddResult& result);

// Fast deletions: by debtor codes, stock codes or start dates.
enum class TPriceDeletion { Debtors = 0, Stocks = 1, StartDates = 2 };
int32_t FastDeletePrices(TPriceDeletion by, const std::string& code1, const std::string& code2, TDateTime date1,
                         TDateTime date2);

}  // namespace tb::documents
