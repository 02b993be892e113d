// The bookkeeper of the scenario tests: a program started on a new company, driven through the
// main window's menus and the dialogs they open as a bookkeeper drives them (the chart, tax codes,
// batches, parties, a stock item, priced documents, receipts and payments applied automatically,
// stock adjustments, vouchers, the bank reconciliation, the audit of postings, the validation).
// Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/data/settings.h"
#include "app/services/access.h"
#include "documents/arpcode.h"
#include "documents/batch.h"
#include "documents/batchdet.h"
#include "documents/rctbrow.h"
#include "documents/rctdet.h"
#include "documents/rctdet2.h"
#include "documents/salesd2.h"
#include "documents/salesdet.h"
#include "documents/spbrow.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpglb.h"
#include "ledger/bankrec.h"
#include "ledger/drilldown.h"
#include "ledger/glcode.h"
#include "ledger/gltranb.h"
#include "ledger/gltrand.h"
#include "ledger/gltrand2.h"
#include "ledger/gltranlines.h"
#include "ledger/maingl.h"
#include "ledger/pbankrec.h"
#include "ledger/pvr.h"
#include "ledger/seleinv.h"
#include "ledger/taxdet.h"
#include "maintenance/rebuild.h"
#include "platform/db/field.h"
#include "platform/report/testing/reporttest.h"
#include "platform/ui/dbgrid.h"
#include "reports/repdlgr.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"
#include "stock/stockdet.h"

