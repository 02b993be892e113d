// The per-party PDF e-mail queue: a report of documents or statements is split by party, each
// party that asked for this kind of document by e-mail (and has an address) gets its own PDF in
// the company's "pdf2email" folder, and each file is queued in `pdfemlst` under one new batch
// id for the sending window.
//
// The report's query is saved to this workstation's scratch table (settings slot TempTable11)
// and from then on reads one party at a time from it ("... where arpcode=:cArpcode"); the query
// keeps that text afterwards. A party without an address, or not opted in, gets no file and no
// row.
#pragma once

#include <functional>
#include <string>

#include "platform/report/report.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TTabraQuery;
class TProgressBar;

// The folder of the queued files: DataPath + "/pdf2email".
std::string EmailPdfFolder();
// KIND_yyyy-mm-dd_CODE.pdf in the folder.
std::string EmailPdfName(const std::string& kind, TDateTime endDate, const std::string& code);
// True for the debtors' kinds (inv qt cn dn stmt rmd rct payh); the others are creditors'.
bool DebtorEmailKind(const std::string& kind);

// The condition that a party (table alias `alias`) receives documents of the opt-in column `flag`
// by e-mail: opted in and with an address. Parties outside it get their documents on paper.
std::string EmailedPartyCondition(const std::string& alias, const std::string& flag);

// Tells the user where the files wait when no sending window is set (the e-mailing screen sets
// one); nothing when one is.
void TellQueuedWithoutSender(int count);

// The sending window, shown once the queue is written (the e-mailing screen sets it).
extern std::function<void()> ShowEmailPdfSender;

// Writes the files and the queue, sets EmailDocKind and shows the sender when one is set.
// Returns the number of files queued.
int PrepareEmailPdfs(report::Report& report, TTabraQuery& query, const std::string& kind,
                     TProgressBar* gauge, TDateTime endDate, TDateTime startDate);

}  // namespace tb
