/*
 * Makes the forms of the documents module available under their class names. Each name is tied to
 * a way of making the form, either a function that receives the tag or just the form's type. Three
 * forms need the tag while they are being constructed and so have a function of their own; the
 * rest are registered by type. The registration itself opens no window.
 */
#include "documents/documentsscreens.h"

#include "app/forms/screens.h"
#include "documents/areadet.h"
#include "documents/arpob.h"
#include "documents/arpobdet.h"
#include "documents/arpcode.h"
#include "documents/classdet.h"
#include "documents/clearsales.h"
#include "documents/batch.h"
#include "documents/batchdet.h"
#include "documents/bdebts.h"
#include "documents/bdebtsdet.h"
#include "documents/chgletter.h"
#include "documents/rctbrow.h"
#include "documents/rctdet.h"
#include "documents/rctdet2.h"
#include "documents/cashdr.h"
#include "documents/forex.h"
#include "documents/gstamt.h"
#include "documents/item2invb.h"
#include "documents/chgprice.h"
#include "documents/chgsp.h"
#include "documents/fastadd.h"
#include "documents/fastdele.h"
#include "documents/pricebrow.h"
#include "documents/pricechk.h"
#include "documents/pricedet.h"
#include "documents/salesd2.h"
#include "documents/salesdet.h"
#include "documents/sohlp.h"
#include "documents/search.h"
#include "documents/shipdet.h"
#include "documents/spbrow.h"
#include "documents/spdet.h"
#include "documents/srchbcode.h"
#include "documents/srchmsic.h"
#include "documents/stmtremarks.h"

namespace tb::documents {

// Has to run before one of these names is asked for. A new form that reads its tag in the
// constructor needs a function like the three here; for other forms the one-line registration is
// enough.
void RegisterDocumentScreens() {
  // The transaction manager takes its kind from the Tag when it is made.
  RegisterScreen("TfrmRctbrow", [](int32_t tag) {
    auto form = TForm::Create<TfrmRctbrow>(tag);
    // ShowModal returns once the form is closed, so the local handle keeps the form alive for as
    // long as it is on screen.
    form->ShowModal();
  });
  RegisterForm<TfrmRctdet>("TfrmRctdet");
  RegisterForm<TfrmRctdet2>("TfrmRctdet2");
  RegisterForm<TfrmBatch>("TfrmBatch");
  // Only the type is given, so no batch is named here, whereas a direct Create can be passed a
  // batch record.
  RegisterForm<TfrmBatchdet>("TfrmBatchdet");
  RegisterForm<TfrmSearch>("TfrmSearch");
  // The party form lays itself out for its side, so it is made with its Tag.
  RegisterScreen("TfrmArpcode", [](int32_t tag) {
    // A tag set after Create would come too late, because the layout is already built by then.
    auto form = TForm::Create<TfrmArpcode>(tag);
    form->ShowModal();
  });
  RegisterForm<TfrmShipdet>("TfrmShipdet");
  RegisterForm<TfrmSrchmsic>("TfrmSrchmsic");
  // The code-table browse configures its list from the Tag when it is made.
  RegisterScreen("TfrmSpbrow", [](int32_t tag) {
    // The tag is a constructor argument here too, so the list is configured before the form is
    // shown.
    auto form = TForm::Create<TfrmSpbrow>(tag);
    form->ShowModal();
  });
  RegisterForm<TfrmSpdet>("TfrmSpdet");
  RegisterForm<TfrmAreadet>("TfrmAreadet");
  RegisterForm<TfrmClassdet>("TfrmClassdet");
  RegisterForm<TfrmSrchbcode>("TfrmSrchbcode");
  RegisterForm<TfrmArpob>("TfrmArpob");
  RegisterForm<TfrmArpobdet>("TfrmArpobdet");
  RegisterForm<TfrmSalesdet>("TfrmSalesdet");
  RegisterForm<TfrmSalesd2>("TfrmSalesd2");
  RegisterForm<TfrmPricechk>("TfrmPricechk");
  RegisterForm<TfrmPricebrow>("TfrmPricebrow");
  RegisterForm<TfrmPricedet>("TfrmPricedet");
  RegisterForm<TfrmChgsp>("TfrmChgsp");
  RegisterForm<TfrmChgprice>("TfrmChgprice");
  RegisterForm<TfrmFastadd>("TfrmFastadd");
  RegisterForm<TfrmFastdele>("TfrmFastdele");
  RegisterForm<TfrmForex>("TfrmForex");
  RegisterForm<TfrmGstamt>("TfrmGstamt");
  RegisterForm<TfrmCashdr>("TfrmCashdr");
  RegisterForm<TfrmSohlp>("TfrmSohlp");
  RegisterForm<TfrmBdebts>("TfrmBdebts");
  RegisterForm<TfrmBdebtsdet>("TfrmBdebtsdet");
  // Opened by the ledger report dialog's Remarks and Change buttons.
  RegisterForm<TfrmStmtremarks>("TfrmStmtremarks");
  RegisterForm<TfrmChgLetter>("TfrmChgLetter");
  RegisterForm<TfrmItem2invb>("TfrmItem2invb");
  RegisterForm<TfrmClearsales>("TfrmClearsales");
}

}  // namespace tb::documents
