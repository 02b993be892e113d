// The main window's menu bar, ribbon, ribbon pop-ups and reminder side bar as data: component
// names and captions, and whether the form shows each item before the menu configuration runs.
#include <string_view>

#include "app/helpers/modulecodes.h"
#include "shell/main.h"
#include "shell/remindpanel.h"

namespace tb::shell {

namespace {

// One item of the menu bar or of a ribbon pop-up. The rows only view string literals; BuildMenus
// copies Name and Caption into strings of their own when it adds the item.
struct TMenuRow {
  std::string_view Parent;  // empty: a menu of the menu bar
  // Serves twice: rows further down name it as their Parent, and the handler from WireMenu
  // compares it letter for letter to choose the command. Renaming a row means changing the Parent
  // of its children and its branch in WireMenu, if it has one; otherwise its clicks fall through
  // to CommandClick.
  std::string_view Name;
  std::string_view Caption;  // "-": a separator
  // Read for the menu bar only. BuildMenus ignores it for the pop-up tables, so false in one of
  // those would hide nothing.
  bool Visible;
};

// In menu order; a parent always comes before its items.
constexpr TMenuRow kMenuRows[] = {
    {"", "mnuFilemenu", "&File", true},
    {"", "mnuGlmenu", "&GLedger", true},
    {"", "mnuDlmenu", "&DLedger", true},
    {"", "mnuClmenu", "&Cledger", true},
    {"", "mnuSlmenu", "&SLedger", true},
    {"", "mnuGst", "GS&T", true},
    {"", "mnuChqwriter", "x ChqWriter", true},
    {"", "mnuMainemp", "x &Employees", true},
    {"", "mnuClaims", "x Clai&ms", true},
    {"", "mnuFar", "x &Assets", true},
    {"", "mnuHousekeep", "House&keeping", true},
    {"", "mnuSecurity", "&Security", true},
    {"", "mnuHelpmenu", "&Help", true},
    {"mnuFilemenu", "mnuBackup", "&Backup Data Files", true},
    {"mnuFilemenu", "mnuRestore", "&Restore Data Files", true},
    {"mnuFilemenu", "mnuReset", "Reset Data Files", true},
    {"mnuFilemenu", "mnuSnapshot", "Start TALLO Snapshot", false},
    {"mnuFilemenu", "linExit", "-", true},
    {"mnuFilemenu", "mnuExit", "E&xit Program", true},
    {"mnuFilemenu", "mnuUpdreplist", "x Update REPLIST.DAT", false},
    {"mnuFilemenu", "mnuErrortest", "x Error Test", true},
    {"mnuFilemenu", "mnuIncdate", "x Increment Dates", false},
    {"mnuFilemenu", "mnuImpeinv", "x Import E-Invoice Text Files", true},
    {"mnuGlmenu", "mnuGlcode", "Manage G&L Codes", true},
    {"mnuGlmenu", "mnuGltype", "Manage Transaction T&ypes", true},
    {"mnuGlmenu", "mnuGltran", "Manage &Transactions", true},
    {"mnuGlmenu", "mnuGlrep", "Print &Reports", true},
    {"mnuGlrep", "mnuBankrec", "Ban&k Reconciliation", true},
    {"mnuGlrep", "mnuFormat", "&Format Editor", false},
    {"mnuGlmenu", "mnuLastyr", "x Manage &Last Year's Balances", false},
    {"mnuGlmenu", "mnuBudget", "x Manage &Budgets", false},
    {"mnuGlmenu", "mnuDrill", "Audit Posted Transactions", true},
    {"mnuGlmenu", "mnuRecreate", "x Recreate GLAST data", false},
    {"mnuDlmenu", "mnuArdata", "Manage &Debtors", true},
    {"mnuDlmenu", "mnuQuote", "Manage &Quotations", true},
    {"mnuDlmenu", "mnuItem2inv", "x Manage I&tems To Invoice", false},
    {"mnuDlmenu", "mnuDlcsn", "Manage Consignments", false},
    {"mnuDlcsn", "mnuCsndlvr", "Deliveries", true},
    {"mnuDlcsn", "mnuCsnsale", "Sales", true},
    {"mnuDlcsn", "mnuCsnretn", "Returns", true},
    {"mnuDlmenu", "mnuArinv", "Manage &Invoices", true},
    {"mnuDlmenu", "mnuArcn", "Manage &Credit Notes", true},
    {"mnuDlmenu", "mnuArdn", "Manage Debit &Notes", true},
    {"mnuDlmenu", "mnuArrefund", "xManage Refund Notes", true},
    {"mnuDlmenu", "linArob", "-", true},
    {"mnuDlmenu", "mnuArob", "x Manage &Opening Balances", false},
    {"mnuDlmenu", "mnuPrice", "x Manage P&rice Table", false},
    {"mnuDlmenu", "mnuSp", "Manage &Salesmen", true},
    {"mnuDlmenu", "linEinv", "-", true},
    {"mnuDlmenu", "mnuGenconsol", "xGenerate Consolidated E-Invoices", true},
    {"mnuDlmenu", "mnuInv2einv", "xConvert Invoices To E-Invoices", true},
    {"mnuDlmenu", "mnuExptran4einv", "xExport Transactions For MyInvois", true},
    {"mnuDlmenu", "mnuOnline4einv", "xManage Online Requests For E-Invoices", true},
    {"mnuDlmenu", "mnuQryeinvstat", "xQuery MyInvois For E-Invoice Statuses", true},
    {"mnuClmenu", "mnuApdata", "Manage &Creditors", true},
    {"mnuClmenu", "mnuPorder", "Manage &Purchase Orders", true},
    {"mnuClmenu", "mnuClcsn", "Manage Consignments", false},
    {"mnuClcsn", "mnuCsncrct2", "Receipts", true},
    {"mnuClcsn", "mnuCsncsale2", "Sales", true},
    {"mnuClcsn", "mnuCsncretn2", "Returns", true},
    {"mnuClmenu", "mnuApinv", "Manage &Invoices", true},
    {"mnuClmenu", "mnuApcn", "Manage Credit &Notes", true},
    {"mnuClmenu", "mnuApdn", "Manage &Debit Notes", true},
    {"mnuClmenu", "mnuAprefund", "xManage Refund Notes", true},
    {"mnuClmenu", "mnuApob", "x Manage &Opening Balances", false},
    {"mnuSlmenu", "mnuStokcat", "Manage Stock Categories", true},
    {"mnuSlmenu", "mnuStock", "Manage St&ocks", true},
    {"mnuSlmenu", "mnuStkrct", "x Manage Stock &Receipts", false},
    {"mnuSlmenu", "mnuStkadj", "Manage Stock &Adjustments", true},
    {"mnuSlmenu", "linStk", "-", true},
    {"mnuSlmenu", "mnuStkob", "Manage &Opening Balances", true},
    {"mnuSlmenu", "mnuRfshcost", "Re&fresh Stock Costs", true},
    {"mnuSlmenu", "mnuBfst", "x Bring &Forward Ledger", false},
    {"mnuGst", "mnuTaxcode", "Manage &Tax Codes", true},
    {"mnuGst", "mnuTaxanly", "x Manage Tax &Analysis Codes", false},
    {"mnuGst", "mnuBdebts", "Manage &Bad Debts", true},
    {"mnuGst", "mnuCga", "x Manage Capital &Goods Adjustment (CGA) Data", false},
    {"mnuGst", "mnuExpgaf", "E&xport/Print GAF", true},
    {"mnuGst", "mnuGstsub", "Manage GST Submission Data", true},
    {"mnuChqwriter", "mnuCwbank", "Manage &Bank Accounts", true},
    {"mnuChqwriter", "mnuPrnchq", "&Write Cheques", true},
    {"mnuChqwriter", "mnuRemcwlog", "Remove &History Log", true},
    {"mnuMainemp", "mnuEmp", "Manage &Employee Data", true},
    {"mnuMainemp", "mnuInccodes", "Manage &Income And Deduction Codes", true},
    {"mnuClaims", "mnuExlimit", "Manage Expense &Limits", true},
    {"mnuClaims", "mnuExclaim", "Manage Expense &Claims", true},
    {"mnuFar", "mnuAssetcat", "Manage &Categories", true},
    {"mnuFar", "mnuAsset", "Manage &Assets", true},
    {"mnuFar", "mnuAssettran", "Manage &Transactions", true},
    {"mnuFar", "mnuDepn", "C&ompute Depreciation/Amortisation", true},
    {"mnuHousekeep", "mnuPrefer", "Change &Preferences", true},
    {"mnuHousekeep", "mnuCompany", "Manage &Company Data", true},
    {"mnuHousekeep", "mnuBatch", "Manage &Batches", true},
    {"mnuHousekeep", "mnuGlob", "Manage &Opening Balances", true},
    {"mnuHousekeep", "mnuEmailcnt", "Manage Email Content Templates", true},
    {"mnuHousekeep", "mnuEmaillog", "Manage Email Logs", true},
    {"mnuHousekeep", "mnuChgdate", "Change Pro&gram Date", true},
    {"mnuHousekeep", "linArptype", "-", true},
    {"mnuHousekeep", "mnuArptype", "x Manage B&usiness Types", false},
    {"mnuHousekeep", "mnuClassify", "Display Classification Codes", true},
    {"mnuHousekeep", "mnuCountry", "Display Country Codes", true},
    {"mnuHousekeep", "mnuCurrency", "Display Currency Codes", true},
    {"mnuHousekeep", "mnuEinvtype", "Display E-Invoice Types", true},
    {"mnuHousekeep", "mnuMSIC", "Display MSIC Codes", true},
    {"mnuHousekeep", "mnuPaymode", "Display Pa&yment Modes", true},
    {"mnuHousekeep", "mnuState", "Display State Codes", true},
    {"mnuHousekeep", "mnuTaxtype", "Display Tax Types", true},
    {"mnuHousekeep", "mnuUmstype", "Display UMS Types", true},
    {"mnuHousekeep", "linRebuild", "-", true},
    {"mnuHousekeep", "mnuRebuild", "Validate/&Rebuild Ledgers", true},
    {"mnuHousekeep", "mnuClosegl", "x Perform &Year-End Closing", false},
    {"mnuHousekeep", "mnuKdv", "x Perform Ad-Hoc &Query", false},
    {"mnuHousekeep", "mnuUpdrep", "Update Report Files", true},
    {"mnuHousekeep", "linKoj", "-", true},
    {"mnuHousekeep", "mnuImpzkdata", "x &Import Data From Pre-VOSK (TALLO) Software", true},
    {"mnuHousekeep", "mnuImpgi", "x Import Data From &General Insurance Program", true},
    {"mnuHousekeep", "mnuImpubs", "x &Import Data From UBS Accounting Program", false},
    {"mnuSecurity", "mnuUser", "Manage &Users And Module Access", true},
    {"mnuSecurity", "mnuLogin", "&Login New User", true},
    {"mnuHelpmenu", "mnuHelp", "Display Help Contents", true},
    {"mnuHelpmenu", "mnuWhatsmew", "x &What's New In VOSK?", false},
    {"mnuHelpmenu", "mnuUpdate", "x Check For Update", false},
    {"mnuHelpmenu", "mnuZksweb", "Visit The Maker's &Web Site", true},
    {"mnuHelpmenu", "mnuAbout", "Display &Program Information", true},
    {"mnuGlrep", "mnuChartacs", "&Chart Of Accounts", true},
    {"mnuGlrep", "mnuTb", "&Trial Balance", true},
    {"mnuGlrep", "mnuGrouprep", "&Group Report", true},
    {"mnuGlrep", "mnuGlgrprn", "General &Ledger", true},
    {"mnuGlrep", "mnuTrend", "Trend Anal&ysis", true},
    {"mnuGlrep", "mnuPl", "&Profit And Loss Account", true},
    {"mnuGlrep", "mnuBs", "&Balance Sheet", true},
    {"mnuDlcsn", "mnuConsignstat", "Print Consignment Status Report", true},
    {"mnuDlmenu", "mnuDlrep", "Print &Reports", true},
    {"mnuDlrep", "mnuCustlist", "&Debtors' List", true},
    {"mnuDlrep", "mnuPdlgr", "Debtors' &Ledger", true},
    {"mnuDlrep", "mnuDstmt", "&Statement Of Accounts", true},
    {"mnuDlrep", "mnuDageing", "Debtors' &Ageing", true},
    {"mnuDlrep", "mnuRemind", "&Reminder Letters", true},
    {"mnuDlrep", "mnuDlbl", "&Mailing Labels", true},
    {"mnuDlrep", "mnuFastpay", "50 &Fastest Paying Debtors", true},
    {"mnuDlrep", "mnuSlowpay", "50 Slo&west Paying Debtors", true},
    {"mnuDlrep", "mnuDracsum", "Debtors' Account &Balances", true},
    {"mnuDlrep", "mnuOutdrinv", "&Outstanding Invoices' List", true},
    {"mnuDlrep", "mnuDgstvstat", "&GST Verification Status", true},
    {"mnuDlrep", "mnuProfit", "Profit Analysis By Invoice", true},
    {"mnuDlrep", "mnuPayhist", "Payment History Statement", true},
    {"mnuDlmenu", "mnuSanly", "Print Sales &Analysis Reports", true},
    {"mnuSanly", "mnuSabyarp", "By D&ebtors", true},
    {"mnuSanly", "mnuSabydrstk", "By Debtors And Stocks", true},
    {"mnuSanly", "mnuSabystk", "By St&ocks", true},
    {"mnuSanly", "mnuSabyarea", "By &States", true},
    {"mnuSanly", "mnuSabydate", "By &Dates", true},
    {"mnuSanly", "mnuSabysp", "By &Salesmen", true},
    {"mnuSanly", "mnuSabypaytype", "By Pa&yment Modes", true},
    {"mnuSanly", "mnuSabyarptype", "By &MSIC Codes", true},
    {"mnuSanly", "mnuSabycctype", "x By C&redit Card Types", false},
    {"mnuClcsn", "mnuCsncstat2", "Print Consignment Status report", true},
    {"mnuClmenu", "mnuClrep", "Print &Reports", true},
    {"mnuClrep", "mnuClist", "&Creditors' List", true},
    {"mnuClrep", "mnuPclgr", "Creditors' &Ledger", true},
    {"mnuClrep", "mnuCageing", "Creditors' &Ageing", true},
    {"mnuClrep", "mnuClbl", "&Mailing Labels", true},
    {"mnuClrep", "mnuCracsum", "Creditors' Account &Balances", true},
    {"mnuClrep", "mnuOutcrinv", "&Outstanding Invoices' List", true},
    {"mnuClrep", "mnuCgstvstat", "&GST Verification Status", true},
    {"mnuSlmenu", "mnuStkrep", "Print &Reports", true},
    {"mnuStkrep", "mnuStocklist", "Print St&ock List", true},
    {"mnuStkrep", "mnuPricelist", "Print Stock P&rice List", true},
    {"mnuStkrep", "mnuStkmove", "Print Stock &Movement Report", true},
    {"mnuStkrep", "mnuReorder", "Print Stock &Reorder Report", true},
    {"mnuStkrep", "mnuExcess", "Print &Excess Stock Report", true},
    {"mnuStkrep", "mnuStocktake", "Print Stocktake &Worksheet", true},
    {"mnuStkrep", "mnuRctsupp", "Print Receipts From S&uppliers Report", true},
    {"mnuStkrep", "mnuBinlbl", "Print &Bin Labels", true},
    {"mnuStkrep", "mnuStexpiry", "Print Stock E&xpiry Report", true},
    {"mnuStkrep", "mnuStkvalue", "Print Stock &Valuation Report", true},
    {"mnuStkrep", "mnuBarcode", "Print Barcodes", true},
    {"mnuGst", "mnuPurlist", "Print Purchase Listing", true},
    {"mnuGst", "mnuSuplist", "Print Supply Listing", true},
    {"mnuGst", "mnuSumacq", "Print Summary Sheet For Total Ac&quisitions", true},
    {"mnuGst", "mnuSumsup", "Print Summary Sheet For Total S&upplies", true},
    {"mnuGst", "mnuSumadd", "x Print Summary Sheet For A&dditional Information", false},
    {"mnuGst", "mnuWorkcdn", "Print &Credit/Debit Note Working Sheet", true},
    {"mnuGst", "mnuWorkbd", "Print &Bad Debts Working Sheet", true},
    {"mnuGst", "mnuWork", "x Print Other &Working Sheets", false},
    {"mnuGst", "mnuTranwotax", "Print Transactions Without Tax Codes", true},
    {"mnuGst", "mnuGltrantax", "Print GL Transactions With Tax Codes", true},
    {"mnuGst", "mnuGlnon", "Print GL Transactions With Non-Normal GST Selections", true},
    {"mnuGst", "mnuSuppexp", "x Print Suppl&y/Expenses Tax Analysis Report", false},
    {"mnuGst", "mnuGst03", "Print &GST-03 Tax Return And Export TAP File", true},
    {"mnuGst", "mnuAnadj", "x Print Annual Ad&justment Report", false},
    {"mnuChqwriter", "mnuCwrep", "Print &Reports", true},
    {"mnuCwrep", "mnuChqpaylst", "&Payment List", true},
    {"mnuCwrep", "mnuAllochqlst", "&Allocated Cheque List", true},
    {"mnuClaims", "mnuExrep", "Print &Reports", true},
    {"mnuExrep", "mnuExlimitlst", "Expense &Limits List", true},
    {"mnuExrep", "mnuExclaimslst", "Expense &Claims List", true},
    {"mnuExrep", "mnuExanlybyemp", "Expense Claims &Analysis By Employees", true},
    {"mnuExrep", "mnuExanlybyexp", "Expense Claims Analysis By &Expenses", true},
    {"mnuExrep", "mnuExanlybydate", "Expense Claims &Analysis By &Dates", true},
    {"mnuFar", "mnuAssrep", "Print &Reports", true},
    {"mnuAssrep", "mnuAsscatlst", "Asset Categor&y List", true},
    {"mnuAssrep", "mnuAsslist", "&Asset List", true},
    {"mnuAssrep", "mnuWarranty", "&Warranty Expiry List", true},
    {"mnuAssrep", "mnuAsslbl", "Asset &Labels", true},
    {"mnuAssrep", "mnuDepnlist", "De&preciation/Amortisation List", true},
    {"mnuAssrep", "mnuCostadd", "C&ost Additions List", true},
    {"mnuAssrep", "mnuDisposal", "&Disposals List", true},
    {"mnuAssrep", "mnuRevalue", "Re&valuations List", true},
    {"mnuAssrep", "mnuScrap", "&Scrap List", true},
    {"mnuAssrep", "mnuRepair", "&Repairs/Maintenance List", true},
    {"mnuAssrep", "mnuGainloss", "&Gain/Loss On Disposal", true},
    {"mnuAssrep", "mnu12ass", "&12 Month Depreciation List", true},
    {"mnuSecurity", "mnuAtrail", "Print &Audit Trail", true},
};

// One ribbon button. A button with Visible false is still added, handler included, so showing it
// later needs no further wiring.
struct TButtonRow {
  // Index into kRibbonGroups, 0 to 4: the 3 of spdStock puts it under "Stocks". BuildRibbon hands
  // it to AddButton without a check of its own.
  int Group;
  // Also the command name a click passes on. It is not the name of the matching menu item: GL
  // codes are spdGlcode here and mnuGlcode in kMenuRows, and CommandClick receives whichever was
  // clicked.
  std::string_view Name;
  std::string_view Caption;
  std::string_view Hint;
  bool Visible;
};

// The order is the numbering that Group in kRibbonRows relies on. A caption inserted before the
// end shifts the groups after it, and the Group of their buttons has to move along; one added at
// the end disturbs nothing.
constexpr std::string_view kRibbonGroups[] = {"General", "Debtors", "Creditors", "Stocks",
                                              "Miscellaneous"};

// The buttons carry a short caption where the classic ribbon showed a picture only.
constexpr TButtonRow kRibbonRows[] = {
    {0, "spdGlcode", "GL Codes", "Manage GL codes", true},
    {0, "spdGltran", "GL Trans", "Manage GL transactions", true},
    {0, "spdDrill", "Audit", "Audit posted transactions", true},
    {1, "spdArdata", "Debtors", "Manage debtor codes", true},
    {1, "spdQuote", "QT", "Manage quotations", true},
    {1, "spdSo", "Orders", "Display open sales orders", false},
    {1, "spdItem2inv", "2Inv", "Manage items to invoice", false},
    {1, "spdConsign", "Consign", "Manage consignments for debtors", false},
    {1, "spdArinv", "Invoices", "Manage debtor invoices", true},
    {1, "spdArcn", "CN", "Manage debtor credit notes", true},
    {1, "spdArdn", "DN", "Manage debtor debit notes", true},
    {1, "spdArrefund", "Refund", "Manage debtors' refund notes", true},
    {2, "spdApdata", "Creditors", "Manage creditor codes", true},
    {2, "spdPorder", "PO", "Manage purchase orders", true},
    {2, "spdConsignc", "Consign", "Manage creditor consignments", false},
    {2, "spdApinv", "Invoices", "Manage creditor invoices", true},
    {2, "spdApcn", "CN", "Manage creditor credit notes", true},
    {2, "spdApdn", "DN", "Manage creditor debit notes", true},
    {2, "spdAprefund", "Refund", "Manage creditors' refund notes", true},
    {3, "spdStock", "Stocks", "Manage stock codes", true},
    {3, "spdStkadj", "Adjust", "Manage stock adjustments", true},
    {4, "spdPrefer", "Prefer", "Change preferences", true},
    {4, "spdBackup", "Backup", "Backup data files", true},
    {4, "spdLogin", "Login", "Login new user", true},
    {4, "spdReminders", "Reminders", "Hide or show reminders", true},
    {4, "spdModules", "Modules", "Modules", false},
    {4, "spdExit", "Exit", "Exit program", true},
};

// The pop-up behind the spdConsign button. Parent stays empty because BuildMenus puts these rows
// straight under the root of the pop-up and does not read it, so a sub-menu cannot be described
// here. The names mix the prefixes mnu and spd; none has a branch of its own in WireMenu, so
// clicks go to CommandClick under exactly these names.
constexpr TMenuRow kConsignRows[] = {
    {"", "mnuImpcsn", "I&mport Consignments/Sales", true},
    {"", "spdCsndlv", "Manage &Deliveries", true},
    {"", "spdCsnsale", "Manage &Sales", true},
    {"", "spdCsnretn", "Manage &Returns", true},
    {"", "linCsn", "-", true},
    {"", "spdCsnstat", "Print &Consignment Status Report", true},
};
// The pop-up behind spdConsignc, built like the one above. Its names lack the 2 that ends their
// counterparts in the menu bar: mnuCsncrct here, mnuCsncrct2 under mnuClcsn. The two reach
// CommandClick as different names, so neither can stand in for the other.
constexpr TMenuRow kConsigncRows[] = {
    {"", "mnuCsncrct", "Manage &Receipts", true},
    {"", "mnuCsncsale", "Manage Sales", true},
    {"", "mnuCsncretn", "Manage Re&turns", true},
    {"", "linCsnc", "-", true},
    {"", "mnuCsncstat", "Print &Consignment Status Report", true},
};

// The reminder side bar's items with the module codes they carry as Tag.
struct TSideRow {
  // Decides the command only while there is no reminder grid; with the grid, Tag does.
  std::string_view Name;
  std::string_view Caption;
  // Handed to sideBarItemClick in place of the name, so it has to fit the caption: with two tags
  // swapped, each button would ask the grid for the other's command.
  int32_t Tag;
};
constexpr TSideRow kSideRows[] = {
    {"sbiRmdadd", "Add", code::RemindersAdd},
    {"sbiRmdchange", "Change", code::RemindersChange},
    {"sbiRmddisplay", "Display", code::RemindersDisplay},
    {"sbiRmddelete", "Delete", code::RemindersDelete},
    {"sbiRmdrefresh", "Refresh", code::RefreshReminders},
    {"sbiRmdcat", "Categories", code::ReminderCategoriesManage},
};

}  // namespace

// Works in passes: add the menu-bar items, set the F1 key, wire the handlers, fill and wire the
// pop-ups, attach the menu. Wiring waits for the whole table because WireMenu takes an item
// without sub-items for a command: wired as soon as it was added, mnuGlrep would get a click
// handler before mnuBankrec turned it into a sub-menu.
void TfrmMain::BuildMenus() {
  for (const TMenuRow& row : kMenuRows) {
    // The search starts at the root for each row and has to reach below the first level: the
    // parent of mnuBankrec is mnuGlrep, which is itself an item of mnuGlmenu.
    TMenuItem* parent = row.Parent.empty() ? &mnuMain.Items() : mnuMain.Items().Find(row.Parent);
    // A misspelt Parent, or a row placed above its parent, ends the build here with the name of
    // the row at fault, before the null pointer is used.
    if (!parent) throw EUiError("Menu without its parent: " + std::string(row.Name));
    TMenuItem& item = parent->Add(std::string(row.Name), std::string(row.Caption));
    // Hides the item without leaving it out. It stays findable by name and is wired below like the
    // others, so making it visible is enough to put it to use.
    item.SetVisible(row.Visible);
  }
  // F1 without a modifier key. The lookup gives null for an unknown name, so renaming mnuHelp in
  // the table would lose the key without an error.
  if (TMenuItem* help = MenuItem("mnuHelp")) help->SetShortCut(ShortCut(VK_F1, 0));
  // Starts at the menus of the bar; WireMenu descends from each one by itself.
  for (int i = 0; i < mnuMain.Items().Count(); ++i) WireMenu(mnuMain.Items().Item(i));
  // The pop-ups are one level deep, so no parent is looked up and Add is called on the root
  // directly.
  for (const TMenuRow& row : kConsignRows) popConsign.Items().Add(std::string(row.Name), std::string(row.Caption));
  for (const TMenuRow& row : kConsigncRows) popConsignc.Items().Add(std::string(row.Name), std::string(row.Caption));
  // The same wiring as for the menu bar, so a pop-up command also runs under Guarded and is chosen
  // by name.
  for (int i = 0; i < popConsign.Items().Count(); ++i) WireMenu(popConsign.Items().Item(i));
  for (int i = 0; i < popConsignc.Items().Count(); ++i) WireMenu(popConsignc.Items().Item(i));
  // Attached last, when the items exist and have their handlers.
  SetMenu(&mnuMain);
}

// Walks the tree depth first and gives a handler to the commands at its ends. From mnuDlmenu it
// goes to mnuDlcsn and on to mnuCsndlvr, and only the last of these is wired. It judges an item by
// its sub-items at the time of the call, so items added afterwards need a call of their own.
void TfrmMain::WireMenu(TMenuItem& item) {
  // An item with sub-items only opens them. Returning here keeps it without a handler, so its own
  // name never reaches CommandClick from this wiring.
  if (item.Count() > 0) {
    for (int i = 0; i < item.Count(); ++i) WireMenu(item.Item(i));
    return;
  }
  // Lines such as linExit have a name but no command; without this test their names would be wired
  // as commands too.
  if (item.IsSeparator()) return;
  // A copy for the handler to keep. The handler runs long after this call, when a reference to a
  // local would be dead.
  const std::string name = item.Name();
  // Keeps the form's pointer, which holds because the menus wired here are members of the same
  // form. The component passed in is ignored; the captured name says what was clicked.
  item.OnClick = [this, name](TUiComponent&) {
    // The inner function borrows the name from the handler's copy. That is sound as long as
    // Guarded runs the function before it returns and does not store it. The name is also passed
    // as the place to report if the command fails.
    Guarded(name, [this, &name] {
      // The commands this window carries out itself come first, by exact name; upper and lower
      // case matter here, unlike in MenuItem.
      if (name == "mnuExit") {
        mnuExitClick();
      } else if (name == "mnuLogin") {
        mnuLoginClick();
      } else if (name == "mnuHelp") {
        mnuHelpClick();
      } else if (name == "mnuAbout") {
        mnuAboutClick();
      } else if (name == "mnuChgdate") {
        mnuChgdateClick();
      } else if (name == "mnuBackup" || name == "mnuRestore") {
        // Two items share this handler, so the name goes along to tell backup from restore. The
        // ribbon calls it too, with spdBackup.
        mnuBackupClick(name);
      } else if (name == "mnuErrortest") {
        // The developers' error test does nothing.
      } else {
        // The default for a name without a branch above, pop-up items included. A new row in
        // kMenuRows arrives here with no change to this function, but the screen registry then has
        // to know its name.
        CommandClick(name);
      }
    });
  };
}

// Adds the groups before the buttons, because each button refers to its group by number. The
// handlers choose by name as in WireMenu, with two additions: the consignment buttons open a
// pop-up instead of running a command.
void TfrmMain::BuildRibbon() {
  rbnMain.SetAlign(TAlign::Top);
  rbnMain.SetHeight(64);
  // The returned numbers are not kept: the rows assume that groups are numbered from 0 in the
  // order they are added.
  for (std::string_view caption : kRibbonGroups) rbnMain.AddGroup(std::string(caption));
  for (const TButtonRow& row : kRibbonRows) {
    // A new button for each row, since the previous one was moved into the ribbon.
    TToolButton b;
    b.Name = std::string(row.Name);
    b.Caption = std::string(row.Caption);
    b.Hint = std::string(row.Hint);
    b.Visible = row.Visible;
    // Taken before the button is moved away at the end of the loop, so the handler does not depend
    // on where the button ends up.
    const std::string name = b.Name;
    b.OnClick = [this, name](TUiComponent&) {
      Guarded(name, [this, &name] {
        if (name == "spdExit") {
          mnuExitClick();
        } else if (name == "spdLogin") {
          mnuLoginClick();
        } else if (name == "spdBackup") {
          // Passes spdBackup, not mnuBackup, so mnuBackupClick has to accept both names for a
          // backup.
          mnuBackupClick(name);
        } else if (name == "spdConsign") {
          // Runs no command itself: the item picked from the pop-up has its own handler from
          // BuildMenus, which must have filled the pop-up before the button is of use.
          popConsign.Popup(0, 0);
        } else if (name == "spdConsignc") {
          popConsignc.Popup(0, 0);
        } else {
          // Takes the remaining buttons, spdReminders among them: hiding or showing the side bar
          // is not handled here but behind CommandClick.
          CommandClick(name);
        }
      });
    };
    // The button is moved, not copied, so nothing may read b after this line.
    rbnMain.AddButton(row.Group, std::move(b));
  }
}

// Builds one group of buttons whose clicks have two possible targets, the reminder grid or
// CommandClick. The choice is made at each click, so the bar can be built before the grid exists
// and needs no rewiring when it appears.
void TfrmMain::BuildSideBar() {
  sbrReminders.SetAlign(TAlign::Left);
  sbrReminders.SetWidth(150);
  // Here the number comes from AddGroup itself, so the rows need no group column as the ribbon's
  // do.
  const int group = sbrReminders.AddGroup("Reminders");
  for (const TSideRow& row : kSideRows) {
    TToolButton b;
    b.Name = std::string(row.Name);
    b.Caption = std::string(row.Caption);
    const std::string name = b.Name;
    // Copied into the handler next to the name, because either one may be needed, depending on
    // whether the grid exists at the time of the click.
    const int32_t tag = row.Tag;
    // The reminder commands act on the reminder grid once it is there.
    b.OnClick = [this, name, tag](TUiComponent&) {
      Guarded(name, [this, &name, tag] {
        // Reads the member through the form at the time of the click. Capturing the pointer while
        // building would fix it at its value of that moment, null before the first log-in.
        if (reminders_) {
          // The grid gets the number: a click on "Add" sends code::RemindersAdd.
          reminders_->sideBarItemClick(tag);
        } else {
          // Without the grid the same click sends the name "sbiRmdadd" the way a menu command
          // would go.
          CommandClick(name);
        }
      });
    };
    sbrReminders.AddButton(group, std::move(b));
  }
}

}  // namespace tb::shell
