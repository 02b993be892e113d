/*
 * Writes one stock item row and reports its record number. WriteStockItem first looks up who holds
 * the code, raises EDuplicateStockCode if that is another item, and only then binds one set of
 * values used by either the insert or the update. The look-up and the write must share the
 * caller's transaction over "stokdat"; otherwise another workstation could add the code between
 * them. `nonstock` and `valstkeinv` are computed here from the row, so callers cannot set them to
 * something that contradicts the code or the record numbers.
 */
#include "stock/stocksave.h"

#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "stock/stockdetrules.h"

namespace tb::stock {

// Carries the name of the form's code field along with the message, so the refusal can be shown on
// that field.
EDuplicateStockCode::EDuplicateStockCode() : ERefusal(SStockDuplicateCode, {"edtCode"}) {}

namespace {

// Returns all holders of the code and not just whether there is one, because an update has to tell
// the edited item from others. An empty result means the code is free.
std::vector<int32_t> RecordsWithCode(const std::string& code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from stokdat where code=:cCode and record>0 ", {{"cCode", Variant(code)}});
  q->Open();
  std::vector<int32_t> found;
  for (; !q->Eof(); q->Next()) found.push_back(q->FieldByName("record")->AsInteger());
  return found;
}

}  // namespace

// Built on the first call and kept, so the reference stays valid. The list, the insert and the
// update name the same columns separately; a column added to one has to be added to the others.
const std::vector<std::string>& StockItemSaveColumns() {
  static const std::vector<std::string> columns = {
      "code",     "nonstock",   "classifyrecno", "umstyperecno", "taxrecno",   "purtaxrecno", "barcode",
      "name",     "fulldesc",   "ums",           "baseprice",    "baseprice1", "baseprice2",  "baseprice3",
      "baseprice4", "baseprice5", "reorder",     "minimum",      "maximum",    "costmethod",  "stdcost",
      "binno",    "supp1recno", "supp2recno",    "packing",      "salerecno",  "purrecno",    "msrp",
      "iscsnc",   "catrecno",   "hide",          "valstkeinv"};
  return columns;
}

int32_t WriteStockItem(const TStockItemRow& item, bool adding, int32_t record) {
  // Only the duplicate message raises. A blank code gives a different message and is left to the
  // caller's own check. When adding, `record` plays no part, so 0 will do.
  if (StockCodeMessage(item.Code, adding, RecordsWithCode(item.Code), record) == SStockDuplicateCode)
    throw EDuplicateStockCode();
  // The names here must match the ":" parameters in both statements below. Prices[0] is
  // `baseprice` and Prices[1] to Prices[5] are the numbered level prices.
  TSqlArgs values = {
      {"cCode", Variant(item.Code)},
      {"lNonstock", Variant(IsNonStockCode(item.Code))},
      {"nClassifyrecno", Variant(item.Classifyrecno)},
      {"nUmstyperecno", Variant(item.Umstyperecno)},
      {"nTaxrecno", Variant(item.Taxrecno)},
      {"nPurtaxrecno", Variant(item.Purtaxrecno)},
      {"cBarcode", Variant(item.Barcode)},
      {"cName", Variant(item.Name)},
      SqlMemo("mFulldesc", item.Fulldesc),
      {"cUms", Variant(item.Ums)},
      {"nBaseprice", Variant(item.Prices[0])},
      {"nBaseprice1", Variant(item.Prices[1])},
      {"nBaseprice2", Variant(item.Prices[2])},
      {"nBaseprice3", Variant(item.Prices[3])},
      {"nBaseprice4", Variant(item.Prices[4])},
      {"nBaseprice5", Variant(item.Prices[5])},
      {"nReorder", Variant(item.Reorder)},
      {"nMinimum", Variant(item.Minimum)},
      {"nMaximum", Variant(item.Maximum)},
      {"cCostmethod", Variant(item.Costmethod)},
      {"nStdcost", Variant(item.Stdcost)},
      {"cBinno", Variant(item.Binno)},
      {"nSupp1recno", Variant(item.Supp1recno)},
      {"nSupp2recno", Variant(item.Supp2recno)},
      {"cPacking", Variant(item.Packing)},
      {"nSalerecno", Variant(item.Salerecno)},
      {"nPurrecno", Variant(item.Purrecno)},
      {"nMsrp", Variant(item.Msrp)},
      {"lIscsnc", Variant(item.Iscsnc)},
      {"nCatrecno", Variant(item.Catrecno)},
      {"lHide", Variant(item.Hide)},
      {"cValstkeinv", Variant(ValstkeinvOf(item.Classifyrecno, item.Umstyperecno))},
  };
  if (adding) {
    RunSql("insert into stokdat (code, nonstock, classifyrecno, umstyperecno, taxrecno, purtaxrecno, barcode, "
           "name, fulldesc, ums, baseprice, baseprice1, baseprice2, baseprice3, baseprice4, baseprice5, reorder, "
           "minimum, maximum, costmethod, stdcost, binno, supp1recno, supp2recno, packing, salerecno, purrecno, "
           "msrp, iscsnc, catrecno, hide, valstkeinv) values (:cCode, :lNonstock, :nClassifyrecno, "
           ":nUmstyperecno, :nTaxrecno, :nPurtaxrecno, :cBarcode, :cName, :mFulldesc, :cUms, :nBaseprice, "
           ":nBaseprice1, :nBaseprice2, :nBaseprice3, :nBaseprice4, :nBaseprice5, :nReorder, :nMinimum, "
           ":nMaximum, :cCostmethod, :nStdcost, :cBinno, :nSupp1recno, :nSupp2recno, :cPacking, :nSalerecno, "
           ":nPurrecno, :nMsrp, :lIscsnc, :nCatrecno, :lHide, :cValstkeinv) ",
           values);
    auto q = NewQuery();
    // Asks for the number the insert above just gave out, so nothing may be inserted into the
    // table in between. The table is named only to yield a row, and "top 1" keeps it to one.
    SetQuerySql(*q, "select lastautoinc('stokdat') as record from stokdat top 1 ");
    q->Open();
    return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
  }
  // Added only now because the insert, which has returned by this point, has no such parameter.
  values.emplace_back("nRecord", Variant(record));
  RunSql("update stokdat set code=:cCode, nonstock=:lNonstock, classifyrecno=:nClassifyrecno, "
         "umstyperecno=:nUmstyperecno, taxrecno=:nTaxrecno, purtaxrecno=:nPurtaxrecno, barcode=:cBarcode, "
         "name=:cName, fulldesc=:mFulldesc, ums=:cUms, baseprice=:nBaseprice, baseprice1=:nBaseprice1, "
         "baseprice2=:nBaseprice2, baseprice3=:nBaseprice3, baseprice4=:nBaseprice4, baseprice5=:nBaseprice5, "
         "reorder=:nReorder, minimum=:nMinimum, maximum=:nMaximum, costmethod=:cCostmethod, "
         "stdcost=:nStdcost, binno=:cBinno, supp1recno=:nSupp1recno, supp2recno=:nSupp2recno, "
         "packing=:cPacking, salerecno=:nSalerecno, purrecno=:nPurrecno, msrp=:nMsrp, iscsnc=:lIscsnc, "
         "catrecno=:nCatrecno, hide=:lHide, valstkeinv=:cValstkeinv where record=:nRecord ",
         values);
  return record;
}

}  // namespace tb::stock
