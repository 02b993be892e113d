// The screen test kit's company: a copy of its template is what a first run of its own leaves,
// on disk and in memory.
#include "app/data/testing/companyfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/currency.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Everything a test can read of a company right after its set-up, as named texts. The two
// directories read as <company> and <program>, and each scratch-table name (a fresh one per
// start) as its place in this workstation's list.
class TCompanyPicture {
 public:
  // Reads everything at once, while the company is open, so the values stay usable after the
  // company has closed. Nothing is read from the company later.
  explicit TCompanyPicture(TCompanyFixture& company) : company_(company) {
    // Must come first: Put rewrites names and values through Plain, which replaces only the
    // scratch names already collected. Read later, the file names and rows put before it would
    // keep names that differ from one start to the next, and two equal companies would compare as
    // different.
    ReadScratchNames();
    ReadDirectory("company", company.DataDir());
    ReadDirectory("program", company.ProgramDir());
    ReadGlobals();
    // Takes the state the start left on each table component, such as an index chosen or a filter
    // switched on, which the files on disk cannot show.
    for (TTabraTable* table : company.Mod().Tables()) {
      const std::string name = "dtaMod." + table->Name();
      Put(name + ".Active", table->Active() ? "1" : "0");
      Put(name + ".IndexName", table->IndexName());
      Put(name + ".IndexFieldNames", table->IndexFieldNames());
      Put(name + ".FieldDefs", std::to_string(table->FieldDefs().Count()));
      Put(name + ".IndexDefs", std::to_string(table->IndexDefs().Count()));
      Put(name + ".Filter", table->Filter() + (table->Filtered() ? " (on)" : ""));
    }
    std::string cursors;
    // The cursor changes are joined in order, so the same cursors set in another sequence count as
    // a difference.
    for (TCursor cursor : company.Ui().CursorHistory())
      cursors += std::to_string(static_cast<int>(cursor)) + " ";
    Put("cursors", cursors);
    // Only the number of messages is compared, not their wording.
    Put("messages", std::to_string(company.Ui().MessageTexts().size()));
  }

  const std::map<std::string, std::string>& Values() const { return values_; }

 private:
  // Key and value are both normalised, since a scratch table's file name turns up in the key too.
  // A second Put under the same normalised name replaces the first.
  void Put(const std::string& name, std::string value) {
    values_[Plain(name)] = Plain(std::move(value));
  }

