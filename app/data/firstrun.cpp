/*
 * Gives the tables of a company directory their first rows and repairs some values in rows already
 * there. RunTableFirstRun takes one table's key, puts the step in a transaction when that suits,
 * and RunTableStep chooses the code for the key. Steps note the record numbers of default codes in
 * a TFirstRunState, from which FixDebtorReferences, called after them, fills the unset references
 * of debtors. Some steps look up rows of other tables, so those have to be filled earlier.
 * SynchroniseModuleCodes stands apart and brings the module list into line with the program's
 * catalogue.
 */
#include "app/data/firstrun.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/texthelp.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

constexpr const char* kSupervisorSetting = "TALLOBREMO_SUPERVISOR";
constexpr const char* kBuiltInSupervisor = "a";

// The year comes from CurrentYear and not from ProgramDate, which the report dates in PreferStep
// use.
TDateTime FirstDayOfYear() { return EncodeDate(CurrentYear(), 1, 1); }
TDateTime LastDayOfYear() { return EncodeDate(CurrentYear(), 12, 31); }

// Joins the parts with two CR LF pairs, which shows as one blank line between paragraphs. The
// separator goes in only once there is text before it, so nothing precedes the first part or
// follows the last.
std::string Paragraphs(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) {
    if (!out.empty()) out += "\r\n\r\n";
    out += p;
  }
  return out;
}

// Whole value, case-sensitive, on the table's own rows.
bool LocateExact(TTabraTable& table, const char* field, const std::string& value) {
  // Locate finds the row and the comparison then insists on the same spelling, case included. On
  // success the table stands on that row, and callers read or edit it straight away. When only the
  // comparison fails, the cursor has already moved.
  return table.Locate(field, Variant(value), {}) &&
         table.FieldByName(field)->AsString() == value;
}

// ---- the steps, one per table ----

// A company the user added through the company list: the list holds an entry for this data
// directory that is not the installation's default company. Such a company starts with an empty
// identity (its address, telephones, contact, ...) for the user to type; every other directory,
// the first one the program ran in above all, is the sample company.
bool AddedThroughCompanyList() {
  // Without a company list nothing can have been added through it, so the directory counts as the
  // sample company.
  if (!std::filesystem::exists(std::filesystem::path(ProgramDir) / "colist.dat")) return false;
  // The directory in use is taken from dbaData, with DataPath as the fallback while the database
  // module does not exist. It and the listed directories go through CompanyDirectoryKey, so that
  // they are compared in the same form.
  const std::string directory =
      CompanyDirectoryKey(dtaTemp != nullptr ? dtaTemp->dbaData.Directory() : DataPath);
  auto q = OpenDataQuery("select dirname, altdirname, defcompany from \"" + ProgramDir +
                         "\\colist.dat\" ");
  for (; !q->Eof(); q->Next()) {
    // The first entry that matches by either directory decides. For the default company the answer
    // is false, so it gets the sample identity, and for any other entry it is true.
    if (CompanyDirectoryKey(q->FieldByName("dirname")->AsString()) == directory ||
        CompanyDirectoryKey(q->FieldByName("altdirname")->AsString()) == directory)
      return !q->FieldByName("defcompany")->AsBoolean();
  }
  return false;
}

