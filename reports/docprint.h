// The data of the report dialog's document prints (invoices, notes, quotations, orders,
// consignment notes and statements, self-billed and warranty-claim invoices) and of its document
// and transaction lists and batch summaries. The rules that need no dialog are free functions
// here: the query text of each kind, the list titles, the list texts with their ordering and
// batch filter, and the per-document extras the templates print (amount in words, GST summary).
// The producers are registered with the dialog by RegisterDocumentPrinting.
//
//   TDocumentListChoice c{code::SalesInvoiceListPrint, true, true, "INV001", "INV009", d1, d2};
//   DocumentListNames(c).Str1;  // "Summary Invoice List For Invoice Numbers INV001 To INV009 ..."
//
// User-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

class TTabraQuery;
class TfrmReports;

// The document print codes and the list codes produced here.
std::vector<int> DocumentPrintCodes();
std::vector<int> DocumentListCodes();
bool IsDocumentPrintCode(int code);

// The print query's text for a document code, from the design texts: the tables of the kind,
// the columns the kind has not removed, " and a.fromcsn " for invoices printed from consignment
// sales.
std::string DocumentPrintSql(int code, bool fromConsignment);
// The query the code's document rows are read with ("qrySales", "qrySbi", "qryCsncsr") and the
// pipeline the dialog hands its template.
const char* DocumentPrintQuery(int code);
const char* DocumentPrintPipeline(int code);
// The report control values of a document print.
struct TDocumentPrintNames {
  std::string ReportName, Title;  // reportname, sstr1
};
TDocumentPrintNames DocumentPrintNames(int code);
// True for the codes that print the amount in words, and those that print the GST summary.
bool PrintsAmountInWords(int code);
bool PrintsGstSummary(int code);

// The selection of a list run.
struct TDocumentListChoice {
  int Code = 0;
  bool Summary = true;   // "Summary Report" ticked (lists without the box: as the code prints)
  bool ByNumber = true;  // "Order By ... Number" ticked
  std::string Start = "!!", End = "zz";  // the range as read ("!!"/"zz" for empty)
  TDateTime Date1 = 0, Date2 = 0;
  std::string Sp1 = "!!", Sp2 = "zz";  // salesmen (quotation list)
  std::string TranType;                // CurrentTranType (batch summary)
  bool BatchesOn = false;
};
struct TDocumentListNames {
  std::string ReportName, Str1;
};
TDocumentListNames DocumentListNames(const TDocumentListChoice& c);
// The shared query a list reads and its pipeline.
const char* DocumentListQuery(const TDocumentListChoice& c);
const char* DocumentListPipeline(const TDocumentListChoice& c);
// The whole text of a list run: the (rebuilt) text, the batch filter removed where it does not
// apply, and its ordering.
std::string DocumentListSql(const TDocumentListChoice& c);
// The invoice-application table the detailed note lists follow ("arcninv" for the others).
const char* ApplicationTable(int code);

// The GST class of a line by its tax code's type: 'S' standard-rated, 'Z' zero-rated, 'E'
// exempt, 0 for any other type (not counted).
char GstClassOf(const std::string& taxType);
// "* 6.00%", "^ 0.00%".
std::string GstRateText(char mark, double rate);

// One printed document's GST summary row (the gstsum layout).
struct TGstSummary {
  std::string Invno;
  std::string Srate, Zrate = "^ 0.00%", Erate = "~ Exempt";
  int Scount = 0, Zcount = 0, Ecount = 0;
  double Samt = 0, Sgstamt = 0, Zamt = 0, Zgstamt = 0, Eamt = 0, Egstamt = 0;
};
// Adds one line (its tax type and rate, line total and GST) to the summary; false when the
// line's type is counted nowhere.
bool AddGstLine(TGstSummary& s, const std::string& taxType, double taxRate, double total, double taxAmt);

// The pass over the document rows of an open print query (ordered by document): the words of
// each document's netamt and, when asked, its GST summary. `progress` is told each row.
struct TDocumentExtras {
  std::vector<std::pair<std::string, std::string>> Words;  // invno, "Ringgit Malaysia ..."
  std::vector<TGstSummary> Summaries;
};
TDocumentExtras ComputeDocumentExtras(TTabraQuery& rows, bool words, bool gst, double gstRate,
                                      const std::function<void(int)>& progress = {});

// The data production of a document or list code (the dialog's Tag).
bool ProduceDocumentPrint(TfrmReports& d);
bool ProduceDocumentList(TfrmReports& d);
// Set-up of a document code at the dialog's first showing: the range proposed from the source
// browse, the query texts of the kind kept for the dialog's close.
void SetUpDocumentPrint(TfrmReports& d);

// Registers the producers of the codes above with the report dialog.
void RegisterDocumentPrinting();

}  // namespace tb
