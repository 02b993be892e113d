// Every registered screen of the program, opened by its name on a new company (with the form's
// own Tag), page by page: the letters a push button shares with another control shown beside it. Such a letter
// no longer presses the button (it moves the keyboard between the controls that share it), so
// the table names every one; a new screen that shares a button's letter shows up here.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/forms/screens.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/letters.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

class SharedLettersTest : public TProgramTest {
 protected:
  // The walk's state outlives the test body: a form script still waiting when the body ends may
  // run while the program stops.
  std::set<std::string> found, unopened;
  std::string current;
  bool pending = false;
};

// The page controls under root, outermost first.
void PageControls(const TWinControl& root, std::vector<TPageControl*>& out) {
  for (TControl* c : root.Controls()) {
    if (auto* pages = dynamic_cast<TPageControl*>(c)) out.push_back(pages);
    if (auto* w = dynamic_cast<TWinControl*>(c)) PageControls(*w, out);
  }
}

// "V: Sa&ve, In&voice" for each letter of the form as it shows now that a button shares.
std::set<std::string> SharedButtonLetters(const TForm& form, const std::string& where) {
  std::set<std::string> out;
  for (char letter = '0'; letter <= 'Z'; ++letter) {
    if (letter > '9' && letter < 'A') continue;
    const std::vector<TLetterOwner> owners = LetterOwners(form, letter);
    if (owners.size() < 2) continue;
    bool button = false;
    std::string line = where + " " + letter + ":";
    for (const TLetterOwner& o : owners) {
      button = button || dynamic_cast<const TButton*>(o.Control) != nullptr;
      const auto* group = dynamic_cast<const TRadioGroup*>(o.Control);
      line += " \"" + (group != nullptr && o.RadioItem >= 0 ? group->Items()[size_t(o.RadioItem)] : o.Control->Caption()) + "\"";
    }
    if (button) out.insert(line);
  }
  return out;
}

TEST_F(SharedLettersTest, LettersAButtonSharesWithAnotherControlOnOnePage) {
  // As each screen stands today; the captions are the program's own and stay.
  const std::set<std::string> expected = {
      R"(TfrmBudget O: "<%Gr&owth" "<Sh&own")",
      R"(TfrmChgprice C: "&Change" "Stock &Code (F2):")",
      R"(TfrmFormed L: "De&lete" "&List")",
      R"(TfrmGencsn S: "&Starting Date:" "&Start")",
      R"(TfrmImpzkdata (tabData) B: "GL &Batch To Use:" "&Backup")",
      R"(TfrmImpzkdata (tabStatus) B: "GL &Batch To Use:" "&Backup")",
      R"(TfrmImpzkdata B: "GL &Batch To Use:" "&Backup")",
      R"(TfrmItem2invb R: "C&reate" "&Remove")",
      R"(TfrmMaincomp H: "C&hange" "&Hide")",
      R"(TfrmPrnchq L: "A&ll" "De&lete")",
      R"(TfrmPrnchq N: "&Next Chq. No. (F2):" "&None")",
  };
  // The screens that open no form of their own without the context their callers give (a
  // document's lines, a list's record, a tool's question): read where their callers open them.
  const std::set<std::string> unopenedAlone = {
      "TfrmArpgldet", "TfrmArpobdet", "TfrmBdebtsdet", "TfrmCsn",       "TfrmExcdet",
      "TfrmExlimitdet", "TfrmGlobdet", "TfrmGltrand",  "TfrmPvr",       "TfrmRctbrow",
      "TfrmRctdet2",  "TfrmRepdlgr",  "TfrmReports",   "TfrmSalesd2",   "TfrmSpbrow",
      "TfrmStockdet", "TfrmWcdet",    "TfrmWdet",      "tool:IncrementDates", "tool:RecreateGlast",
      "tool:Snapshot", "tool:UpdateCheck", "tool:UpdateReplist", "tool:WebSite", "tool:WhatsNew",
  };
  MakeNewCompany();
  Start();
  AnswerLogin();
  ShowMainWindow();
  Ui().ClearMessages();
  Ui().SetFailureHandler([](const std::string&) {});
  for (const std::string& name : RegisteredScreens()) {
    current = name;
    if (!pending) {
      // The first form the screen runs modally: its letters read, page by page, then closed.
      Ui().OnModal("", [&](TForm& form) {
        pending = false;
        const std::set<std::string> shown = SharedButtonLetters(form, current);
        found.insert(shown.begin(), shown.end());
        std::vector<TPageControl*> pages;
        PageControls(form, pages);
        for (TPageControl* p : pages) {
          TTabSheet* was = p->ActivePage();
          for (TTabSheet* sheet : p->Pages()) {
            if (!sheet->TabVisible()) continue;
            p->SetActivePage(sheet);
            const std::set<std::string> onPage = SharedButtonLetters(form, current + " (" + sheet->Name() + ")");
            found.insert(onPage.begin(), onPage.end());
          }
          p->SetActivePage(was);
        }
        form.SetModalResult(TModalResult::Cancel);
        try {
          form.Close();
        } catch (const std::exception&) {
          // A question on closing goes unanswered: the modal result ends the run all the same.
        }
      });
      pending = true;
    }
    try {
      RunScreen(name, 0);
    } catch (const std::exception&) {
      // A screen that needs what a new company lacks, or asks what nobody answers here.
    }
    if (pending) unopened.insert(name);
    Ui().ClearMessages();
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(unopened, unopenedAlone);
}

}  // namespace
}  // namespace tb::shell