  // Turns texts that differ between runs into fixed marks. With "abc" as the first scratch name,
  // "abc.dat" becomes "<scratch 0>.dat". The directories are replaced before the scratch names.
  std::string Plain(std::string text) const {
    const auto replace = [&text](const std::string& from, const std::string& to) {
      // An empty search text would be found at every position, and the loop would go on inserting
      // marks without end.
      if (from.empty()) return;
      for (size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size())) {
        // The search resumes behind the inserted mark, so a mark is not searched again for the
        // text it replaced.
        text.replace(at, from.size(), to);
      }
    };
    replace(company_.DataDir(), "<company>");
    replace(company_.ProgramDir(), "<program>");
    for (size_t i = 0; i < scratch_.size(); ++i)
      replace(scratch_[i], "<scratch " + std::to_string(i) + ">");
    return text;
  }

  // The place of a name in the query's result becomes its number in the marks, so both companies
  // must list their scratch tables in the same order to compare equal.
  void ReadScratchNames() {
    auto query = OpenDataQuery("select filename from tfilelst");
    for (; !query->Eof(); query->Next()) {
      std::string name = query->Fields()[0]->AsString();
      // Cutting at the last dot lets one entry match all files that share the base name. A name
      // without a dot is kept whole, because rfind then gives npos and substr takes everything.
      scratch_.push_back(name.substr(0, name.rfind('.')));  // and its other files
    }
  }

  // Every table of the directory, row by row, field by field; and the directory's file names.
  void ReadDirectory(const std::string& label, const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
      files.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to make the listing
    // repeatable.
    std::sort(files.begin(), files.end());
    std::string listing;
    for (const std::string& file : files) listing += file + " ";
    Put(label + " files", listing);
    for (const std::string& file : files) {
      // A lock file is compared as raw bytes, hence the binary mode. The code then falls through
      // to the next test, which skips it because it is not a .dat file.
      if (fs::path(file).extension() == ".lck") {
        std::ifstream in(fs::path(dir) / file, std::ios::binary);
        Put(label + "/" + file, std::string(std::istreambuf_iterator<char>(in), {}));
      }
      if (fs::path(file).extension() != ".dat") continue;
      // The table is opened by its full path, in double quotes, so one loop serves both
      // directories. There is no order clause: rows are numbered as the query delivers them, and a
      // different delivery order shows up as a difference.
      auto query = OpenDataQuery("select * from \"" + dir + "\\" + file + "\"");
      int row = 0;
      for (; !query->Eof(); query->Next(), ++row) {
        std::string text;
        for (int i = 0; i < query->FieldCount(); ++i) {
          TField* field = query->Fields()[i];
          // A null is written as <null>, which keeps it apart from an empty string: "name=<null>|"
          // against "name=|".
          text += field->FieldName() + "=" + (field->IsNull() ? "<null>" : field->AsString()) + "|";
        }
        Put(label + "/" + file + " row " + std::to_string(row), text);
      }
      // The count gives an empty table an entry as well. Without it, a table with no rows would
      // show only through its file name.
      Put(label + "/" + file + " rows", std::to_string(row));
    }
  }

  // The type number in front keeps values apart that read alike, such as an integer 1 and the
  // string "1", or a null and an empty string. AsString is called only when there is something to
  // read.
  static std::string Text(const Variant& v) {
    return std::to_string(static_cast<int>(v.VarType())) + ":" +
           (v.IsNullOrEmpty() ? "" : v.AsString());
  }

  // These are globals of the process, not members of the fixture, so they must be read before
  // another company is set up and overwrites them. A new global that the start sets has to be
  // added here by hand, or the comparison will not notice it.
  void ReadGlobals() {
    for (size_t i = 0; i < SettingsBlock.size(); ++i)
      Put("SettingsBlock " + std::to_string(i), Text(SettingsBlock[i]));
    for (size_t i = 0; i < ReportVariables.size(); ++i)
      Put("ReportVariables " + std::to_string(i), Text(ReportVariables[i]));
    const auto flag = [this](const char* name, bool value) { Put(name, value ? "1" : "0"); };
    const auto number = [this](const char* name, int64_t value) {
      Put(name, std::to_string(value));
    };
    const auto text = [this](const char* name, const std::string& value) { Put(name, value); };
    const auto money = [this](const char* name, Currency value) {
      Put(name, CurrToStr(value, DefaultFormatSettings()));
    };
    flag("AccessGranted", AccessGranted);
    flag("LoginAsUser", LoginAsUser);
    flag("MainLoopStarted", MainLoopStarted);
    number("CurrentUserRecord", CurrentUserRecord);
    text("CurrentUserName", CurrentUserName);
    number("CurrentUserLevel", CurrentUserLevel);
    flag("CurrentUserOverride", CurrentUserOverride);
    flag("CloseWithoutAsking", CloseWithoutAsking);
    text("ProgramVersion", ProgramVersion);
    text("ProgramDir", ProgramDir);
    text("DataPath", DataPath);
    text("ProgramDate", std::to_string(ProgramDate));
    text("ShortDateFormatText", ShortDateFormatText);
    text("ShortTimeFormatText", ShortTimeFormatText);
    text("VersionFileName", VersionFileName);
    text("TablePassword", TablePassword);
    text("ReportDesignCode", ReportDesignCode);
    flag("ReportDesignUnlocked", ReportDesignUnlocked);
    flag("DeveloperMode", DeveloperMode);
    flag("DeveloperModeParent", DeveloperModeParent);
    text("CompanyDisplayName", CompanyDisplayName);
    flag("CustomerVariantA", CustomerVariantA);
    flag("CustomerVariantB", CustomerVariantB);
    flag("CustomerVariantC", CustomerVariantC);
    flag("GlModuleOn", GlModuleOn);
    flag("DebtorsModuleOn", DebtorsModuleOn);
    flag("CreditorsModuleOn", CreditorsModuleOn);
    flag("StockModuleOn", StockModuleOn);
    flag("GstModuleOn", GstModuleOn);
    flag("DebtorConsignmentOn", DebtorConsignmentOn);
    flag("CreditorConsignmentOn", CreditorConsignmentOn);
    number("RunMarker", RunMarker);
    flag("DetailModified", DetailModified);
    flag("LineModified", LineModified);
    flag("FormSaved", FormSaved);
    flag("OpenedFromForm", OpenedFromForm);
    flag("AddFromEntry", AddFromEntry);
    text("NewCodeName", NewCodeName);
    number("OpenerModuleCode", OpenerModuleCode);
    flag("BatchFormOpen", BatchFormOpen);
    number("AddedReminderRecord", AddedReminderRecord);
    text("LookupChosenCode", LookupChosenCode);
    text("LookupFilter", LookupFilter);
    text("LookupLastValue", LookupLastValue);
    text("AllocationSource", AllocationSource);
    number("SessionRowKey", SessionRowKey);
    number("LineErrorCount", LineErrorCount);
    text("EntryMethod", EntryMethod);
    text("DefaultGlCode", DefaultGlCode);
    text("DefaultGlName", DefaultGlName);
    number("DefaultGlRecord", DefaultGlRecord);
    number("LastLineAccount", LastLineAccount);
    money("GlDifference", GlDifference);
    money("ApplicationLineAmount", ApplicationLineAmount);
    money("ApplicationRemaining", ApplicationRemaining);
    std::string types;
    // Pairs the two lists by position, so a type number that moved away from its short code
    // changes the text.
    for (size_t i = 0; i < GlTypeNumbers.size(); ++i)
      types += GlTypeNumbers[i] + "=" + GlTypeShortCodes.at(i) + " ";
    text("GlTypes", types);
    // Three scratch queries fold into one flag, which is 1 as soon as one of them is set. It does
    // not tell which.
    flag("ScratchQueries", ScratchQuery1 || ScratchQuery2 || ScratchQuery3);
  }

  // Held by reference, because Plain asks it for the directories on each call. The fixture must
  // outlive the constructor's work.
  TCompanyFixture& company_;
  // The index here is the number shown in the <scratch n> marks.
  std::vector<std::string> scratch_;
  std::map<std::string, std::string> values_;
};

