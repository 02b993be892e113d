// Test kit of the preferences window: a company whose preferences row passes every field check,
// so that a test changes one thing and saves: company details, entry dates, ageing, log lines,
// and the nine default GL codes pointing at accounts of the right types.
#pragma once

#include <string>

#include "app/data/testing/companyfixture.h"
#include "platform/ui/containers.h"

namespace tb::shell {

// Brings the pages holding the control to the front, as a user does before typing into it.
inline void ShowPageOf(TControl& control) {
  for (TWinControl* p = control.Parent(); p != nullptr; p = p->Parent()) {
    if (auto* sheet = dynamic_cast<TTabSheet*>(p)) sheet->PageControl()->SetActivePage(sheet);
  }
}

inline void PrepareSavableCompany(TCompanyFixture& company) {
  company.Exec("update prefer set conumber='123456-A', coadd1='1 Jalan Satu', coadd2='Taman Dua', "
                 "coadd3='Kuala Lumpur', cotel1='60321234567', cotel2='', cofax='', cowebsite='', cocontact='Ah Chong', "
                 "codesignate='Director', coemail='accounts@example.com', coeinv=False, "
                 "age1=30, age2=60, age3=90, age4=120, age5=150, loglines=100, clearlog=10, "
                 "rmdrefresh=0, emailsvr='mail.example.com', emailport=25, emailtested=False, "
                 "decplaces=2, nextinvno=41, invprefix='IV', invlpad=5");
  company.Exec("insert into glac (glcode, glname, gltype) values ('500-000', 'Sales', 'PL')");
  company.Exec("insert into glac (glcode, glname, gltype) values ('300-000', 'Trade Debtors', 'DL')");
  company.Exec("insert into glac (glcode, glname, gltype) values ('200-000', 'Share Capital', 'BS')");
  company.Exec("insert into glac (glcode, glname, gltype) values ('400-000', 'Trade Creditors', 'CL')");
  company.Exec("update prefer set entrydate1='2024-01-01', entrydate2='2024-12-31'");
  const struct {
    const char* Column;
    const char* Code;
  } links[] = {{"defsales", "500-000"},     {"defsalesretn", "500-000"},     {"defcashsale", "500-000"},
               {"defroundingadj", "500-000"}, {"defpurchases", "500-000"},   {"defpurchasesretn", "500-000"},
               {"defcashpur", "500-000"},   {"defdrctrl", "300-000"},        {"defcrctrl", "400-000"}};
  for (const auto& l : links) {
    const std::string record =
        company.Scalar(std::string("select record from glac where glcode='") + l.Code + "'");
    company.Exec(std::string("update prefer set ") + l.Column + "=" + record);
  }
}

}  // namespace tb::shell
