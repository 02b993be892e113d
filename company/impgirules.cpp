/*
 * Carries rows from a file through the working table `impgi` into `gltran` headers and `gltran2`
 * lines. The steps hand over through the table, not through memory: ImportGiFile fills it,
 * ValidateGiRows sets each row's `error`, and PostGiRows posts the rows whose `error` is blank. A
 * fresh import leaves `error` blank too, so validation has to run before posting. Each step that
 * writes does so inside InCompanyTransaction, naming the tables it changes. Validation and posting
 * look account codes up in the same kind of map, which each reads afresh from `glac`.
 */
#include "company/impgirules.h"

#include <sys/stat.h>

#include <map>
#include <stdexcept>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "app/services/dslookup.h"
#include "app/services/workscope.h"
#include "company/boundsql.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/os/osnames.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

void Exec(const std::string& sql, const TSqlArgs& args = {}) { ExecSql(sql, "Default", kDataDatabase, args); }

int32_t IntOf(const TTabraQuery& q, const char* name) { return static_cast<int32_t>(FieldNumber(q, name)); }

// glcode -> record, type.
std::map<std::string, std::pair<int32_t, std::string>> Accounts() {
  std::map<std::string, std::pair<int32_t, std::string>> out;
  auto q = OpenBoundSelect("select record, glcode, gltype from glac");
  // A code met twice keeps the row read last, since the assignment overwrites.
  for (; !q->Eof(); q->Next()) out[FieldText(*q, "glcode")] = {IntOf(*q, "record"), FieldText(*q, "gltype")};
  return out;
}

// The number for a row without one: the first free n from `from`; `from` moves past it.
std::string NextFreeTranno(TBoundStatement& lookup, const std::string& id, int& from) {
  // The caller keeps `from` between calls, so a run of rows does not try used numbers again. With
  // ID "A" and both A-1 and A-2 taken, a start at 1 returns "A-3" and leaves `from` at 4. Nothing
  // is reserved: a number counts as used once a `gltran` row carries it.
  for (;; ++from) {
    const std::string number = id + "-" + std::to_string(from);
    if (lookup.Open({{"cTranno", Variant(number)}}).Eof()) {
      ++from;
      return number;
    }
  }
}

// Expects the type in capitals, as PostGiRows passes it; a blank or other type falls to "OT".
std::string SourceDocument(const std::string& upperType) {
  if (upperType == "PAYMENT") return "PV";
  if (upperType == "RECEIPT") return "RT";
  if (upperType == "JOURNAL") return "JV";
  return "OT";
}

// Rounds to two decimals as the comparison in ValidateGiRows does, so the message shows the
// figures that were compared.
std::string Money(double x) {
  return FormatFloat("#,##0.00", RoundAmount(2, false, x), DefaultFormatSettings());
}

constexpr const char* kTrannoLookup = "select record from gltran where tranno=:cTranno ";

}  // namespace

// Either kind of slash ends the folder part: " /gis/may.db " becomes "/gis/MAY.DB".
std::string GiFileFieldText(const std::string& typed) {
  const std::string path = Trim(typed);
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? UpperCase(path) : path.substr(0, slash + 1) + UpperCase(path.substr(slash + 1));
}

