// The company imports of the import screen at their working size:
//
//   BM_Migration  the migration from the earlier product, before the rebuild, of a source of
//                 2,000 debtors and creditors, 10,000 invoices of three lines and 20,000 GL
//                 transactions of three lines, in its one engine transaction (goal: under 60 s).
//   BM_GiImport   a general-insurance file of 20,000 rows read into the working table and
//                 validated (goal: under 10 s).
//   BM_GiPost     the posting of those rows in one transaction (goal: under 20 s).
#include <benchmark/benchmark.h>

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/schema/shippedtables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "company/impgirules.h"
#include "company/impzkmig.h"
#include "engine/components/tabraquery.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

constexpr int kParties = 2000, kInvoices = 10000, kGlTransactions = 20000, kGiRows = 20000;

void Exec(const std::string& sql) {
  auto q = NewQuery();
  q->SetSQL({sql});
  q->ExecSQL();
}

// Many rows through one prepared statement in one transaction of the source's table.
void Fill(const std::string& sql, int count, const std::function<void(TTabraQuery&, int)>& bind) {
  auto q = NewQuery();
  q->SetSQL({sql});
  q->Prepare();
  // bind sees row numbers from 0, whereas the callers' record references start at 1, hence the 1 +
  // in their arithmetic.
  for (int i = 0; i < count; ++i) {
    bind(*q, i);
    q->ExecSQL();
  }
}