namespace tb::testing_books {

using documents::TfrmSalesd2;
using documents::TfrmSalesdet;

// What a command writes to its standard output.
using report::testing::RunTool;
inline std::string Capture(const std::string& command) { return RunTool(command); }

class TBookkeeperTest : public shell::TProgramTest {
 protected:
  // The main window's menu command of that name.
  void Menu(const std::string& item) {
    TMenuItem* m = Program().MainForm().MenuItem(item);
    ASSERT_NE(m, nullptr) << item;
    Ui().ClearMessages();
    m->Click();
    EXPECT_TRUE(Ui().AllAnswersUsed()) << item << ": a dialog did not open " << Messages();
  }
  // Into the field, its text replaced by what is typed, then Tab out of it (its check runs).
  void Enter(TCustomEdit& field, const std::string& text) {
    Ui().Focus(field);
    field.SelectAll();
    Ui().Type(field, text);
    Ui().Press(field, VK_TAB);
  }
  void Pick(TComboBox& box, const std::string& entry) {
    Ui().Focus(box);
    const auto& items = box.Items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == entry || items[i].starts_with(entry)) {
        box.UserSelect(static_cast<int>(i));
        Ui().Press(box, VK_TAB);
        return;
      }
    }
    std::string offered;
    for (const std::string& item : items) offered += "[" + item + "] ";
    ADD_FAILURE() << entry << " is not offered by " << box.Name() << ": " << offered;
  }
  // A look-up (F2) list: its grid's rows stand on the one whose field holds value, then OK.
  void PickInLookup(TForm& lookup, const std::string& field, const std::string& value) {
    auto* grid = dynamic_cast<TDBGrid*>(lookup.FindComponent("grdGrid"));
    auto* ok = dynamic_cast<TButton*>(lookup.FindComponent("cmdOK"));
    ASSERT_TRUE(grid != nullptr && ok != nullptr && grid->DataSet() != nullptr) << lookup.Name();
    ASSERT_TRUE(grid->DataSet()->Locate(field, Variant(value), {})) << lookup.Caption() << ": " << value;
    Ui().Click(*ok);
  }
  int64_t Cents(const std::string& sql, const TSqlArgs& args = {}) {
    const std::string v = Scalar(sql, args);
    return v.empty() ? 0 : static_cast<int64_t>(std::llround(std::stod(v) * 100));
  }
  std::string Messages() {
    std::string all;
    for (const std::string& m : Ui().MessageTexts()) all += "[" + m + "] ";
    return all;
  }

  // This installation has the GST module: the company's GST preference (on in a new company)
  // takes effect and the GST menu shows.
  void GstInstallation() {
    GstModuleOn = true;
    SettingsBlock[slot::GstOn] = Variant(true);
    Program().MainForm().MenuItem("mnuGst")->SetVisible(true);
  }

  // --- The steps, in the order a bookkeeper takes them -----------------------------------------

  // The chart: the sample replaces the first-use chart, and a GST account is added to it.
  void SampleChart() {
    Ui().OnModal("frmMaingl", [&](TForm& f) {
      auto& browse = static_cast<ledger::TfrmMaingl&>(f);
      ASSERT_TRUE(browse.cmdSample.Visible());
      Ui().Answer(TModalResult::Yes);
      Ui().Click(browse.cmdSample);
      Ui().OnModal("frmGlcode", [&](TForm& d) {
        auto& account = static_cast<ledger::TfrmGlcode&>(d);
        Enter(account.edtGlcode, "04500");
        Enter(account.edtGlname, "GST Control");
        Pick(account.cboGltype, "BS - ");
        Pick(account.cboFincategory, "CL ");
        ASSERT_TRUE(account.cmdOK.Enabled()) << Messages();
        Ui().Click(account.cmdOK);
        Ui().Click(account.cmdCancel);
      });
      Ui().Click(browse.cmdAdd);
      Ui().Click(browse.cmdClose);
    });
    Menu("mnuGlcode");
    EXPECT_EQ(Scalar("select count(*) from glac"), "117");
  }

  // Every tax code posts its GST to the GST account.
  void TaxCodes() {
    Ui().OnModal("frmSpbrow", [&](TForm& f) {
      auto& browse = static_cast<documents::TfrmSpbrow&>(f);
      std::vector<std::string> codes;
      TTabraQuery& list = browse.ListQuery();
      for (list.First(); !list.Eof(); list.Next()) codes.push_back(list.FieldByName("code")->AsString());
      for (const std::string& code : codes) {
        ASSERT_TRUE(list.Locate("code", Variant(code), {})) << code;
        Ui().OnModal("frmTaxdet", [&](TForm& d) {
          auto& tax = static_cast<ledger::TfrmTaxdet&>(d);
          Enter(tax.edtGlcode, "04500");
          ASSERT_TRUE(tax.cmdOK.Enabled()) << tax.edtGlcode.Hint();
          Ui().Click(tax.cmdOK);
        });
        Ui().Click(browse.cmdChange);
      }
      Ui().Click(browse.cmdClose);
    });
    Menu("mnuTaxcode");
    EXPECT_EQ(Scalar("select count(*) from taxcode a join glac b on (a.glrecno=b.record) "
                     "where b.glcode='04500'"),
              Scalar("select count(*) from taxcode"));
  }

  // A batch (batch_) for every module the entries use.
  void Batches(const std::vector<std::string>& modules = {"DI", "DC", "CI", "GT", "SA"}) {
    Ui().OnModal("frmBatch", [&](TForm& f) {
      auto& batches = static_cast<documents::TfrmBatch&>(f);
      for (const std::string& module : modules) {
        Pick(batches.cboModule, module);
        Ui().OnModal("frmBatchdet", [&](TForm& d) {
          auto& batch = static_cast<documents::TfrmBatchdet&>(d);
          Enter(batch.edtBatchid, batch_);
          Enter(batch.edtDescription, "The month's entries");
          for (auto [field, date] : {std::pair{&batch.datStartdate, batchFrom_}, {&batch.datEnddate, batchTo_}}) {
            if (date == 0) continue;
            Ui().Focus(*field);
            field->SetDate(date);
            Ui().Press(*field, VK_TAB);
          }
          ASSERT_TRUE(batch.cmdOK.Enabled()) << module << " " << Messages();
          Ui().Click(batch.cmdOK);
          Ui().Click(batch.cmdCancel);
        });
        Ui().Click(batches.cmdAdd);
      }
      Ui().Click(batches.cmdClose);
    });
    Menu("mnuBatch");
    EXPECT_EQ(Scalar("select count(*) from batch where batchid=:b", {{"b", Variant(batch_)}}),
              std::to_string(modules.size()));
  }

  // A debtor (menu mnuArdata) or a creditor (mnuApdata).
  // With terms, the party's credit terms in days.
  void Party(const std::string& menu, const std::string& code, const std::string& name,
             const std::string& terms = "") {
    Ui().OnModal("frmSpbrow", [&](TForm& f) {
      auto& browse = static_cast<documents::TfrmSpbrow&>(f);
      Ui().OnModal("frmArpcode", [&](TForm& d) {
        auto& party = static_cast<documents::TfrmArpcode&>(d);
        Enter(party.edtArpcode, code);
        Enter(party.edtArpname, name);
        Enter(party.edtArpadd1, "1 Jalan Ampang");
        Enter(party.edtArpadd2, "Taman Ampang");
        Enter(party.edtArpadd3, "Kuala Lumpur");
        Enter(party.edtArppostcode, "50450");
        Enter(party.edtArptel1, "+603-2345 6789");
        Enter(party.edtArpcp, "Ali");
        Enter(party.edtArpemail, "ali@syarikat.com.my");
        if (!terms.empty()) Enter(party.edtArpterms, terms);
        ASSERT_TRUE(party.cmdOK.Enabled()) << code << " " << party.InvalidFieldCount() << Messages();
        Ui().Click(party.cmdOK);
        Ui().Click(party.cmdCancel);
      });
      Ui().Click(browse.cmdAdd);
      Ui().Click(browse.cmdClose);
    });
    Menu(menu);
  }

  // The one stock item the month trades in.
  void StockItem() {
    Ui().OnModal("frmSpbrow", [&](TForm& f) {
      auto& browse = static_cast<documents::TfrmSpbrow&>(f);
      Ui().OnModal("frmStockdet", [&](TForm& d) {
        auto& item = static_cast<stock::TfrmStockdet&>(d);
        Enter(item.edtCode, "WIDGET");
        Enter(item.edtName, "Widget");
        Enter(item.edtBaseprice, "100");
        Enter(item.edtStdcost, "60");
        Enter(item.edtGstcode, "SR");
        Enter(item.edtPurtaxcode, "TX");
        Enter(item.edtSalecode, "07000");
        Enter(item.edtPurcode, "09050");
        ASSERT_TRUE(item.cmdOK.Enabled()) << item.InvalidFieldCount() << " " << Messages();
        Ui().Click(item.cmdOK);
        Ui().Click(item.cmdCancel);
      });
      Ui().Click(browse.cmdAdd);
      Ui().Click(browse.cmdClose);
    });
    Menu("mnuStock");
    EXPECT_EQ(Scalar("select count(*) from stokdat where code='WIDGET'"), "1");
  }

  // One priced document through its manager: the party, the number, and lines of the item
  // (quantity, and for a credit note the invoice it credits); the price and the tax code come
  // from the item.
  struct TLine {
    const char* Qty;
    const char* Price;    // "" keeps the price the item offers
    const char* Credits;  // a credit note's line: the invoice it credits
  };
  // The document's number: typed where the company lets the user choose it, else the one the
  // save assigned (read back from the kind's table).
  std::string Document(const std::string& menu, const std::string& table, const std::string& party,
                       const std::string& number, const std::vector<TLine>& lines,
                       const std::string& remarks = "") {
    Ui().OnModal("frmRctbrow", [&](TForm& f) {
      auto& manager = static_cast<documents::TfrmRctbrow&>(f);
      manager.SelectBatch(batch_);
      Ui().OnModal("frmSalesdet", [&](TForm& d) {
        auto& doc = static_cast<TfrmSalesdet&>(d);
        Enter(doc.edtArpcode, party);
        if (doc.edtInvno.Enabled()) Enter(doc.edtInvno, number);
        ASSERT_EQ(Messages(), "") << number;
        if (!remarks.empty()) {  // a note says why it is made
          Ui().Click(doc.chkRemarks);  // "Change" opens the remarks for typing
          Ui().Type(doc.memRemarks, remarks);
          Ui().Focus(doc.edtArpcode);
        }
        Ui().OnModal("frmSalesd2", [&](TForm& l) {
          auto& line = static_cast<TfrmSalesd2&>(l);
          for (const TLine& row : lines) {
            Enter(line.edtCode, "WIDGET");
            if (*row.Credits) {
              // The invoice credited, chosen by its look-up: its line is copied to the note.
              Ui().OnModal("frmHelpform", [&](TForm& h) { PickInLookup(h, "invno", row.Credits); });
              Ui().Click(line.cmdInv);
              EXPECT_EQ(line.edtInvno.Text(), row.Credits);
              EXPECT_NE(line.datInvdate.Date(), 0);
            }
            Enter(line.edtQty, row.Qty);
            if (*row.Price) Enter(line.edtUnitp, row.Price);
            ASSERT_TRUE(line.cmdOK.Enabled()) << number << " " << line.InvalidFieldCount() << Messages();
            Ui().Click(line.cmdOK);
          }
          Ui().Click(line.cmdCancel);
        });
        Ui().Click(doc.cmdAdd);
        ASSERT_TRUE(doc.cmdOK.Enabled()) << number << " " << doc.InvalidFieldCount() << Messages();
        Ui().Click(doc.cmdOK);
        Ui().Click(doc.cmdCancel);
      });
      Ui().Click(manager.cmdAdd);
      Ui().Click(manager.cmdClose);
    });
    Menu(menu);
    const std::string last = Scalar("select max(record) from " + table);
    return Scalar("select invno from " + table + " where record=:r", {{"r", Variant(std::stoi(last))}});
  }

  // A receipt from the debtor and a payment to the creditor, one after the other in the GL
  // transactions of the month's batch: the bank line, the control line, and the control line's
  // applications chosen by Auto Apply among the party's open invoices.
  struct TBankEntry {
    const char* Type;
    const char* Number;
    const char* Party;
    const char* Amount;
    bool Receipt;
  };
  void EnterBankEntry(ledger::TfrmGltrand& tran, const TBankEntry& e) {
    Pick(tran.cboTrantype, e.Type);
    if (tran.edtTranno.Enabled()) Enter(tran.edtTranno, e.Number);
    Enter(tran.edtDesc, e.Receipt ? "Received from debtor" : "Paid to creditor");
    const std::string control = e.Receipt ? "DL" : "CL";
    Ui().OnModal("frmGltrand2", [&](TForm& l) {
      auto& line = static_cast<ledger::TfrmGltrand2&>(l);
      Enter(line.edtGlcode, "03100");
      Enter(e.Receipt ? line.edtDebit : line.edtCredit, e.Amount);
      Ui().Click(line.cmdOK);
      Enter(line.edtGlcode, control);  // the balancing amount is offered
      Ui().Click(line.cmdOK);
      Ui().Click(line.cmdCancel);
    });
    Ui().Click(tran.cmdAdd);
    ASSERT_TRUE(ledger::GlLines().Locate("glcode", Variant(control), {}));
    Ui().OnModal("frmArpglb", [&](TForm& a) {
      auto& apps = static_cast<ledger::TfrmArpglb&>(a);
      Ui().OnModal("frmHelpform", [&](TForm& h) { PickInLookup(h, "arpcode", e.Party); });
      Ui().OnModal("frmSeleinv", [&](TForm& s) {
        auto& open = static_cast<ledger::TfrmSeleinv&>(s);
        Ui().Click(open.cmdAutoApply);
        Ui().Click(open.cmdOK);
      });
      Ui().Click(apps.cmdInvoices);
      Ui().Click(apps.cmdClose);
    });
    Ui().Click(tran.cmdApply);
    // A payment's voucher prints its bank line: the save marks the first credit line (PVC).
    if (!e.Receipt) ASSERT_TRUE(tran.grdGridGltran2.Columns()[0].Visible);
    ASSERT_TRUE(tran.cmdOK.Enabled()) << e.Number << " " << Messages();
    const std::string before = Scalar("select count(*) from gltran");
    Ui().ClearMessages();
    Ui().Click(tran.cmdOK);
    EXPECT_EQ(Scalar("select count(*) from gltran"), std::to_string(std::stoi(before) + 1))
        << e.Number << " not saved: " << tran.InvalidFieldCount() << " " << tran.edtTranno.Hint() << " "
        << tran.edtDesc.Hint() << Messages();
  }
  void BankEntries(const std::vector<TBankEntry>& entries) {
    Ui().OnModal("frmGltranb", [&](TForm& f) {
      auto& manager = static_cast<ledger::TfrmGltranb&>(f);
      manager.SelectBatch(batch_);
      Ui().OnModal("frmGltrand", [&](TForm& d) {
        auto& tran = static_cast<ledger::TfrmGltrand&>(d);
        for (const TBankEntry& e : entries) {
          EnterBankEntry(tran, e);
          if (HasFailure()) break;
        }
        Ui().Click(tran.cmdCancel);
      });
      Ui().Click(manager.cmdAdd);
      Ui().Click(manager.cmdClose);
    });
    Menu("mnuGltran");
  }

  // The month's payment voucher and receipt printed to PDF files from the GL transactions of the
  // batch (the manager's Print); the text of each file.
  std::vector<std::string> Vouchers(const std::string& payment, const std::string& receipt) {
    for (const char* t : {"repPvr.rtm", "repRct.rtm", "repRct2.rtm"}) {
      std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/" + t, DataDir() + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> texts;
    Ui().OnModal("frmGltranb", [&](TForm& f) {
      auto& manager = static_cast<ledger::TfrmGltranb&>(f);
      manager.SelectBatch(batch_);
      Ui().OnModal("frmPvr", [&](TForm& d) {
        auto& print = static_cast<ledger::TfrmPvr&>(d);
        for (const auto& [kind, number, file] :
             {std::tuple{&print.rdbPvvr, payment, "PV.PDF"}, {&print.rdbReceipt, receipt, "OR.PDF"}}) {
          const std::string pdf = DataDir() + "/" + file;
          Ui().Click(*kind);
          Enter(print.edtStarting, number);
          Enter(print.edtEnding, number);
          Ui().Click(print.rdbFile);
          Enter(print.edtFilename, pdf);
          ASSERT_TRUE(print.cmdOK.Enabled()) << number << " " << Messages();
          Ui().Click(print.cmdOK);
          EXPECT_TRUE(std::filesystem::exists(pdf)) << number << " " << Messages();
          texts.push_back(Capture("pdftotext -layout '" + pdf + "' -"));
        }
        print.Close();
      });
      Ui().Click(manager.cmdPrint);
      Ui().Click(manager.cmdClose);
    });
    Menu("mnuGltran");
    return texts;
  }

  // The audit of posted transactions, account by account of the general ledger: every row opens
  // its source (Display) on the transaction or document that posted it. Returns the rows opened.
  int Audit() {
    int opened = 0;
    const std::vector<std::string> accounts =
        Column("select distinct b.glcode from gledger a join glac b on (a.glrecno=b.record) order by 1", "glcode");
    Ui().OnModal("frmDrilldown", [&](TForm& f) {
      auto& audit = static_cast<ledger::TfrmDrilldown&>(f);
      for (const std::string& account : accounts) {
        Enter(audit.edtGlcode, account);
        TTabraQuery* rows = audit.Rows();
        ASSERT_TRUE(rows != nullptr && rows->Active()) << account;
        const int count = rows->RecordCount();
        EXPECT_EQ(std::to_string(count),
                  Scalar("select count(*) from gledger a join glac b on (a.glrecno=b.record) where b.glcode=:c",
                         {{"c", Variant(account)}}))
            << account;
        for (int row = 0; row < count; ++row) {
          audit.grdGrid.UserSelectRow(row);
          const std::string type = rows->FieldByName("trantype")->AsString();
          const std::string number = rows->FieldByName("tranno")->AsString();
          ASSERT_TRUE(audit.cmdDisplay.Enabled()) << account << " " << type << " " << number;
          const bool gl = type == "GLTRAN", adjustment = type.starts_with("STADJ");
          const std::string form = gl ? "frmGltrand" : adjustment ? "frmRctdet" : "frmSalesdet";
          Ui().OnModal(form, [&](TForm& d) {
            const char* field = gl || adjustment ? "edtTranno" : "edtInvno";
            auto* shown = dynamic_cast<TCustomEdit*>(d.FindComponent(field));
            EXPECT_TRUE(shown != nullptr && shown->Text() == number) << account << " " << type << " " << number;
            ++opened;
            d.Close();
          });
          Ui().Click(audit.cmdDisplay);
          EXPECT_TRUE(Ui().AllAnswersUsed()) << account << " " << type << " " << number << ": " << form
                                             << " did not open " << Messages();
        }
      }
      audit.Close();
    });
    Menu("mnuDrill");
    return opened;
  }

  // Widgets (two unless told) written off as damaged.
  void StockAdjustment(const std::string& number = "SA-001", const std::string& qty = "2") {
    Ui().OnModal("frmRctbrow", [&](TForm& f) {
      auto& manager = static_cast<documents::TfrmRctbrow&>(f);
      manager.SelectBatch(batch_);
      Ui().OnModal("frmRctdet", [&](TForm& d) {
        auto& adj = static_cast<documents::TfrmRctdet&>(d);
        Enter(adj.edtTranno, number);
        Enter(adj.edtArpcode, "Damaged in the store");
        Ui().OnModal("frmRctdet2", [&](TForm& l) {
          auto& line = static_cast<documents::TfrmRctdet2&>(l);
          Enter(line.edtInvno, "WIDGET");
          Ui().Click(line.rdbIsdecqty);
          Enter(line.edtInvamt, qty);
          Enter(line.edtDiscamt, "60");
          ASSERT_TRUE(line.cmdOK.Enabled()) << line.InvalidFieldCount() << Messages();
          Ui().Click(line.cmdOK);
          Ui().Click(line.cmdCancel);
        });
        Ui().Click(adj.cmdAdd);
        ASSERT_TRUE(adj.cmdOK.Enabled()) << adj.InvalidFieldCount() << Messages();
        Ui().Click(adj.cmdOK);
        Ui().Click(adj.cmdCancel);
      });
      Ui().Click(manager.cmdAdd);
      Ui().Click(manager.cmdClose);
    });
    Menu("mnuStkadj");
  }

  // The bank account reconciled for the month: the receipt has cleared, the payment not yet; the
  // statement printed to a PDF file.
  std::string BankReconciliation() {
    const std::string pdf = DataDir() + "/BANKREC.PDF";
    // The statement's layout, as the installation puts it beside the company's data.
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repBankr.rtm", DataDir() + "/repBankr.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    Ui().OnModal("frmBankrec", [&](TForm& f) {
      auto& rec = static_cast<ledger::TfrmBankrec&>(f);
      Enter(rec.edtBankcode, "03100");
      Ui().Click(rec.cmdOK);
      ASSERT_TRUE(rec.Extracted()) << Messages();
      TTabraQuery& rows = rec.WorkCopy();
      ASSERT_EQ(rows.RecordCount(), 2) << [&] {
        std::string all;
        for (const std::string& r : Column("select tranno||' '||trantype||' '||cast(trandate as char(10)) as x from gltran", "x")) all += r + "; ";
        for (const std::string& r : Column("select tranno||' '||cast(trandate as char(10))||' '||cast(debit as char(10))||' '||cast(credit as char(10))||' '||cast(glrecno as char(8)) as x from gledger", "x")) all += r + "; ";
        return all;
      }();
      int receiptRow = -1, row = 0;
      for (rows.First(); !rows.Eof(); rows.Next(), ++row) {
        if (rows.FieldByName("debit")->AsFloat() > 0) receiptRow = row;
      }
      ASSERT_GE(receiptRow, 0);
      rec.grdGrid.UserToggleCell(receiptRow, 5);
      Ui().OnModal("frmPbankrec", [&](TForm& p) {
        auto& print = static_cast<ledger::TfrmPbankrec&>(p);
        print.rdgOutput.SetItemIndex(2);
        Enter(print.edtFilename, pdf);
        Ui().Click(print.cmdOK);
        print.Close();
      });
      Ui().Click(rec.cmdPrint);
      rec.Close();
    });
    Menu("mnuBankrec");
    return pdf;
  }

  // A ledger report of the menu printed to a file, for the dates (0: the dialog's proposed
  // ones); the file's path.
  std::string PrintReport(const std::string& menu, const std::string& file, TDateTime from = 0, TDateTime to = 0) {
    const std::string pdf = DataDir() + "/" + file;
    Ui().OnModal("frmRepdlgr", [&](TForm& d) {
      auto& print = static_cast<TfrmRepdlgr&>(d);
      for (auto [field, date] : {std::pair{&print.datStarting, from}, {&print.datEnding, to}}) {
        if (date == 0 || !field->Visible() || !field->Enabled()) continue;
        Ui().Focus(*field);
        field->SetDate(date);
        Ui().Press(*field, VK_TAB);
      }
      Ui().Click(print.rdbFile);
      Enter(print.edtFilename, pdf);
      Ui().Click(print.cmdOK);
      print.Close();
    });
    Menu(menu);
    return pdf;
  }

  // The validation of the ledgers, as the maintenance menu runs it; its last log line.
  std::string Validation() {
    std::string last;
    Ui().OnModal("frmRebuild", [&](TForm& f) {
      auto& run = static_cast<maintenance::TfrmRebuild&>(f);
      ASSERT_TRUE(run.rdbValidate.Checked());
      Ui().Click(run.cmdOK);
      Ui().WaitForWorker(run.trdSub);
      const std::vector<std::string> lines = run.memLog.Lines();
      if (!lines.empty()) last = lines.back();
      for (const std::string& l : lines)
        if (l.find("Errors encountered") != std::string::npos || l.starts_with("<ERROR>")) ADD_FAILURE() << l;
      Ui().Click(run.cmdCancel);
    });
    Menu("mnuRebuild");
    return last;
  }

  // The batch every entry goes into, and its dates (none: the month of the program date).
  std::string batch_ = "MONTH";
  TDateTime batchFrom_ = 0, batchTo_ = 0;
};

}  // namespace tb::testing_books