// Works in two parts: an empty table gets its row, and then, on every call, the current row is
// checked for values that are still missing. The new row passes through the repairs too, which is
// how it gets its reminder and e-mail texts.
void PreferStep(TdtaMod& m) {
  auto& t = m.tblPrefer;
  if (t.IsEmpty()) {
    // A company added through the list keeps the name the list gives it and an empty identity.
    const bool sample = !AddedThroughCompanyList();
    if (sample) ReportVariables[repvar::coname] = Variant("SAMPLE COMPANY");
    t.Append();
    if (sample) {
      t.tblPreferconumber->SetAsString("000000-X");
      t.tblPrefercoadd1->SetAsString("1 Jalan Contoh");
      t.tblPrefercoadd2->SetAsString("Taman Contoh");
      t.tblPrefercoadd3->SetAsString("50000 Kuala Lumpur");
      t.tblPrefercotel1->SetAsString("603-2000 0000");
      t.tblPrefercotel2->SetAsString("603-2000 0001");
      t.tblPrefercofax->SetAsString("");
      t.tblPrefercocontact->SetAsString("Sample Contact");
      t.tblPrefercoemail->SetAsString("accounts@example.com");
      t.tblPrefercowebsite->SetAsString("www.example.com");
      t.tblPrefercodesignate->SetAsString("Manager");
    }
    // The entry period is the whole calendar year: in 2024 it runs from 1 January to 31 December.
    t.tblPreferentrydate1->SetAsDateTime(FirstDayOfYear());
    t.tblPreferentrydate2->SetAsDateTime(LastDayOfYear());
    t.tblPrefercurrentyear->SetAsInteger(CurrentYear());
    // The default taxes are stored as record numbers and found by code, so the tax table must
    // already hold TX and SR when this row is made.
    t.tblPreferdefpurtaxrecno->SetAsInteger(
        DataScalarInt("select record from taxcode where code='TX' ", "record"));
    t.tblPreferdefsaletaxrecno->SetAsInteger(
        DataScalarInt("select record from taxcode where code='SR' ", "record"));
    t.Post();
    t.FlushBuffers();
  }
  // At every opening, on the current (only) row; each repair one edit and post.
  const auto repair = [&t](bool due, const std::function<void()>& set) {
    // The condition is worked out by the caller, so a row that needs nothing is never put into
    // edit and never posted.
    if (!due) return;
    t.Edit();
    set();
    t.Post();
  };
  // The first date decides for both. With a ProgramDate of 17 May 2024 the range becomes 1 May to
  // 17 May.
  repair(t.tblPreferlastrepdate1->IsNull(), [&] {
    t.tblPreferlastrepdate1->SetAsDateTime(FirstOfMonth(ProgramDate));
    t.tblPreferlastrepdate2->SetAsDateTime(ProgramDate);
  });
  repair(t.tblPreferrmdtext1->AsString().empty(),
         [&] { t.tblPreferrmdtext1->SetAsString(ReminderText1()); });
  repair(t.tblPreferrmdtext2->AsString().empty(),
         [&] { t.tblPreferrmdtext2->SetAsString(ReminderText1()); });
  repair(t.tblPreferrmdtext3->AsString().empty(),
         [&] { t.tblPreferrmdtext3->SetAsString(ReminderText2()); });
  repair(t.tblPreferemailbody->AsString().empty(),
         [&] { t.tblPreferemailbody->SetAsString(StatementEmailText()); });
  // Any other value is replaced, an empty one included, so this field cannot keep a setting of its
  // own.
  repair(t.tblPrefergafversion->AsString() != "2.0",
         [&] { t.tblPrefergafversion->SetAsString("2.0"); });
}

// Appends one code row (code, name) to an empty table; the new row's record, or 0.
template <class TTable, class TCode, class TName>
int32_t AppendCodeRow(TTable& t, TCode* code, TName* name, const char* codeText,
                      const char* nameText) {
  // Both field pointers must belong to t, since it is only t that is put into insert state here.
  t.Append();
  code->SetAsString(codeText);
  name->SetAsString(nameText);
  t.Post();
  // Read after the post, while the cursor is on the new row. Callers keep the number as the
  // default for debtors.
  return t.FieldByName("record")->AsInteger();
}

void ArdataStep(TdtaMod& m, TFirstRunState& st) {
  auto& t = m.tblArdata;
  if (t.IsEmpty()) {
    t.Append();
    t.tblArdataarpcode->SetAsString("D1");
    t.tblArdataarpname->SetAsString("First Debtor");
    t.tblArdataarpterms->SetAsInteger(0);
    t.Post();
  }
  // Counts the debtors with at least one of the three references at zero. The debtor appended
  // above is included, as the count is taken after its post.
  const int32_t missing = DataScalarInt(
      "select count(record) as nCount from ardata where arpcountryrecno=0 or "
      "arpcurrencyrecno=0 or arpmsicrecno=0",
      "nCount");
  // Assigned outright, whereas the area, salesman and type steps only raise the flag. This step
  // therefore has to run before them, or it could clear what they have set.
  st.DebtorRefsDue = missing > 0;
}

