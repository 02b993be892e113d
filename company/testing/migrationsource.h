// A source directory of the earlier product, written with the engine, for the tests of the
// migration: two areas (one debtor has none), salesmen, a chart in lower case with a
// depreciation link, two users, stock items NS and NS1 without a non-stock item, debtors'
// invoices (three lines; the same number for another debtor; one without lines), a creditor's
// invoice, GL opening rows, two GL transactions sharing a number with applications of both
// signs, and party opening rows. The standard layout also gets GICLASS.DAT and TODOLIST.DAT;
// the second layout names its columns as the customer's variant does.
//
// exec runs a statement on the company database (the source tables are named by their path in
// double quotes); the company's preferences row is copied as the source's.
#pragma once

#include <fstream>
#include <functional>
#include <string>

namespace tb::testing_company {

// Builds the source through SQL passed to exec, apart from two empty files. The rows refer to each
// other by literal record numbers, which rely on autoinc giving 1, 2, 3 in the order of the
// inserts. Adding or reordering an insert therefore changes what later rows point to. The
// directory must already exist, since the function only writes into it. variantB changes column
// names and leaves out the two empty files, while the inserted values stay the same.
inline void WriteMigrationSource(const std::string& dir, bool variantB,
                                 const std::function<void(const std::string& sql)>& exec) {
  const auto& Exec = exec;
  // Gives a table name as a quoted path: with dir "/tmp/src", T("area") is "/tmp/src/area" inside
  // double quotes. Without the quotes the slashes would not parse as part of a table name.
  const auto T = [&dir](const std::string& table) { return "\"" + dir + "/" + table + "\""; };
  const std::string& d = dir;
  // Only the presence and the names of these two files matter, as they are written empty. One name
  // is in upper case and the other in lower case, so on a case-sensitive file system an exact
  // search in a single case misses one of them.
  if (!variantB) {
    std::ofstream(d + "/GICLASS.DAT") << "";
    std::ofstream(d + "/todolist.dat") << "";
  }
  // Selangor becomes record 1 and Johor record 2; the first debtor below refers to Johor by that
  // number. The codes are in lower case, unlike the names.
  Exec("create table " + T("area") + " (record autoinc, code varchar(10), name varchar(40))");
  Exec("insert into " + T("area") + " (code, name) values ('sel', 'Selangor'); insert into " + T("area") +
       " (code, name) values ('jhr', 'Johor')");
  Exec("create table " + T("sp") + " (record autoinc, code varchar(10), name varchar(40), commrate float)");
  Exec("insert into " + T("sp") + " (code, name, commrate) values ('ali', 'Ali', 2)");
  Exec("create table " + T("arptype") + " (record autoinc, code varchar(10), name varchar(40))");
  Exec("insert into " + T("arptype") + " (code, name) values ('trd', 'Trade')");
  // Stays without rows, so a reader of the source meets an existing but empty table here.
  Exec("create table " + T("indcode") + " (record autoinc, code varchar(10), name varchar(40))");
  Exec("create table " + T("mnpsmain") +
       " (record autoinc, name varchar(20), password varchar(10), access integer, override boolean)");
  Exec("insert into " + T("mnpsmain") + " (name, password, access, override) values ('ALICE', 'secret', 1, True)");
  Exec("insert into " + T("mnpsmain") + " (name, password, access, override) values ('BOB', 'pw', 3, False)");
  std::string glcols = "record autoinc, glcode varchar(10), glname varchar(40), gltype varchar(2), finorder "
                       "integer, fincategory varchar(2), glcurr float, glcurr0 float, glast float, glast0 float";
  // Adds 72 columns, three runs of 24: glcurr1 to glcurr24, then the same for glast and glb. They
  // are left unset by the inserts below, so they read as null and not as zero.
  for (const char* stem : {"glcurr", "glast", "glb"})
    for (int i = 1; i <= 24; ++i) glcols += std::string(", ") + stem + std::to_string(i) + " float";
  Exec("create table " + T("glac") + " (" + glcols + ", fadepnrecno integer, grprecno integer)");
  // The order of this list fixes the record numbers used further down: Sales 1, Bank 2, Debtors 3,
  // Creditors 4, Purchases 5, Car 6, Car Depn 7, inptax 8. It is not sorted by code, so a number
  // taken from the code order would point to another account. Append new accounts at the end.
  const char* accounts[][3] = {{"300-000", "Sales", "PL"},    {"310-000", "Bank", "BS"},
                               {"400-000", "Debtors", "DL"},  {"500-000", "Creditors", "CL"},
                               {"200-000", "Purchases", "PL"}, {"150-000", "Car", "BS"},
                               {"150-010", "Car Depn", "BS"}, {"inptax", "Input", "BS"}};
  for (const auto& a : accounts)
    Exec("insert into " + T("glac") + " (glcode, glname, gltype, finorder, fincategory, glcurr, fadepnrecno) values ('" +
         a[0] + "', '" + a[1] + "', '" + a[2] + "', 1, 'CA', 0, 0)");
  // Record 7 is Car Depn, so Car now points to its depreciation account. The inserts gave the
  // accounts 0 in this column, which leaves this as the only link.
  Exec("update " + T("glac") + " set fadepnrecno=7 where glcode='150-000'");
  // Preferences: the company's own columns, default accounts under the layout's names.
  const std::string retn = variantB ? "defsalesretn" : "defsalesreturn";
  // The standard layout gets four extra columns, copies of the company's own under the names that
  // layout uses, next to the originals from "select *". The second layout keeps the company's
  // names alone, which is why retn must follow the same choice.
  Exec(std::string("select *") +
       (variantB ? "" : ", defsalesretn as defsalesreturn, defpurchasesretn as defpurchasesreturn, defbcharge as "
                        "defbankcharge, defdiscrcv as defdiscreceived") +
       " into " + T("prefer") + " from prefer");
  // The numbers are account records from the list above: 3 is Debtors, 1 is Sales for both sales
  // and returns, 2 is Bank for receiving and paying. There is no where clause, so the values go to
  // whatever rows were copied.
  Exec("update " + T("prefer") + " set coname='SOURCE CO', defdrctrl=3, defsales=1, " + retn +
       "=1, defrcvbank=2, defpaybank=2");
  // Stock: items NS and NS1, none non-stock.
  Exec("select code, nonstock, barcode, name, fulldesc, ums, baseprice, baseprice1, baseprice2, baseprice3, "
       "baseprice4, baseprice5, reorder, minimum, maximum, costmethod, stdcost, binno, supp1, supp2, packing into " +
       T("stokdat") + " from stokdat where code='~'");
  // One code is in lower case and the other in upper case, so a comparison that respects case
  // treats them differently. One code is also the beginning of the other, so a search by prefix
  // finds both.
  Exec("insert into " + T("stokdat") + " (code, nonstock, name) values ('ns', False, 'Item NS'); insert into " +
       T("stokdat") + " (code, nonstock, name) values ('NS1', False, 'Item NS1')");
  const std::string partyCols = "arpcode, arpname, arpadd1, arpadd2, arpadd3, arptel1, arptel2, arpfax, arpcp, "
                                "arpterms, arpcredit, arpemail, arpwebsite";
  Exec("create table " + T("ardata") +
       " (record autoinc, arpcode varchar(10), arpname varchar(40), arpadd1 varchar(5), arpadd2 varchar(5), arpadd3 "
       "varchar(5), arptel1 varchar(5), arptel2 varchar(5), arpfax varchar(5), arpcp varchar(5), arpterms integer, "
       "arpcredit integer, arpemail varchar(5), arpwebsite varchar(5), arpsp varchar(5), arpstmt boolean, arprmd "
       "boolean, arpstmtbyemail boolean, arparearecno integer, arpsprecno integer, arpmsicrecno integer)");
  // Area 2 is Johor and salesman 1 is Ali. This debtor becomes record 1, the number its invoices,
  // applications and ledger rows use.
  Exec("insert into " + T("ardata") + " (arpcode, arpname, arparearecno, arpsprecno) values ('d001', 'First', 2, 1)");
  // Zero stands for no area and no salesman, as autoinc numbers start at 1. A lookup by these
  // numbers finds no row and has to cope with that.
  Exec("insert into " + T("ardata") + " (arpcode, arpname, arparearecno, arpsprecno) values ('D002', 'Second', 0, 0)");
  Exec("create table " + T("apdata") +
       " (record autoinc, arpcode varchar(10), arpname varchar(40), arpadd1 varchar(5), arpadd2 varchar(5), arpadd3 "
       "varchar(5), arptel1 varchar(5), arptel2 varchar(5), arpfax varchar(5), arpcp varchar(5), arpterms integer, "
       "arpcredit integer, arpemail varchar(5), arpwebsite varchar(5))");
  Exec("insert into " + T("apdata") + " (arpcode, arpname) values ('c001', 'Supplier')");
  (void)partyCols;
  // The second layout's column is named by an SQL keyword, so the quotes are part of the string
  // and go into each statement that uses it.
  const std::string date = variantB ? "\"date\"" : "trandate";
  const std::string ref = variantB ? "addref" : "ref";
  // In the standard layout glrecno names the control account on the invoice header and the posting
  // account on its lines. In the second layout only the lines use that name, so the same column
  // name must be read together with its table.
  const std::string ctrl = variantB ? "ctrlrecno" : "glrecno";
  for (const char* p : {"ar", "ap"}) {
    Exec("create table " + T(std::string(p) + "inv") + " (record autoinc, arprecno integer, tranno varchar(10), " +
         date + " date, " + ref + " varchar(20), amt float, " + ctrl + " integer, remarks varchar(20))");
    Exec("create table " + T(std::string(p) + "inv2") + " (record autoinc, tranrecno integer, glrecno integer, amt float)");
  }
  const std::string inv = T("arinv");
  Exec("insert into " + inv + " (arprecno, tranno, " + date + ", " + ref + ", amt, " + ctrl +
       ", remarks) values (1, 'I001', '2024-07-01', 'PO1', 100, 3, 'r1')");  // three lines
  // Becomes record 2. The number I001 now belongs to two debtors, so an invoice is only identified
  // by its number together with arprecno, or by its record.
  Exec("insert into " + inv + " (arprecno, tranno, " + date + ", amt, " + ctrl +
       ") values (2, 'I001', '2024-07-02', 50, 3)");  // same number, other debtor
  Exec("insert into " + inv + " (arprecno, tranno, " + date + ", amt, " + ctrl +
       ") values (1, 'I002', '2024-07-03', 0, 3)");  // no lines
  // The lines are 30, 30 and 35, which add up to 95 against a header amount of 100. Two of them
  // are identical apart from their record number, so a reader that drops duplicates would lose
  // one.
  for (int amt : {30, 30, 35}) Exec("insert into " + T("arinv2") + " (tranrecno, glrecno, amt) values (1, 1, " + std::to_string(amt) + ")");
  Exec("insert into " + T("arinv2") + " (tranrecno, glrecno, amt) values (2, 1, 50)");
  Exec("insert into " + T("apinv") + " (arprecno, tranno, " + date + ", amt, " + ctrl +
       ") values (1, 'P001', '2024-07-05', 80, 4)");
  Exec("insert into " + T("apinv2") + " (tranrecno, glrecno, amt) values (1, 5, 80)");
  // These names overlap between tables in the second layout: addref is the reference on invoices
  // and the ckoref column here, and glrecno is the posting account here as on the invoice lines.
  const std::string vref = variantB ? "tranno" : "vref";
  const std::string cko = variantB ? "addref" : "ckoref";
  const std::string acc = variantB ? "glrecno" : "glcoderecno";
  Exec("create table " + T("gledger") + " (record autoinc, " + acc + " integer, trandate date, " + vref +
       " varchar(10), " + cko + " varchar(10), \"desc\" varchar(20), debit float, credit float, sdesc varchar(10), "
       "ob boolean)");
  // The two opening rows balance, 500 debit on Bank (record 2) and 500 credit on Car (record 6).
  // The third row has ob False and no counterpart, so including it by mistake puts the total out
  // by 10.
  Exec("insert into " + T("gledger") + " (" + acc + ", trandate, " + vref +
       ", \"desc\", debit, credit, ob) values (2, '2024-01-01', 'OB', 'Opening', 500, 0, True)");
  Exec("insert into " + T("gledger") + " (" + acc + ", trandate, " + vref +
       ", \"desc\", debit, credit, ob) values (6, '2024-01-01', 'OB', 'Opening', 0, 500, True)");
  Exec("insert into " + T("gledger") + " (" + acc + ", trandate, " + vref +
       ", \"desc\", debit, credit, ob) values (1, '2024-02-01', 'X', 'Posting', 0, 10, False)");
  Exec("create table " + T("gltran") + " (record autoinc, trantype varchar(3), trandate date, " + vref +
       " varchar(10), " + cko + " varchar(10), \"desc\" varchar(20), amt float, payee varchar(20), entrytype "
       "varchar(1))");
  Exec("create table " + T("gltran2") + " (record autoinc, gltranrecno integer, " + acc +
       " integer, \"desc\" varchar(20), debit float, credit float)");
  Exec("create table " + T("arpgl") +
       " (record autoinc, gltranrecno integer, arprecno integer, invref varchar(10), amt float, debtor boolean)");
  // Two receipts sharing a number; the second's lines come first in the file.
  for (int i = 0; i < 2; ++i)
    Exec("insert into " + T("gltran") + " (trantype, trandate, " + vref +
         ", \"desc\", amt, entrytype) values ('2', '2024-07-10', 'OR1', 'Receipt', 40, 'N')");
  // Both receipts are numbered OR1, so only gltranrecno ties a line to its receipt. The first
  // receipt's lines are 40 and the second's are 15, which shows at once when lines were joined by
  // number or by file order.
  Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (2, 2, 'b', 15, 0)");
  Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (1, 2, 'b', 40, 0)");
  Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (1, 3, 'd', 0, 40)");
  Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (2, 3, 'd', 0, 15)");
  // Both applications belong to receipt 1 and debtor 1. I001 takes -40 and I002 takes 5, so the
  // sign must be kept. As debtor 2 also has an I001, the invoice has to be found with arprecno as
  // well.
  Exec("insert into " + T("arpgl") + " (gltranrecno, arprecno, invref, amt, debtor) values (1, 1, 'I001', -40, True)");
  Exec("insert into " + T("arpgl") + " (gltranrecno, arprecno, invref, amt, debtor) values (1, 1, 'I002', 5, True)");
  for (const char* p : {"arledger", "apledger"}) {
    Exec("create table " + T(p) +
         " (record autoinc, arprecno integer, trandate date, invref varchar(10), ref varchar(10), ckoref "
         "varchar(10), debit float, \"left\" float, trantype varchar(6), ob boolean)");
    // Party 1 is d001 in arledger and c001 in apledger. The opening row of 70 and the later row of
    // 10 differ in the ob flag, which separates what counts as an opening item. The quotes around
    // left are needed because it is an SQL keyword.
    Exec("insert into " + T(p) + " (arprecno, trandate, invref, debit, \"left\", trantype, ob) values (1, "
         "'2024-01-01', 'OLD1', 70, 70, 'INV', True)");
    Exec("insert into " + T(p) + " (arprecno, trandate, invref, debit, \"left\", trantype, ob) values (1, "
         "'2024-02-01', 'NEW1', 10, 10, 'INV', False)");
  }
}

}  // namespace tb::testing_company
