#include "reports/repsel.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tb {

namespace {

template <class Codes>
bool InList(int code, const Codes& codes) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}
bool In(int code, std::initializer_list<int> codes) { return InList(code, codes); }

// Documents: the range is the document chosen in its browse.
constexpr int kDocuments[] = {1000945, 1002035, 2002035, 1003040, 1004040, 2002240,
                              1002250, 2000240, 2000340, 2001037, 2012045};
// The six document kinds that may go out by e-mail.
constexpr int kEmailDocuments[] = {1000945, 1002035, 1003040, 1004040, 2002035, 2002240};
constexpr int kSalesAnalyses[] = {4000000, 4000005, 4000010, 4000015,
                                  4000020, 4000025, 4000035};

// Number range, order box and date range of one or more codes.
struct TRangeRow {
  std::vector<int> Codes;
  const char* Numbers;  // null: hidden
  const char* Order;    // null: no order boxes
  const char* Dates;    // null: hidden
};

constexpr const char* kTranNos = "Transaction Numbers (Press F2 To Select)";
constexpr const char* kTranOrder = "Order By Transaction N&umber";

const std::vector<TRangeRow>& RangeRows() {
  static const std::vector<TRangeRow> rows = {
      // Document lists.
      {{1000975, 2001035, 2012040},
       "Invoice Numbers (Press F2 To Select)",
       "&Order By Invoice N&umber",
       "Invoice Dates"},
      {{1003035, 2002335},
       "Credit Note Numbers (Press F2 To Select)",
       "Order By Credit Note N&umber",
       "Credit Note Dates"},
      {{1004035, 2002235},
       "Debit Note Numbers (Press F2 To Select)",
       "Order By Debit Note N&umber",
       "Debit Note Dates"},
      {{1002030},
       "Quotation Numbers (Press F2 To Select)",
       "Order By &Quotation Number",
       "Quotation Dates"},
      {{2002030},
       "Purchase Order Numbers (Press F2 To Select)",
       "Order By P/Order Number",
       "Purchase Order Dates"},
      {{1002245},
       "Consignment Numbers (Press F2 To Select)",
       "Order By Consignment Number",
       "Consignment Dates"},
      {{1001735, 1001835, 2008045, 2022040, 2004320}, kTranNos, kTranOrder, "Transaction Dates"},
      {{2002135}, kTranNos, kTranOrder, "Payment Dates"},
      {{1002340, 2000235},
       "CSN Sales Numbers (Press F2 To Select)",
       "Order By CSN Sales Number",
       "CSN Sales Dates"},
      {{1002435, 2000335},
       "CSN Return Numbers (Press F2 To Select)",
       "Order By CSN Return Number",
       "CSN Return Dates"},
      {{2000135},
       "CSN Receipt Numbers (Press F2 To Select)",
       "Order By CSN Receipt Number",
       "CSN Receipt Dates"},
      // Documents (dates hidden).
      {{1003040}, "C/Note Numbers (Press F2 To Select)", nullptr, nullptr},
      {{1004040, 2002240}, "D/Note Numbers (Press F2 To Select)", nullptr, nullptr},
      {{1002035}, "Quotation Numbers (Press F2 To Select)", nullptr, nullptr},
      {{2002035}, "Purchase Order Numbers (Press F2 To Select)", nullptr, nullptr},
      {{1002250}, "Consignment Numbers (Press F2 To Select)", nullptr, nullptr},
      {{2000240}, "CSN Sale Numbers (Press F2 To Select)", nullptr, nullptr},
      {{2000340}, "CSN Return Numbers (Press F2 To Select)", nullptr, nullptr},
      {{1000945, 2001037, 2012045}, "Invoice Numbers (Press F2 To Select)", nullptr, nullptr},
      // Lists and analyses.
      {{4000000}, "Debtor Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000005}, "Stock Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000010}, "State Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000020}, "Salesmen Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000025}, "MSIC Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000035}, "Payment Modes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000015, 4000003}, nullptr, nullptr, "Invoice Dates"},
      {{4000030}, "Credit Card Type Codes (Press F2 To Select)", nullptr, "Invoice Dates"},
      {{4000055, 4001105, 4001110, 4001125}, "Stock Codes (Press F2 To Select)", nullptr, nullptr},
      {{4001130}, nullptr, nullptr, "Expiry Dates"},
      {{4001050}, "Asset Codes (Press F2 To Select)", nullptr, "Purchase Dates"},
      {{4001052}, "Asset Codes (Press F2 To Select)", nullptr, nullptr},
      {{4001054}, "Asset Codes (Press F2 To Select)", nullptr, "Disposal Dates"},
      {{4000045}, "Debtor Codes (Press F2 To Select)", nullptr, "Applicable Dates"},
      {{4000050, 1002275}, "Debtor Codes (Press F2 To Select)", nullptr, nullptr},
      {{4001030, 2000365}, "Creditor Codes (Press F2 To Select)", nullptr, nullptr},
      {{1002125, 1002130}, "Debtor Codes (F2 To Select)", nullptr, "Date Range"},
      {{2003055}, "Bank Codes (F2 To Select)", nullptr, "Cheque Dates"},
      {{2003060}, "Bank Codes (F2 To Select)", nullptr, nullptr},
      {{2005023}, "Employee Codes (F2 To Select)", nullptr, nullptr},
      {{2008535}, nullptr, nullptr, "Fiscal Period"},
      {{6000015}, "User Names (Press F2 To Select)", nullptr, "Logged Dates"},
      {{4000925}, "Asset Codes With CGA (F2 To Select)", nullptr, "Interval Period"},
      {{4000800, 4000805, 4000810, 4000815, 4000830, 4000840, 4000845},
       nullptr,
       nullptr,
       "Taxable Period"},
      {{4000820}, nullptr, nullptr, "Tax Dates"},
      {{4000825}, "Tax Analysis Codes (F2 To Select)", nullptr, "Taxable Period"},
      {{4000860, 4000865}, "Tax Codes (F2 To Select)", nullptr, "Date Range"},
      {{4000870}, nullptr, nullptr, "Date Range"},
  };
  return rows;
}