void BatchStep(TdtaMod& m) {
  auto& t = m.tblBatch;
  if (!t.IsEmpty()) return;
  auto& users = m.tblMnpsmain;
  int32_t user = 0;
  // The batches need the record of the first user, so the user table must have its row by now. A
  // closed table is opened for the reading and closed again, leaving it as it was found; an open
  // one is moved to its first row.
  if (!users.Active()) {
    users.Open();
    user = users.tblMnpsmainrecord->AsInteger();
    users.Close();
  } else {
    users.First();
    user = users.tblMnpsmainrecord->AsInteger();
  }
  // One batch for each module code, nine in all. Each has the number "1", so it is the module that
  // tells them apart.
  static constexpr std::pair<const char*, const char*> kBatches[] = {
      {"GT", "GL Transactions"},          {"DI", "Debtors' Invoices"},
      {"DC", "Debtors' Credit Notes"},    {"DD", "Debtors' Debit Notes"},
      {"DN", "Debtors' Consignments"},    {"CI", "Creditors' Invoices"},
      {"CC", "Creditors' Credit Notes"},  {"CD", "Creditors' Debit Notes"},
      {"SA", "Stock Adjustments"}};
  for (const auto& [module, description] : kBatches) {
    t.Append();
    t.tblBatchbatchid->SetAsString("1");
    t.tblBatchuserrecno->SetAsInteger(user);
    t.tblBatchstartdate->SetAsDateTime(FirstDayOfYear());
    t.tblBatchenddate->SetAsDateTime(LastDayOfYear());
    t.tblBatchmodule->SetAsString(module);
    t.tblBatchdescription->SetAsString(description);
    t.Post();
  }
}

void GltypeStep(TdtaMod& m) {
  auto& t = m.tblGltype;
  if (t.IsEmpty()) {
    struct Type { const char* No; const char* Code; const char* Desc; };
    // Built at run time because CustomerVariantB changes the wording of types 1 and 4. The numbers
    // and short codes are the same in both variants.
    const Type types[] = {
        {"1", "PC", CustomerVariantB ? "1 - TT of Funds" : "1 - Petty Cash Payment"},
        {"2", "PV", "2 - Cheque Payment"},
        {"3", "JV", "3 - Journal Adjustment"},
        {"4", "RT", CustomerVariantB ? "4 - Payment Received" : "4 - Receipt"},
        {"5", "OT", "5 - Others"}};
    for (const Type& type : types) {
      t.Append();
      t.tblGltypetypeno->SetAsString(type.No);
      t.tblGltypeshortcode->SetAsString(type.Code);
      t.tblGltypedesc->SetAsString(type.Desc);
      // The source document equals the short code, so the replacement of "NA" below has nothing to
      // do on the rows made here.
      t.tblGltypesrcdoc->SetAsString(type.Code);
      t.Post();
    }
  }
  // From the current row to the last: a short code "NA" takes the source document.
  while (!t.Eof()) {
    // For example, a row with short code "NA" and source document "PV" ends with short code "PV".
    // Other rows are passed over without an edit.
    if (t.tblGltypeshortcode->AsString() == "NA") {
      t.Edit();
      t.tblGltypeshortcode->SetAsString(t.tblGltypesrcdoc->AsString());
      t.Post();
    }
    t.Next();
  }
  // Filled only while the list is empty, so later calls keep what was loaded. It comes after the
  // "NA" pass and therefore reads the corrected codes.
  if (GlTypeNumbers.empty()) {
    auto q = OpenDataQuery("select typeno, shortcode from gltype order by typeno");
    // The two lists run in parallel: position i of one belongs to position i of the other.
    // Leftover short codes would shift them against each other.
    GlTypeShortCodes.clear();
    for (; !q->Eof(); q->Next()) {
      GlTypeNumbers.push_back(q->FieldByName("typeno")->AsString());
      GlTypeShortCodes.push_back(q->FieldByName("shortcode")->AsString());
    }
  }
}

