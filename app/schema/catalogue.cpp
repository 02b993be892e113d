// The catalogue of company tables: every table a company directory is given, in the order in
// which the tables are created, with the description text stored in each table's header.
// The definitions live in the schema_*.cpp files; schema_test.cpp holds the two together.
#include "app/schema/schema.h"

namespace tb::company {
namespace {

constexpr CatalogueEntry kCatalogue[] = {
    // Asset ledger: one row per posting of a fixed asset (cost, addition, depreciation, disposal),
    // with its source transaction.
    {"aledger", "Asset ledger"},
    {"apcn", "Sales Table"},  // Creditors' credit note header.
    {"apcn2", "Sales details table"},  // Creditors' credit note line.
    // Application of a creditors' credit note to a supplier invoice.
    {"apcninv", "Invoice Applications"},
    // Creditor (supplier) master record; same layout family as `ardata`.
    {"apdata", "Debtors Data"},
    {"apdn", "Sales Table"},  // Creditors' debit note header.
    {"apdn2", "Sales details table"},  // Creditors' debit note line.
    // Application of a creditors' debit note to a supplier invoice.
    {"apdninv", "Invoice Applications"},
    {"apinv", "Sales Table"},  // Creditors' invoice header.
    {"apinv2", "Sales details table"},  // Creditors' invoice line.
    // Creditors' ledger: one open-item posting per row (same layout as `arledger`).
    {"apledger", "Debtors Ledger"},
    {"arcn", "Sales Table"},  // Debtors' credit note header.
    {"arcn2", "Sales details table"},  // Debtors' credit note line.
    // Application of a debtors' credit note to a customer invoice.
    {"arcninv", "Invoice Applications"},
    {"ardata", "Debtors Data"},  // Debtor (customer) master record.
    {"ardn", "Sales Table"},  // Debtors' debit note header.
    {"ardn2", "Sales details table"},  // Debtors' debit note line.
    // Application of a debtors' debit note to a customer invoice.
    {"ardninv", "Invoice Applications"},
    // Header of a debtors' invoice posted to GL lines (no stock lines).
    {"arinv", "Debtors Invoice Header"},
    {"arinv2", "Debtors Invoice Detail"},  // GL line of an `arinv` invoice.
    {"arledger", "Debtors Ledger"},  // Debtors' ledger: one open-item posting per row.
    // Application of a GL transaction line on a control account to an invoice of a debtor or
    // creditor (`debtor` tells which).
    {"arpgl", "Invoice Applications"},
    // Business type of debtors and creditors, linked to an industry code.
    {"arptype", "Industry Type Table"},
    {"arship", {}},  // Shipping address of a debtor.
    {"asset", "Asset Table"},  // Fixed asset.
    // Fixed-asset category with its depreciation rates and GL accounts.
    {"assetcat", "Asset Categories Table"},
    {"atrntype", {}},  // Asset transaction type (code, name).
    {"bankname", "Bank name table"},  // Bank name list (code, name).
    {"batch", "Batch Table"},  // Transaction batch of a module.
    {"bdebts", {}},  // GST bad-debt relief or recovery record of one debtor invoice.
    // Financial-statement format control: title, column formulas and options.
    {"bspl", "Financial Statement Format"},
    {"bspltemp", "BSPL Table"},  // Scratch rows of a printed financial statement.
    {"kdvcmd", {}},  // Saved ad-hoc query scripts.
    {"kdvfld", {}},  // Field catalogue of the ad-hoc query (table, description, field, parameter).
    {"cat", {}},  // Category code list (code, name).
    {"cctype", "Credit card type table"},  // Credit card type list (code, name).
    {"cgacalc", {}},  // Capital goods adjustment intervals of an asset.
    // Employee's children (payroll data that no screen of the program reads or writes).
    {"children", "Children table"},
    {"colist", "Company Table"},  // Company list: one row per company directory.
    {"consign", "Sales Table"},  // Debtors' consignment delivery header.
    {"consign2", "Sales details table"},  // Debtors' consignment delivery line.
    {"cosele", {}},  // Company names offered when a company is added to the list.
    {"csncrct", {}},  // Creditors' consignment receipt header.
    {"csncrct2", {}},  // Creditors' consignment receipt line.
    {"csncret", {}},  // Return of consignment goods to a creditor: header.
    {"csncret2", {}},  // Return of consignment goods to a creditor: line.
    {"csncsal", {}},  // Sale of creditors' consignment goods: header.
    {"csncsal2", {}},  // Sale of creditors' consignment goods: line.
    {"csnretn", {}},  // Debtor's consignment return header.
    {"csnretn2", {}},  // Debtor's consignment return line.
    {"csnsale", {}},  // Debtor's consignment sale header.
    {"csnsale2", {}},  // Debtor's consignment sale line.
    {"cwbank", "Bank account data"},  // Bank account for cheque writing.
    {"cwchq", {}},  // Cheque number of a cheque-writing bank account.
    {"cwlog", {}},  // Cheque written.
    {"defefile", {}},  // Export file name last used per user and module.
    // Employee benefits of the yearly employee remuneration form (payroll data that no screen of
    // the program reads or writes).
    {"eaben", "EA Benefits Table"},
    {"emailcnt", {}},  // E-mail content template per document type.
    {"emaillog", {}},  // One e-mail sent to a party.
    {"employee", "Employee data"},  // Employee master record.
    // Employer record (payroll data that no screen of the program reads or writes).
    {"employer", "Employer table"},
    {"exclaim", "Expense Claims Table"},  // Expense claim header.
    {"exclaim2", "Expense Claims Details Table"},  // Expense claim line.
    {"exlimit", "Expense Limits"},  // Expense limit of an employee for a GL account.
    {"expay", "Expense Claim Payment Table"},  // Expense-claim payment header.
    {"expay2", "Expenses Claims Payment Table"},  // Expense-claim payment line.
    {"finstmt", "Financial Statement"},  // Line of a financial-statement format.
    // GL account (chart of accounts) with last-year and budget amounts per period.
    {"glac", "GL Codes"},
    // GL account amounts per period for comparison (current, last year, budget).
    {"glaccomp", "GL Codes"},
    {"gledger", "General Ledger"},  // General ledger: one posting per row.
    {"glformat", "GL Formats"},  // GL report format.
    {"gltran", "GL Transactions"},  // GL transaction header.
    {"gltran2", "GL Transaction Details"},  // GL transaction line.
    {"gltype", {}},  // GL transaction type.
    {"gstsub", {}},  // GST return submission (taxable period, date, amount, reference).
    {"gstsum", {}},  // Per-invoice GST summary for GST reports.
    // Income and deduction code for payroll mapping.
    {"idcode", "Income/Deduction Codes Definition"},
    {"impcsn", {}},  // Imported consignment invoice list.
    {"impgi", {}},  // Staging rows of the general-insurance import.
    {"impubs", {}},  // Staging rows of the CSV import (eight text columns).
    {"indtype", "Industry Type Table"},  // Industry type list (code, name).
    {"item2inv", "Sales details table"},  // Item to be invoiced later to a debtor.
    // Leave code (payroll data that no screen of the program reads or writes).
    {"leave", "Leave Table"},
    // Leave of an employee (payroll data that no screen of the program reads or writes).
    {"leaveemp", "Leave Table"},
    {"mnmodcod", "Module Access"},  // Access level and name of each module code.
    {"mnpsmain", "User Names And Passwords"},  // User (name, password, level, rights).
    {"order", {}},  // Order header keyed by a text record key.
    {"orderdet", {}},  // Order line keyed by a text record key.
    {"paymap", "Employee/Payroll Mapping Table"},  // Employee-to-payroll-code mapping header.
    {"paymap2", "Employee/Payroll Mapping Details"},  // Employee-to-payroll-code mapping detail.
    {"payment", "Receipt Header"},  // Creditors' payment header.
    {"payment2", "Receipt Details Table"},  // Creditors' payment line applied to an invoice.
    // Payroll record (payroll data that no screen of the program reads or writes).
    {"payroll", "Payroll Table"},
    {"paytype", "Payment Type Table"},  // Payment type list (code, name, credit-card flag).
    {"pdfemlst", {}},  // PDF document queued for e-mailing to a party.
    {"porder", "Sales Table"},  // Purchase order header.
    {"porder2", "Sales details table"},  // Purchase order line.
    {"prefer", "Preferences"},  // The one preferences row of the company.
    // Price of a stock item for a debtor or a price level.
    {"price", "Customer/Stock Price Table"},
    {"quote", "Sales Table"},  // Quotation header.
    {"quote2", "Sales details table"},  // Quotation line.
    {"race", {}},  // Race code (payroll data that no screen of the program reads or writes).
    {"receipt", "Receipt Header"},  // Debtors' receipt header.
    {"receipt2", "Receipt Details Table"},  // Debtors' receipt line applied to an invoice.
    {"remind", "Reminders"},  // Reminder.
    {"repctrl", "Report Control"},  // Report control row: the parameters of one report run.
    {"repdate", {}},  // Last report date range per user and module.
    {"rmdcat", "Group table"},  // Reminder category.
    {"sales", "Sales Table"},  // Debtors' invoice header.
    {"salesdet", "Sales details table"},  // Debtors' invoice line.
    {"sp", "Salesperson Table"},  // Salesman.
    {"stmtage", {}},  // Ageing buckets of one debtor for statements.
    {"stokadj", "Stock adjustment header"},  // Stock adjustment header.
    {"stokadj2", "Stock adjustment detail"},  // Stock adjustment line.
    {"stokbal", "Stock balance"},  // Stock values per period.
    {"stokcat", "Salesperson Table"},  // Stock category.
    {"stokdat", "Stock Data"},  // Stock item.
    {"stokmove", "Stock movement"},  // Stock movement.
    {"stokob", "Stock opening balances"},  // Opening stock balance of an item.
    {"stokrct", "Stock receipt header"},  // Stock receipt header.
    {"stokrct2", "Stock receipt detail"},  // Stock receipt line.
    {"tfilelst", {}},  // Registry of each workstation's scratch-table names.
    {"userlog", {}},  // User log entry.
    {"valerror", "Verification Table"},  // Validation error of a transaction.
    {"warranty", "Warranty Table"},  // Warranty of a sold item.
    {"wcbill", "Sales Table"},  // Warranty-claim invoice header.
    {"wcbill2", "Sales details table"},  // Warranty-claim invoice line.
    {"wclaims", "Warranty Claims Table"},  // Warranty claim.
    {"wperiod", "Warranty Period Table"},  // Warranty period of a stock item under a warranty.
    {"xirrcomp", {}},  // Scratch grid of GST return amounts for a period.
    {"xouttax", {}},  // Scratch output tax per industry code.
    {"xsecomp", {}},  // Scratch GST return amounts per tax code.
};

}  // namespace

std::span<const CatalogueEntry> CompanyCatalogue() { return kCatalogue; }

}  // namespace tb::company