void ApplyRanges(int code, TSelectionLayout& l) {
  for (const TRangeRow& row : RangeRows()) {
    if (!InList(code, row.Codes)) continue;
    l.Numbers = row.Numbers ? std::optional<std::string>(row.Numbers) : std::nullopt;
    l.OrderBox = row.Order ? std::optional<std::string>(row.Order) : std::nullopt;
    l.Dates = row.Dates ? std::optional<std::string>(row.Dates) : std::nullopt;
    return;
  }
}

// The criteria group of the documents: the first box is "Deliver&y Order" on invoices (hidden
// elsewhere, where it starts ticked but for quotations and purchase orders); "Ta&x Format"
// follows GST and shows only while the GST module and GST are on.
void ApplyDocumentCriteria(int code, const TSelectionState& s, TSelectionLayout& l) {
  const bool fromConsignment = code == 1000945 && s.TranType == "CSNS";
  const bool invoices = code == 1000945 && !fromConsignment;
  l.Boxes[0] = {"Deliver&y Order", !(invoices || code == 1002035 || code == 2002035), invoices};
  const bool taxShown =
      (invoices && s.GstOn) ||
      (In(code, {1000945, 1002035, 2002035, 1003040, 1004040, 2002240}) && !invoices &&
       s.GstModuleOn && s.GstOn);
  l.Boxes[1] = {"Ta&x Format", s.GstOn, taxShown};
  l.Criteria = l.Boxes[0].Shown || l.Boxes[1].Shown;
}