// Brings an existing tax table up to date in an order that matters: corrections and renames first,
// then the codes still missing, then the mappings and the last renames. A code that is absent is
// skipped, and a renamed one is no longer found under its old name, so the step can run at every
// opening.
void TaxcodeStep(TdtaMod& m) {
  auto& t = m.tblTaxcode;
  const auto setIf = [&t](const char* code, const std::function<bool()>& due,
                          const std::function<void()>& set) {
    // The order of the tests matters: due() reads the row that LocateExact has just found, so it
    // must not run when the code is absent.
    if (!LocateExact(t, "code", code) || !due()) return;
    t.Edit();
    set();
    t.Post();
  };
  setIf("TX", [&] { return t.tblTaxcodetype->AsString() != "PS"; },
        [&] { t.tblTaxcodetype->SetAsString("PS"); });
  setIf("ZP", [&] { return t.tblTaxcodetype->AsString() != "PZ"; },
        [&] { t.tblTaxcodetype->SetAsString("PZ"); });
  // Renamed before the additions below, which then find TX-CG present and do not add a second one.
  setIf("CG", [] { return true; }, [&] {
    t.tblTaxcodecode->SetAsString("TX-CG");
    t.tblTaxcodedesc->SetAsString("Purchase with GST incurred for capital goods acquisition");
  });
  for (const char* old : {"EP", "GP", "IM-RE", "TX-ER", "NP", "RP", "ES-GU", "OS-OVN", "OS-OV",
                          "OS-ER"}) {
    // The row and its record number stay and only the code is marked: "EP" becomes "EP (?)". The
    // exact comparison keeps the marked code from matching again, and also keeps "OS-OV" from
    // matching "OS-OVN".
    setIf(old, [] { return true; },
          [&] { t.tblTaxcodecode->SetAsString(std::string(old) + " (?)"); });
  }
  struct NewCode {
    const char* Code; const char* Type; int Order; const char* Desc; int Rate;
    bool CapitalAnalysis; const char* Account; const char* MapExp; const char* MapTax;
    bool Claimable;
  };
  static constexpr NewCode kAdded[] = {
      {"TX-CG", "PS", 63, "Purchase with GST incurred for capital goods acquisition", 6, true,
       "INPTAX", "6a", "6b", true},
      {"IM-CG", "PS", 63, "Importation of capital goods with GST incurred", 6, true, "INPTAX",
       "6a", "6b", true},
      {"TX-FRS", "PS", 70, "Purchase under Flat Rate Scheme", 2, false, "INPTAX", "6a", "6b",
       true},
      {"TX-NC", "PS", 75, "GST incurred and choose not to claim the input tax", 6, false,
       "ZEROTAX", "", "", false},
      {"SR-MS", "SS", 55, "Standard-rated supplies under Margin Scheme", 6, false, "OUTTAX",
       "5a", "5b", true},
      {"SR-JWS", "SZ", 60, "Supplies under Approved Jeweller Scheme (AJS)", 0, false, "ZEROTAX",
       "", "", true},
      {"OS-TXM", "SZ", 65,
       "Out-of-scope supplies made outside Malaysia which will be taxable if made in Malaysia", 0,
       false, "ZEROTAX", "", "", true},
      {"NTX", "SZ", 70, "Supplies with no tax chargeable", 0, false, "ZEROTAX", "", "", true},
      {"NS", "SZ", 75,
       "Matters to be treated as neither a supply of goods nor a supply of services", 0, false,
       "ZEROTAX", "", "", true},
      {"ZDA", "SZ", 80,
       "Supply of goods from Malaysia to Designated Area (Langkawi, Labuan & Tioman)", 0, false,
       "ZEROTAX", "", "", true},
  };
  for (const NewCode& c : kAdded) {
    // A code that exists is left as it is, even where its values differ from this list.
    if (LocateExact(t, "code", c.Code)) continue;
    // Only TX-CG and IM-CG carry the capital analysis, and the other codes get 0. The analysis
    // code CAP must be in taxanly before this step.
    const int32_t analysis =
        c.CapitalAnalysis ? DataScalarInt("select record from taxanly where code='CAP'", "record")
                          : 0;
    // The account is listed by its code and stored by its record number, so the chart of accounts
    // must already hold INPTAX, OUTTAX and ZEROTAX.
    const int32_t account = DataScalarInt("select record from glac where glcode=:cGlcode",
                                          "record", {{"cGlcode", Variant(c.Account)}});
    t.Append();
    t.tblTaxcodecode->SetAsString(c.Code);
    t.tblTaxcodetype->SetAsString(c.Type);
    t.tblTaxcodesuppexporder->SetAsInteger(c.Order);
    t.tblTaxcodedesc->SetAsString(c.Desc);
    t.tblTaxcoderate->SetAsFloat(c.Rate);
    t.tblTaxcodeanlyrecno->SetAsInteger(analysis);
    t.tblTaxcodeglrecno->SetAsInteger(account);
    t.tblTaxcodegst03mapexp->SetAsString(c.MapExp);
    t.tblTaxcodegst03maptax->SetAsString(c.MapTax);
    t.tblTaxcodeshowinhelp->SetAsBoolean(true);
    t.tblTaxcodeclaimable->SetAsBoolean(c.Claimable);
    t.Post();
  }
  // An empty mapping on TX is the sign that the mappings have not been given yet. LocateExact
  // leaves the cursor on TX for the second test. Once TX is mapped, the whole block is skipped and
  // later changes to these codes are kept.
  if (LocateExact(t, "code", "TX") && t.tblTaxcodegst03mapexp->AsString().empty()) {
    for (const char* code : {"TX", "IM", "TX-43", "TX-RE"}) {
      setIf(code, [] { return true; }, [&] {
        t.tblTaxcodegst03mapexp->SetAsString("6a");
        t.tblTaxcodegst03maptax->SetAsString("6b");
      });
    }
    // AJP gets the tax mapping only; its other mapping is not touched.
    setIf("AJP", [] { return true; }, [&] { t.tblTaxcodegst03maptax->SetAsString("6b"); });
  }
  // Applied at every call, so a BL code that was made claimable is set back.
  setIf("BL", [&] { return t.tblTaxcodeclaimable->AsBoolean(); },
        [&] { t.tblTaxcodeclaimable->SetAsBoolean(false); });
  // These old codes play no part in the steps above, and their rows keep their record numbers:
  // TX-N43 becomes TX-ES in place.
  for (const auto& rename : {std::pair{"TX-N43", "TX-ES"}, std::pair{"TX-E43", "TX-IES"},
                              std::pair{"ES43", "IES"}}) {
    const char* to = rename.second;
    setIf(rename.first, [] { return true; }, [&] { t.tblTaxcodecode->SetAsString(to); });
  }
}

