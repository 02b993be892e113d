/*
 * Fills two lists with the same salesman names and starts a job that moves price rows from the
 * first choice to the second. The comparison of the two names runs on every change of a list and
 * once more before the job, which then turns the names into record numbers.
 */
#include "documents/chgsp.h"

#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "documents/pricerules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

TfrmChgsp::TfrmChgsp() : TPriceBulkForm("frmChgsp", "Change Salesman", "&Change") {
  grpData.SetCaption("Salesmen");
  for (TComboBox* c : {&cboFrom, &cboTo}) {
    c->SetStyle(TComboStyle::DropDownList);
    // The pointer is captured by value because the loop variable is gone when the event fires; the
    // combo box it points to belongs to the form.
    c->OnChange = [this, c](TUiComponent&) { cboChange(*c); };
  }
  fields.Add("&From:", cboFrom).Units(30).Width(TFieldWidth::Units);
  fields.Add("&To:", cboTo).Units(30).Width(TFieldWidth::Units);
  LayOut({&grpData});
}

void TfrmChgsp::FirstShow() {
  std::vector<std::string> names;
  auto q = NewQuery();
  SetQuerySql(*q, "select name from sp order by name");
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) names.push_back(Trim(q->FieldByName("name")->AsString()));
  q->Close();
  std::string current;
  SetQuerySql(*q, "select name from sp where record=:nRecord", {{"nRecord", Variant(CurrentSalesman)}});
  q->Open();
  if (!q->Eof()) current = Trim(q->FieldByName("name")->AsString());
  q->Close();
  // Entry 0 stands when the current salesman is not in the list.
  int index = 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == current) index = static_cast<int>(i);
  for (TComboBox* c : {&cboFrom, &cboTo}) {
    c->SetItems(names);
    c->SetItemIndex(names.empty() ? -1 : index);
  }
  // Both lists now show the same entry, so this marks the second one at once as the one to change.
  cboChange(cboTo);
  SetFieldsChanged(false);
  cboFrom.SetFocus();
}

void TfrmChgsp::cboChange(TComboBox& left) {
  // Both marks are cleared first, since an earlier one may sit on the other list; then just the
  // list passed in is marked.
  MarkFieldValidity(cboFrom, "");
  MarkFieldValidity(cboTo, "");
  if (cboFrom.Text() == cboTo.Text()) MarkFieldValidity(left, SSameSalesman);
}

void TfrmChgsp::cmdOKClick() {
  const std::string from = cboFrom.Text(), to = cboTo.Text();
  if (from == to) return;
  RunJob("Changing...", [&] {
    const TSalesmanChange change =
        ChangePriceSalesman(FindRecordByCode(from, "sp", 1), FindRecordByCode(to, "sp", 1), from, to);
    return SalesmanChangeMessage(change);
  }, cboFrom);
}

}  // namespace tb::documents
