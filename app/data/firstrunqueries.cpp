// The first-run rows of the browse queries (OpenQueries): written through SQL after the query
// of an empty table was opened.
#include <stdexcept>
#include <string>

#include "app/data/datasql.h"
#include "app/data/dtatemp.h"
#include "app/data/firstrun.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/schema/schema.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {
namespace {

// Runs the statement again so that the cursor shows rows written through SQL since it was opened.
void Reopen(TTabraQuery& query) {
  query.Close();
  query.Open();
}

// Closes and reopens a registered query that is open.
void RefreshIfOpen(const char* name) {
  // A query that is unregistered or closed is left alone. A closed one needs no refresh, because
  // its next opening reads the changed rows anyway.
  TTabraQuery* query = FindSharedQuery(name);
  if (query != nullptr && query->Active()) Reopen(*query);
}


// Quotes the full path, so a statement can name a table that lies in the program directory and not
// in the company's data directory. For "colist.dat" the result is the program directory, a
// backslash and colist.dat, all within double quotes.
std::string ProgramPath(const char* file) { return "\"" + ProgramDir + "\\" + file + "\""; }

// The nine e-mail templates: code, document kind, the phrase after the kind.
void WriteEmailTemplates() {
  // Phrase ends in a blank unless it is empty, because the content continues straight after it
  // with "with this email". A null Phrase selects the reminder wording in place of "We are pleased
  // to enclose".
  struct Template { const char* Code; const char* Doctype; const char* Phrase; };
  static constexpr Template kTemplates[] = {
      {"rct", "Receipt", "[docno] "},
      {"qt", "Quotation", "[docno] "},
      {"po", "Purchase Order", "[docno] "},
      {"inv", "Invoice", "[docno] "},
      {"cn", "Credit Note", "[docno] "},
      {"dn", "Debit Note", "[docno] "},
      {"stmt", "Statement Of Accounts", "for the month ended [enddate] "},
      {"payh", "Payment History Statement", ""},
      {"rmd", "Reminder Letter", nullptr}};
  // The insert names no columns, so the five parameters have to stay in the column order of
  // emailcnt.
  auto query = DataQuery(
      "insert into emailcnt values (:nRecord, :cCode, :cDoctype, :cSubject, :cContent) ");
  // Captured by reference in write, so the nine rows are numbered 1 to 9 in the order of the
  // templates.
  int record = 1;
  const auto write = [&] {
    for (const Template& t : kTemplates) {
      const std::string doctype = t.Doctype;
      // For "inv" this gives "We are pleased to enclose your invoice [docno] "; for "payh" the
      // empty phrase leaves "your payment history statement " with a single blank before "with
      // this email". The words in square brackets are stored as they stand.
      const std::string opening =
          t.Phrase != nullptr
              ? "We are pleased to enclose your " + LowerCase(doctype) + " " + t.Phrase
              : std::string("We note that there is an overdue amount in your account with us and "
                            "we are enclosing a reminder letter ");
      const std::string content = "Dear [contact],\r\n\r\n" + opening +
                                  "with this email for your perusal and attention.\r\n\r\n"
                                  "Thank you.\r\n\r\nSincerely,\r\nAccounts Department\r\n[company]";
      query->ParamByName("nRecord")->SetValue(Variant(int32_t{record++}));
      query->ParamByName("cCode")->SetValue(Variant(t.Code));
      query->ParamByName("cDoctype")->SetValue(Variant(doctype));
      query->ParamByName("cSubject")->SetValue(Variant("Your " + doctype + " Is Attached"));
      query->ParamByName("cContent")->SetValue(Variant(content));
      query->ExecSQL();
    }
  };
  // The nine rows are one transaction.
  if (dtaTemp != nullptr) {
    InDataTransaction(dtaTemp->dbaData, {"emailcnt"}, write);
  } else {
    // Without dtaTemp there is no database object to hold a transaction, so each row is written on
    // its own.
    write();
  }
}

}  // namespace

