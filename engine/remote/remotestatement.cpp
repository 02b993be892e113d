/*
 * Keeps one SQL statement on the server through its life: the constructor creates it and keeps its
 * handle, Prepare sends a text, Execute runs it, SaveResult stores its result and the destructor
 * frees it. Each opens a request on the session, writes its fields, exchanges it and, where an
 * answer is needed, reads the reply in wire order, so a version test that differs from the
 * server's shifts every later field. Prepare leaves the state Execute depends on: the statement
 * kind and whether the text only reads. Live results also share a cursor count and a table
 * description with the session's other statements.
 */
#include "engine/remote/remotestatement.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "engine/remote/remotemessage.h"
#include "engine/remote/remotereports.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr uint8_t SelectKind = 1;
constexpr uint8_t StartTransactionKind = 18;
// Bounds the count a reply may claim before any vector is sized by it.
constexpr int32_t MaxResultFields = 1024;
// The most parameters the server takes, and the longest value a non-BLOB slot holds.
constexpr int32_t MaxParameters = 1024;
// With the null flag byte in front such a slot takes 65534 bytes, which still fits the 16-bit
// PhysicalSize.
constexpr size_t MaxParameterValueSize = 65533;
// The value part of a BLOB's record slot.
constexpr size_t BlobSlotValueSize = 8;

// Whether the text holds the word (upper case) anywhere, in any case, quoted or not: a word of a
// string or a name counts too, which errs only towards finding it.
bool HoldsWord(const std::string& text, std::string_view word) {
  // Bytes from 0x80 up count as letters, so a UTF-8 character beside the word does not end a name.
  // The cast is needed because char may be signed.
  auto partOfName = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  const std::string upper = UpperCase(text);
  // A hit inside a longer name is passed over and the search goes on one character later: in
  // "INTO_X INTO" the hit at 0 fails on the underscore, the one at 7 counts.
  for (size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !partOfName(upper[at - 1])) && (end == upper.size() || !partOfName(upper[end])))
      return true;
  }
  return false;
}

// The cursor description: handle, table name, exclusive flag and the three kind flags.
void ReadCursorDescription(TRemoteMessage& reply, TRemoteResultCursor& c) {
  c.Handle = reply.ReadValue<uint32_t>();
  c.TableName = reply.ReadText();
  c.Exclusive = reply.ReadFlag();
  c.TemporaryTable = reply.ReadFlag();
  c.ResultCursor = reply.ReadFlag();
  c.CannedResult = reply.ReadFlag();
}

// The field-definition block: count, then each definition, a computed one followed by its
// expression (length and streamed tree).
void ReadFieldDefinitions(TRemoteMessage& reply, TRemoteResultCursor& c) {
  const int32_t count = reply.ReadValue<int16_t>();
  // The count is signed on the wire, so a negative one must be refused before the casts to size_t
  // below.
  if (count < 0 || count > MaxResultFields) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  c.FieldDefs.assign(size_t(count), TFieldDefinition{});
  // Both vectors get the same length, so an index finds a definition and its expression; a field
  // that is not computed keeps an empty one.
  c.Expressions.assign(size_t(count), {});
  for (int32_t i = 0; i < count; ++i) {
    TFieldDefinition& def = c.FieldDefs[size_t(i)];
    std::memset(&def, 0, sizeof def);
    reply.ReadParam(&def, sizeof def);
    if (def.Calculated == 0) continue;
    const int32_t length = reply.ReadValue<int32_t>();
    const std::string_view tree = reply.ReadParamView();
    // The length arrives twice, as a number and as the size of the parameter itself; a mismatch
    // means the reply is being read out of step.
    if (length < 0 || size_t(length) != tree.size()) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
    c.Expressions[size_t(i)].assign(tree.begin(), tree.end());
  }
}

