/*
 * Reads and writes single text columns of the prefer row, and holds the retry loop and the checks
 * the editors use. Both readers go through PreferText; the letter functions take their column from
 * LetterBodyColumn, which throws for a number outside 1 to 3 before any SQL is built. Texts are
 * bound as memo parameters, and only column names are joined into the statement.
 */
#include "documents/stmtremarksrules.h"

#include <memory>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {
namespace {

std::string PreferText(const std::string& column) {
  auto q = NewQuery();
  // The column is one of the program's own names (checked by the callers), never user text.
  SetQuerySql(*q, "select " + column + " from prefer");
  q->Open();
  // A missing row and a null column both read as an empty string.
  return q->Eof() || q->Fields()[0]->IsNull() ? std::string() : q->Fields()[0]->AsString();
}

}  // namespace

std::string RemarksRetryQuestion(int attempt) {
  return "Attempt " + std::to_string(attempt) + " of " + std::to_string(kRemarksAttempts) +
         ". Unable to save remarks due to another user making changes to the table. Do you wish to retry?";
}

bool SaveWithRetries(const std::function<void()>& attempt, const std::function<bool(int attempt)>& retry) {
  for (int n = 1; n <= kRemarksAttempts; ++n) {
    try {
      attempt();
      return true;
    } catch (const std::exception&) {
      // The question comes before the count test, so the fifth failure asks as well and then
      // returns false whatever the answer.
      if (!retry(n) || n == kRemarksAttempts) return false;
    }
  }
  return false;
}

int CheckedLetterNo(int letter) {
  if (letter < 1 || letter > 3) throw std::out_of_range("There is no reminder letter " + std::to_string(letter));
  return letter;
}

std::string LetterBodyMessage(std::string_view text) {
  if (text.empty()) return SLetterBlank;
  if (text.find("&odbydays") != std::string_view::npos && text.find("&odbyamt") != std::string_view::npos)
    return SLetterBothCodes;
  return {};
}

std::string ReadStatementRemarks() { return PreferText("stmtremarks"); }

std::string LetterBodyColumn(int letter) { return "rmdtext" + std::to_string(CheckedLetterNo(letter)); }

std::string ReadLetterBody(int letter) { return PreferText(LetterBodyColumn(letter)); }

void WriteStatementRemarks(const std::string& text) {
  InCompanyTransaction({"prefer"}, [&] {
    RunSql("update prefer set stmtremarks=:mStmtremarks ", {SqlMemo("mStmtremarks", text)});
  });
}

void WriteLetterBody(int letter, const std::string& text, const std::string& logModule) {
  const std::string column = LetterBodyColumn(letter);
  // The body and its log row share one transaction, so neither is committed without the other.
  InCompanyTransaction({"prefer", "userlog"}, [&] {
    RunSql("update prefer set " + column + "=:mText ", {SqlMemo("mText", text)});
    WriteUserLog(logModule, "CHGRMDLTR", "");
  });
}

void RefreshSharedPrefer() {
  // A query that is not registered or not open is left as it is.
  if (TTabraQuery* prefer = FindSharedQuery("qryPrefer"); prefer != nullptr && prefer->Active()) {
    prefer->Close();
    prefer->Open();
  }
}

}  // namespace tb::documents
