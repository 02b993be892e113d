/*
 * Builds the contains-search for one kind of document, runs it and passes the chosen row back to
 * the caller. The code in Tag picks the table through SearchStatement, and SearchPattern shapes
 * the typed text for the bound parameter. FirstShow makes the query, RunSearch fills and opens it,
 * and Select writes two settings slots before closing. The query feeds the grid through a data
 * source, and the grid is detached whenever that query is changed or closed.
 */
#include "documents/search.h"

#include "app/checks/dockinds.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

// Each branch returns the same four columns, record, invno, date and batchid, whatever the table
// calls its own, because the grid and Select read them by those names. The left join keeps a
// document whose batch row does not exist.
std::string SearchStatement(int32_t code) {
  if (code == code::GlTransactionsManage) {
    return "select a.record, a.tranno as invno, a.trandate as date, b.batchid from gltran a left join batch b on "
           "(a.batchrecno=b.record) where upper(a.tranno) like :cPattern order by a.tranno";
  }
  const TDocKindRow* kind = DocKindOfBrowseCode(code);
  if (kind != nullptr && kind->Id == TDocKindId::StockAdjustment) {
    return "select a.record, a.tranno as invno, a.date, b.batchid from stokadj a left join batch b on "
           "(a.batchrecno=b.record) where upper(a.tranno) like :cPattern order by a.tranno";
  }
  // Every other code reads the creditors' debit notes, as the managers without a search table do.
  const std::string table = kind != nullptr ? std::string(kind->SearchTable) : std::string("apdn");
  // Only the table name is joined into the text, and it comes from the kind's row or the literal
  // above; the user's text goes in through :cPattern.
  return "select a.record, a.invno, a.date, b.batchid from " + table +
         " a left join batch b on (a.batchrecno=b.record) where upper(a.invno) like :cPattern order by a.invno";
}

// The statement compares upper(number), so the pattern must be upper case too: "v00" becomes
// "%V00%" and matches "Inv0001".
std::string SearchPattern(const std::string& reference) { return "%" + UpperCase(reference) + "%"; }

TfrmSearch::TfrmSearch()
    : TScreenForm("frmSearch"),
      pnlSearch(this, "pnlSearch"),
      edtSearch(&pnlSearch, "edtSearch"),
      lblNotFound(&pnlSearch, "lblNotFound"),
      grdFound(&pnlSearch, "grdFound"),
      cmdOK(this, "cmdOK"),
      cmdSelect(this, "cmdSelect"),
      cmdCancel(this, "cmdCancel") {
  SetDialogFrame("Search For Transaction");
  SetKeyPreview(true);
  SetEnterAsTab(true);  // Enter moves on; the reference and the list take theirs first
  pnlSearch.SetBevelOuter(TBevelKind::None);
  fields_.Add("&Reference:", edtSearch).Width(TFieldWidth::Code);
  fields_.Add("", lblNotFound).At(0, 1).Place.Caption = TCaptionPlace::Own;
  fields_.Add("", grdFound).At(1, 0, 2).Lines(8).Place.Caption = TCaptionPlace::Own;
  fields_.Arrange();
  lblNotFound.SetCaption(SSearchNotFound);
  TFont notFound;
  notFound.Bold = true;
  notFound.Color = clRed;
  lblNotFound.SetFont(notFound);
  lblNotFound.SetVisible(false);
  const TFieldGrid g = fields_.Grid();
  grdFound.SetEditable(false);
  grdFound.SetColumns({{.FieldName = "invno", .Caption = "Tran. No.", .Width = g.CodeWidth + g.ShortWidth},
                       {.FieldName = "date", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                        .Alignment = taCenter},
                       {.FieldName = "batchid", .Caption = "Batch ID", .Width = g.CodeWidth}});
  cmdOK.SetCaption("&Search");
  cmdSelect.SetCaption("Se&lect");
  // Stays disabled until RunSearch finds a row, since Select has nothing to hand back before that.
  cmdSelect.SetEnabled(false);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&pnlSearch}, {&cmdOK, &cmdSelect, &cmdCancel});

  cmdOK.OnClick = [this](TUiComponent&) { RunSearch(); };
  cmdSelect.OnClick = [this](TUiComponent&) { Select(); };
  edtSearch.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      // Clearing the key uses up the Enter, so it does not also move the focus on.
      key = 0;
      RunSearch();
    }
  };
  grdFound.OnDblClick = [this](TUiComponent&) { Select(); };
  grdFound.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      key = 0;
      Select();
    }
  };
  AddCloseHandler([this] {
    grdFound.SetDataSource(nullptr);
    if (query_) query_->Close();
  });
}

TfrmSearch::~TfrmSearch() {
  // Members are destroyed in reverse order of declaration, so dtsFound_ and query_ go before
  // grdFound; both links are cut here first.
  grdFound.SetDataSource(nullptr);
  dtsFound_.SetDataSet(nullptr);
}

void TfrmSearch::FirstShow() {
  query_ = NewQuery();
  dtsFound_.SetDataSet(query_.get());
  edtSearch.SetFocus();
}

int TfrmSearch::RunSearch() {
  const std::string reference = Trim(edtSearch.Text());
  if (reference.empty() || !query_) return 0;
  // The grid is off the query while its statement is replaced and comes back once the new result
  // is open.
  grdFound.SetDataSource(nullptr);
  SetQuerySql(*query_, SearchStatement(static_cast<int32_t>(Tag())), {{"cPattern", Variant(SearchPattern(reference))}});
  query_->Open();
  grdFound.SetDataSource(&dtsFound_);
  const bool found = !query_->IsEmpty();
  lblNotFound.SetVisible(!found);
  cmdSelect.SetEnabled(found);
  if (found) {
    grdFound.SetFocus();
    return query_->RecordCount();
  }
  edtSearch.SetFocus();
  return 0;
}

void TfrmSearch::Select() {
  if (!query_ || !query_->Active() || query_->IsEmpty()) return;
  const int32_t record = query_->FieldByName("record")->AsInteger();
  // A record key must be positive; anything else leaves the slots unwritten and the dialog open.
  if (record <= 0) return;
  SettingsBlock[slot::SearchBatchId] = Variant(query_->FieldByName("batchid")->AsString());
  SettingsBlock[slot::SearchRecord] = Variant(record);
  SetModalResult(TModalResult::OK);
  Close();
}

}  // namespace tb::documents