// The tests run from blank to missing to format, so a missing file with a wrong extension is
// reported as missing. A folder is reported as missing too, because only a regular file passes.
std::string CheckGiFile(const std::string& path) {
  if (Trim(path).empty()) return SGiFileBlank;
  struct stat st {};
  const std::string found = ResolveExistingPath(path);
  if (::stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return SGiFileMissing;
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "/gis.db/may" has no extension and is
  // refused.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || UpperCase(path.substr(dot)) != ".DB")
    return SGiFileFormat;
  return "";
}

TGiFile ImportGiFile(const std::string& path) {
  TCompanyWorkScope scope;
  // Read before the transaction starts, so an exception while reading leaves the old rows of
  // `impgi` in place.
  TGiFile file = ReadGiFile(ResolveExistingPath(path));
  InCompanyTransaction({"impgi"}, [&] {
    Exec("delete from impgi ");
    TBoundStatement insert(
        "insert into impgi (\"date\", type, amount, dracno, cracno, rctno, paypart, \"desc\", customer, error) values "
        "(:dDate, :cType, :nAmount, :cDr, :cCr, :cRct, :cPay, :cDesc, :cCustomer, '')");
    // A date of 0 is stored as null, which ValidateGiRows reports as blank.
    for (const TGiRow& r : file.Rows)
      insert.Run({{"dDate", r.Date == 0 ? Variant() : Variant::FromDate(r.Date)},
                  {"cType", Variant(r.Type)},
                  {"nAmount", Variant(r.Amount)},
                  {"cDr", Variant(r.DrAcno)},
                  {"cCr", Variant(r.CrAcno)},
                  {"cRct", Variant(r.RctNo)},
                  {"cPay", Variant(r.PayPart)},
                  {"cDesc", Variant(r.Desc)},
                  {"cCustomer", Variant(r.Customer)}});
  });
  return file;
}

// Each row gets the first message that applies, and a row with a message stays out of both totals.
// A row without one is updated as well, which clears the message of an earlier validation.
TGiValidation ValidateGiRows(const std::function<void(int row, int rows)>& progress) {
  TCompanyWorkScope scope;
  TGiValidation v;
  const auto accounts = Accounts();
  auto q = OpenBoundSelect("select record, \"date\", type, amount, dracno, cracno from impgi order by record");
  const int rows = q->RecordCount();
  TBoundStatement mark("update impgi set error=:cError where record=:nRecord");
  int row = 0;
  InCompanyTransaction({"impgi"}, [&] {
    for (; !q->Eof(); q->Next()) {
      const TField* dateField = q->FieldByName("date");
      const std::string type = FieldText(*q, "type");
      const std::string dr = FieldText(*q, "dracno"), cr = FieldText(*q, "cracno");
      const double amount = FieldNumber(*q, "amount");
      std::string error;
      const auto account = [&](const std::string& code, const char* invalid) -> std::string {
        if (code.empty()) return "";
        const auto it = accounts.find(code);
        if (it == accounts.end()) return invalid;
        // A substring search, so "DL" and "CL" both match. An empty type would match at position
        // 0, hence the test for it first.
        if (!it->second.second.empty() && std::string("DL_CL").find(it->second.second) != std::string::npos)
          return "Control account not allowed";
        return "";
      };
      if (dateField->IsNull() || dateField->AsDateTime() == 0) {
        error = "Date is blank";
      } else if (const TDateCheck check = ValidateEntryDate(dateField->AsDateTime()); !check.Ok) {
        error = check.Message;
      } else if (amount < 0) {
        error = "Amount cannot be negative";
      } else if (type == "Journal" && !dr.empty() && !cr.empty()) {
        error = "Debit and credit accounts cannot be both filled for journals";
      } else if (type != "Journal" && (dr.empty() || cr.empty())) {
        error = "Debit and credit accounts must both be filled for non-journals";
      } else if (error = account(dr, "Debit account is not valid"); error.empty()) {
        // Reached only when the debit code passed; otherwise its message is already in `error`. A
        // blank code passes, which lets a journal row fill just one side.
        error = account(cr, "Credit account is not valid");
      }
      if (error.empty()) {
        // A valid non-journal row has both accounts and adds to both totals, so a difference comes
        // from the journal rows.
        if (!dr.empty()) v.Debits += amount;
        if (!cr.empty()) v.Credits += amount;
      } else {
        ++v.Errors;
      }
      // Messages are cut to 50 characters: the one for journals is stored as "Debit and credit
      // accounts cannot be both filled fo".
      mark.Run({{"cError", Variant(error.substr(0, 50))}, {"nRecord", Variant(IntOf(*q, "record"))}});
      if (progress) progress(++row, rows);
    }
  });
  // Rounded first, because sums of doubles such as 0.1 + 0.2 and 0.3 differ in their last digits.
  // The difference belongs to no row, so Errors is then one more than the rows marked.
  if (RoundAmount(2, false, v.Debits) != RoundAmount(2, false, v.Credits)) {
    v.Mismatch = true;
    ++v.Errors;
  }
  return v;
}

std::string GiMismatchText(const TGiValidation& v) {
  return "The total for debits is " + Money(v.Debits) + " while the total for credits is " + Money(v.Credits);
}

std::string GiSummaryText(int errors) {
  return "Validation completed. " + std::to_string(errors) + " error" + (errors == 1 ? "" : "s") + " encountered.";
}

int CountGiErrorRows() {
  auto q = OpenBoundSelect("select count(*) as n from impgi where error<>''");
  return q->Eof() ? 0 : IntOf(*q, "n");
}

std::string NextImportTranno(const std::string& importId) {
  TBoundStatement lookup(kTrannoLookup);
  // Starts at 1 on each call, so the answer stays the same until that number is posted.
  int from = 1;
  return NextFreeTranno(lookup, importId, from);
}

bool ImportIdUsed(const std::string& importId) {
  return !OpenBoundSelect("select record from gltran where impgid=:cId", {{"cId", Variant(importId)}})->Eof();
}

int PostGiRows(const std::string& importId, int32_t batchRecord, const std::function<void(int row, int rows)>& progress) {
  // Checked before the deletes below, which select by this ID.
  if (batchRecord <= 0 || Trim(importId).empty()) throw std::invalid_argument(SGiBatchOrId);
  TCompanyWorkScope scope;
  const auto accounts = Accounts();
  std::map<std::string, std::string> typeOfDocument;
  {
    auto q = OpenBoundSelect("select record, typeno, srcdoc from gltype order by record");
    // emplace keeps the first entry, so of several types with the same `srcdoc` the lowest record
    // wins.
    for (; !q->Eof(); q->Next()) typeOfDocument.emplace(FieldText(*q, "srcdoc"), FieldText(*q, "typeno"));
  }
  int written = 0;
  InCompanyTransaction({"gltran", "gltran2", "impgi"}, [&] {
    // The earlier posting with this ID goes first; the ID is a value, never part of the text.
    Exec("delete from gltran2 where gltranrecno in (select record from gltran where impgid=:cId)",
         {{"cId", Variant(importId)}});
    // The lines went first because they are found through these headers. Removing the headers also
    // frees their numbers, so a repeated posting can use them again.
    Exec("delete from gltran where impgid=:cId", {{"cId", Variant(importId)}});
    // Sorting by type brings the journal rows together, which lets them share one transaction
    // below.
    auto q = OpenBoundSelect("select record, \"date\", type, amount, dracno, cracno, rctno, paypart, \"desc\", customer, "
                        "error from impgi order by type, record");
    const int rows = q->RecordCount();
    TBoundStatement lookup(kTrannoLookup);
    TBoundStatement header(
        "insert into gltran (trantype, trandate, tranno, addref, payee, \"desc\", amt, entrytype, batchrecno, impgid, "
        "userrecno) values (:cType, :dDate, :cTranno, :cAddref, :cPayee, :cDesc, :nAmt, 'N', :nBatch, :cId, :nUser)");
    TBoundStatement line(
        "insert into gltran2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:nHeader, :nAccount, :cDesc, "
        ":nDebit, :nCredit)");
    TBoundStatement amount("update gltran set amt=:nAmt where record=:nRecord");
    int nextNumber = 1;
    int32_t open = 0;  // the transaction being written
    double openAmount = 0, debits = 0;
    std::string openGroup;
    // Ends the open transaction and corrects its amount to the debits written. Journal rows of
    // credit 60, credit 40 and debit 100 open the header with 60, and this sets it to 100. With
    // nothing open it only resets.
    const auto close = [&] {
      if (open > 0 && RoundAmount(2, false, debits) != RoundAmount(2, false, openAmount))
        amount.Run({{"nAmt", Variant(debits)}, {"nRecord", Variant(open)}});
      open = 0;
      debits = 0;
    };
    int row = 0;
    for (; !q->Eof(); q->Next()) {
      const std::string group = UpperCase(FieldText(*q, "type"));
      if (group != openGroup) close();
      openGroup = group;
      if (!FieldText(*q, "error").empty()) {
        if (progress) progress(++row, rows);
        continue;
      }
      const double value = FieldNumber(*q, "amount");
      // Later journal rows add lines to the open header, which keeps the first row's date, number
      // and payee. Every other type gets a header for each row.
      if (open == 0 || group != "JOURNAL") {
        close();
        const auto type = typeOfDocument.find(SourceDocument(group));
        std::string number = FieldText(*q, "rctno");
        if (number.empty()) number = NextFreeTranno(lookup, importId, nextNumber);
        header.Run({{"cType", Variant(type == typeOfDocument.end() ? std::string("1") : type->second)},
                    {"dDate", Variant::FromDate(q->FieldByName("date")->AsDateTime())},
                    {"cTranno", Variant(number)},
                    {"cAddref", Variant(FieldText(*q, "paypart"))},
                    {"cPayee", Variant(FieldText(*q, "customer"))},
                    {"cDesc", Variant(FieldText(*q, "desc"))},
                    {"nAmt", Variant(value)},
                    {"nBatch", Variant(batchRecord)},
                    {"cId", Variant(importId)},
                    {"nUser", Variant(CurrentUserRecord)}});
        // Has to follow the header's insert directly, before another insert; the lines below are
        // tied to this record.
        open = LastAutoIncRecord("gltran");
        openAmount = value;
        ++written;
      }
      for (const auto& [column, isDebit] : {std::pair<const char*, bool>{"dracno", true}, {"cracno", false}}) {
        const std::string code = FieldText(*q, column);
        if (code.empty()) continue;
        const auto it = accounts.find(code);
        // The accounts were read again for the posting, so a code removed from `glac` since
        // validation gets -1 here.
        line.Run({{"nHeader", Variant(open)},
                  {"nAccount", Variant(it == accounts.end() ? -1 : it->second.first)},
                  {"cDesc", Variant(FieldText(*q, "desc"))},
                  {"nDebit", Variant(isDebit ? value : 0.0)},
                  {"nCredit", Variant(isDebit ? 0.0 : value)}});
        if (isDebit) debits += value;
      }
      if (progress) progress(++row, rows);
    }
    // The last transaction has no following row to close it.
    close();
    // The rows skipped for an error go too. Being inside the transaction, a failed posting keeps
    // them all for another attempt.
    Exec("delete from impgi");
  });
  return written;
}

}  // namespace tb
