// TdtaMod: the table data module. One table component, with its data source, for nearly every
// company table, each with persistent typed fields, plus the shared handlers that settle lock
// conflicts on edit and fill the calculated fields.
//
// The components are generated at build time from the company schema (tools/gen_dtamod.cpp
// writes dtamod_tables.h/.cpp into the build tree), so each is a class of its own whose fields
// are typed members named after the component and the column:
//
//   dtaMod->tblSales.tblSalesinvno->AsString()        // TStringField*, column sales.invno
//   dtaMod->tblPrefer.tblPreferdecplaces->AsInteger() // TIntegerField*
//   dtaMod->dtsSales                                  // TDataSource over tblSales
//
// A renamed or dropped column therefore breaks the build of the screen that uses it. Look-up
// and calculated fields are members too (tblSales.tblSalesArpname, tblSales.tblSalesArpnamebrow).
// Amount fields display "#,0.00;-#,0.00" and edit "#0.00;-#0.00"; four-decimal fields the same
// with four decimals; dates display "dd/mm/yyyy".
//
// Every component is on session "Default" and database "MyData", except tblColist, which is on
// "MyPrgdir" (the company list lives in the program directory). No table is open until
// OpenTables (opentables.h) or a form opens it. Forms never create or free these components.
// Reached through the program-wide pointer `dtaMod`, which the constructor sets and the
// destructor clears; only one instance may exist at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/data/dtamod_tables.h"  // generated
#include "engine/components/tabratable.h"
#include "platform/db/classes.h"
#include "platform/db/dataset.h"

namespace tb {

// The message of an edit refused because another workstation deleted the record (or changed
// its key) since it was read.
inline constexpr const char* SRecordDeletedOrChanged =
    "That record has been deleted or its ID changed";

class TdtaMod : public TComponent, public TdtaModTables {
 public:
  explicit TdtaMod(TComponent* owner = nullptr);
  ~TdtaMod() override;
  TdtaMod(const TdtaMod&) = delete;
  TdtaMod& operator=(const TdtaMod&) = delete;
  std::string ClassName() const override { return "TdtaMod"; }

  // A table component by its component name ("tblSales"; case-insensitive); null when none.
  TTabraTable* FindTable(std::string_view componentName) const;
  // Every table component, in the module's order.
  const std::vector<TTabraTable*>& Tables() const { return TableList(); }
  // Closes every table component of the module.
  void CloseAll();

  // --- Handlers (wired to their components by the constructor) ---
  // Edit refused: an 8708 (record changed by another user) on a record this component has not
  // locked itself refreshes and retries when the record is still there, else tells the user
  // SRecordDeletedOrChanged and abandons the edit; any other error shows its own message and
  // abandons the edit.
  void tblSalesEditError(TDataSet& dataSet, EDatabaseError& e, TDataAction& action);
  void tblSalesCalcFields(TDataSet& dataSet);
  void tblConsignCalcFields(TDataSet& dataSet);
  void tblWclaimsCalcFields(TDataSet& dataSet);
  void tblExpayCalcFields(TDataSet& dataSet);
};

// The instance while one exists, else null.
extern TdtaMod* dtaMod;

}  // namespace tb
