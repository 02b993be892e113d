// Test support: one statement run by another workstation on the same company: a separate process
// (the data layer's probe, tb_app_data_probe, whose path the test program is given) that opens
// the company, runs the statement, commits and ends. Not part of the product.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/probeprocess.h"

namespace tb {

// Runs the statement in the probe process and waits for it to end; a failing statement fails
// the test. The probe's command says the database: "sql" the company's, "prgsql" the program
// directory's (the company list).
inline void RunProbeStatement(const std::string& probe, TCompanyFixture& company, const char* command,
                              const std::string& sql) {
  TProbeProcess other({probe, company.DataDir(), company.ProgramDir(), command, sql});
  EXPECT_EQ(other.Wait(), 0) << sql;
}
// On the company's database.
inline void RunOnOtherWorkstation(const std::string& probe, TCompanyFixture& company, const std::string& sql) {
  RunProbeStatement(probe, company, "sql", sql);
}
// Runs a command that asks the user a question, answered Yes; the other workstation runs the
// statement on the company's database while the question is open (between the screen's read and
// the command's write). The texts of the messages the command showed, the question first.
inline std::vector<std::string> AnswerYesWhileOtherWorkstationRuns(const std::string& probe, TCompanyFixture& company,
                                                                   const std::string& sql,
                                                                   const std::function<void()>& command) {
  TScriptedFrontEnd& ui = company.Ui();
  ui.ClearMessages();
  bool ran = false;
  ui.OnMessage = [&](const TRecordedMessage&) {
    if (ran) return;
    ran = true;
    RunOnOtherWorkstation(probe, company, sql);
  };
  ui.Answer(TModalResult::Yes);
  command();
  ui.OnMessage = nullptr;
  EXPECT_TRUE(ran) << "the command asked nothing";
  return ui.MessageTexts();
}
// On the company list of the program directory.
inline void RunOnOtherWorkstationsCompanyList(const std::string& probe, TCompanyFixture& company,
                                             const std::string& sql) {
  RunProbeStatement(probe, company, "prgsql", sql);
}

}  // namespace tb