// Needs an open company, because prefer and stokdat are copied out of it; the other tables are
// created from column lists. Rows refer to each other by record number, so the order of the
// inserts is part of the data.
void WriteSource(const std::string& dir) {
  // A quoted full path puts a table into the source directory. A bare name, as in the from prefer
  // below, means the company's own table.
  const auto t = [&](const char* table) { return "\"" + dir + "/" + table + "\""; };
  for (const char* f : {"GICLASS.DAT", "TODOLIST.DAT"}) std::fclose(std::fopen((dir + "/" + f).c_str(), "w"));
  for (const char* table : {"area", "sp", "arptype", "indcode"})
    Exec(std::string("create table ") + t(table) + " (record autoinc, code varchar(10), name varchar(40), commrate float)");
  Exec("insert into " + t("area") + " (code, name) values ('SEL', 'Selangor')");
  Exec("create table " + t("mnpsmain") +
       " (record autoinc, name varchar(20), password varchar(10), access integer, override boolean)");
  Exec("insert into " + t("mnpsmain") + " (name, password, access, override) values ('BOSS', 'pw', 1, True)");
  std::string glcols = "record autoinc, glcode varchar(10), glname varchar(40), gltype varchar(2), finorder "
                       "integer, fincategory varchar(2), glcurr float, glcurr0 float, glast float, glast0 float";
  // Adds 72 columns, 24 for each stem: glcurr1 to glcurr24, then the same for glast and glb.
  for (const char* stem : {"glcurr", "glast", "glb"})
    for (int i = 1; i <= 24; ++i) glcols += std::string(", ") + stem + std::to_string(i) + " float";
  Exec("create table " + t("glac") + " (" + glcols + ", fadepnrecno integer, grprecno integer)");
  // The order fixes the record numbers used further down: SALES 1, BANK 2, DEBTORS 3, CREDITORS 4.
  // A new account belongs at the end.
  for (const char* row : {"'SALES', 'PL'", "'BANK', 'BS'", "'DEBTORS', 'DL'", "'CREDITORS', 'CL'"})
    Exec("insert into " + t("glac") + " (glcode, gltype) values (" + row + ")");
  // The star keeps the company's columns and the aliases add four of them again under a second
  // name, so the copy has both spellings. It also takes over the rows, so prefer must be filled
  // before this runs.
  Exec("select *, defsalesretn as defsalesreturn, defpurchasesretn as defpurchasesreturn, defbcharge as "
       "defbankcharge, defdiscrcv as defdiscreceived into " + t("prefer") + " from prefer");
  Exec("select code, nonstock, barcode, name, fulldesc, ums, baseprice, baseprice1, baseprice2, baseprice3, "
       "baseprice4, baseprice5, reorder, minimum, maximum, costmethod, stdcost, binno, supp1, supp2, packing into " +
       t("stokdat") + " from stokdat");
  // Debtors and creditors get the same codes, P0 to P1999, in separate tables. Their area record 1
  // is the SEL row inserted above.
  for (const char* p : {"ardata", "apdata"}) {
    Exec("create table " + t(p) +
         " (record autoinc, arpcode varchar(10), arpname varchar(40), arpadd1 varchar(5), arpadd2 varchar(5), arpadd3 "
         "varchar(5), arptel1 varchar(5), arptel2 varchar(5), arpfax varchar(5), arpcp varchar(5), arpterms integer, "
         "arpcredit integer, arpemail varchar(5), arpwebsite varchar(5), arpsp varchar(5), arpstmt boolean, arprmd "
         "boolean, arpstmtbyemail boolean, arparearecno integer, arpsprecno integer, arpmsicrecno integer)");
    Fill("insert into " + t(p) + " (arpcode, arpname, arparearecno) values (:c, 'Party', 1)", kParties,
         [](TTabraQuery& q, int i) { q.ParamByName("c")->SetAsString("P" + std::to_string(i)); });
  }
  // The tables are made for both sides, but only arinv and arinv2 receive rows; the creditors'
  // invoices and both ledgers stay empty.
  for (const char* p : {"ar", "ap"}) {
    Exec("create table " + t((std::string(p) + "inv").c_str()) +
         " (record autoinc, arprecno integer, tranno varchar(10), trandate date, ref varchar(20), amt float, glrecno "
         "integer, remarks varchar(20))");
    Exec("create table " + t((std::string(p) + "inv2").c_str()) +
         " (record autoinc, tranrecno integer, glrecno integer, amt float)");
    Exec("create table " + t((std::string(p) + "ledger").c_str()) +
         " (record autoinc, arprecno integer, trandate date, invref varchar(10), ref varchar(10), ckoref "
         "varchar(10), debit float, \"left\" float, trantype varchar(6), ob boolean)");
  }
  // 10,000 invoices over 2,000 debtors give each of them five. The amount of 300 is the sum of the
  // three lines of 100 written next, and account 3 is DEBTORS.
  Fill("insert into " + t("arinv") + " (arprecno, tranno, trandate, amt, glrecno) values (:p, :n, '2024-07-01', 300, 3)",
       kInvoices, [](TTabraQuery& q, int i) {
         q.ParamByName("p")->SetAsInteger(1 + i % kParties);
         q.ParamByName("n")->SetAsString("I" + std::to_string(i));
       });
  // Integer division groups the lines by three: rows 0 to 2 belong to invoice 1, rows 3 to 5 to
  // invoice 2, and row 29999 to invoice 10000.
  Fill("insert into " + t("arinv2") + " (tranrecno, glrecno, amt) values (:h, 1, 100)", 3 * kInvoices,
       [](TTabraQuery& q, int i) { q.ParamByName("h")->SetAsInteger(1 + i / 3); });
  Exec("create table " + t("gledger") +
       " (record autoinc, glcoderecno integer, trandate date, vref varchar(10), ckoref varchar(10), \"desc\" "
       "varchar(20), debit float, credit float, sdesc varchar(10), ob boolean)");
  Exec("create table " + t("gltran") +
       " (record autoinc, trantype varchar(3), trandate date, vref varchar(10), ckoref varchar(10), \"desc\" "
       "varchar(20), amt float, payee varchar(20), entrytype varchar(1))");
  Exec("create table " + t("gltran2") +
       " (record autoinc, gltranrecno integer, glcoderecno integer, \"desc\" varchar(20), debit float, credit float)");
  Exec("create table " + t("arpgl") +
       " (record autoinc, gltranrecno integer, arprecno integer, invref varchar(10), amt float, debtor boolean)");
  Fill("insert into " + t("gltran") +
           " (trantype, trandate, vref, \"desc\", amt, entrytype) values ('2', '2024-07-10', :n, 'Receipt', 100, 'N')",
       kGlTransactions, [](TTabraQuery& q, int i) { q.ParamByName("n")->SetAsString("OR" + std::to_string(i)); });
  // Each transaction balances: its first line debits BANK with 100 and the other two credit SALES
  // with 50 each, which agrees with the 100 in the header.
  Fill("insert into " + t("gltran2") + " (gltranrecno, glcoderecno, \"desc\", debit, credit) values (:h, :a, 'x', :d, :c)",
       3 * kGlTransactions, [](TTabraQuery& q, int i) {
         q.ParamByName("h")->SetAsInteger(1 + i / 3);
         q.ParamByName("a")->SetAsInteger(i % 3 == 0 ? 2 : 1);
         q.ParamByName("d")->SetAsFloat(i % 3 == 0 ? 100.0 : 0.0);
         q.ParamByName("c")->SetAsFloat(i % 3 == 0 ? 0.0 : 50.0);
       });
}

