#include "app/data/dtaqry.h"

#include <cmath>
#include <stdexcept>

#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {

TdtaQry* dtaQry = nullptr;

namespace {

// How a detail follows its master's current row.
enum class TFollow : uint8_t {
  Reopen,  // closed, its parameters set to the source's `record`, opened
  Locate,  // when open, located on the source row's value (a plain locate, no options)
};

struct TDetailLink {
  std::string_view Masters;  // ";"-separated queries whose scroll runs the link
  std::string_view Source;   // the query whose current row is read (always of this module)
  bool DetailInBrowse;       // the detail is a query of TdtaQry3
  std::string_view Detail;
  TFollow How;
  // Reopen: the detail's parameters (";"-separated) given the source's `record`.
  // Locate: the detail's field located on the source's field of the same name.
  std::string_view Fields;
};

constexpr TDetailLink kDetailLinks[] = {
    {"qryDstmt;qryDageing", "qryDstmt", true, "qryStmtage", TFollow::Locate, "arprecno"},
    {"qryGltranlst", "qryGltranlst", false, "qryArpgl", TFollow::Reopen, "nGltranrecno"},
    {"qryCustlist", "qryCustlist", true, "qryArship", TFollow::Reopen, "nArprecno1;nArprecno2"},
    {"qryDetsales", "qryDetsales", false, "qryArcninv", TFollow::Reopen, "nSalerecno"},
};

std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string_view::npos) end = list.size();
    if (end > pos) names.emplace_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

// The columns of qryRemind, declared so that the calculated Daysleft can stand beside them.
struct TDeclaredField {
  std::string_view Name;
  TFieldType Type;
  int Size;
};
constexpr TDeclaredField kRemindFields[] = {
    {"catname", ftString, 30},   {"record", ftInteger, 0},    {"desc", ftString, 100},
    {"expdate", ftDate, 0},      {"grace", ftInteger, 0},     {"retain", ftBoolean, 0},
    {"amt", ftBCD, 2},           {"userrecno", ftInteger, 0}, {"foruserlist", ftMemo, 0},
    {"isdemo", ftBoolean, 0},    {"dodemo", ftString, 10},    {"createdby", ftString, 20},
};

bool DetailSyncOn() { return SettingsBlock[slot::DetailSyncOn].AsBoolean(); }

}  // namespace

TdtaQry::TdtaQry(TComponent* owner)
    : TQueryModule(owner, ReportQueryDefs(), BrowseQueryDefs()) {
  if (dtaQry != nullptr) throw std::logic_error("TdtaQry already exists");
  SetName("dtaQry");
  Query("qryDstmt").AfterScroll = [this](TDataSet& ds) { qryDstmtAfterScroll(ds); };
  Query("qryDageing").AfterScroll = [this](TDataSet& ds) { qryDstmtAfterScroll(ds); };
  Query("qryGltranlst").AfterScroll = [this](TDataSet& ds) { qryGltranlstAfterScroll(ds); };
  Query("qryCustlist").AfterScroll = [this](TDataSet& ds) { qryCustlistAfterScroll(ds); };
  Query("qryDetsales").AfterScroll = [this](TDataSet& ds) { qryDetsalesAfterScroll(ds); };
  TTabraQuery& salesdet = Query("qrySalesdet");
  salesdet.BeforeEdit = [this](TDataSet& ds) { qrySalesdetBeforeEdit(ds); };
  salesdet.BeforePost = [this](TDataSet& ds) { qrySalesdetBeforePost(ds); };
  Query("qryGltran").BeforePost = [this](TDataSet& ds) { qryGltranBeforePost(ds); };
  DeclareRemindFields();
  Query("qryRemind").OnCalcFields = [this](TDataSet& ds) { qryRemindCalcFields(ds); };
  dtaQry = this;
}

TdtaQry::~TdtaQry() {
  if (dtaQry == this) dtaQry = nullptr;
}

