/*
 * Runs PrepareEmailPdfs on a company database with three debtors, of whom one has both an address
 * and the opt-in, and checks the files, the queue row and the settings left for the sender. The
 * report prints through a data source on the same query object that PrepareEmailPdfs points at its
 * saved rows, so the path from the sales rows to the PDF is covered.
 */
#include "reports/pdfqueue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/os/osfile.h"

namespace tb {
namespace {

class EmailQueueTest : public TCompanyTest {};

TEST_F(EmailQueueTest, OnePdfAndOneRowPerOptedInDebtorWithAnAddress) {
  Company().Exec("insert into ardata (arpcode, arpname, arpcp, arpemail, arpemailinv) values "
                 "('D1', 'AH CHONG TRADING', 'MR TAN', 'tan@example.com', True)");
  Company().Exec("insert into ardata (arpcode, arpname, arpemail, arpemailinv) values "
                 "('D2', 'NO ADDRESS SDN BHD', '', True)");
  Company().Exec("insert into ardata (arpcode, arpname, arpemail, arpemailinv) values "
                 "('D3', 'NOT OPTED IN', 'd3@example.com', False)");
  // D1 gets two invoices, which must still end as one queue row.
  for (const auto& [inv, code] : {std::pair{"INV001", "D1"}, {"INV002", "D2"}, {"INV003", "D1"},
                                  {"INV004", "D3"}})
    Company().Exec(std::string("insert into sales (invno, arprecno) select '") + inv +
                   "', record from ardata where arpcode='" + code + "'");
  std::unique_ptr<TTabraQuery> q = NewQuery();
  // With arprecno and arpname among the fields, the party query joins by record and takes the name
  // from the saved rows.
  SetQuerySql(*q, "select a.invno, a.arprecno, b.arpcode, b.arpname from sales a left join "
                  "ardata b on (a.arprecno=b.record) order by a.invno");
  q->Open();
  TDataSource source(nullptr);
  source.SetDataSet(q.get());
  report::PipelineRegistry pipes;
  pipes.Add("pDbOPR", &source);
  report::Report rep;
  rep.SetPipelines(&pipes);
  rep.SetMainPipeline("pDbOPR");
  rep.SetTemplate(report::Template::FromText(
      "#tallobremo-report 1\nreport units=mm\npage paper=A4 orientation=portrait "
      "margins=10,10,10,10\nband detail height=6\n  text x=0 y=0 w=40 h=5 value=pDbOPR.invno\n"
      "end\n"));
  bool shown = false;
  ShowEmailPdfSender = [&] { shown = true; };
  // The null gauge takes the path without a progress bar.
  const int queued = PrepareEmailPdfs(rep, *q, "inv", nullptr, EncodeDate(2024, 1, 31),
                                      EncodeDate(2024, 1, 1));
  // The hook is global and its lambda holds a reference to the local shown, so it must not outlive
  // this test.
  ShowEmailPdfSender = nullptr;
  EXPECT_EQ(queued, 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(SettingsBlock[slot::EmailDocKind].AsString(), "inv");
  const std::string batch = SettingsBlock[slot::EmailBatchId].AsString();
  EXPECT_EQ(batch.size(), 20u);
  const std::string file = DataPath + "\\pdf2email\\INV_2024-01-31_D1.pdf";
  EXPECT_TRUE(OSFileExists(file));
  EXPECT_EQ(Company().Scalar("select count(*) from pdfemlst"), "1");
  // The order by invno puts INV001 ahead of INV003, and docno takes the first of D1's rows.
  EXPECT_EQ(Company().Scalar("select arpcode||'|'||arpname||'|'||arpcp||'|'||arpemail||'|'||docno "
                             "from pdfemlst where batch='" + batch + "'"),
            "D1|AH CHONG TRADING|MR TAN|tan@example.com|INV001");
  EXPECT_EQ(Company().Scalar("select filename from pdfemlst"), file);
  EXPECT_FALSE(OSFileExists(DataPath + "\\pdf2email\\INV_2024-01-31_D2.pdf"));
  EXPECT_FALSE(OSFileExists(DataPath + "\\pdf2email\\INV_2024-01-31_D3.pdf"));
  // D1's file holds D1's two invoices only.
  EXPECT_EQ(rep.Pages().PageCount(), 1);
}

}  // namespace
}  // namespace tb
