// The price-table browse, the price entry form and the four bulk forms rendered by the Qt front
// end off-screen on a real company; each writes its screenshot (TB_SCREENSHOT_DIR) for a person
// to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "documents/chgprice.h"
#include "documents/chgsp.h"
#include "documents/fastadd.h"
#include "documents/fastdele.h"
#include "documents/pricebrow.h"
#include "documents/pricedet.h"
#include "documents/pricerules.h"
#include "documents/testing/partyworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

// Puts four price rows into the test company, so that the browse and the entry form have something
// to draw. The salesman AC is looked up and not inserted here, so the base fixture's company must
// hold it.
class PriceQtTest : public testing_documents::TPartyWorldTest {
 protected:
  void SetUp() override {
    TPartyWorldTest::SetUp();
    // The price table is emptied first, so the screenshots show the four rows below and no others.
    Run("delete from price; insert into ardata (arpcode, arpname) values ('D100', 'SYARIKAT MAJU JAYA SDN BHD'); "
        "insert into ardata (arpcode, arpname) values ('D200', 'KEDAI RUNCIT AH KOW'); "
        "insert into stokdat (code, name, ums) values ('A100', 'HEX BOLT M8', 'PCS'); "
        "insert into stokdat (code, name, ums) values ('B200', 'NUT M8', 'PCS')");
    const int32_t sp = Int("select record from sp where code='AC'");
    // Two debtors times two items under one salesman give four different triples. StorePriceRow
    // throws on a repeated one, so each pair may occur once.
    for (const char* d : {"D100", "D200"})
      for (const char* s : {"A100", "B200"}) {
        // A fresh row each time leaves Record at 0, which makes StorePriceRow insert and not
        // update.
        TPriceRow r;
        r.Triple = {Int("select record from ardata where arpcode=:c", {{"c", Variant(std::string(d))}}),
                    Int("select record from stokdat where code=:c", {{"c", Variant(std::string(s))}}), sp};
        r.Price = 12.5;
        r.Start = EncodeDate(2025, 1, 1);
        r.End = PriceEndDefault();
        StorePriceRow(r, "Add", "");
      }
    shots_.Start();
  }
  void TearDown() override {
    TPartyWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(PriceQtTest, TheBrowseAndTheEntryForm) {
  auto browse = TForm::Create<TfrmPricebrow>();
  browse->Show();
  shots_.Shot(*browse, "pricebrow");
  auto det = TForm::Create<TfrmPricedet>();
  // Tag and BrowseTriple must be set before Show, because FirstShow takes the mode and the row
  // from them.
  det->SetTag(1000810);
  det->BrowseTriple = {Int("select record from ardata where arpcode='D100'"),
                       Int("select record from stokdat where code='A100'"), Int("select record from sp where code='AC'")};
  det->Show();
  // Proves the whole way from record to name: the item's record gives the code A100, the code is
  // resolved again, and its name is read from stokdat.
  EXPECT_EQ(det->staName.Caption(), "HEX BOLT M8");
  shots_.Shot(*det, "pricedet_change");
  det->Close();
  browse->Close();
}

// Expects nothing of the contents: the forms only have to open, draw and close. Each is closed in
// its own block before the next is created.
TEST_F(PriceQtTest, TheBulkForms) {
  {
    auto f = TForm::Create<TfrmChgsp>();
    f->Show();
    shots_.Shot(*f, "chgsp");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmChgprice>();
    f->Show();
    shots_.Shot(*f, "chgprice");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmFastadd>();
    f->Show();
    shots_.Shot(*f, "fastadd");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmFastdele>();
    f->Show();
    shots_.Shot(*f, "fastdele");
    f->Close();
  }
}

}  // namespace
}  // namespace tb::documents
