/*
 * Splits one report into a PDF per party and records each file in pdfemlst for e-mailing.
 * PrepareEmailPdfs copies the report query's rows to a scratch table, points that same query at
 * the copy with the party code as parameter, and picks from the copy the parties that want e-mail.
 * It then inserts a row and prints once for each of them. The batch id and the document kind reach
 * the ShowEmailPdfSender hook through SettingsBlock, so both are written before the hook runs.
 */
#include "reports/pdfqueue.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/frontend.h"

namespace tb {

std::function<void()> ShowEmailPdfSender;

namespace {

constexpr const char* kBatchAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

std::string Text(TTabraQuery& q, const char* field) {
  TField* f = q.FindField(field);
  return f ? f->AsString() : std::string();
}

}  // namespace

bool DebtorEmailKind(const std::string& kind) {
  // An empty kind is refused first, because find reports an empty string at position 0 and it
  // would pass as a debtors' kind.
  return !kind.empty() &&
         std::string_view("inv_qt_cn_dn_stmt_rmd_rct_payh").find(kind) != std::string_view::npos;
}

std::string EmailPdfFolder() { return DataPath + "\\pdf2email"; }

std::string EmailPdfName(const std::string& kind, TDateTime endDate, const std::string& code) {
  TFormatSettings fs;
  // FormatDateTime puts this separator where the pattern has a slash, so 31 January 2024 becomes
  // 2024-01-31; a slash left in the name would read as a folder.
  fs.DateSeparator = '-';
  return EmailPdfFolder() + "\\" + UpperCase(kind) + "_" +
         FormatDateTime("yyyy/mm/dd", endDate, fs) + "_" + code + ".pdf";
}

std::string EmailedPartyCondition(const std::string& alias, const std::string& flag) {
  // The text has no brackets of its own, so a caller that joins it with "or" or "not" must add
  // them.
  return alias + "." + flag + " and " + alias + ".arpemail<>''";
}

void TellQueuedWithoutSender(int count) {
  if (ShowEmailPdfSender) return;
  ShowInformation(std::to_string(count) + " PDF file" + (count == 1 ? "" : "s") +
                  " queued for e-mailing in " + OSPath(EmailPdfFolder()) +
                  ". The e-mail sending window is not available yet: the files stay queued.");
}

int PrepareEmailPdfs(report::Report& report, TTabraQuery& query, const std::string& kind,
                     TProgressBar* gauge, TDateTime endDate, TDateTime /*startDate*/) {
  const bool debtors = DebtorEmailKind(kind);
  // The kind "cdn" reads the column arpemaildn; the others use their own name, so "inv" gives
  // arpemailinv.
  const std::string optIn = "arpemail" + std::string(kind == "cdn" ? "dn" : kind);
  // The kind names a column: only the known kinds get this far.
  for (char c : optIn)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      throw std::invalid_argument("unknown e-mail document kind '" + kind + "'");

  std::error_code ec;
  std::filesystem::create_directories(OSPath(EmailPdfFolder()), ec);
  const bool hasRecno = query.FindField("arprecno") != nullptr;
  const bool hasName = query.FindField("arpname") != nullptr;
  const char* docField = kind == "rct" ? "tranno" : "invno";
  const bool hasDoc = query.FindField(docField) != nullptr;

  const std::string dataDir = SettingsBlock[slot::DataDir].AsString();
  const std::string table = SettingsBlock[slot::TempTable11].AsString();
  const std::string saved = "\"" + dataDir + "\\" + table + "\"";
  query.First();
  // The rows must be saved before Close, since the new text reads them back from the saved table.
  query.SaveToTable(dataDir, table);
  query.Close();
  query.SetSQLText("select * from " + saved + " where arpcode=:cArpcode ");
  query.Prepare();

  std::unique_ptr<TTabraQuery> parties = NewQuery();
  // "distinct" makes one party of several documents: two invoices of D1 give one row. A code with
  // no match in the joined table has nulls for b and fails the where.
  SetQuerySql(*parties, std::string("select distinct a.arpcode, ") + (hasName ? "a" : "b") +
                            ".arpname, b.arpemail, b.arpcp from " + saved + " a left join " +
                            (debtors ? "ar" : "ap") + "data b on " +
                            (hasRecno ? "(a.arprecno=b.record)" : "(a.arpcode=b.arpcode)") +
                            " where " + EmailedPartyCondition("b", optIn) + " ");
  parties->Open();

  const std::string batch = RandomText(20, kBatchAlphabet);
  SettingsBlock[slot::EmailBatchId] = Variant(batch);
  RunSql("delete from pdfemlst where batch=:cBatch", {{"cBatch", Variant(batch)}});

  report.ShowCancelDialog = false;
  report.ShowPrintDialog = false;
  report.AllowPrintToFile = true;
  report.AllowPrintToArchive = true;
  report.SetDevice(report::DeviceKind::PDFFile);
  if (gauge) gauge->SetRange(0, std::max(0, parties->RecordCount()));
  int count = 0;
  for (parties->First(); !parties->Eof(); parties->Next()) {
    const std::string code = Text(*parties, "arpcode");
    // The report prints from this same query, so reopening it with the next code is what limits
    // each PDF to one party.
    query.Close();
    query.ParamByName("cArpcode")->SetAsString(code);
    query.Open();
    const std::string file = EmailPdfName(kind, endDate, code);
    // docno comes from the first row of the reopened query, so it is read before Print moves
    // through the rows: a party with INV001 and INV003 is queued under INV001.
    RunSql("insert into pdfemlst (batch, arpcode, arpname, arpcp, arpemail, filename, enddate, "
           "docno) values (:cBatch, :cArpcode, :cArpname, :cArpcp, :cArpemail, :cFilename, "
           ":dEnddate, :cDocno) ",
           {{"cBatch", Variant(batch)},
            {"cArpcode", Variant(code)},
            {"cArpname", Variant(Text(*parties, "arpname"))},
            {"cArpcp", Variant(Text(*parties, "arpcp"))},
            {"cArpemail", Variant(Text(*parties, "arpemail"))},
            {"cFilename", Variant(file)},
            {"dEnddate", Variant::FromDate(endDate)},
            {"cDocno", Variant(hasDoc ? Text(query, docField) : std::string())}});
    report.SetOutputFile(OSPath(file));
    report.Reset();
    report.Print();
    ++count;
    if (gauge) gauge->SetPosition(count);
  }
  parties->Close();
  SettingsBlock[slot::EmailDocKind] = Variant(kind);
  if (ShowEmailPdfSender) ShowEmailPdfSender();
  return count;
}

}  // namespace tb