// The parameter block of an execute request: the count, one field definition per value (its
// type, subtype, scale and declared size), then each value as a record slot holds it (the
// null flag byte, then the value); a BLOB's slot is its flag and eight empty bytes, and its
// bytes follow as a parameter of their own.
void WriteParameterBlock(TRemoteMessage& m, std::span<const TStatementParam> params) {
  // Checked first, which also keeps the count and the field numbers within int16_t.
  if (params.size() > size_t(MaxParameters)) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  m.WriteValue<int16_t>(int16_t(params.size()));
  uint16_t offset = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    const TStatementParam& p = params[i];
    const bool blob = p.DataType == FLD_BLOB;
    // A BLOB is measured by its fixed slot, not its content, so the limit below does not restrict
    // how long a BLOB may be.
    const size_t size = blob ? BlobSlotValueSize : p.Value.size();
    if (size > MaxParameterValueSize) GetDataEngine().RaiseError(TABRA_INVALIDBLOBLEN);
    TFieldDefinition def;
    std::memset(&def, 0, sizeof def);
    def.FieldNo = int16_t(i + 1);
    def.DataType = p.DataType;
    def.SubType = p.SubType;
    def.Size = uint16_t(size);
    def.Scale = uint8_t(p.Scale);
    def.PhysicalSize = uint16_t(size + 1);
    def.Offset = offset;
    def.Position = uint16_t(i + 1);
    // Each slot starts after the previous value and its flag byte: values of 4 and 10 bytes
    // followed by a BLOB get offsets 0, 5 and 16.
    offset = uint16_t(offset + size + 1);
    m.WriteParam(&def, sizeof def);
  }
  std::string slot;
  for (const TStatementParam& p : params) {
    const bool blob = p.DataType == FLD_BLOB;
    // The flag is 1 for a value that is present and 0 for null.
    slot.assign(1, p.IsNull ? '\0' : '\1');
    if (blob) {
      slot.append(BlobSlotValueSize, '\0');
    } else {
      slot += p.Value;
    }
    m.WriteParam(slot);
    // A null BLOB still sends an empty parameter, so each BLOB takes exactly two parameters and
    // the ones after it stay aligned.
    if (blob) m.WriteParam(p.IsNull ? std::string_view() : std::string_view(p.Value));
  }
}

}  // namespace

TRemoteStatement::TRemoteStatement(TRemoteSession& session, uint32_t database)
    : session_(session), database_(database) {
  TRemoteSession::TRequest r = session_.Begin(REQUEST_CREATESTMT);
  r.Message().WriteValue<uint32_t>(database);
  handle_ = r.Exchange().ReadValue<uint32_t>();
}

// The live count is given back even when the connection is gone, since other statements of the
// session go on using it. The free request runs inside SwallowError because an exception must not
// leave a destructor.
TRemoteStatement::~TRemoteStatement() {
  ForgetLiveResult();
  SwallowError([&] {
    if (!session_.Connected()) return;
    TRemoteSession::TRequest r = session_.Begin(REQUEST_FREESTMT);
    r.Message().WriteValue<uint32_t>(handle_);
    r.Exchange();
  });
}

// Clearing counted_ first makes a second call harmless. When the last counted cursor on the table
// goes, the kept description goes too, as the next live Prepare finds a count of 0 and reads a new
// one.
void TRemoteStatement::ForgetLiveResult() {
  if (!counted_) return;
  counted_ = false;
  int& count = session_.TableCursorCount(countedDatabase_, countedTable_);
  if (count > 0) --count;
  if (count == 0) session_.TableDescription(countedDatabase_, countedTable_).reset();
}

