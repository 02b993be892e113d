/*
 * Judges the text typed for a bank and edits its list of cheque numbers in memory, with no window
 * or database involved. Each check answers with the message to show, and an empty string means
 * accepted. The functions that add or remove a range run the checks again themselves and leave the
 * list alone when a range is refused. Numbers are compared as text, which matches numeric order
 * only while every one is padded to six digits.
 */
#include "ledger/cwbankrules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// Nothing is trimmed, so " 00001" is refused although it has six characters.
bool SixDigits(std::string_view s) {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects text that passed SixDigits: the largest value is then 999999, which fits easily. Text
// without a leading digit would quietly give 0.
int32_t NumberOf(std::string_view s) {
  int32_t n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// Pads with zeros, so 42 becomes "000042". Above 999999 the text would grow to seven digits and no
// longer sort in numeric order.
std::string SixDigitText(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", n);
  return buf;
}

void SortList(TChequeList& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TChequeNo& a, const TChequeNo& b) { return a.ChequeNo < b.ChequeNo; });
}

}  // namespace

// The order of the tests matters: spaces alone count as blank rather than as wrong digits, and
// NumberOf runs only on text known to be six digits.
std::string ChequeNoMessage(std::string_view text) {
  if (Trim(text).empty()) return SFieldBlank;
  if (!SixDigits(text)) return SChequeNoDigits;
  if (NumberOf(text) == 0) return SChequeNoZero;
  return "";
}

std::string RangeOrderMessage(std::string_view start, std::string_view end, bool endingField) {
  if (end >= start) return "";
  return endingField ? SEndingBeforeStarting : SStartingAfterEnding;
}

int32_t AllocateChequeNumbers(TChequeList& list, std::string_view start, std::string_view end) {
  if (!ChequeNoMessage(start).empty() || !ChequeNoMessage(end).empty() || end < start) return 0;
  // Holds copies, not views: push_back below can move the list's strings, which would leave views
  // dangling.
  std::unordered_set<std::string> listed;
  listed.reserve(list.size() * 2 + 16);
  for (const TChequeNo& c : list) listed.insert(c.ChequeNo);
  int32_t added = 0;
  // With 000005 listed, the range 000001 to 000010 skips n = 5 and adds nine. New numbers need not
  // go into the set, because n never repeats.
  for (int32_t n = NumberOf(start), last = NumberOf(end); n <= last; ++n) {
    std::string no = SixDigitText(n);
    if (listed.contains(no)) continue;
    list.push_back({.ChequeNo = std::move(no)});
    ++added;
  }
  if (added > 0) SortList(list);
  return added;
}

std::string AllocatedMessage(int32_t added) {
  return std::to_string(added) + " cheque number" + (added == 1 ? "" : "s") + " added";
}

std::string AllocatedRemarks(std::string_view start, std::string_view end, int32_t added) {
  return std::string(start) + " To " + std::string(end) + ", " + std::to_string(added) + " Added";
}

std::string RangeFieldValue(std::string_view text) { return SixDigits(text) ? std::string(text) : SNoChequeNo; }

std::string DeleteRangeMessage(std::string_view start, std::string_view end) {
  if (start == SNoChequeNo || end == SNoChequeNo) return SRangeZero;
  if (end < start) return SRangeReversed;
  return "";
}

int32_t DeleteChequeRange(TChequeList& list, std::string_view start, std::string_view end) {
  if (!DeleteRangeMessage(start, end).empty()) return 0;
  const auto removed = std::erase_if(
      list, [&](const TChequeNo& c) { return c.ChequeNo >= start && c.ChequeNo <= end; });
  return static_cast<int32_t>(removed);
}

bool DeleteChequeNo(TChequeList& list, std::string_view chequeNo) {
  // The number passed in must not be a view into the list itself, since erasing moves the elements
  // it would point at.
  return std::erase_if(list, [&](const TChequeNo& c) { return c.ChequeNo == chequeNo; }) > 0;
}

int32_t UnusedCount(const TChequeList& list) {
  return static_cast<int32_t>(std::count_if(list.begin(), list.end(), [](const TChequeNo& c) { return !c.Used; }));
}

// The first failing test decides the message, and the duplicate test comes last. With found = {3},
// editing bank 3 is accepted, while editing bank 4 or adding a bank is a duplicate.
std::string BankGlCodeMessage(std::string_view glcode, bool accountFound, std::string_view gltype, bool adding,
                              const std::vector<int32_t>& found, int32_t editedRecord) {
  if (Trim(glcode).empty()) return SBlankGlCode;
  if (!accountFound) return SGlCodeNotValid;
  if (gltype == "DL") return SDebtorsControlRefused;
  if (gltype == "CL") return SCreditorsControlRefused;
  return UniqueAmong(adding, found, editedRecord) ? "" : SDuplicateCode;
}

std::string BankGlChoiceMessage(std::string_view gltype) {
  return (gltype == "AL" || gltype == "DL" || gltype == "CL") ? SBankGlChoiceRefused : "";
}

std::string BankFieldMessage(std::string_view text) { return Trim(text).empty() ? SFieldBlank : ""; }

std::string BankAcnoMessage(std::string_view acno) {
  if (Trim(acno).empty()) return SFieldBlank;
  for (char c : Trim(acno))
    if (c != ' ' && c != '-' && (c < '0' || c > '9')) return SBankAcnoInvalid;
  return "";
}

// Only the whole word is reserved, in either case and with blanks around it: "bank" is refused,
// "BANK2" passes.
std::string ChequeFormatMessage(std::string_view format) {
  if (Trim(format).empty()) return SFieldBlank;
  return UpperCase(Trim(format)) == "BANK" ? SBankFormatReserved : "";
}

int32_t WidthOfText(std::string_view text) {
  const std::string t = Trim(text);
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole text must be a number that fits: "66" gives 66, while "66a" stops short of the end
  // and gives 50, as does a value too large for the type.
  return (t.empty() || ec != std::errc() || end != t.data() + t.size()) ? 50 : n;
}

}  // namespace tb::ledger
