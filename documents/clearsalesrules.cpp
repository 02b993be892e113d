/*
 * Judges a date range and a confirmation, and deletes the invoices of such a range. The two date
 * messages and the start rule are built on each other, so a range that draws a message cannot
 * pass. The deletion itself checks nothing, so callers must ask the start rule first.
 */
#include "documents/clearsalesrules.h"

#include "app/services/sqlrun.h"

namespace tb::documents {

namespace {
bool Blank(TDateTime d) { return d == 0; }
}  // namespace

std::string StartingDateMessage(TDateTime starting, TDateTime ending) {
  if (Blank(starting)) return "Date cannot be blank";
  // Order is judged only when both dates are filled in; otherwise the blank one alone gets a
  // message.
  if (!Blank(ending) && starting > ending) return "Starting date must be earlier than or equal to the ending date";
  return {};
}

std::string EndingDateMessage(TDateTime starting, TDateTime ending) {
  if (Blank(ending)) return "Date cannot be blank";
  if (!Blank(starting) && starting > ending) return "Ending date must be later than or equal to the starting date";
  return {};
}

bool MayStartClearing(TDateTime starting, TDateTime ending, const std::string& confirmation) {
  return StartingDateMessage(starting, ending).empty() && EndingDateMessage(starting, ending).empty() &&
         confirmation == SClearConfirmWord;
}

int32_t ClearInvoiceData(TDateTime starting, TDateTime ending, const std::function<void(int)>& step) {
  int32_t cleared = 0;
  InCompanyTransaction({"sales", "salesdet"}, [&] {
    // Tested because calling an empty std::function throws.
    if (step) step(1);
    // BETWEEN includes both end dates.
    cleared = RunSql("delete from sales where date between :dDate1 and :dDate2 ",
                     {{"dDate1", Variant::FromDate(starting)}, {"dDate2", Variant::FromDate(ending)}});
    if (step) step(2);
    // Must follow the deletion of the headers, because a line counts as orphaned only once its
    // header is gone.
    RunSql("delete from salesdet where not salerecno in (select record from sales) ");
  });
  return cleared;
}

std::string InvoiceRecordsClearedMessage(int32_t count) {
  return std::to_string(count) + " invoice record" + (count == 1 ? "" : "s") + " cleared successfully";
}

}  // namespace tb::documents