void MnpsmainStep(TdtaMod& m) {
  auto& t = m.tblMnpsmain;
  if (!t.IsEmpty()) return;
  std::string modules;
  auto& catalogue = m.tblMdaccess;
  catalogue.Open();
  for (; !catalogue.Eof(); catalogue.Next()) {
    if (catalogue.tblMdaccessproc->AsBoolean()) {
      // Each code gets an underscore on both sides, so A1 and B2 give "_A1__B2_". Catalogue rows
      // without the proc flag are left out of the list.
      modules += "_" + catalogue.tblMdaccessmodule->AsString() + "_";
    }
  }
  catalogue.Close();
  const std::string letter = DefaultSupervisorName();
  t.Append();
  t.tblMnpsmainname->SetAsString(letter);
  t.tblMnpsmainrealname->SetAsString("Supervisor");
  t.tblMnpsmainpassword->SetAsString(letter);
  t.tblMnpsmainaccess->SetAsInteger(0);
  t.tblMnpsmainoverride->SetAsBoolean(true);
  t.tblMnpsmainmodules->SetAsString(modules);
  t.Post();
}

void StokdatStep(TdtaMod& m) {
  auto& t = m.tblStokdat;
  // FindKey searches the current index, so "code" has to be chosen before the test. The table is
  // handed back on "name" whether or not a row was added.
  t.SetIndexName("code");
  // With the stock module on, only an empty table gets the item. With it off, the item is also
  // added to a filled table that lacks it. The emptiness test comes first and saves the search.
  if (t.IsEmpty() || (!StockModuleOn && !t.FindKey({Variant("!NS")}))) {
    t.Append();
    t.tblStokdatcode->SetAsString("!NS");
    t.tblStokdatname->SetAsString("Non-Stock Item");
    t.tblStokdatnonstock->SetAsBoolean(true);
    t.Post();
  }
  t.SetIndexName("name");
}