// Runs one company from set-up to close and returns what it looked like. Values() refers into a
// temporary picture, but returning by value copies the map before that temporary and the company
// are destroyed. Pictures taken one after another therefore never have two companies open
// together.
std::map<std::string, std::string> Picture(const TCompanyOptions& options) {
  TCompanyFixture company(options);
  return TCompanyPicture(company).Values();
}

// Works on its own copy of the options and overrides just the sharing, so Own and Shared of the
// same parameter differ in nothing else.
TCompanyOptions Own(TCompanyOptions options) {
  options.ShareTemplate = false;
  return options;
}

TCompanyOptions Shared(TCompanyOptions options) {
  options.ShareTemplate = true;
  return options;
}

// Compares in both directions. The first loop reports values that differ and names the copy lacks;
// the second needs to look only for names the copy has in addition. If a table has two rows in the
// own company and one in the copy, its "rows" entry differs and its "row 1" entry is reported as
// missing. The checks do not stop at the first failure, so one run lists all the differences.
void ExpectSamePictures(const std::map<std::string, std::string>& own,
                        const std::map<std::string, std::string>& copied) {
  // Guards against an empty success: two pictures that read next to nothing would also be equal.
  EXPECT_GT(own.size(), 1000u);
  for (const auto& [name, value] : own) {
    const auto found = copied.find(name);
    if (found == copied.end()) {
      ADD_FAILURE() << name << " only in the company of its own: " << value;
    } else {
      EXPECT_EQ(found->second, value) << name;
    }
  }
  for (const auto& [name, value] : copied) {
    if (own.find(name) == own.end()) ADD_FAILURE() << name << " only in the copy: " << value;
  }
}

// Covers a start with modules switched off and a catalogue list given, so that the template is
// also tried with options other than the defaults.
TCompanyOptions ConsignmentsOffWithACatalogue() {
  TCompanyOptions options;
  options.DebtorConsignment = false;
  options.StockModule = false;
  options.CatalogueModules = {"2007005", "2007100", "9999900"};
  return options;
}

class CompanyTemplateTest : public ::testing::TestWithParam<TCompanyOptions> {};

// The second copy too: a test after the one that made the template starts from the same.
TEST_P(CompanyTemplateTest, ACopiedCompanyIsWhatItsOwnFirstRunLeaves) {
  // The company with its own first run is pictured once and closed before a copy is opened. Both
  // copies are measured against this one map.
  const auto own = Picture(Own(GetParam()));
  ExpectSamePictures(own, Picture(Shared(GetParam())));
  ExpectSamePictures(own, Picture(Shared(GetParam())));
}

// Each option set runs as a separate test, so a failure names the set by its index: 0 for the
// defaults, 1 for WithoutFirstRun and 2 for the consignment and catalogue options.
INSTANTIATE_TEST_SUITE_P(Options, CompanyTemplateTest,
                         ::testing::Values(TCompanyOptions{}, WithoutFirstRun(),
                                           ConsignmentsOffWithACatalogue()));

// Writes to one company and then opens a second, to show that the change and the directory both
// stay with the first.
TEST(CompanyTemplate, ACopiedCompanyIsItsOwn) {
  std::string first;
  {
    // The inner block closes the first company before the second is made. The check below that the
    // first directory is gone depends on this.
    TCompanyFixture company;
    first = company.DataDir();
    company.Exec("insert into area (code, name) values ('PG', 'Penang')");
    // One area row comes from the set-up and one from the insert, which makes two.
    EXPECT_EQ(company.RowCount("area"), 2);
  }
  TCompanyFixture company;
  EXPECT_NE(company.DataDir(), first);
  EXPECT_FALSE(fs::exists(first));
  // Back to the single row of the set-up: the inserted PG has not reached the second company.
  EXPECT_EQ(company.RowCount("area"), 1);
}

}  // namespace
}  // namespace tb
