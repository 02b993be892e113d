// The engine's error table and the building of error messages.
//
// Each entry names, in order, the context items that fill its placeholders ("%s" texts and "%u"
// unsigned numbers), one letter per placeholder:
//   S server, U user, D database, T table, F field, I index, M message, P procedure,
//   E event, L line, C column.
// 11303 and 11304 name the procedure item for their "database" placeholder: the server raises
// them with user, procedure and server items. 11047's message item is the system's error number,
// so that it travels with the error to a server's client as every other item does; an 11047 made
// without one (its context holding only the system's error, OSError) is given that number as it
// is made, and a text built from such a context shows it too: however the error is made, its
// text names the number.
#include "engine/storage/base/engerror.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

namespace tb {
namespace {

struct TErrorEntry {
  uint16_t Code;
  const char* Name;     // "" for codes without an identifier
  const char* Inserts;  // one letter per placeholder, in order
  const char* Text;
};

// Sorted by code, for binary search.
constexpr TErrorEntry ErrorTable[] = {
    {8705, "TABRA_BOF", "T",
     "Beginning of table '%s' unexpectedly encountered"},
    {8706, "TABRA_EOF", "T",
     "End of table '%s' unexpectedly encountered"},
    {8708, "TABRA_KEYORRECDELETED", "T",
     "Record has been changed or deleted by another user, session, or table cursor in the table '%s'"},
    {8709, "TABRA_NOCURRREC", "T",
     "No current record in the table '%s'"},
    {8710, "TABRA_RECNOTFOUND", "T",
     "Record not found in the table '%s'"},
    {8711, "TABRA_ENDOFBLOB", "T",
     "End of BLOB field in the table '%s' reached prematurely"},
    {8961, "TABRA_HEADERCORRUPT", "T",
     "Header information corrupt in the table '%s'"},
    {8962, "TABRA_FILECORRUPT", "T",
     "Data record buffers corrupt in the table '%s'"},
    {8963, "TABRA_MEMOCORRUPT", "T",
     "BLOB block buffers corrupt in the table '%s'"},
    {8965, "TABRA_INDEXCORRUPT", "T",
     "Index page buffers corrupt in the table '%s'"},
    {9217, "TABRA_READERR", "T",
     "Error reading from the table or backup file '%s'"},
    {9218, "TABRA_WRITEERR", "T",
     "Error writing to the table or backup file '%s'"},
    {9477, "TABRA_RECTOOBIG", "T",
     "Maximum record size exceeded in the table '%s'"},
    {9479, "TABRA_TABLEFULL", "T",
     "The table '%s' is full and cannot contain any more data"},
    {9480, "TABRA_DATABASEFULL", "D",
     "The database '%s' is full and cannot contain any more tables"},
    {9482, "TABRA_INTERNALLIMIT", "T",
     "Too many filters defined for the table '%s'"},
    {9487, "TABRA_INDEXLIMIT", "T",
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table '%s'"},
    {9492, "TABRA_FLDLIMIT", "T",
     "Maximum or minimum limits on number of fields exceeded in the table '%s'"},
    {9494, "TABRA_OPENBLOBLIMIT", "T",
     "Too many BLOBs opened in the table '%s'"},
    {9498, "TABRA_BLOBLIMIT", "T",
     "Too many BLOB fields or invalid BLOB block size specified for the table '%s'"},
    {9729, "TABRA_KEYVIOL", "IT",
     "Duplicate key found in the index '%s' of the table '%s'"},
    {9730, "TABRA_MINVALERR", "FT",
     "The value for the field '%s' in the table '%s' is below the minimum allowable value"},
    {9731, "TABRA_MAXVALERR", "FT",
     "The value for the field '%s' in the table '%s' is above the maximum allowable value"},
    {9732, "TABRA_REQDERR", "FT",
     "A value must be provided for the field '%s' in the table '%s'"},
    {9985, "TABRA_OUTOFRANGE", "FT",
     "Invalid field number or name '%s' specified for the table '%s'"},
    {9993, "TABRA_PRIMARYKEYREDEFINE", "T",
     "A primary index is already defined for the table '%s' and cannot be added again"},
    {9998, "TABRA_INVALIDBLOBOFFSET", "T",
     "Invalid BLOB offset into the table '%s' specified"},
    {10000, "TABRA_INVALIDFLDTYPE", "FT",
     "Invalid field definition specified for the field '%s' in the table '%s'"},
    {10006, "TABRA_INVALIDVCHKSTRUCT", "FT",
     "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'"},
    {10010, "TABRA_INDEXNAMEREQUIRED", "T",
     "The secondary index name is missing or not specified for the table '%s'"},
    {10015, "TABRA_INVALIDPASSWORD", "T",
     "Password provided for the table '%s' is invalid"},
    {10022, "TABRA_INVALIDINDEXNAME", "IT",
     "Invalid secondary index name '%s' specified for the table '%s'"},
    {10023, "TABRA_INVALIDIDXDESC", "FIT",
     "Invalid field number '%s' specified in the index '%s' for the table '%s'"},
    {10026, "TABRA_INVALIDKEY", "IT",
     "Invalid key size specified in the index '%s' for the table '%s'"},
    {10027, "TABRA_INDEXEXISTS", "IT",
     "The secondary index '%s' already exists for the table '%s'"},
    {10029, "TABRA_INVALIDBLOBLEN", "T",
     "Invalid BLOB length in the table '%s'"},
    {10030, "TABRA_INVALIDBLOBHANDLE", "T",
     "Invalid BLOB handle for the table '%s' specified"},
    {10031, "TABRA_TABLEOPEN", "T",
     "The table '%s' is already in use"},
    {10038, "TABRA_INVALIDFIELDNAME", "FT",
     "Invalid or duplicate field name '%s' specified for the table '%s'"},
    {10050, "TABRA_NOSUCHFILTER", "T",
     "Invalid filter handle specified for the table '%s'"},
    {10051, "TABRA_INVALIDFILTER", "TMLC",
     "Filter error for the table '%s' - %s at line %u, column %u"},
    {10221, "TABRA_LOCKREADLOCK", "D",
     "Cannot read lock the lock file for the database '%s'"},
    {10222, "TABRA_LOCKREADUNLOCK", "D",
     "Cannot read unlock the lock file for the database '%s'"},
    {10223, "TABRA_LOCKWRITELOCK", "D",
     "Cannot write lock the lock file for the database '%s'"},
    {10224, "TABRA_LOCKWRITEUNLOCK", "D",
     "Cannot write unlock the lock file for the database '%s'"},
    {10225, "TABRA_READLOCK", "T",
     "Cannot read lock the table '%s'"},
    {10226, "TABRA_READUNLOCK", "T",
     "Cannot read unlock the table '%s'"},
    {10227, "TABRA_WRITELOCK", "T",
     "Cannot write lock the table '%s'"},
    {10228, "TABRA_WRITEUNLOCK", "T",
     "Cannot write unlock the table '%s'"},
    {10229, "TABRA_TRANSLOCK", "D",
     "Transaction cannot lock the database '%s'"},
    {10230, "TABRA_TRANSUNLOCK", "D",
     "Transaction cannot unlock the database '%s'"},
    {10241, "TABRA_LOCKED", "T",
     "Cannot lock the table '%s'"},
    {10242, "TABRA_UNLOCKFAILED", "T",
     "Cannot unlock the table or record in the table '%s'"},
    {10253, "TABRA_NEEDEXCLACCESS", "T",
     "The table '%s' must be opened exclusively"},
    {10258, "TABRA_RECLOCKFAILED", "T",
     "Cannot lock record in the table '%s'"},
    {10498, "TABRA_NOTSUFFTABLERIGHTS", "T",
     "Insufficient rights to the table '%s', a password is required"},
    {10753, "TABRA_NOTABLOB", "FT",
     "Invalid BLOB field '%s' specified for the table '%s'"},
    {11010, "TABRA_OSENOENT", "T",
     "Table or backup file '%s' does not exist"},
    {11012, "TABRA_OSEMFILE", "T",
     "Too many operating system files open while attempting to open the table '%s'"},
    {11013, "TABRA_OSEACCES", "T",
     "Access denied to table or backup file '%s'"},
    {11014, "TABRA_OSEBADF", "T",
     "Invalid operating system file handle for the table '%s'"},
    {11016, "TABRA_OSENOMEM", "",
     "There is insufficient operating system memory available for the current operation"},
    {11023, "TABRA_OSENODEV", "T",
     "Access denied to logical operating system device for the table '%s'"},
    {11025, "TABRA_OSENOTSAM", "T",
     "The table or backup file '%s' has been moved"},
    {11047, "TABRA_OSUNKNOWN", "MT",
     "An unknown operating system error %s occurred with the table or backup file '%s'"},
    {11274, "TABRA_REMOTESESSIONOBJECTS", "M",
     "The session holds as many cursors and statements as it may (%s): free some before opening more"},
    {11275, "TABRA_REMOTESESSIONMEMORY", "M",
     "The session's memory limit of %s KB would be exceeded"},
    {11276, "TABRA_REMOTECOMMLOST", "S",
     "The connection to the database server at '%s' has been lost"},
    {11277, "TABRA_REMOTEENCRYPTREQ", "S",
     "The database server at '%s' requires an encrypted connection"},
    {11278, "TABRA_REMOTEOUTCOMEUNKNOWN", "S",
     "The connection to the database server at '%s' was lost after the request was sent; it may or may not have been carried out"},
    {11279, "TABRA_REMOTEUNKNOWN", "MS",
     "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log"},
    {11280, "TABRA_REMOTECONNECT", "S",
     "A connection to the database server at '%s' cannot be established"},
    {11281, "TABRA_REMOTENOLOGIN", "S",
     "A connection to the database server at '%s' cannot be established, the server is not accepting new logins"},
    {11282, "TABRA_REMOTEMAXCONNECT", "S",
     "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached"},
    {11283, "TABRA_REMOTEADDRESSBLOCK", "S",
     "A connection to the database server at '%s' cannot be established, the client address is blocked"},
    {11285, "TABRA_REMOTECALLBACKERR", "S",
     "A server callback error occurred for the database server at '%s'"},
    {11286, "TABRA_REMOTEVERSION", "S",
     "A call to the database server at '%s' failed, the client engine version does not match the server"},
    {11287, "TABRA_REMOTEINVLOGIN", "S",
     "A connection to the database server at '%s' cannot be established, the login information provided is invalid"},
    {11288, "TABRA_REMOTENOTAUTH", "UDS",
     "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'"},
    {11289, "TABRA_REMOTENOTADMIN", "US",
     "The user '%s' is not authorized to perform administration functions on the database server at '%s'"},
    {11290, "TABRA_REMOTEINVUSER", "",
     "The user name is either invalid or blank"},
    {11291, "TABRA_REMOTENOUSER", "US",
     "The user '%s' does not exist on the database server at '%s'"},
    {11292, "TABRA_REMOTEDUPUSER", "US",
     "The user '%s' already exists on the database server at '%s'"},
    {11293, "TABRA_REMOTEINVDB", "",
     "The database name or directory is either invalid or blank"},
    {11294, "TABRA_REMOTENODB", "DS",
     "The database '%s' does not exist on the database server at '%s'"},
    {11295, "TABRA_REMOTEDUPDB", "DS",
     "The database '%s' already exists on the database server at '%s'"},
    {11296, "TABRA_REMOTEINVDBUSER", "",
     "The database user name is either invalid or blank"},
    {11297, "TABRA_REMOTENODBUSER", "UDS",
     "The database user '%s' does not exist for the database '%s' on the database server at '%s'"},
    {11298, "TABRA_REMOTEDUPDBUSER", "UDS",
     "The database user '%s' already exists for the database '%s' on the database server at '%s'"},
    {11299, "", "",
     "The procedure name is either invalid or blank"},
    {11300, "", "PS",
     "The procedure '%s' does not exist on the database server at '%s'"},
    {11301, "", "PS",
     "The procedure '%s' already exists on the database server at '%s'"},
    {11302, "", "",
     "The procedure user name is either invalid or blank"},
    {11303, "", "UPS",
     "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'"},
    {11304, "", "UPS",
     "The procedure user '%s' already exists for the database '%s' on the database server at '%s'"},
    {11305, "", "",
     "The event name is either invalid or blank"},
    {11306, "", "ES",
     "The event '%s' does not exist on the database server at '%s'"},
    {11307, "", "ES",
     "The event '%s' already exists on the database server at '%s'"},
    {11308, "TABRA_REMOTEINVREQUEST", "S",
     "An invalid or unknown request was made to the database server at '%s'"},
    {11309, "TABRA_IMPORTERROR", "TM",
     "An error occurred during the import into the table '%s' - %s"},
    {11310, "TABRA_EXPORTERROR", "TM",
     "An error occurred during the export from the table '%s' - %s"},
    {11312, "TABRA_LOADSTREAMERROR", "TM",
     "An error occurred during the loading of a stream into the table '%s' - %s"},
    {11313, "TABRA_SAVESTREAMERROR", "TM",
     "An error occurred during the saving of the table '%s' to a stream - %s"},
    {11314, "TABRA_TRIGGERERROR", "TM",
     "An error occurred during a trigger on the table '%s' - %s"},
    {11949, "TABRA_SQLPARSE", "MLC",
     "SQL parsing error - %s at line %u, column %u"},
    {11950, "TABRA_SQLEXEC", "M",
     "SQL execution error - %s"},
    {12035, "TABRA_OLDVERSION", "T",
     "The table '%s' is not the correct version"},
    {12036, "TABRA_BADSIGNATURE", "T",
     "The table or backup file '%s' is not valid"},
    {12292, "TABRA_SEARCHCOLREQD", "FIT",
     "Invalid field '%s' specified for the index '%s' in the table '%s'"},
    {13060, "TABRA_TABLEEXISTS", "T",
     "The table '%s' already exists"},
    {15001, "TABRA_COMPRESS", "",
     "Error compressing data"},
    {15002, "TABRA_UNCOMPRESS", "",
     "Error uncompressing data"},
    {15878, "TABRA_CANNOTLOADLDDRV", "T",
     "The locale support for the table '%s' is not available or installed"},
};

constexpr bool IsSortedByCode() {
  for (size_t i = 1; i < std::size(ErrorTable); ++i) {
    if (ErrorTable[i - 1].Code >= ErrorTable[i].Code) return false;
  }
  return true;
}
static_assert(IsSortedByCode(), "the error table is searched by binary search");
static_assert(std::size(ErrorTable) == 113);

constexpr size_t MaxMessageLength = 254;

const TErrorEntry* FindEntry(uint16_t code) {
  const auto* end = std::end(ErrorTable);
  const auto* it = std::lower_bound(std::begin(ErrorTable), end, code,
                                    [](const TErrorEntry& e, uint16_t c) { return e.Code < c; });
  return (it != end && it->Code == code) ? it : nullptr;
}

std::string_view ItemText(const TErrorItems& items, char insert) {
  switch (insert) {
    case 'S': return items.Server;
    case 'U': return items.User;
    case 'D': return items.Database;
    case 'T': return items.Table;
    case 'F': return items.Field;
    case 'I': return items.Index;
    case 'M': return items.Message;
    case 'P': return items.Procedure;
    case 'E': return items.Event;
    default: return {};
  }
}

uint32_t ItemNumber(const TErrorContext& context, char insert) {
  switch (insert) {
    case 'L': return static_cast<uint32_t>(context.Line);
    case 'C': return static_cast<uint32_t>(context.Column);
    default: return 0;
  }
}

void AppendUnsigned(std::string& out, uint32_t value) {
  char digits[16];
  auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, result.ptr);
}

constexpr size_t MaxItemLength = 255;

// Items are cut to 255 bytes as they are recorded; cutting here again keeps a context built by
// hand within the same bounds.
std::string_view Cut255(std::string_view text) { return text.substr(0, MaxItemLength); }

// A path item (table or database) as the text shows it: one kind of separator, this system's,
// whatever the engine's name was written with; within an item's bounds by its middle.
std::string ShownPath(std::string_view item) {
  std::string path = item.find_first_of("\\/") != std::string_view::npos
                         ? ShortenedPath(item, MaxItemLength)
                         : std::string(Cut255(item));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A write error's message item says why the write failed (the disk holding the file is full):
// it follows the code's own text, so that whoever reads the error learns the cause and not only
// the file. Through the server (the server item is set) the text says that it is the server's
// file. A write error without a message item keeps the code's own words.
void AppendWriteCause(std::string& out, uint16_t code, const TErrorContext& context) {
  const TErrorItems& items = context.Items;
  if (code != TABRA_WRITEERR || items.Message.empty()) return;
  if (!items.Server.empty()) {
    out += " on the database server at '";
    out.append(Cut255(items.Server));
    out += '\'';
  }
  out += " - ";
  out.append(Cut255(items.Message));
}

// Whether an 11047's system error is ENAMETOOLONG. The number travels to a server's client as the
// message item (OSError stays the client's own).
bool SaysNameTooLong(const TErrorContext& context) {
  if (context.OSError == ENAMETOOLONG) return true;
  const std::string_view number = context.Items.Message;
  int value = 0;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  return parsed.ec == std::errc() && parsed.ptr == number.data() + number.size() &&
         value == ENAMETOOLONG;
}

// An unknown system error (11047) whose number says more than "unknown" is told what it means
// after the code's own text: a path the system refuses as too long is never taken for a refused
// access or a missing file.
void AppendSystemCause(std::string& out, uint16_t code, const TErrorContext& context) {
  if (code == TABRA_OSUNKNOWN && SaysNameTooLong(context))
    out.append(" - ").append(kPathTooLongCause);
}

// The code's text with its placeholders filled, the table item given as it is to be shown.
std::string FillEntry(const TErrorEntry& entry, const TErrorContext& context,
                      std::string_view table) {
  std::string out;
  const char* insert = entry.Inserts;
  for (const char* p = entry.Text; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'u') && *insert != '\0') {
      if (p[1] == 'u') {
        AppendUnsigned(out, ItemNumber(context, *insert));
      } else if (*insert == 'T') {
        out.append(table);
      } else if (*insert == 'D') {
        out.append(ShownPath(context.Items.Database));
      } else {
        out.append(Cut255(ItemText(context.Items, *insert)));
      }
      ++insert;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  AppendWriteCause(out, entry.Code, context);
  AppendSystemCause(out, entry.Code, context);
  return out;
}

// An 11047 whose message item is missing: its text would lack the system's error number.
bool LacksSystemNumber(uint16_t code, const TErrorContext& context) {
  return code == TABRA_OSUNKNOWN && context.Items.Message.empty();
}

// The context with the system's error number as the message item it lacks.
TErrorContext WithSystemNumber(uint16_t code, TErrorContext context) {
  if (LacksSystemNumber(code, context)) context.Items.Message = std::to_string(context.OSError);
  return context;
}

}  // namespace

bool IsPathTooLongError(const TErrorContext& context) {
  return context.Code == TABRA_OSUNKNOWN && SaysNameTooLong(context);
}

std::string ShortenedPath(std::string_view path, size_t room) {
  if (path.size() <= room) return std::string(path);
  constexpr std::string_view kLeftOut = "...";
  if (room <= kLeftOut.size()) return std::string(kLeftOut.substr(0, room));
  const size_t keep = room - kLeftOut.size();
  // The last part (a folder's with its trailing separator) with the separator before it, as
  // much of it as there is room for.
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/')) --end;
  const size_t separator = end == 0 ? std::string_view::npos : path.find_last_of("\\/", end - 1);
  const size_t lastPart = separator == std::string_view::npos ? 0 : path.size() - separator;
  const size_t tail = std::min(lastPart, keep);
  const size_t head = keep - tail;
  std::string shortened(path.substr(0, head));
  shortened += kLeftOut;
  shortened += path.substr(path.size() - tail);
  return shortened;
}

std::string GetErrorMessage(uint16_t code, const TErrorContext& context) {
  if (!context.Text.empty()) return context.Text.substr(0, MaxMessageLength);
  if (LacksSystemNumber(code, context)) return GetErrorMessage(code, WithSystemNumber(code, context));
  const TErrorEntry* entry = FindEntry(code);
  if (entry == nullptr) return "An unknown error occurred";
  const std::string table = ShownPath(context.Items.Table);
  std::string out = FillEntry(*entry, context, table);
  // A long path gives way to what the text says after it (a write error's cause, "does not
  // exist"): its middle is left out, its start and its last part kept.
  if (out.size() > MaxMessageLength && std::strchr(entry->Inserts, 'T') != nullptr &&
      table.find('/') != std::string::npos) {
    const size_t excess = out.size() - MaxMessageLength;
    if (table.size() > excess)
      out = FillEntry(*entry, context, ShortenedPath(table, table.size() - excess));
  }
  if (out.size() > MaxMessageLength) out.resize(MaxMessageLength);
  return out;
}

std::string GetErrorName(uint16_t code) {
  if (code == TABRA_NONE) return "TABRA_NONE";
  const TErrorEntry* entry = FindEntry(code);
  return entry != nullptr ? entry->Name : "";
}

namespace {
std::string EngineErrorWhat(const TErrorContext& context) {
  std::string what = "TABRA Engine Error # ";
  AppendUnsigned(what, context.Code);
  what += ' ';
  what += GetErrorMessage(context.Code, context);
  return what;
}
}  // namespace

ETabraEngineError::ETabraEngineError(const TErrorContext& context)
    : EDatabaseError(EngineErrorWhat(context)),
      context_(WithSystemNumber(context.Code, context)),
      text_(GetErrorMessage(context.Code, context)) {}

uint16_t GetErrorCode(const std::exception_ptr& error) {
  if (!error) return TABRA_NONE;
  try {
    std::rethrow_exception(error);
  } catch (const ETabraEngineError& e) {
    return e.ErrorCode();
  } catch (...) {
    return TABRA_OSUNKNOWN;
  }
}

uint16_t GetErrorCode(const std::exception& error) {
  const auto* engineError = dynamic_cast<const ETabraEngineError*>(&error);
  return engineError != nullptr ? engineError->ErrorCode() : uint16_t{TABRA_OSUNKNOWN};
}

}  // namespace tb
