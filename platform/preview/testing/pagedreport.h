// Test kit: a report of a chosen number of pages over an in-memory table (tests and benchmarks
// of the preview): one page per group, a page header with "Page n of m", ruled detail lines with
// amounts, group totals.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/report.h"
#include "platform/report/testing/memtable.h"

namespace tb::preview::testing {

inline std::vector<std::vector<Variant>> PagedRows(int pages, int linesPerPage) {
  std::vector<std::vector<Variant>> rows;
  for (int p = 1; p <= pages; ++p)
    for (int l = 1; l <= linesPerPage; ++l) {
      char name[64];
      std::snprintf(name, sizeof name, "Ledger line %d of account %04d", l, p);
      char acct[16];
      std::snprintf(acct, sizeof acct, "%04d", p);
      rows.push_back({Variant(std::string(acct)), Variant(std::string(name)), Variant(l * 12.5 + p)});
    }
  return rows;
}

inline constexpr const char* kPagedTemplate = R"(#tallobremo-report 1
report main=led
page paper=A4 orientation=portrait margins=12,12,12,12
band pageheader height=14
  text x=0 w=120 size=14 bold value='General Ledger Listing'
  text x=126 w=60 align=right value={'Page ' + pageno() + ' of ' + pagecount()}
  line x=0 y=11 w=186 h=0 width=0.8
end
group acct key=led.acct newpage=yes
  header height=9
    text x=0 w=100 size=11 bold value={'Account ' + led.acct}
  end
  footer height=10
    line x=130 y=1 w=56 h=0
    text x=100 y=2 w=86 bold align=right value={'Total ' + format('#,0.00', tot)}
  end
end
var tot kind=sum reset=acct value=led.amount
band detail height=6
  text x=0 w=110 value=led.name
  text x=140 w=46 align=right format='#,0.00;-#,0.00' value=led.amount
end
)";

struct TPagedReport {
  explicit TPagedReport(int pages, int linesPerPage = 30)
      : Table({{"acct", ftString}, {"name", ftString}, {"amount", ftFloat}},
              PagedRows(pages, linesPerPage)) {
    Pipes.Add("led", &Table.Source);
    Report.SetPipelines(&Pipes);
    Report.SetTemplate(report::Template::FromText(kPagedTemplate));
  }
  report::testing::MemTable Table;
  report::PipelineRegistry Pipes;
  report::Report Report;
};

}  // namespace tb::preview::testing