void TdtaQry::DeclareRemindFields() {
  TTabraQuery& remind = Query("qryRemind");
  for (const TDeclaredField& column : kRemindFields) {
    TFieldClass make = DefaultFieldClass(column.Type);
    TField* field = make(this);
    field->SetFieldName(std::string(column.Name));
    if (column.Size > 0) field->SetSize(column.Size);
    field->SetName(remind.Name() + std::string(column.Name));
    // The display conventions of the data modules' declared fields.
    if (auto* amount = dynamic_cast<TBCDField*>(field)) {
      amount->SetDisplayFormat("#,0.00;-#,0.00");
      amount->SetEditFormat("#0.00;-#0.00");
    } else if (auto* date = dynamic_cast<TDateField*>(field)) {
      date->SetDisplayFormat("dd/mm/yyyy");
    }
    field->SetDataSet(&remind);
  }
  auto* daysleft = new TIntegerField(this);
  daysleft->SetFieldName("Daysleft");
  daysleft->SetName(remind.Name() + "Daysleft");
  daysleft->SetCalculated(true);
  daysleft->SetDataSet(&remind);
}

// --- master and detail

void TdtaQry::FollowMaster(size_t link) {
  if (!DetailSyncOn()) return;
  const TDetailLink& row = kDetailLinks[link];
  TTabraQuery& source = Query(row.Source);
  TQueryModule* detailModule = row.DetailInBrowse ? static_cast<TQueryModule*>(dtaQry3) : this;
  if (detailModule == nullptr) return;  // the browse module is not (or no longer) there
  TTabraQuery& detail = detailModule->Query(row.Detail);
  if (row.How == TFollow::Locate) {
    if (!detail.Active()) return;
    const std::string field(row.Fields);
    detail.Locate(field, source.FieldByName(field)->AsVariant(), TLocateOptions{});
    return;
  }
  const int32_t record = source.FieldByName("record")->AsInteger();
  detail.Close();
  for (const std::string& param : SplitNames(row.Fields))
    detail.ParamByName(param)->SetAsInteger(record);
  detail.Open();
}

void TdtaQry::qryDstmtAfterScroll(TDataSet&) { FollowMaster(0); }
void TdtaQry::qryGltranlstAfterScroll(TDataSet&) { FollowMaster(1); }
void TdtaQry::qryCustlistAfterScroll(TDataSet&) { FollowMaster(2); }
void TdtaQry::qryDetsalesAfterScroll(TDataSet&) { FollowMaster(3); }

// --- fields and posts

void TdtaQry::qryRemindCalcFields(TDataSet& dataSet) {
  TField* expdate = dataSet.FieldByName("expdate");
  TField* daysleft = dataSet.FieldByName("Daysleft");
  if (expdate->IsNull()) {
    daysleft->Clear();
    return;
  }
  // Whole days, truncated toward zero: negative for a date already past.
  daysleft->SetAsInteger(static_cast<int32_t>(std::trunc(expdate->AsDateTime() - Date())));
}

void TdtaQry::qrySalesdetBeforeEdit(TDataSet& dataSet) {
  SettingsBlock[slot::SavedOrderRecord] = Variant(dataSet.FieldByName("ordrec")->AsInteger());
}

void TdtaQry::qrySalesdetBeforePost(TDataSet& dataSet) {
  TField* ordrec = dataSet.FieldByName("ordrec");
  if (ordrec->AsInteger() <= 0)
    ordrec->SetAsInteger(SettingsBlock[slot::SavedOrderRecord].AsInteger());
}

void TdtaQry::qryGltranBeforePost(TDataSet& dataSet) {
  if (!dataSet.FieldByName("pvcprint")->AsBoolean()) return;
  if (dataSet.FieldByName("credit")->AsFloat() > 0) return;
  ShowWarning(SPrintOptionDebit);
  if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
  Abort();
}

}  // namespace tb