void ApplyCriteria(int code, TSelectionLayout& l) {
  auto first = [&](const char* caption, bool checked) {
    l.Criteria = true;
    l.Boxes[0] = {caption, checked, true};
  };
  if (InList(code, kSalesAnalyses)) {
    first("Summar&y Report", true);
    l.Boxes[1] = {"Order By Asc. A&mount", true, true};
    l.Boxes[2] = {code == 4000015 ? "Order &By Date" : "Order &By Code", false, true};
  } else if (In(code, {1000975, 1003035, 1004035, 2001035, 2002235, 2002335, 4001050})) {
    first("Summar&y Report", true);
  } else if (code == 1002030) {
    first("Summar&y Report", false);
  } else if (code == 2002030) {
    l.Boxes[0].Checked = false;  // hidden, but unticked: the detailed list
  } else if (code == 4000003) {
    first("Separate Pa&ge For Each Debtor", true);
  } else if (code == 1002275 || code == 2000365) {
    first("&Omit Completed", true);
    l.Boxes[1] = {"Separate Pa&ge", false, true};
  } else if (code == 1002125) {
    first("Include Recurrin&g Items", true);
  } else if (code == 2003060) {
    first("Include Used Che&ques", true);
  } else if (code == 4000815) {
    first("Print For De&btors", true);
  }
}

}  // namespace

TSelectionLayout SelectionLayoutFor(int code, const TSelectionState& state) {
  TSelectionLayout l;
  ApplyRanges(code, l);
  if (In(code, {1000580, 2008530, 5000013, 5000070})) l.Selection = false;
  if (code == 4001130) {
    l.OneDate = true;
    l.Date2Label = "&As At:";
  } else if (code == 2008535) {
    l.OneDate = true;
    l.RangeGroup = "Selection";
  }
  if (l.OrderBox) l.RangeGroup = "Selection Ranges";
  const bool document = InList(code, kDocuments);
  if (document) l.RangeGroup = "Selection Range (Cancelled Transactions Will Be Skipped)";

  if (code == 1002030) {
    l.Range2 = true;
    l.Range2Caption = "Selection Range 2";
  } else if (code == 4000045) {
    l.Range2 = l.Range2Stock = l.Range2Order = true;
  }
  l.Arpcode = code == 4000003;
  l.Stock2 = code == 1002275 || code == 2000365;
  l.Atrail = code == 6000015;
  l.FileGroup = code == 4000845;
  if (code == 4000845) l.ButtonCaption = "Upd. Sub.";
  if (code == 6000015) l.ButtonCaption = "Clear";

  if (document) {
    ApplyDocumentCriteria(code, state, l);
  } else {
    ApplyCriteria(code, l);
  }
  l.Email = InList(code, kEmailDocuments);
  if (code == 2002035 || code == 2002240) l.IncludeCaption = "Include Emailed Creditors";
  if (code == 4000045 || code == 4001050) l.PrinterCaption = "P&rinter (Wide paper required)";

  const bool keepsCase =
      document || In(code, {1000975, 1001735, 1001835, 1002030, 1003035, 1004035, 2001035,
                            2002030, 2002235, 2002335, 6000015});
  l.UpperCaseRange = !keepsCase || (l.Numbers && l.Numbers->find("Codes") != std::string::npos);
  return l;
}

namespace {

struct TLookupRow {
  std::vector<int> Codes;
  int32_t Kind;
};

// Kinds that serve every selection field of their codes.
const std::vector<TLookupRow>& AnyFieldLookups() {
  static const std::vector<TLookupRow> rows = {
      {{4000000, 4000050, 1002125, 1002130}, 9800000},
      {{4001030}, 9800050},
      {{4000005, 4000055, 4001105, 4001110, 4001125}, 9800100},
      {{4000010}, 9000120},
      {{4000020}, 9800105},
      {{4000025}, 9000430},
      {{4000030}, 9000130},
      {{4000035}, 9000135},
      {{2002030, 2002035}, 9000285},
      {{1003035, 1003040}, 9000150},
      {{1004035, 1004040}, 9000265},
      {{2002335}, 9000270},
      {{2002235, 2002240}, 9000180},
      {{2001035}, 9000170},
      {{2001037}, 9000340},
      {{2002135}, 9000175},
      {{1001735}, 9000185},
      {{1001835}, 9000190},
      {{2008045}, 9000165},
      {{2004320}, 9000325},
      {{2022040}, 9000225},
      {{2012040}, 9000205},
      {{4001050, 4001054}, 9000195},
      {{4001052}, 9000245},
      {{2003055, 2003060}, 9000290},
      {{2005023}, 9000210},
      {{6000015}, 9000330},
      {{4000925}, 9000335},
      {{4000860, 4000865}, 9000255},
      {{4000825}, 9000250},
      {{1002245, 1002250}, 9000385},
      {{1002340}, 9000390},
      {{1002435}, 9000395},
      {{2000135}, 9000400},
      {{2000335, 2000340}, 9000405},
      {{2000235, 2000240}, 9000415},
  };
  return rows;
}

}  // namespace