const TRemotePrepared& TRemoteStatement::Prepare(const std::string& sql, bool live,
                                                 int32_t maxRows, int32_t line,
                                                 int32_t column) {
  // The server replaces the result of the text prepared before.
  ForgetLiveResult();
  // Stays false if anything below throws, so a failed Prepare never leaves the statement marked as
  // only reading.
  readsOnly_ = false;
  // Versions are plain numbers, 42400 standing for 4.24; the tests below decide which fields are
  // written and read.
  const int64_t version = session_.Settings().ClientVersion;
  TRemoteSession::TRequest r = session_.Begin(REQUEST_PREPARESTMT);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteValue<int32_t>(int32_t(sql.size()));
  m.WriteParam(sql);
  m.WriteFlag(live);
  m.WriteValue<int32_t>(maxRows);
  if (version >= 40900) {
    m.WriteValue<int32_t>(line);
    m.WriteValue<int32_t>(column);
  }
  TRemoteMessage& reply = r.Exchange();
  TRemotePrepared p;
  p.Kind = reply.ReadValue<uint8_t>();
  p.ResultLive = reply.ReadFlag();
  p.SecondFlag = reply.ReadFlag();
  p.ThirdFlag = reply.ReadFlag();
  // The comparison is strict: at 40300 itself the field is not read and the count stays 0.
  if (version > 40300) p.ParameterCount = reply.ReadValue<int32_t>();
  if (p.Kind == SelectKind) {
    TRemoteResultCursor c;
    c.Live = p.ResultLive;
    if (c.Live) {
      c.DatabaseName = reply.ReadText();
      if (version >= 42400) c.DatabaseHandle = reply.ReadValue<uint32_t>();
      // Without a handle in the reply, the statement's own database serves as the key for the
      // count and the description.
      ReadCursorDescription(reply, c);
      // The server describes the table with the session's first cursor on it only.
      const uint32_t database = c.DatabaseHandle != 0 ? c.DatabaseHandle : database_;
      int& count = session_.TableCursorCount(database, c.TableName);
      std::shared_ptr<const TRemoteTableDescription>& kept =
          session_.TableDescription(database, c.TableName);
      // Example: the first live cursor finds 0, reads the description and makes the count 1; a
      // second finds 1, reads none, leaves Table empty and makes it 2. This works only because
      // this statement's earlier cursor was given back before the request.
      if (count == 0) {
        c.Table.emplace();
        ReadRemoteTableDescription(reply, version, *c.Table);
        kept = std::make_shared<const TRemoteTableDescription>(*c.Table);
      }
      // Counted only once the description has been decoded, so an error there leaves the count as
      // it was.
      ++count;
      counted_ = true;
      // The resolved key is remembered, because ForgetLiveResult must lower the very count raised
      // here.
      countedDatabase_ = database;
      countedTable_ = c.TableName;
    } else {
      ReadCursorDescription(reply, c);
      c.Table.emplace();
      ReadRemoteTableDescription(reply, version, *c.Table);
    }
    ReadRemotePosition(reply, c.Position);
    c.ActiveIndex = reply.ReadValue<int32_t>();
    if (c.Live && !p.ThirdFlag) ReadFieldDefinitions(reply, c);
    p.Result = std::move(c);
  }
  // Read for every kind of statement, as it follows the result block in the reply.
  p.TargetTable = reply.ReadText();
  readsOnly_ = p.Kind == SelectKind && !HoldsWord(sql, "INTO");
  // Replaced only after the whole reply is decoded. The returned reference is to this member, so
  // the next Prepare changes what the caller sees.
  prepared_ = std::move(p);
  return prepared_;
}

void TRemoteStatement::SaveResult(const std::string& database, const std::string& table) {
  TRemoteSession::TRequest r = session_.Begin(REQUEST_SAVERESULT);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteText(database);
  r.Message().WriteText(table);
  // Without reports a plain Exchange is enough, unlike in Execute.
  r.Message().WriteFlag(false);  // no progress reports
  r.Exchange();
}

TRemoteExecuted TRemoteStatement::Execute(std::span<const TStatementParam> params,
                                          bool wantPlan) {
  const int64_t version = session_.Settings().ClientVersion;
  TRemoteSession::TRequest r = session_.Begin(REQUEST_EXECUTESTMT);
  if (readsOnly_) r.ChangesNothing();
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteParameterBlock(m, params);
  if (version >= 41100) m.WriteFlag(wantPlan);
  // One flag covers three hooks: setting any of them asks for progress.
  m.WriteFlag(OnQueryProgress || OnProgress || OnSteppedProgress);
  m.WriteFlag(bool(OnDataLost));
  m.WriteFlag(bool(OnLog));
  TRemoteReports reports{.Progress = OnProgress, .SteppedProgress = OnSteppedProgress,
                         .Log = OnLog, .DataLost = {}};
  if (OnDataLost) {
    reports.DataLost = [this](int32_t cause, const std::string& context, bool& stopAsking,
                              bool& continueOn) {
      // The two bools change places between the report and the hook. Both are bool&, so the
      // compiler would not notice a mix-up.
      OnDataLost(cause, context, continueOn, stopAsking);
    };
  }
  TRemoteMessage* reply = &ExchangeReporting(session_, r, reports, OnQueryProgress);
  TRemoteExecuted e;
  e.Seconds = reply->ReadValue<double>();
  e.RowsAffected = reply->ReadValue<int32_t>();
  // Must match the condition under which the plan was asked for above.
  if (version >= 41100 && wantPlan) {
    const int32_t length = reply->ReadValue<int32_t>();
    const std::string_view plan = reply->ReadParamView();
    if (length < 0 || size_t(length) != plan.size()) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
    e.Plan.assign(plan);
  }
  // The position is optional in the reply, so a SELECT may leave Position empty.
  if (prepared_.Kind == SelectKind && !reply->AtEnd()) {
    e.Position.emplace();
    ReadRemotePosition(*reply, *e.Position);
  }
  if (prepared_.Kind == StartTransactionKind && version >= 40600) {
    const int32_t count = reply->ReadValue<int32_t>();
    for (int32_t i = 0; i < count; ++i) e.TransactionTables.push_back(reply->ReadText());
  }
  return e;
}

}  // namespace tb
