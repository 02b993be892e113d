// TfrmMaincompdet, "Company Selection": adds (Tag 5000025), copies into the next financial year
// (5000030, "Add From"), changes (5000035) or shows (5000037) one entry of the company list.
//
// Fields are checked as they are left: the code and year end must not repeat another entry's, the
// directory must be a full path (a drive "X:", a share "\\..." or, on this system, an absolute
// "/..."), differ from the source directory, and may not be moved while the program runs in it.
// The save writes the entry with bound parameters, renames the directory on disk when Change moved
// it, and hands the directory to CompanyDirectoryOperation, which creates, copies or verifies the
// company's tables (not for the entry of the company the program runs in: that one is open). The
// name is typed or picked: a name not yet listed joins the company names when the entry is saved.
// A new entry's directory is proposed beside the current company's folder, named by code and year.
// Directories keep the case they are typed or found in. The list window reads back DataChanged and
// SelectedRecord. An entry another workstation changed or deleted since the form loaded it is not
// written over: the save is refused and the entry shown as stored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/helpers/modulecodes.h"
#include "company/codirops.h"
#include "platform/db/datasource.h"
#include "platform/rtl/variant.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {

inline constexpr int32_t kCompanyChange = code::CompaniesChange;
inline constexpr int32_t kCompanyDisplay = code::CompaniesDisplay;

class TfrmMaincompdet : public TEntryForm {
 public:
  TfrmMaincompdet();
  ~TfrmMaincompdet() override;

  TGroupBox grpTo;
  TLabel lblCocode, lblYearend, lblConame, lblDirname, lblAltdirname, lblRemarks;
  TEdit edtCocode;
  TSpinEdit spnYearend;
  TComboBox cboConame;
  TDirectoryEdit edtDirname;
  TEdit edtAltdirname, edtRemarks;
  TGroupBox grpFrom;
  TLabel lblCocodeFrom, lblYearendFrom, lblConameFrom, lblDirnameFrom, lblAltdirnameFrom, lblRemarksFrom;
  TEdit edtCocodeFrom, edtYearendFrom, edtConameFrom, edtDirnameFrom, edtAltdirnamefrom, edtRemarksFrom;
  TButton cmdOK, cmdCancel;
  TDBNavigator dbNav;
  TLabel lblFileoverwrite;
  TStatusBar staBar;
  TProgressBar gauPrg;

  void FormShow();
  void FormClose();
  void cmdOKClick();
  bool AddingFrom() const { return Tag() == kCompanyAddFrom; }

  // The field checks (empty: right).
  std::string CheckCode();
  std::string CheckYearend();
  std::string CheckDirname();
  std::string CheckName();

 protected:
  void ShowStoredAgain() override;

 private:
  // An entry of the company list: its columns by name (record, cocode, yearend, corecno, dirname,
  // altdirname, remarks, defcompany, hide); empty for an entry not listed yet.
  using TEntryRow = std::map<std::string, Variant>;
  static TEntryRow LoadRow(int32_t record);
  void DeclareRows();
  void FillFrom(const TEntryRow& row);
  void StartNewEntry(const std::string& code, int32_t corecno, int32_t yearend);
  void LoadNames();
  // Lists a company name typed that is not listed yet; its record.
  int32_t CompanyNameRecord(const std::string& name);
  void CodeExit();
  void YearendExit();
  void DirnameExit();
  std::string DefaultDirectory() const;
  std::string DuplicateMessage();
  // Writes the entry (its record into `record`) in one transaction; False when refused and told.
  bool SaveEntry(int32_t& record);
  // Renames, makes, copies or verifies the entry's directory after it was written.
  bool PrepareDirectory(int32_t record);
  bool RenameDirectory(int32_t record, const std::string& target);
  TDirectoryProgress Progress();

  // The entry being changed as loaded, on the columns the save writes (the company list is the
  // program directory's, not the company's: the form checks it in the list's own transaction).
  void KeepListed();
  TLoadedRows listed_;
  TEntryRow row_;              // the entry being edited (no record for a new one)
  std::string startDir_;       // the directory when the entry was shown
  std::vector<std::string> names_;
  std::vector<int32_t> nameRecords_;
  std::unique_ptr<TDataSource> navSource_;
  bool firstShow_ = true;
  // The entry's fields and the source's, bound to the list's columns. They keep the form's own
  // captions and places: values only, not laid out. After the controls (they borrow them).
  TFieldSet fields_, from_;
};

// The directory as it exists on disk (see ResolveDirectoryCase), and for a directory still to be
// made, its existing parent resolved and the new last component as given.
std::string ResolveNewDirectory(const std::string& path);

}  // namespace tb