void BsplStep(TdtaMod& m) {
  auto& t = m.tblBspl;
  if (!t.IsEmpty()) return;
  // The last member tells the two layouts apart: true for the profit and loss account, false for
  // the balance sheet.
  struct Layout { const char* Name; const char* Title; const char* Col1; const char* Col2; bool Pl; };
  static constexpr Layout kLayouts[] = {
      {"CY Month-To-Date Vs CY Year-To-Date", "PROFIT AND LOSS ACCOUNT", "1MTDCY", "YTDCY", true},
      {"CY Year-To-Date Vs LY Year-To-Date", "BALANCE SHEET", "YTDCY", "YTDLY", false}};
  for (const Layout& l : kLayouts) {
    t.Append();
    t.tblBsplname->SetAsString(l.Name);
    // Written out, so that the new row holds a definite false in these five fields whatever the
    // append has put there.
    for (TBooleanField* f : {t.tblBsplis12months, t.tblBsplskipallzero, t.tblBsplgrouping,
                             t.tblBsplshowvar, t.tblBsplshowvarprct}) {
      f->SetAsBoolean(false);
    }
    t.tblBsplcapsonpltext->SetAsBoolean(true);
    t.tblBsplreporttitle->SetAsString(l.Title);
    t.tblBsplcol1form->SetAsString(l.Col1);
    t.tblBsplcol2form->SetAsString(l.Col2);
    t.tblBsplpl->SetAsBoolean(l.Pl);
    t.Post();
  }
}

void IndcodeStep(TdtaMod& m, TFirstRunState& st) {
  auto& t = m.tblIndcode;
  if (t.IsEmpty()) {
    // ZeroPad widens the number to five digits, so the loop makes the codes 00014 to 00018, named
    // "Industry 00014" and so on.
    for (int n = 14; n <= 18; ++n) {
      const std::string code = ZeroPad(n, 5);
      AppendCodeRow(t, t.tblIndcodecode, t.tblIndcodename, code.c_str(),
                    ("Industry " + code).c_str());
    }
  }
  if (LocateExact(t, "code", "00000")) st.IndustryRecord = t.tblIndcoderecord->AsInteger();
}

int32_t RecordOfCode(TTabraTable& t, const char* code) {
  // The table stays on the "code" index afterwards. A code that is not found gives 0, which
  // FixDebtorReferences takes as nothing to write.
  t.SetIndexName("code");
  return t.FindKey({Variant(code)}) ? t.FieldByName("record")->AsInteger() : 0;
}

}  // namespace

// The environment variable wins when it is set and not empty. An unset variable and an empty one
// both lead to the built-in value.
std::string DefaultSupervisorName() {
  const char* value = std::getenv(kSupervisorSetting);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(kBuiltInSupervisor);
}

// The marker &odamt is stored as it stands, as part of the text, and is not filled in here.
std::string ReminderText1() {
  return Paragraphs({"Our records indicate that the invoices detailed in the statement of "
                     "accounts attached for the amount of &odamt remain outstanding for payment.",
                     "We would be grateful if you could prepare and remit the payment to us as "
                     "soon as possible.",
                     "If you have any queries, please do not hesitate to contact us.",
                     "Kindly ignore this reminder if payment has been made."});
}

