/*
 * Wires the edit-error and calculated-field handlers to the company tables and publishes the
 * finished module through dtaMod. The tables then call back into it as records are edited and rows
 * calculated: one edit-error handler serves the whole list in the constructor, while four tables
 * have a calculation of their own. The sales and consignment calculations depend on the shared
 * SettingsBlock, so its slots must be set before the rows are read. The warranty-claim and expense
 * calculations fetch their text from a second table instead.
 */
#include "app/data/dtamod.h"

#include <stdexcept>

#include "app/data/datasql.h"
#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratypes.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {

TdtaMod* dtaMod = nullptr;

namespace {

// The record was changed by another user since it was read.
constexpr int32_t kRecordChangedError = 8708;

// True while a rebuild runs or when the current transaction type is not tranType. With
// CurrentTranType "GT", the sales handler asks for "DI", gets true and returns without filling the
// browse name.
bool CalcFieldsOff(const char* tranType) {
  return SettingsBlock[slot::RebuildRunning].AsBoolean() ||
         SettingsBlock[slot::CurrentTranType].AsString() != tranType;
}

// The browse name: the cash customer's typed name, else the debtor's.
void FillBrowseName(TStringField& browse, const TStringField& typed, const TField& debtor) {
  const std::string name = typed.AsString();
  browse.SetAsString(!name.empty() ? name : debtor.AsString());
}

}  // namespace

TdtaMod::TdtaMod(TComponent* owner) : TComponent(owner) {
  // Thrown before anything is wired, so the existing instance and its pointer stay as they are.
  if (dtaMod != nullptr) throw std::logic_error("TdtaMod exists already");
  SetName("dtaMod");
  const auto editError = [this](TDataSet& ds, EDatabaseError& e, TDataAction& action) {
    tblSalesEditError(ds, e, action);
  };
  // A table outside this list, such as tblExpay, gets no edit-error handler here.
  for (TTabraTable* t : std::initializer_list<TTabraTable*>{
           &tblPrefer, &tblSales, &tblArledger, &tblApledger, &tblGlac, &tblGledger,
           &tblStokmove, &tblAledger, &tblQuote, &tblUserlog, &tblConsign, &tblCsnsale,
           &tblCsnsale2, &tblCsnretn, &tblCsnretn2, &tblCsncrct, &tblCsncrct2, &tblCsncret,
           &tblCsncret2, &tblReplist, &tblCsncsal, &tblCsncsal2, &tblStokcat, &tblEmailcnt}) {
    t->OnEditError = editError;
  }
  tblSales.OnCalcFields = [this](TDataSet& ds) { tblSalesCalcFields(ds); };
  tblConsign.OnCalcFields = [this](TDataSet& ds) { tblConsignCalcFields(ds); };
  tblWclaims.OnCalcFields = [this](TDataSet& ds) { tblWclaimsCalcFields(ds); };
  tblExpay.OnCalcFields = [this](TDataSet& ds) { tblExpayCalcFields(ds); };
  // Set last, so that an exception earlier in the constructor cannot leave dtaMod pointing at a
  // half-built module.
  dtaMod = this;
}

TdtaMod::~TdtaMod() {
  // Cleared before the tables close, so that code run by a close already finds dtaMod null.
  if (dtaMod == this) dtaMod = nullptr;
  CloseAll();
}

TTabraTable* TdtaMod::FindTable(std::string_view componentName) const {
  for (TTabraTable* t : TableList()) {
    if (SameText(t->Name(), componentName)) return t;
  }
  return nullptr;
}

void TdtaMod::CloseAll() {
  for (TTabraTable* t : TableList()) t->Close();
}

void TdtaMod::tblSalesEditError(TDataSet& dataSet, EDatabaseError& e, TDataAction& action) {
  // The pointer casts give null instead of throwing, so an error of another class falls through to
  // the plain message at the end.
  const auto* engineError = dynamic_cast<const ETabraEngineError*>(&e);
  auto* table = dynamic_cast<TTabraTable*>(&dataSet);
  if (engineError != nullptr && engineError->ErrorCode() == kRecordChangedError &&
      (table == nullptr || !table->RecordIsLocked())) {
    // The bookmarks tell whether the refresh stayed on the same record. If it moved to another
    // one, a retry would edit the wrong record, so only an equal pair retries.
    const TBookmark before = dataSet.GetBookmark();
    dataSet.Refresh();
    const TBookmark after = dataSet.GetBookmark();
    if (dataSet.CompareBookmarks(before, after) == 0) {
      action = daRetry;
    } else {
      MessageDlg(SRecordDeletedOrChanged, TMsgDlgType::Error, mbOK);
      action = daAbort;
    }
    return;
  }
  MessageDlg(e.what(), TMsgDlgType::Error, mbOK);
  action = daAbort;
}

void TdtaMod::tblSalesCalcFields(TDataSet&) {
  if (CalcFieldsOff("DI")) return;
  FillBrowseName(*tblSales.tblSalesArpnamebrow, *tblSales.tblSalescsarpname,
                 *tblSales.tblSalesArpname);
}

void TdtaMod::tblConsignCalcFields(TDataSet&) {
  if (CalcFieldsOff("DN")) return;
  FillBrowseName(*tblConsign.tblConsignArpnamebrow, *tblConsign.tblConsigncsarpname,
                 *tblConsign.tblConsignArpname);
}

void TdtaMod::tblWclaimsCalcFields(TDataSet&) {
  // While browsing, the one-line description is not assigned at all.
  const TDataSetState state = tblWclaims.State();
  if (state == dsEdit || state == dsInsert) {
    std::string text = StringReplace(tblWclaims.tblWclaimsdesc->AsString(), "\r\n", ";",
                                     rfReplaceAll);
    // Cut after the replacement, so each line break counts as one character towards the 50, not
    // two.
    if (text.size() > 50) text.resize(50);
    tblWclaims.tblWclaimsSdesc->SetAsString(text);
  }
  // The debtor of the claim's warranty, by key through tblArdata (opened for the look-up when
  // it is closed, and closed again).
  const Variant debtor = tblWclaims.tblWclaimsArprecno->AsVariant();
  // Stays empty when there is no debtor key or no match, and is assigned either way, so no earlier
  // name lingers.
  std::string name;
  if (!debtor.IsNullOrEmpty()) {
    const bool wasOpen = tblArdata.Active();
    if (!wasOpen) tblArdata.Open();
    const Variant found = tblArdata.Lookup("record", debtor, "arpname");
    if (!wasOpen) tblArdata.Close();
    if (!found.IsNullOrEmpty()) name = found.AsString();
  }
  tblWclaims.tblWclaimsArpname->SetAsString(name);
}

void TdtaMod::tblExpayCalcFields(TDataSet&) {
  // The source-document code of the GL transaction type, "??" when the type has none.
  auto type = OpenDataQuery("select srcdoc from gltype where typeno=:cTypeno",
                            {{"cTypeno", Variant(tblExpay.tblExpaytrantype->AsString())}});
  std::string code = type->IsEmpty() ? std::string() : type->FieldByName("srcdoc")->AsString();
  tblExpay.tblExpayTrantypedesc->SetAsString(code.empty() ? "??" : code);
}

}  // namespace tb