void WriteGiFile(const std::string& path) {
  // Names, types and lengths are parallel arrays, read by the same index. A column added to one
  // has to be added to all three, and to the count of 9 below.
  const char* names[] = {"date", "type", "amount", "debit_ac_no", "credit_ac_no", "receipt_no", "payment_part",
                         "description", "customer"};
  const char types[] = {pxfDate, pxfAlpha, pxfNumber, pxfAlpha, pxfAlpha, pxfAlpha, pxfAlpha, pxfAlpha, pxfAlpha};
  const int lens[] = {4, 10, 8, 10, 10, 10, 20, 100, 60};
  pxdoc_t* doc = PX_new();
  // calloc zeroes the members that the loop does not set.
  auto* fields = static_cast<pxfield_t*>(std::calloc(9, sizeof(pxfield_t)));
  for (int i = 0; i < 9; ++i) {
    fields[i].px_fname = strdup(names[i]);
    fields[i].px_ftype = types[i];
    fields[i].px_flen = lens[i];
  }
  PX_create_file(doc, fields, 9, path.c_str(), pxfFileTypNonIndexDB);
  // One record is the sum of the lengths: 4 + 10 + 8 + 10 + 10 + 10 + 20 + 100 + 60 = 232 bytes. A
  // changed length changes this size and moves the offsets of the fields after it.
  std::vector<char> data(232);
  for (int r = 0; r < kGiRows; ++r) {
    // The buffer serves all the rows, so it is cleared each time. Fields that are not written,
    // such as receipt_no and payment_part, stay zero bytes.
    std::fill(data.begin(), data.end(), 0);
    // The field stores a day count, so the serial day number is shifted to the file format's own
    // starting day.
    PX_put_data_long(doc, data.data(), 4, PX_GregorianToSdn(2024, 7, 31) - 1721425);
    // Offsets are the running sum of the lengths before a field: type starts at 4, amount at 4 +
    // 10 = 14, the debit account at 14 + 8 = 22 and the credit account at 32. Even rows are
    // payments and odd ones receipts, 10,000 of each.
    PX_put_data_alpha(doc, data.data() + 4, 10, const_cast<char*>(r % 2 ? "Receipt" : "Payment"));
    // Amounts run from 10.50 to 109.50 and repeat every hundred rows.
    PX_put_data_double(doc, data.data() + 14, 8, 10.5 + r % 100);
    PX_put_data_alpha(doc, data.data() + 22, 10, const_cast<char*>("BANK"));
    PX_put_data_alpha(doc, data.data() + 32, 10, const_cast<char*>("SALES"));
    PX_put_data_alpha(doc, data.data() + 82, 100, const_cast<char*>("Premium"));
    PX_put_record(doc, data.data());
  }
  PX_close(doc);
  PX_delete(doc);
}

void BM_Migration(benchmark::State& state) {
  bench::TBenchTables company([](const std::string& dir) { company::CreateShippedTables(dir); });
  // Has to come before WriteSource, which copies this row into the source's prefer table.
  Exec("insert into prefer (coname) values ('BENCH')");
  TTestTempDir source;
  WriteSource(source.Path());
  // Only the migration is timed. It fills the company, so a second iteration would meet the rows
  // of the first; the benchmark is therefore registered with a single one.
  for (auto _ : state) RunMigration(source.Path(), false);
  auto q = NewQuery();
  q->SetSQL({"select count(*) as n from salesdet"});
  q->Open();
  // Counted after the loop as a check on the result: the source holds 10,000 invoices of three
  // lines, 30,000 in all.
  state.counters["invoice_lines"] = q->FieldByName("n")->AsFloat();
}
BENCHMARK(BM_Migration)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Company and file directory are members, so both exist when the constructor body inserts rows and
// writes the file. The two accounts carry the codes that the file's rows name.
struct TGiCompany {
  TGiCompany() {
    Exec("insert into glac (glcode, gltype) values ('BANK', 'BS'); insert into glac (glcode, gltype) values ('SALES', "
         "'PL')");
    // The entry period covers all of 2024, and so the single date in the file, 31 July 2024.
    Exec("insert into prefer (entrydate1, entrydate2) values ('2024-01-01', '2024-12-31')");
    Exec("insert into batch (batchid, module) values ('GI', 'GT')");
    WriteGiFile(files.Path() + "/GI.DB");
  }
  bench::TBenchTables company;
  TTestTempDir files;
};

// Reading and validating are timed together, while the company and the file are made before the
// loop. The errors counter shows whether the rows passed, since a time measured over rejected rows
// would mean little.
void BM_GiImport(benchmark::State& state) {
  TGiCompany gi;
  for (auto _ : state) {
    ImportGiFile(gi.files.Path() + "/GI.DB");
    state.counters["errors"] = ValidateGiRows().Errors;
  }
}
BENCHMARK(BM_GiImport)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The steps go in the order import, validate, post, and only the posting falls inside the timed
// loop. One iteration is registered because the rows are imported once, ahead of it.
void BM_GiPost(benchmark::State& state) {
  TGiCompany gi;
  ImportGiFile(gi.files.Path() + "/GI.DB");
  ValidateGiRows();
  for (auto _ : state) state.counters["transactions"] = PostGiRows("G20240731", 1);
}
BENCHMARK(BM_GiPost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tb
