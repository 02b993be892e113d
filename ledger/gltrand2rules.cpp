/*
 * Holds the GST types of a transaction line as one table and decides, from plain values, whether
 * an amount, a tax code and a GST type may stand together. Each check returns the text of the
 * first rule broken, so the order of the tests decides which message the user sees. The type rules
 * and the tax-code check share one test for adjustment codes. LineNet reduces a line to a signed
 * amount, in the form ContraOf takes to find the balancing side.
 */
#include "ledger/gltrand2rules.h"

#include <stdexcept>

namespace tb::ledger {

namespace {

// The size is spelled out here and in the header. With a row too few the last element would be
// value-initialised, which makes a second Normal row with an empty button name.
constexpr std::array<TGstTypeRow, 12> kRows = {{
    {TGstLineType::Normal, "rdbNormal", "&Normal (No GST Amount Or Not One Of the Following Types For GST)", "", true},
    {TGstLineType::Bdrlf, "rdbBdrlf", "Bad De&bt Relief (Debtor)", "bdrlf", true},
    {TGstLineType::Bdrcv, "rdbBdrcv", "Bad Debt &Recovered (Debtor)", "bdrcv", true},
    {TGstLineType::Payos2cr, "rdbPayos2cr", "Repay O/S Amt. To Creditor", "payos2cr", true},
    {TGstLineType::Otinadj, "rdbOtinadj", "Other Input Tax Adjustment", "otinadj", true},
    {TGstLineType::Oscrinvmt6, "rdbOscrinvmt6", "O/S Purchase Inv. > 6 Months", "oscrinvmt6", true},
    {TGstLineType::Otoutadj, "rdbOtoutadj", "Other Output Tax Adjustment", "otoutadj", true},
    {TGstLineType::Dep4supply, "rdbDep4supply", "De&posit For Supply", "dep4supply", false},
    {TGstLineType::Impgoods, "rdbImpgoods", "&Imported Goods", "impgoods", false},
    {TGstLineType::Cga, "rdbCga", "C&apital Goods", "cga", false},
    {TGstLineType::Ntadj, "rdbNtadj", "N&on-Trade Adjustment", "ntadj", false},
    {TGstLineType::Mt6, "rdbMt6", "&6 Month Adjustment", "mt6", false},
}};

}  // namespace

const std::array<TGstTypeRow, 12>& GstTypeRows() { return kRows; }

const TGstTypeRow& GstTypeRow(TGstLineType type) {
  for (const TGstTypeRow& r : kRows) {
    if (r.Type == type) return r;
  }
  // Reached only by a value without a row, such as a type added to the enum but not to the table.
  // The function returns a reference, so there is no neutral row to hand back.
  throw std::logic_error("unknown GST line type");
}

bool IsAdjustmentTaxCode(std::string_view code) { return code == "AJP" || code == "AJS"; }

std::string TaxCodeMessage(double gst, const TTaxCodeFacts& tax) {
  // A blank code is settled before Found is read, so the other facts need not be filled in for it.
  if (tax.Code.empty()) return gst > 0 ? "Code cannot be blank" : "";
  if (!tax.Found) return "Code is not valid";
  if (!tax.AccountFound) return "GL code associated with tax code is not valid";
  // Adjustment codes end here whatever their rate: AJP at rate 0 with GST 3 passes, while ZR at
  // rate 0 with GST 1 is refused further down.
  if (IsAdjustmentTaxCode(tax.Code)) {
    return gst > 0 ? "" : "GST amount must be greater than 0.00 for an adjustment tax code";
  }
  if (tax.Rate > 0 && !(gst > 0)) return "GST amount must be greater than 0.00 when tax rate is more than 0.00";
  if (tax.Rate == 0 && gst != 0) return "GST amount must be 0.00 when tax rate is 0.00";
  return {};
}

std::string AmountMessage(double value) { return value < 0 ? SValueNegative : ""; }

std::string GstTypeRuleMessage(std::string_view taxCode, TGstLineType type, double debit, double credit, double gst) {
  if (taxCode.empty()) return {};
  const bool adjustment = IsAdjustmentTaxCode(taxCode);
  using T = TGstLineType;
  if (!adjustment && type != T::Normal) {
    return "You can only select a transaction type of normal for non-adjustment tax codes";
  }
  if (adjustment && type == T::Normal) {
    return "You must select a transaction type other than \"Normal\" for adjustment tax codes";
  }
  // The two rules above have left Normal to ordinary codes and the other types to AJP and AJS, so
  // from here on a type rule concerns an adjustment code.
  if (taxCode == "AJP" && (type == T::Bdrcv || type == T::Oscrinvmt6 || type == T::Otoutadj)) {
    return "The \"Bad Debt Recovered (Debtor)\", \"Outstanding Purchase Invoices More Than 6 Months\" and \"Other "
           "Output Tax Adjustments\" selections are not applicable for the AJP tax code";
  }
  if (taxCode == "AJS" && (type == T::Bdrlf || type == T::Payos2cr || type == T::Otinadj)) {
    return "The \"Bad Debt Relief (Debtor)\", \"Repayment Of Outstanding Amount To Creditor\" and \"Other Input Tax "
           "Adjustments\" selections are not applicable for the AJS tax code";
  }
  if (taxCode == "AJS" && debit > 0 && type != T::Otoutadj) {
    return "Only the \"Other Output Tax Adjustment\" type can be selected when debits are entered for AJS tax codes";
  }
  if (taxCode == "AJP" && credit > 0 && type != T::Otinadj) {
    return "Only the \"Other Input Tax Adjustment\" type can be selected when credits are entered for AJP tax codes";
  }
  // This holds for ordinary codes too. A side counts only when above 0: debit 5 with GST 6 is
  // refused, debit 6 with GST 6 passes.
  if ((debit > 0 && debit < gst) || (credit > 0 && credit < gst)) {
    return "The tax amount cannot be more than the transaction amount";
  }
  return {};
}

double LineNet(double debit, double credit, double gst) {
  // GST follows the sign of its side: credit 250 with GST 6 gives -256. With both sides filled it
  // cancels out: 100, 40 and 6 give 60.
  return debit + (debit > 0 ? gst : 0) - credit - (credit > 0 ? gst : 0);
}

TContra ContraOf(double net) {
  if (net < 0) return {-net, 0};
  if (net > 0) return {0, net};
  return {};
}

std::string LineCaption(std::string_view modeWord, bool expensePayment, bool assetTransaction, bool addingGl,
                        int count) {
  std::string caption(modeWord);
  // Expense payment wins when both flags are set.
  caption += expensePayment ? " Expense Claim Payment" : assetTransaction ? " Asset Transaction" : " GL Transaction";
  caption += " Details";
  if (addingGl) caption += " (Count: " + std::to_string(count) + ")";
  return caption;
}

}  // namespace tb::ledger