// Differs from the first text in its opening paragraph only, which mentions the earlier reminders.
std::string ReminderText2() {
  return Paragraphs({"Our records indicate that despite our earlier reminder(s), the invoices "
                     "detailed in the statement of accounts attached for the amount of &odamt "
                     "remain outstanding for payment.",
                     "We would be grateful if you could prepare and remit the payment to us as "
                     "soon as possible.",
                     "If you have any queries, please do not hesitate to contact us.",
                     "Kindly ignore this reminder if payment has been made."});
}

std::string StatementEmailText() {
  return Paragraphs({"Your statement is attached.",
                     "Thank you for your prompt payment of the account balance.",
                     "If you have any queries, please do not hesitate to contact us.",
                     "Accounts Department"});
}

namespace {

// Exactly one branch runs for a key, and a key that matches none does nothing. The tables are
// tested without being opened here, so the caller must have opened them.
void RunTableStep(const std::string& key, TdtaMod& m, TFirstRunState& st) {
  if (key == "prefer") {
    PreferStep(m);
  } else if (key == "ardata") {
    ArdataStep(m, st);
  } else if (key == "area") {
    if (m.tblArea.IsEmpty()) {
      // A new area, salesman or type raises the flag as well, because existing debtors may still
      // be without one and there is now a record to give them.
      st.AreaRecord = AppendCodeRow(m.tblArea, m.tblArea.tblAreacode, m.tblArea.tblAreaname,
                                    "KL", "Kuala Lumpur");
      st.DebtorRefsDue = true;
    }
  } else if (key == "sp") {
    // Looks for the code itself and not for an empty table, so a list of salesmen without NS gets
    // it too. The table must be on its code index for FindKey.
    if (!m.tblSp.FindKey({Variant("NS")})) {
      st.SalesmanRecord =
          AppendCodeRow(m.tblSp, m.tblSp.tblSpcode, m.tblSp.tblSpname, "NS", "No Salesman");
      st.DebtorRefsDue = true;
    }
  } else if (key == "arptype") {
    if (m.tblArptype.IsEmpty()) {
      st.TypeRecord = AppendCodeRow(m.tblArptype, m.tblArptype.tblArptypecode,
                                    m.tblArptype.tblArptypename, "TRADE", "Trading");
      st.DebtorRefsDue = true;
    }
  } else if (key == "paytype") {
    auto& t = m.tblPaytype;
    if (t.IsEmpty()) {
      AppendCodeRow(t, t.tblPaytypecode, t.tblPaytypename, "CASH", "Cash");
      // Written out by hand because AppendCodeRow fills only code and name, and this row also
      // needs its card flag.
      t.Append();
      t.tblPaytypecode->SetAsString("CCARD");
      t.tblPaytypename->SetAsString("Credit Card - VISA/MASTERCARD");
      t.tblPaytypeccard->SetAsBoolean(true);
      t.Post();
      AppendCodeRow(t, t.tblPaytypecode, t.tblPaytypename, "ACCOUNT", "Account credit");
    }
  } else if (key == "cctype") {
    auto& t = m.tblCctype;
    if (t.IsEmpty()) {
      AppendCodeRow(t, t.tblCctypecode, t.tblCctypename, "VISA", "VISA");
      AppendCodeRow(t, t.tblCctypecode, t.tblCctypename, "MC", "MasterCard");
    }
  } else if (key == "bankname") {
    auto& t = m.tblBankname;
    if (t.IsEmpty()) AppendCodeRow(t, t.tblBanknamecode, t.tblBanknamename, "RHB", "RHB Bank Berhad");
  } else if (key == "apdata") {
    auto& t = m.tblApdata;
    if (t.IsEmpty()) {
      AppendCodeRow(t, t.tblApdataarpcode, t.tblApdataarpname, "C1", "First Creditor");
    }
  } else if (key == "rmdcat") {
    auto& t = m.tblRmdcat;
    if (t.IsEmpty()) {
      t.Append();
      t.tblRmdcatname->SetAsString("Personal");
      t.Post();
    }
    // Chosen at every call, also when the table already had rows.
    t.SetIndexName("name");
  } else if (key == "stokdat") {
    StokdatStep(m);
  } else if (key == "mnpsmain") {
    MnpsmainStep(m);
  } else if (key == "bspl") {
    BsplStep(m);
  } else if (key == "country") {
    // Country and currency are only looked up, never added. Without MYS or MYR the record is 0 and
    // the debtors' column is left alone.
    st.CountryRecord = RecordOfCode(m.tblCountry, "MYS");
  } else if (key == "currency") {
    st.CurrencyRecord = RecordOfCode(m.tblCurrency, "MYR");
  } else if (key == "batch") {
    BatchStep(m);
  } else if (key == "gltype") {
    GltypeStep(m);
  } else if (key == "taxcode") {
    TaxcodeStep(m);
  } else if (key == "indcode") {
    IndcodeStep(m, st);
  }
}

// The components of the steps that give an empty table several rows (the preferences a row and
// its repairs).
constexpr std::pair<const char*, const char*> kManyRowSteps[] = {
    {"prefer", "tblPrefer"}, {"paytype", "tblPaytype"}, {"cctype", "tblCctype"}, {"bspl", "tblBspl"},
    {"batch", "tblBatch"},   {"gltype", "tblGltype"},   {"indcode", "tblIndcode"}};

}  // namespace