// Expects the query to be open, since IsEmpty is asked of its result. A branch that writes rows
// reopens the query at its end, so that the caller gets a cursor showing them. A key without a
// branch does nothing.
void RunQueryFirstRun(const std::string& key, TTabraQuery& query) {
  if (key == "apdata" || key == "ardata") {
    if (!query.IsEmpty()) return;
    query.Close();
    ExecDataSql(key == "apdata"
                    ? "insert into apdata (arpcode, arpname) values ('C1', 'First Creditor') "
                    : "insert into ardata (arpcode, arpname) values ('D1', 'First Debtor') ");
    query.Open();
  } else if (key == "colist") {
    if (!query.IsEmpty()) return;
    query.Close();
    // The directory as the program names it ("/" separators, no trailing one), so that the
    // company the program runs in finds its own entry.
    std::string directory = dtaTemp != nullptr ? dtaTemp->dbaData.Directory() : DataPath;
    // Turns "C:\DATA\" into "C:/DATA". The loop below stops at one character, so a directory of
    // "/" alone is kept.
    for (char& c : directory)
      if (c == '\\') c = '/';
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    // Tested before the insert, on the normalised name that would be stored. The query is already
    // closed here, so the refusal has to reopen it before returning; the list then stays empty and
    // the warning comes again at the next opening.
    if (const std::string refusal = ListedFolderRefusal(directory); !refusal.empty()) {
      MessageDlg(refusal + " This company is not added to the company list.", TMsgDlgType::Warning, mbOK);
      query.Open();
      return;
    }
    // The company name as the report variable holds it. The list has no enciphered-name
    // column to fill.
    ExecDataSql("insert into " + ProgramPath("colist.dat") +
                    " (cocode, yearend, coname, dirname, remarks, defcompany) values ('MAIN', "
                    ":nYear, :cConame, :cDirname, 'Default Company', True) ",
                {{"nYear", Variant(int32_t{CurrentYear()})},
                 {"cConame", Variant(ReportVariables[repvar::coname].AsString())},
                 {"cDirname", Variant(directory)}});
    query.Open();
  } else if (key == "cosele") {
    if (!query.IsEmpty()) return;
    ExecDataSql("insert into " + ProgramPath("cosele.dat") + " (coname) values ('NEW COMPANY') ");
    Reopen(query);
  } else if (key == "emailcnt") {
    if (!query.IsEmpty()) return;
    query.Close();
    WriteEmailTemplates();
    query.Open();
  } else if (key == "indcode") {
    if (!query.IsEmpty()) return;
    query.Close();
    ExecDataSql("insert into indcode (code, name) values ('00001', 'Trade Industry Code') ");
    // The list was empty before the insert, so this reads the record number given to the row just
    // written.
    const int32_t record = DataScalarInt("select record from indcode ", "record");
    // Debtor types whose reference is zero or negative are attached to the new code; those with a
    // positive reference keep it. An open qryArptype still holds the old values and is therefore
    // refreshed after this.
    ExecDataSql("update arptype set indcoderecno=:nRecord where indcoderecno<=0 ",
                {{"nRecord", Variant(record)}});
    query.Open();
    RefreshIfOpen("qryArptype");
  } else if (key == "stokcat") {
    if (!query.IsEmpty()) return;
    query.Close();
    ExecDataSql("insert into stokcat (code, name) values ('GEN', 'General Stock') ");
    // Reopened before the update, unlike the indcode branch, because the new record number is read
    // from this query's current row.
    query.Open();
    const int32_t record = query.FieldByName("record")->AsInteger();
    ExecDataSql("update stokdat set catrecno=:nRecord where catrecno=0 ",
                {{"nRecord", Variant(record)}});
    RefreshIfOpen("qryStokdat");
  } else if (key == "stokdat") {
    // This branch also runs on a filled table that has no item whose code starts with "!". The
    // '!NS' row inserted below meets that condition, so a later opening finds it and adds nothing.
    // An empty result skips the second statement.
    const bool due =
        query.IsEmpty() ||
        DataScalarInt("select record from stokdat where left(code,1)='!' ", "record") <= 0;
    if (!due) return;
    auto categories = OpenDataQuery("select record, code from stokcat ");
    // The first category is the fallback, and 0 stands for no category at all. An item stored with
    // 0 is picked up later by the stokcat branch, whose update covers catrecno=0.
    int32_t category = categories->IsEmpty() ? 0 : categories->FieldByName("record")->AsInteger();
    // GEN is preferred wherever it stands in the list. When Locate does not find it, category
    // keeps the record read from the first row.
    if (!categories->IsEmpty() && categories->FieldByName("code")->AsString() != "GEN" &&
        categories->Locate("code", Variant("GEN"), {})) {
      category = categories->FieldByName("record")->AsInteger();
    }
    ExecDataSql("insert into stokdat (catrecno, code, name, fulldesc, nonstock) values "
                "(:nCategory, '!NS', 'Non-Stock Item', 'Non-Stock Item', True) ",
                {{"nCategory", Variant(category)}});
    Reopen(query);
  }
}

// Takes the limit from the schema's definition of colist, so the check follows the declared column
// size. A schema without the table or the column raises logic_error, as there is no width to fall
// back on.
size_t ListedFolderWidth() {
  const company::TableDef* list = company::FindCompanyTable("colist");
  if (list != nullptr)
    for (const company::FieldDef& field : list->Fields)
      if (field.Name == "dirname") return static_cast<size_t>(field.Size);
  throw std::logic_error("the company list has no dirname column");
}

// Returns an empty string when the folder fits and otherwise the sentence to show. A name exactly
// as long as the column still fits: with a width of 40, 40 characters pass and 41 are refused.
std::string ListedFolderRefusal(const std::string& folder) {
  const size_t width = ListedFolderWidth();
  if (folder.size() <= width) return "";
  return "The company list holds a directory name of at most " + std::to_string(width) +
         " characters; this one has " + std::to_string(folder.size()) + ".";
}

}  // namespace tb
