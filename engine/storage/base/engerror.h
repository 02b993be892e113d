// Engine errors: the code table, the context an error carries, and the exception.
//
// Every failure of the engine is an ETabraEngineError with a 16-bit code, up to nine context
// items, a line and a column. Errors are raised only through TDataEngine::RaiseError, which
// records the context and throws; the position results 8705, 8706 and 8709 are returned as
// codes by the cursor operations, not raised.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/db/dberror.h"

namespace tb {

// Error codes (the identifiers name them in traces and the programming interface).
enum : uint16_t {
  TABRA_NONE = 0,
  TABRA_BOF = 8705,
  TABRA_EOF = 8706,
  TABRA_KEYORRECDELETED = 8708,
  TABRA_NOCURRREC = 8709,
  TABRA_RECNOTFOUND = 8710,
  TABRA_ENDOFBLOB = 8711,
  TABRA_HEADERCORRUPT = 8961,
  TABRA_FILECORRUPT = 8962,
  TABRA_MEMOCORRUPT = 8963,
  TABRA_INDEXCORRUPT = 8965,
  TABRA_READERR = 9217,
  TABRA_WRITEERR = 9218,
  TABRA_RECTOOBIG = 9477,
  TABRA_TABLEFULL = 9479,
  TABRA_DATABASEFULL = 9480,
  TABRA_INTERNALLIMIT = 9482,
  TABRA_INDEXLIMIT = 9487,
  TABRA_FLDLIMIT = 9492,
  TABRA_OPENBLOBLIMIT = 9494,
  TABRA_BLOBLIMIT = 9498,
  TABRA_KEYVIOL = 9729,
  TABRA_MINVALERR = 9730,
  TABRA_MAXVALERR = 9731,
  TABRA_REQDERR = 9732,
  TABRA_OUTOFRANGE = 9985,
  TABRA_PRIMARYKEYREDEFINE = 9993,
  TABRA_INVALIDBLOBOFFSET = 9998,
  TABRA_INVALIDFLDTYPE = 10000,
  TABRA_INVALIDVCHKSTRUCT = 10006,
  TABRA_INDEXNAMEREQUIRED = 10010,
  TABRA_INVALIDPASSWORD = 10015,
  TABRA_INVALIDINDEXNAME = 10022,
  TABRA_INVALIDIDXDESC = 10023,
  TABRA_INVALIDKEY = 10026,
  TABRA_INDEXEXISTS = 10027,
  TABRA_INVALIDBLOBLEN = 10029,
  TABRA_INVALIDBLOBHANDLE = 10030,
  TABRA_TABLEOPEN = 10031,
  TABRA_INVALIDFIELDNAME = 10038,
  TABRA_NOSUCHFILTER = 10050,
  TABRA_INVALIDFILTER = 10051,
  TABRA_LOCKREADLOCK = 10221,
  TABRA_LOCKREADUNLOCK = 10222,
  TABRA_LOCKWRITELOCK = 10223,
  TABRA_LOCKWRITEUNLOCK = 10224,
  TABRA_READLOCK = 10225,
  TABRA_READUNLOCK = 10226,
  TABRA_WRITELOCK = 10227,
  TABRA_WRITEUNLOCK = 10228,
  TABRA_TRANSLOCK = 10229,
  TABRA_TRANSUNLOCK = 10230,
  TABRA_LOCKED = 10241,
  TABRA_UNLOCKFAILED = 10242,
  TABRA_NEEDEXCLACCESS = 10253,
  TABRA_RECLOCKFAILED = 10258,
  TABRA_NOTSUFFTABLERIGHTS = 10498,
  TABRA_NOTABLOB = 10753,
  TABRA_OSENOENT = 11010,
  TABRA_OSEMFILE = 11012,
  TABRA_OSEACCES = 11013,
  TABRA_OSEBADF = 11014,
  TABRA_OSENOMEM = 11016,
  TABRA_OSENODEV = 11023,
  TABRA_OSENOTSAM = 11025,
  TABRA_OSUNKNOWN = 11047,
  TABRA_REMOTESESSIONOBJECTS = 11274,
  TABRA_REMOTESESSIONMEMORY = 11275,
  TABRA_REMOTECOMMLOST = 11276,
  TABRA_REMOTEENCRYPTREQ = 11277,
  TABRA_REMOTEOUTCOMEUNKNOWN = 11278,
  TABRA_REMOTEUNKNOWN = 11279,
  TABRA_REMOTECONNECT = 11280,
  TABRA_REMOTENOLOGIN = 11281,
  TABRA_REMOTEMAXCONNECT = 11282,
  TABRA_REMOTEADDRESSBLOCK = 11283,
  TABRA_REMOTECALLBACKERR = 11285,
  TABRA_REMOTEVERSION = 11286,
  TABRA_REMOTEINVLOGIN = 11287,
  TABRA_REMOTENOTAUTH = 11288,
  TABRA_REMOTENOTADMIN = 11289,
  TABRA_REMOTEINVUSER = 11290,
  TABRA_REMOTENOUSER = 11291,
  TABRA_REMOTEDUPUSER = 11292,
  TABRA_REMOTEINVDB = 11293,
  TABRA_REMOTENODB = 11294,
  TABRA_REMOTEDUPDB = 11295,
  TABRA_REMOTEINVDBUSER = 11296,
  TABRA_REMOTENODBUSER = 11297,
  TABRA_REMOTEDUPDBUSER = 11298,
  TABRA_REMOTEINVREQUEST = 11308,
  TABRA_IMPORTERROR = 11309,
  TABRA_EXPORTERROR = 11310,
  TABRA_LOADSTREAMERROR = 11312,
  TABRA_SAVESTREAMERROR = 11313,
  TABRA_TRIGGERERROR = 11314,
  TABRA_SQLPARSE = 11949,
  TABRA_SQLEXEC = 11950,
  TABRA_OLDVERSION = 12035,
  TABRA_BADSIGNATURE = 12036,
  TABRA_SEARCHCOLREQD = 12292,
  TABRA_TABLEEXISTS = 13060,
  TABRA_COMPRESS = 15001,
  TABRA_UNCOMPRESS = 15002,
  TABRA_CANNOTLOADLDDRV = 15878,
};

// The nine optional context items of an error, by name, so that a raise reads
// RaiseError(TABRA_KEYVIOL, {.Table = name, .Index = index}). Texts are cut to 255 bytes.
struct TErrorItems {
  std::string Server;
  std::string User;
  std::string Database;
  std::string Table;
  std::string Field;
  std::string Index;
  std::string Message;
  std::string Procedure;
  std::string Event;
};

// The error being raised: code, the OS and socket errors of the raising thread, items, position.
struct TErrorContext {
  uint16_t Code = 0;
  // The system's error number (errno) of the failed call behind the error; 0 when none.
  int32_t OSError = 0;
  int32_t SocketError = 0;
  TErrorItems Items;
  int32_t Line = 0;
  int32_t Column = 0;
  // The message as the error's source worded it (a server's error told in its own words);
  // empty: the message is built from the code's entry and the items.
  std::string Text;
};

// Message text of a code filled from a context (its Text when it has one), cut to 254
// characters; "An unknown error occurred" for a code without an entry. A write error (9218)
// with a message item tells it as the cause after the code's text: "Error writing to the table
// or backup file '<file>' - the disk holding it is full" (with " on the database server at
// '<server>'" before the dash when the server item is set, as for an error a server answered).
// The table and database items are shown with "/" for every separator. A text that would pass
// 254 characters loses the middle of its table item first where that is a path
// (ShortenedPath), so that what follows the name, a write error's cause above all, is kept.
// An unknown operating system error (11047) without a message item shows its OSError's number.
std::string GetErrorMessage(uint16_t code, const TErrorContext& context);
// The cause told after the code's own text ("... - its path is longer than the system allows")
// where the system refused a path as too long (ENAMETOOLONG): longer than its limit for a whole
// path (PATH_MAX) or for one name in it (NAME_MAX). A write error (9218) carries it as its message
// item; an unknown system error (11047) whose number is ENAMETOOLONG has it added to its text.
inline constexpr std::string_view kPathTooLongCause = "its path is longer than the system allows";
// Whether the error is such an 11047.
bool IsPathTooLongError(const TErrorContext& context);
// A path of at most `room` characters: the path itself when it fits, else its start, "..." and
// its last part (with the separator before it; its end when even that is too long).
std::string ShortenedPath(std::string_view path, size_t room);
// Identifier of a code ("TABRA_NONE" for 0, "" for codes without one).
std::string GetErrorName(uint16_t code);

// The exception of every engine failure. what() is "TABRA Engine Error # <code> <text>". It is
// the dataset framework's database error, so that a dataset's error events see engine failures
// (a locked record, a key violation) like their own refusals and can retry or abort them. An
// 11047 made without a message item is given its OSError's number as that item.
class ETabraEngineError : public EDatabaseError {
public:
  explicit ETabraEngineError(const TErrorContext& context);