void RunTableFirstRun(const std::string& key, TdtaMod& m, TFirstRunState& st) {
  TTabraTable* table = nullptr;
  for (const auto& [stepKey, component] : kManyRowSteps) {
    // A key outside the list leaves the pointer null, and the step then runs without a
    // transaction.
    if (key == stepKey) table = m.FindTable(component);
  }
  // An empty table's first rows are one transaction: one commit for them, not one a row.
  if (table != nullptr && table->Active() && table->Database() != nullptr && table->IsEmpty()) {
    // Only this table is named, which is enough because the steps in the list write to no other
    // table.
    InDataTransaction(*table->Database(), {table->TableName()}, [&] { RunTableStep(key, m, st); });
    return;
  }
  // Also the way for a table that already has rows: the repairs then post one by one.
  RunTableStep(key, m, st);
}

void SynchroniseModuleCodes() {
  // The setting must already name a scratch table, since the script both writes and reads it.
  const std::string scratch = SettingsBlock[slot::TempTable1].AsString();
  const std::string catalogue = "\"" + ProgramDir + "\\mdaccess.dat\"";
  // Runs three statements in order. New modules, those with the proc flag that mnmodcod lacks, are
  // collected in the scratch table and then inserted from there. Last, rows whose module the
  // catalogue no longer lists are deleted. That test ignores proc, so a module that merely lost
  // the flag keeps its row, and rows present on both sides are not updated.
  auto query = DataQuery(
      "select * into \"" + scratch + "\" from " + catalogue +
      " where proc and not module in (select module from mnmodcod); \n"
      "insert into mnmodcod (modcode, modcodesub, moddesc, modaccess, module, modtype) "
      "select modcode, modcodesub, moddesc, modaccess, module, modtype from \"" + scratch +
      "\"; \n"
      "delete from mnmodcod where not module in (select module from " + catalogue + "); ");
  query->ExecSQL();
}

void FixDebtorReferences(const TFirstRunState& st) {
  // Without the flag the debtors are not touched, even if the state holds record numbers.
  if (!st.DebtorRefsDue) return;
  std::string script;
  const auto add = [&script](const char* column, int32_t record) {
    // A default that was not found or not made in this run has no usable number, so its column
    // gets no statement.
    if (record <= 0) return;
    // A currency record of 12 gives "update ardata set arpcurrencyrecno=12 where
    // arpcurrencyrecno<=0; ". The condition protects references that are already set.
    script += std::string("update ardata set ") + column + "=" + std::to_string(record) +
              " where " + column + "<=0; ";
  };
  add("arparearecno", st.AreaRecord);
  add("arpdtyperecno", st.TypeRecord);
  add("arpsprecno", st.SalesmanRecord);
  add("arpcountryrecno", st.CountryRecord);
  add("arpcurrencyrecno", st.CurrencyRecord);
  add("arpmsicrecno", st.IndustryRecord);
  // The statements go out as one script. With no usable record there is nothing to run.
  if (!script.empty()) ExecDataSql(script);
}

}  // namespace tb
