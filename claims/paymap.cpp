/*
 * Lists the payroll mappings, each joining an employee to an income or deduction code, and opens
 * the detail form for one of them. The query's column aliases tie the parts together: the list
 * columns and the delete log refer to them by name, so an alias cannot be changed alone.
 */
#include "claims/paymap.h"

#include "claims/paymapd.h"
#include "platform/ui/fieldrows.h"

namespace tb::claims {

// The left joins keep a mapping in the list even when its employee or code row is gone, with those
// columns null. "desc" is quoted because it is an SQL keyword.
TfrmPaymap::TfrmPaymap()
    : TBrowseForm("frmPaymap", "Manage Payroll Mapping Table",
                  {.Add = PaymapAdd, .Change = PaymapChange, .Display = PaymapDisplay, .Delete = PaymapDelete},
                  TBrowseList::Own("select a.record, b.eno as empcode, b.ename as empname, c.\"desc\" as iddesc, c.code as idcode "
                                   "from paymap a left join employee b on (a.emprecno=b.record) left join idcode c "
                                   "on (a.idrecno=c.record) order by empcode, idcode")) {
  SetTag(code::PayrollMappingTableManage);
  const TFieldGrid g;
  SetListColumns({{.FieldName = "empcode", .Caption = "Emp. Code", .Width = g.CodeWidth},
                  {.FieldName = "empname", .Caption = "Employee's Name", .Width = 2 * g.FieldWidth},
                  {.FieldName = "iddesc", .Caption = "Payroll Field", .Width = g.FieldWidth + g.CodeWidth}});
  SetDeleteRule({.Table = "paymap",
                 .Question = SDeletePayrollMapping,
                 .Refusal = "This payroll mapping record could not be deleted at this time. Please try again later.",
                 .LogModule = "Delete Payroll Mapping",
                 .LogField = "empcode"});
  cmdClose.SetCaption("Close");
  LayOutList();
}

std::unique_ptr<TForm> TfrmPaymap::NewDetailForm(TEntryMode, int32_t key) {
  auto form = TForm::Create<TfrmPaymapdet>();
  form->MappingRecord = key;
  // A plain pointer to the list's own query, not a copy, so the detail form must not use it once
  // that query is destroyed.
  form->BrowseList = &ListQuery();
  return form;
}

}  // namespace tb::claims
