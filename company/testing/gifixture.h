// General-insurance data files for the tests: a Paradox table in the GI system's field layout
// (date, type, amount, debit_ac_no, credit_ac_no, receipt_no, payment_part, description,
// customer), written with pxlib. Only test programs linked with pxlib include this.
#pragma once

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tb::testing_company {

struct TFixtureRow {
  int Y = 2024, M = 7, D = 31;
  const char* Type = "Receipt";
  double Amount = 0;
  const char *Dr = "", *Cr = "", *Rct = "", *Desc = "", *Customer = "";
};

// A Paradox table in the GI system's layout, written by pxlib.
inline void WriteGiFile(const std::string& path, const std::vector<TFixtureRow>& rows) {
  const struct {
    const char* Name;
    char Type;
    int Len;
  } layout[] = {{"date", pxfDate, 4},           {"type", pxfAlpha, 10},         {"amount", pxfNumber, 8},
                {"debit_ac_no", pxfAlpha, 10},  {"credit_ac_no", pxfAlpha, 10}, {"receipt_no", pxfAlpha, 10},
                {"payment_part", pxfAlpha, 20}, {"description", pxfAlpha, 100}, {"customer", pxfAlpha, 60}};
  constexpr int n = 9;
  pxdoc_t* doc = PX_new();
  auto* fields = static_cast<pxfield_t*>(std::calloc(n, sizeof(pxfield_t)));
  int size = 0;
  for (int i = 0; i < n; ++i) {
    fields[i].px_fname = strdup(layout[i].Name);
    fields[i].px_ftype = layout[i].Type;
    fields[i].px_flen = layout[i].Len;
    size += layout[i].Len;
  }
  ASSERT_EQ(PX_create_file(doc, fields, n, path.c_str(), pxfFileTypNonIndexDB), 0);
  std::vector<char> data(static_cast<size_t>(size));
  for (const TFixtureRow& r : rows) {
    std::fill(data.begin(), data.end(), 0);
    char* p = data.data();
    PX_put_data_long(doc, p, 4, PX_GregorianToSdn(r.Y, r.M, r.D) - 1721425);
    p += 4;
    const auto alpha = [&](const char* text, int len) {
      if (*text != 0) PX_put_data_alpha(doc, p, len, const_cast<char*>(text));
      p += len;
    };
    alpha(r.Type, 10);
    PX_put_data_double(doc, p, 8, r.Amount);
    p += 8;
    alpha(r.Dr, 10);
    alpha(r.Cr, 10);
    alpha(r.Rct, 10);
    alpha("", 20);
    alpha(r.Desc, 100);
    alpha(r.Customer, 60);
    ASSERT_GE(PX_put_record(doc, data.data()), 0);
  }
  PX_close(doc);
  PX_delete(doc);
}

}  // namespace tb::testing_company
