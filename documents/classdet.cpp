/*
 * Shows one row of a shared query in read-only fields and lets a navigator move through that
 * query. Each navigator click reloads the fields from wherever the query then stands. The query is
 * looked up by name and not owned, so the form only attaches to it and lets go again on closing.
 */
#include "documents/classdet.h"

#include "app/data/queryregistry.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {

TfrmClassdet::TfrmClassdet() : TScreenForm("frmClassdet") {
  SetDialogFrame("Display Classification Data");
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{&edtCode, &edtName, &memFulldesc}) e->SetReadOnly(true);
  fields.Add("Code:", edtCode, "code").Width(TFieldWidth::Code);
  fields.Add("Name:", edtName, "name").Width(TFieldWidth::Units).Units(40);
  fields.Add("Description:", memFulldesc, "fulldesc").Width(TFieldWidth::Units).Units(40).Lines(6).KeepsBlanks();
  fields.Arrange();
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdClose.SetModalResult(TModalResult::Cancel);
  dbnList.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbnList, &cmdClose});
  dbnList.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadRow(); };
  AddCloseHandler([this] { dbnList.SetDataSource(nullptr); });
}

// Repeats the detaching for a form destroyed without being closed. The data source is declared
// after the navigator and so is destroyed before it, which would leave the navigator pointing at a
// dead object.
TfrmClassdet::~TfrmClassdet() { dbnList.SetDataSource(nullptr); }

void TfrmClassdet::FirstShow() {
  dtsList_.SetDataSet(FindSharedQuery("qryClassify"));
  dbnList.SetDataSource(&dtsList_);
  LoadRow();
  cmdClose.SetFocus();
}

void TfrmClassdet::LoadRow() {
  TTabraQuery* q = FindSharedQuery("qryClassify");
  // With no open query or no rows the fields keep what they last showed.
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  fields.Load([q](const std::string& column) { return q->FieldByName(column)->AsVariant(); });
}

}  // namespace tb::documents