int32_t LookupKindFor(int code, TSelectionField field) {
  using F = TSelectionField;
  if (field == F::Arpcode) return 9800000;
  if (field == F::Msic && code == 4000845) return 9000420;
  if (code == 1002275 || code == 2000365) {
    if (field == F::Stock2) return 9800100;
    if (field == F::Number) return code == 1002275 ? 9800000 : 9800050;
  }
  if (code == 4000045) {
    if (field == F::Stock) return 9800100;
    if (field == F::Salesman) return 9800105;
    return 9800000;
  }
  if (code == 1002030 || code == 1002035) return field == F::Salesman ? 9800105 : 9000280;
  for (const TLookupRow& row : AnyFieldLookups())
    if (InList(code, row.Codes)) return row.Kind;
  return 9800115;
}

std::string LookupFilterFor(int code) {
  if (code == 4000860) return "P";
  if (code == 4000865) return "S";
  return {};
}

bool IsSalesAnalysisSummaryCode(int code) {
  return InList(code, kSalesAnalyses);
}

std::optional<TSummaryChoice> SummaryChoiceFor(int code, bool summary) {
  struct TAnalysis {
    int Code;
    const char *SummaryFile, *DetailTemplate, *DetailFile;
  };
  static const TAnalysis kAnalyses[] = {
      {4000000, "SUMSAARP.PDF", "repsanly.rtm", "SABYARP.PDF"},
      {4000005, "SUMSASTK.PDF", "repSastk.rtm", "SABYSTK.PDF"},
      {4000010, "SUMSTATE.PDF", "repsanly.rtm", "SABYSTAT.PDF"},
      {4000015, "SUMDATE.PDF", "repsanly.rtm", "SABYDATE.PDF"},
      {4000020, "SUMSP.PDF", "repsanly.rtm", "SABYSP.PDF"},
      {4000025, "SUMTYPE.PDF", "repsanly.rtm", "SABYBTYP.PDF"},
      {4000035, "SUMPTYPE.PDF", "repsanly.rtm", "SABYPTYP.PDF"},
  };
  for (const TAnalysis& a : kAnalyses)
    if (a.Code == code)
      return summary ? TSummaryChoice{"repsaarp.rtm", a.SummaryFile, {}, {}}
                     : TSummaryChoice{a.DetailTemplate, a.DetailFile, {}, {}};
  if (code == 4001050)
    return summary ? TSummaryChoice{"repAlsts.rtm",
                                    "ASSETSUM.PDF",
                                    {},
                                    "P&rinter (Wide paper required)"}
                   : TSummaryChoice{"repAlstd.rtm", "ASSETDET.PDF", {}, "P&rinter"};
  if (!In(code, {1000975, 1002030, 1003035, 1004035, 2001035, 2002030, 2002235, 2002335}))
    return std::nullopt;
  if (summary) return TSummaryChoice{"repSums.rtm", "SUMMSALE.PDF", "pDbsumsales", {}};
  struct TNoteList {
    int Code;
    const char* File;
  };
  static const TNoteList kNotes[] = {{1003035, "ARCNLIST.PDF"},
                                     {1004035, "ARDNLIST.PDF"},
                                     {2002335, "APCNLIST.PDF"},
                                     {2002235, "APDNLIST.PDF"}};
  for (const TNoteList& n : kNotes)
    if (n.Code == code) return TSummaryChoice{"repCnlst.rtm", n.File, "pDbdetsales", {}};
  return TSummaryChoice{"repIvlst.rtm", "INVLIST.PDF", "pDbdetsales", {}};
}

}  // namespace tb
