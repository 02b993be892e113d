/*
 * Shows the assets in a grid whose cost, depreciation and book value are computed by the list
 * query itself. The tag given to the constructor picks the title, the action codes and the row
 * filter together, so the two variants differ in nothing else in the list. The base form runs the
 * list and asks NewDetailForm for the form that edits a row.
 */
#include "maintenance/assetbrow.h"

#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "maintenance/assetdet.h"
#include "platform/db/field.h"
#include "platform/ui/fieldrows.h"

namespace tb::maintenance {
namespace {

bool OpeningTag(int32_t tag) { return tag == code::FixedAssetOpeningBalancesManage; }

// TfrmAssetdet::FirstShow compares its tag with these same codes to find its mode, so a code
// changed here must change there too.
TBrowseCodes CodesOf(bool opening) {
  if (opening)
    return {.Add = code::AssetsWithOpeningBalancesAdd,
            .Change = code::AssetsWithOpeningBalancesChange,
            .Display = code::AssetsWithOpeningBalancesDisplay};
  return {.Add = code::AssetsAdd, .Change = code::AssetsChange, .Display = code::AssetsDisplay};
}

// The left join keeps an asset whose category record matches no category; its catcode is then
// null. With pcost 1000, addcost 200, dpnbf 300 and dpncurr 100 the row shows tcost 1200, tdepn
// 400 and nbv 800.
std::string ListSql(bool opening) {
  return std::string("select a.record, a.code, a.sname, b.code as catcode, a.pdate, a.pcost+a.addcost as tcost, "
                     "a.dpnbf+a.dpncurr as tdepn, a.pcost+a.addcost-a.dpnbf-a.dpncurr as nbv, a.disposed from asset a left join assetcat b on "
                     "(a.catrecno=b.record) ") +
         (opening ? "where a.ob " : "") + "order by a.code";
}

}  // namespace

// The base is built before opening_, so its arguments work the variant out from the tag again
// instead of reading the member.
TfrmAssetbrow::TfrmAssetbrow(int32_t tag)
    : TBrowseForm("frmAssetbrow", OpeningTag(tag) ? "Fixed Asset Opening Balances" : "Fixed Assets",
                  CodesOf(OpeningTag(tag)), TBrowseList::Own(ListSql(OpeningTag(tag)))),
      opening_(OpeningTag(tag)) {
  SetTag(tag);
  const TFieldGrid g;
  // Each FieldName must match a column or alias of ListSql.
  SetListColumns({{.FieldName = "code", .Caption = "Code", .Width = g.CodeWidth},
                  {.FieldName = "sname", .Caption = "Description", .Width = 2 * g.FieldWidth},
                  {.FieldName = "catcode", .Caption = "Category", .Width = g.ShortWidth},
                  {.FieldName = "pdate", .Caption = "Purchased", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                   .Alignment = taCenter},
                  {.FieldName = "tcost", .Caption = "Cost", .Width = g.AmountWidth, .DisplayFormat = "#,##0.00",
                   .Alignment = taRightJustify},
                  {.FieldName = "tdepn", .Caption = "Depreciation", .Width = g.AmountWidth,
                   .DisplayFormat = "#,##0.00", .Alignment = taRightJustify},
                  {.FieldName = "nbv", .Caption = "Book Value", .Width = g.AmountWidth, .DisplayFormat = "#,##0.00",
                   .Alignment = taRightJustify},
                  {.FieldName = "disposed", .Caption = "D", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox}});
  LayOutList();
}

// The mode is not passed on, because the asset form takes it from its own tag; only the record
// goes to the constructor.
std::unique_ptr<TForm> TfrmAssetbrow::NewDetailForm(TEntryMode, int32_t key) {
  return TForm::Create<TfrmAssetdet>(key);
}

void RegisterAssetbrowScreen() {
  RegisterScreen("TfrmAssetbrow", [](int32_t tag) {
    auto form = TForm::Create<TfrmAssetbrow>(tag);
    form->ShowModal();
  });
}

}  // namespace tb::maintenance