  uint16_t ErrorCode() const { return context_.Code; }
  const TErrorContext& Context() const { return context_; }
  const std::string& ErrorText() const { return text_; }  // message without the prefix

  // The fields of the error as the application reads them.
  int32_t OSErrorCode() const { return context_.OSError; }
  int32_t SocketErrorCode() const { return context_.SocketError; }
  const std::string& ContextServerAddress() const { return context_.Items.Server; }
  const std::string& ContextUserName() const { return context_.Items.User; }
  const std::string& ContextDatabaseName() const { return context_.Items.Database; }
  const std::string& ContextTableName() const { return context_.Items.Table; }
  const std::string& ContextFieldName() const { return context_.Items.Field; }
  const std::string& ContextIndexName() const { return context_.Items.Index; }
  const std::string& ContextMessage() const { return context_.Items.Message; }
  const std::string& ContextProcedureName() const { return context_.Items.Procedure; }
  const std::string& ContextEventName() const { return context_.Items.Event; }
  int32_t ContextLine() const { return context_.Line; }
  int32_t ContextColumn() const { return context_.Column; }

private:
  TErrorContext context_;
  std::string text_;
};

// Error code of any exception: the engine code, or 11047 for anything else (0 for an empty
// exception_ptr, which holds no exception at all).
uint16_t GetErrorCode(const std::exception_ptr& error);
uint16_t GetErrorCode(const std::exception& error);

}  // namespace tb
