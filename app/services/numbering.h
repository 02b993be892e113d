// Document numbering, code look-ups and in-use checks.
//
// Numbering. Each document kind draws from one counter of the company's preferences row: the
// stem's prefix, next number, pad width and suffix (pcprefix, nextpcno, pclpad, pcsuffix for the
// stem "PC"). The number is Trim(prefix) + the next number zero-padded to the width (never cut)
// + the suffix as stored ("PC", 123456, width 5 -> "PC123456"); a stored next number of 0 or
// less issues 1. Drawing reads the counter from the table and writes the next value back in one
// transaction over `prefer`: workstations drawing at the same moment get different numbers and
// no number is skipped. A caller that draws inside its own saving transaction on "MyData" (over
// every table, or over a list that holds `prefer`) takes the counter into that transaction, so a
// rolled-back save gives its number back; a transaction over other tables only leaves the counter
// outside it: the number is still drawn once, and stays used when the caller rolls back.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

class TTabraTable;

// The counter stem of a document kind ("PV" and "APPAY" -> "PV", "RT" -> "RCT", "ARINV" ->
// "INV", ...; every kind without a counter, and "PR"/"TT" unless companyVariant, -> "OT").
std::string DocumentStem(const std::string& kind, bool companyVariant);

// The number formed from a counter's columns.
std::string FormatDocumentNumber(const std::string& prefix, int64_t number, int32_t width,
                                 const std::string& suffix);

// Draws the next number of the stem from the preferences row of database "MyData" (session
// "Default") and advances the counter, as described above. Engine errors pass on (the counter
// is then unchanged).
std::string DrawDocumentNumber(const std::string& stem);

// The document number of a kind: a GL transaction type number ("3") draws from its type's
// source document (gltype.srcdoc; "NA" when the type is unknown); the stem follows the kind
// (DocumentStem with CustomerVariantB). The shared preferences query, when open, is re-read so
// that it shows the new counter.
std::string NextDocumentNumber(const std::string& kind);

// The next asset code of the asset category the table stands on: Trim(catprefix) + catnextno
// padded to catlpad + catsuffix; the category's counter advances (posted, flushed outside a
// transaction).
std::string NextAssetCode(TTabraTable& assetcat);

// The record of a code ("ardata", "apdata", "stokdat", "glac"; any other kind: salesmen "sp"),
// searched in the name column when byName is exactly 1, else in the code column; 0 when none.
int32_t FindRecordByCode(const std::string& text, const std::string& kind, int byName);
// The code of a record of that kind; empty when none.
std::string GetCodeOfRecord(int32_t record, const std::string& kind);

// True when a row of a table that refers to master records of that kind refers to this record
// (kinds "sp", "area", "ardata", "stokdat", "glac", "user", "taxcode", ...); False for a kind
// with no references.
bool CheckInUse(int32_t record, const std::string& kind);

}  // namespace tb
