/*
 * Checks the path an engine error takes from a code and its context to the words a reader sees.
 * The tests fill a TErrorContext, hand it to GetErrorMessage and compare the exact text; several
 * also build an ETabraEngineError from the same context, to show that what() is the numbered
 * prefix followed by that same text. One table of expected texts and a scan over the 16-bit codes
 * together fix the set of codes that have a message. Further cases cover the 254-character limit,
 * the shortening of paths, causes told after the text, and the code given for foreign exceptions.
 * Tests share constants and a context builder but no changing state, so their order does not
 * matter.
 */
#include "engine/storage/base/engerror.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <new>
#include <string>

namespace tb {
namespace {

// Every code of the table with the message it gives when each context item holds a text naming
// it (server "srv", user "usr", ..., line 3, column 12, OS error 5).
struct TExpectedError {
  // A plain number rather than the enumerator, so that a changed value in the enum cannot change
  // the expectation along with it, and so that the codes without an enumerator can be listed too.
  uint16_t Code;
  // Empty for the nine codes 11299 to 11307: they have a message but no identifier, and
  // GetErrorName must return "" for them.
  const char* Name;
  // The complete message, compared character by character. The item texts in it show which context
  // item fills each place.
  const char* Text;
};

// A code added to the engine's table needs a row here, and both counts of 113 below must rise with
// it. The rows stand in ascending order for the reader; the test does not depend on it. Changing a
// text here changes what applications and logs show for that code.
const TExpectedError kEveryCode[] = {
    {8705, "TABRA_BOF",
     "Beginning of table 'tbl' unexpectedly encountered"},
    {8706, "TABRA_EOF",
     "End of table 'tbl' unexpectedly encountered"},
    {8708, "TABRA_KEYORRECDELETED",
     "Record has been changed or deleted by another user, session, or table cursor in the table 'tbl'"},
    {8709, "TABRA_NOCURRREC",
     "No current record in the table 'tbl'"},
    {8710, "TABRA_RECNOTFOUND",
     "Record not found in the table 'tbl'"},
    {8711, "TABRA_ENDOFBLOB",
     "End of BLOB field in the table 'tbl' reached prematurely"},
    {8961, "TABRA_HEADERCORRUPT",
     "Header information corrupt in the table 'tbl'"},
    {8962, "TABRA_FILECORRUPT",
     "Data record buffers corrupt in the table 'tbl'"},
    {8963, "TABRA_MEMOCORRUPT",
     "BLOB block buffers corrupt in the table 'tbl'"},
    {8965, "TABRA_INDEXCORRUPT",
     "Index page buffers corrupt in the table 'tbl'"},
    {9217, "TABRA_READERR",
     "Error reading from the table or backup file 'tbl'"},
    // The message item is a write error's cause, told after its text (with the server's).
    {9218, "TABRA_WRITEERR",
     "Error writing to the table or backup file 'tbl' on the database server at 'srv' - msg"},
    {9477, "TABRA_RECTOOBIG",
     "Maximum record size exceeded in the table 'tbl'"},
    {9479, "TABRA_TABLEFULL",
     "The table 'tbl' is full and cannot contain any more data"},
    {9480, "TABRA_DATABASEFULL",
     "The database 'db' is full and cannot contain any more tables"},
    {9482, "TABRA_INTERNALLIMIT",
     "Too many filters defined for the table 'tbl'"},
    {9487, "TABRA_INDEXLIMIT",
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table 'tbl'"},
    {9492, "TABRA_FLDLIMIT",
     "Maximum or minimum limits on number of fields exceeded in the table 'tbl'"},
    {9494, "TABRA_OPENBLOBLIMIT",
     "Too many BLOBs opened in the table 'tbl'"},
    {9498, "TABRA_BLOBLIMIT",
     "Too many BLOB fields or invalid BLOB block size specified for the table 'tbl'"},
    {9729, "TABRA_KEYVIOL",
     "Duplicate key found in the index 'idx' of the table 'tbl'"},
    {9730, "TABRA_MINVALERR",
     "The value for the field 'fld' in the table 'tbl' is below the minimum allowable value"},
    {9731, "TABRA_MAXVALERR",
     "The value for the field 'fld' in the table 'tbl' is above the maximum allowable value"},
    {9732, "TABRA_REQDERR",
     "A value must be provided for the field 'fld' in the table 'tbl'"},
    {9985, "TABRA_OUTOFRANGE",
     "Invalid field number or name 'fld' specified for the table 'tbl'"},
    {9993, "TABRA_PRIMARYKEYREDEFINE",
     "A primary index is already defined for the table 'tbl' and cannot be added again"},
    {9998, "TABRA_INVALIDBLOBOFFSET",
     "Invalid BLOB offset into the table 'tbl' specified"},
    {10000, "TABRA_INVALIDFLDTYPE",
     "Invalid field definition specified for the field 'fld' in the table 'tbl'"},
    {10006, "TABRA_INVALIDVCHKSTRUCT",
     "Invalid default expression or min/max constraint specified for the field 'fld' in the table 'tbl'"},
    {10010, "TABRA_INDEXNAMEREQUIRED",
     "The secondary index name is missing or not specified for the table 'tbl'"},
    {10015, "TABRA_INVALIDPASSWORD",
     "Password provided for the table 'tbl' is invalid"},
    {10022, "TABRA_INVALIDINDEXNAME",
     "Invalid secondary index name 'idx' specified for the table 'tbl'"},
    {10023, "TABRA_INVALIDIDXDESC",
     "Invalid field number 'fld' specified in the index 'idx' for the table 'tbl'"},
    {10026, "TABRA_INVALIDKEY",
     "Invalid key size specified in the index 'idx' for the table 'tbl'"},
    {10027, "TABRA_INDEXEXISTS",
     "The secondary index 'idx' already exists for the table 'tbl'"},
    {10029, "TABRA_INVALIDBLOBLEN",
     "Invalid BLOB length in the table 'tbl'"},
    {10030, "TABRA_INVALIDBLOBHANDLE",
     "Invalid BLOB handle for the table 'tbl' specified"},
    {10031, "TABRA_TABLEOPEN",
     "The table 'tbl' is already in use"},
    {10038, "TABRA_INVALIDFIELDNAME",
     "Invalid or duplicate field name 'fld' specified for the table 'tbl'"},
    {10050, "TABRA_NOSUCHFILTER",
     "Invalid filter handle specified for the table 'tbl'"},
    {10051, "TABRA_INVALIDFILTER",
     "Filter error for the table 'tbl' - msg at line 3, column 12"},
    {10221, "TABRA_LOCKREADLOCK",
     "Cannot read lock the lock file for the database 'db'"},
    {10222, "TABRA_LOCKREADUNLOCK",
     "Cannot read unlock the lock file for the database 'db'"},
    {10223, "TABRA_LOCKWRITELOCK",
     "Cannot write lock the lock file for the database 'db'"},
    {10224, "TABRA_LOCKWRITEUNLOCK",
     "Cannot write unlock the lock file for the database 'db'"},
    {10225, "TABRA_READLOCK",
     "Cannot read lock the table 'tbl'"},
    {10226, "TABRA_READUNLOCK",
     "Cannot read unlock the table 'tbl'"},
    {10227, "TABRA_WRITELOCK",
     "Cannot write lock the table 'tbl'"},
    {10228, "TABRA_WRITEUNLOCK",
     "Cannot write unlock the table 'tbl'"},
    {10229, "TABRA_TRANSLOCK",
     "Transaction cannot lock the database 'db'"},
    {10230, "TABRA_TRANSUNLOCK",
     "Transaction cannot unlock the database 'db'"},
    {10241, "TABRA_LOCKED",
     "Cannot lock the table 'tbl'"},
    {10242, "TABRA_UNLOCKFAILED",
     "Cannot unlock the table or record in the table 'tbl'"},
    {10253, "TABRA_NEEDEXCLACCESS",
     "The table 'tbl' must be opened exclusively"},
    {10258, "TABRA_RECLOCKFAILED",
     "Cannot lock record in the table 'tbl'"},
    {10498, "TABRA_NOTSUFFTABLERIGHTS",
     "Insufficient rights to the table 'tbl', a password is required"},
    {10753, "TABRA_NOTABLOB",
     "Invalid BLOB field 'fld' specified for the table 'tbl'"},
    {11010, "TABRA_OSENOENT",
     "Table or backup file 'tbl' does not exist"},
    {11012, "TABRA_OSEMFILE",
     "Too many operating system files open while attempting to open the table 'tbl'"},
    {11013, "TABRA_OSEACCES",
     "Access denied to table or backup file 'tbl'"},
    {11014, "TABRA_OSEBADF",
     "Invalid operating system file handle for the table 'tbl'"},
    {11016, "TABRA_OSENOMEM",
     "There is insufficient operating system memory available for the current operation"},
    {11023, "TABRA_OSENODEV",
     "Access denied to logical operating system device for the table 'tbl'"},
    {11025, "TABRA_OSENOTSAM",
     "The table or backup file 'tbl' has been moved"},
    {11047, "TABRA_OSUNKNOWN",
     "An unknown operating system error msg occurred with the table or backup file 'tbl'"},
    {11274, "TABRA_REMOTESESSIONOBJECTS",
     "The session holds as many cursors and statements as it may (msg): free some before opening more"},
    {11275, "TABRA_REMOTESESSIONMEMORY",
     "The session's memory limit of msg KB would be exceeded"},
    {11276, "TABRA_REMOTECOMMLOST",
     "The connection to the database server at 'srv' has been lost"},
    {11277, "TABRA_REMOTEENCRYPTREQ",
     "The database server at 'srv' requires an encrypted connection"},
    {11278, "TABRA_REMOTEOUTCOMEUNKNOWN",
     "The connection to the database server at 'srv' was lost after the request was sent; it may or may not have been carried out"},
    {11279, "TABRA_REMOTEUNKNOWN",
     "An unknown error ('msg') occurred with the connection to the database server at 'srv', please check the server log"},
    {11280, "TABRA_REMOTECONNECT",
     "A connection to the database server at 'srv' cannot be established"},
    {11281, "TABRA_REMOTENOLOGIN",
     "A connection to the database server at 'srv' cannot be established, the server is not accepting new logins"},
    {11282, "TABRA_REMOTEMAXCONNECT",
     "A connection to the database server at 'srv' cannot be established, the maximum number of server or user connections has been reached"},
    {11283, "TABRA_REMOTEADDRESSBLOCK",
     "A connection to the database server at 'srv' cannot be established, the client address is blocked"},
    {11285, "TABRA_REMOTECALLBACKERR",
     "A server callback error occurred for the database server at 'srv'"},
    {11286, "TABRA_REMOTEVERSION",
     "A call to the database server at 'srv' failed, the client engine version does not match the server"},
    {11287, "TABRA_REMOTEINVLOGIN",
     "A connection to the database server at 'srv' cannot be established, the login information provided is invalid"},
    {11288, "TABRA_REMOTENOTAUTH",
     "The user 'usr' is not authorized to perform this operation with the database 'db' on the database server at 'srv'"},
    {11289, "TABRA_REMOTENOTADMIN",
     "The user 'usr' is not authorized to perform administration functions on the database server at 'srv'"},
    {11290, "TABRA_REMOTEINVUSER",
     "The user name is either invalid or blank"},
    {11291, "TABRA_REMOTENOUSER",
     "The user 'usr' does not exist on the database server at 'srv'"},
    {11292, "TABRA_REMOTEDUPUSER",
     "The user 'usr' already exists on the database server at 'srv'"},
    {11293, "TABRA_REMOTEINVDB",
     "The database name or directory is either invalid or blank"},
    {11294, "TABRA_REMOTENODB",
     "The database 'db' does not exist on the database server at 'srv'"},
    {11295, "TABRA_REMOTEDUPDB",
     "The database 'db' already exists on the database server at 'srv'"},
    {11296, "TABRA_REMOTEINVDBUSER",
     "The database user name is either invalid or blank"},
    {11297, "TABRA_REMOTENODBUSER",
     "The database user 'usr' does not exist for the database 'db' on the database server at 'srv'"},
    {11298, "TABRA_REMOTEDUPDBUSER",
     "The database user 'usr' already exists for the database 'db' on the database server at 'srv'"},
    {11299, "",
     "The procedure name is either invalid or blank"},
    {11300, "",
     "The procedure 'proc' does not exist on the database server at 'srv'"},
    {11301, "",
     "The procedure 'proc' already exists on the database server at 'srv'"},
    {11302, "",
     "The procedure user name is either invalid or blank"},
    {11303, "",
     "The procedure user 'usr' does not exist for the database 'proc' on the database server at 'srv'"},
    {11304, "",
     "The procedure user 'usr' already exists for the database 'proc' on the database server at 'srv'"},
    {11305, "",
     "The event name is either invalid or blank"},
    {11306, "",
     "The event 'evt' does not exist on the database server at 'srv'"},
    {11307, "",
     "The event 'evt' already exists on the database server at 'srv'"},
    {11308, "TABRA_REMOTEINVREQUEST",
     "An invalid or unknown request was made to the database server at 'srv'"},
    {11309, "TABRA_IMPORTERROR",
     "An error occurred during the import into the table 'tbl' - msg"},
    {11310, "TABRA_EXPORTERROR",
     "An error occurred during the export from the table 'tbl' - msg"},
    {11312, "TABRA_LOADSTREAMERROR",
     "An error occurred during the loading of a stream into the table 'tbl' - msg"},
    {11313, "TABRA_SAVESTREAMERROR",
     "An error occurred during the saving of the table 'tbl' to a stream - msg"},
    {11314, "TABRA_TRIGGERERROR",
     "An error occurred during a trigger on the table 'tbl' - msg"},
    {11949, "TABRA_SQLPARSE",
     "SQL parsing error - msg at line 3, column 12"},
    {11950, "TABRA_SQLEXEC",
     "SQL execution error - msg"},
    {12035, "TABRA_OLDVERSION",
     "The table 'tbl' is not the correct version"},
    {12036, "TABRA_BADSIGNATURE",
     "The table or backup file 'tbl' is not valid"},
    {12292, "TABRA_SEARCHCOLREQD",
     "Invalid field 'fld' specified for the index 'idx' in the table 'tbl'"},
    {13060, "TABRA_TABLEEXISTS",
     "The table 'tbl' already exists"},
    {15001, "TABRA_COMPRESS",
     "Error compressing data"},
    {15002, "TABRA_UNCOMPRESS",
     "Error uncompressing data"},
    {15878, "TABRA_CANNOTLOADLDDRV",
     "The locale support for the table 'tbl' is not available or installed"},
};

// Gives each item a different text, so that a message filled from the wrong item or in the wrong
// order cannot match. Text stays empty, because a context with its own wording would bypass the
// code's entry. The OS error 5 appears in no expected text: 11047 shows the message item "msg"
// instead.
TErrorContext NamedItemsContext(uint16_t code) {
  TErrorContext c;
  c.Code = code;
  c.OSError = 5;
  // Designated initializers must follow the order in which TErrorItems declares its members; a
  // reordered struct stops this from compiling.
  c.Items = {.Server = "srv", .User = "usr", .Database = "db", .Table = "tbl", .Field = "fld",
             .Index = "idx", .Message = "msg", .Procedure = "proc", .Event = "evt"};
  c.Line = 3;
  c.Column = 12;
  return c;
}

// For example, row 9729 takes "idx" and then "tbl" from the context, which gives "Duplicate key
// found in the index 'idx' of the table 'tbl'".
TEST(EngErrorTable, EveryCodeHasItsIdentifierAndFillsItsPlaceholdersInOrder) {
  // Catches a row lost or added by mistake. As an ASSERT it ends the test before the loop, since a
  // wrong count already makes the table unfit as the reference for the scan in the next test.
  ASSERT_EQ(std::size(kEveryCode), 113u);
  for (const TExpectedError& e : kEveryCode) {
    // The expectations below are the same source lines for every row, so a failure would not tell
    // which code it concerns without this trace.
    SCOPED_TRACE(e.Code);
    EXPECT_EQ(GetErrorName(e.Code), e.Name);
    EXPECT_EQ(GetErrorMessage(e.Code, NamedItemsContext(e.Code)), e.Text);
  }
}

// Counts the codes that answer with something other than the generic text. The test above proves
// 113 listed codes have their own message; finding 113 in the whole range as well leaves no room
// for an unlisted one.
TEST(EngErrorTable, NoCodeOutsideTheTableHasAMessage) {
  int known = 0;
  // The counter is wider than a code on purpose: a uint16_t would wrap from 65535 to 0, the
  // condition would stay true and the loop would never end. Code 0 is left out, as it stands for
  // no error.
  for (uint32_t code = 1; code <= 0xFFFF; ++code) {
    // An empty context is enough here: the places for items stay blank, but the fixed words of an
    // entry still differ from the generic text.
    std::string text = GetErrorMessage(static_cast<uint16_t>(code), {});
    if (text != "An unknown error occurred") ++known;
  }
  EXPECT_EQ(known, 113);
}

// 8707 lies in a gap of the table, between 8706 and 8708. The name lookup must tell three cases
// apart: 0 has an identifier though it is no error, 11299 has a message but no identifier, and
// 8707 has neither.
TEST(EngErrorTable, UnknownCodeGivesTheGenericTextAndNoIdentifier) {
  EXPECT_EQ(GetErrorMessage(8707, {}), "An unknown error occurred");
  EXPECT_EQ(GetErrorName(8707), "");
  EXPECT_EQ(GetErrorName(0), "TABRA_NONE");
  EXPECT_EQ(GetErrorName(11299), "");  // in the table, but without an identifier
  EXPECT_EQ(GetErrorName(15878), "TABRA_CANNOTLOADLDDRV");
}

// The entry decides the order of the places, not TErrorItems, which declares Table before Index.
// The same context then goes through the exception, whose ErrorText() must equal the bare message
// and whose what() adds the prefix and the number.
TEST(EngErrorMessage, DuplicateKeyNamesIndexThenTable) {
  TErrorContext c;
  c.Code = TABRA_KEYVIOL;
  c.Items.Table = "customer";
  c.Items.Index = "byname";
  EXPECT_EQ(GetErrorMessage(c.Code, c),
            "Duplicate key found in the index 'byname' of the table 'customer'");
  ETabraEngineError e(c);
  EXPECT_STREQ(e.what(), "TABRA Engine Error # 9729 Duplicate key found in the index 'byname' of "
                         "the table 'customer'");
  EXPECT_EQ(e.ErrorText(), "Duplicate key found in the index 'byname' of the table 'customer'");
  EXPECT_EQ(e.ErrorCode(), 9729);
  EXPECT_EQ(e.Context().Items.Table, "customer");
}

// With Text set, the entry of 11279 ("An unknown error ('...') occurred with the connection ...")
// is not used at all, although the message item is filled too. The code stays 11279, so callers
// that branch on it are not affected by the wording.
TEST(EngErrorMessage, AnErrorWordedByItsSourceKeepsItsWordsAndItsCode) {
  TErrorContext c;
  c.Code = TABRA_REMOTEUNKNOWN;
  c.Items.Message = "The transaction was rolled back";
  c.Text = "The transaction was rolled back";
  ETabraEngineError e(c);
  EXPECT_EQ(e.ErrorCode(), 11279);
  EXPECT_EQ(e.ErrorText(), "The transaction was rolled back");
  EXPECT_STREQ(e.what(), "TABRA Engine Error # 11279 The transaction was rolled back");
  // The exception above keeps its own copy of the context, so c can be reused. A text worded by
  // its source is under the same limit as a built one: 300 characters come back as the first 254.
  c.Text = std::string(300, 'w');
  EXPECT_EQ(GetErrorMessage(c.Code, c), std::string(254, 'w'));
}

// Why a write failed is told after the code's text, so that every reader of the error (the
// exception's text, a message box, a log) learns it; without a cause the text is the code's own.
TEST(EngErrorMessage, AWriteErrorTellsItsCauseAfterItsText) {
  const std::string full = "the disk holding it is full";
  const struct {
    // Empty leaves out the whole phrase " on the database server at '...'", rather than showing an
    // empty pair of quotes.
    const char* Server;
    std::string Message;
    // In the last case 65 characters stand before the cause, so 189 of its 300 remain in the 254.
    // The path is expected whole there: the cut falls on the end of the cause.
    std::string Text;
  } cases[] = {
      {"", "", "Error writing to the table or backup file '/tmp/tallobremo-7/'"},
      {"", full, "Error writing to the table or backup file '/tmp/tallobremo-7/' - " + full},
      {"10.0.0.5", full,
       "Error writing to the table or backup file '/tmp/tallobremo-7/' on the database server "
       "at '10.0.0.5' - " + full},
      {"", std::string(300, 'm'),
       ("Error writing to the table or backup file '/tmp/tallobremo-7/' - " +
        std::string(300, 'm')).substr(0, 254)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TErrorContext context;
    context.Code = TABRA_WRITEERR;
    context.Items = {.Server = c.Server, .Table = "/tmp/tallobremo-7/", .Message = c.Message};
    const ETabraEngineError e(context);
    EXPECT_EQ(e.ErrorText(), c.Text);
    // The limit of 254 counts the message alone. In the last case what() is therefore longer than
    // 254 by the length of the prefix.
    EXPECT_EQ(std::string(e.what()), "TABRA Engine Error # 9218 " + c.Text);
  }
  // Other codes keep a message item beside their text, as before.
  TErrorContext tableFull;
  tableFull.Code = TABRA_TABLEFULL;
  tableFull.Items = {.Table = "gl", .Message = full};
  EXPECT_EQ(GetErrorMessage(tableFull.Code, tableFull),
            "The table 'gl' is full and cannot contain any more data");
}

// The position comes from the Line and Column fields of the context, not from the message item,
// which holds just the parser's words.
TEST(EngErrorMessage, ParseErrorShowsLineAndColumn) {
  TErrorContext c;
  c.Code = TABRA_SQLPARSE;
  c.Items.Message = "Expected FROM";
  c.Line = 3;
  c.Column = 12;
  EXPECT_EQ(GetErrorMessage(c.Code, c), "SQL parsing error - Expected FROM at line 3, column 12");
}

// A negative position is printed as its unsigned 32-bit value: -1 becomes 4294967295, that is 2^32
// - 1. The empty message item leaves its two surrounding spaces side by side, which explains the
// double space after the dash.
TEST(EngErrorMessage, NumbersPrintUnsigned) {
  TErrorContext c;
  c.Code = TABRA_SQLPARSE;
  c.Line = -1;
  c.Column = 0;
  EXPECT_EQ(GetErrorMessage(c.Code, c), "SQL parsing error -  at line 4294967295, column 0");
}

// The system's number travels in the message item (the engine puts it there), so that a
// server's client, which receives the items, shows the same text.
TEST(EngErrorMessage, UnknownOSErrorShowsTheSystemsNumberOfItsMessageItem) {
  TErrorContext c;
  c.Code = TABRA_OSUNKNOWN;
  c.OSError = 5;
  c.Items.Table = "/data/x.dat";
  c.Items.Message = "5";
  EXPECT_EQ(GetErrorMessage(c.Code, c),
            "An unknown operating system error 5 occurred with the table or backup file "
            "'/data/x.dat'");
  // With the system's number gone from the context and "5" still in the message item, the text
  // must keep its 5. This is the state of an error rebuilt from its items alone.
  c.OSError = 0;
  c.Items.Table = "x";
  EXPECT_EQ(GetErrorMessage(c.Code, c),
            "An unknown operating system error 5 occurred with the table or backup file 'x'");
}

// A path the system refuses as too long is told so after the code's text: by the system's error
// of the failed call, and on a server's client by the number its message item brings; a long
// path gives way to the cause. Another number adds nothing.
TEST(EngErrorMessage, APathTooLongForTheSystemIsToldSoNotAsAnUnknownError) {
  // 313 characters long: 6 for "/home/", 300 for the folder and 7 for "/gl.dat". In the last case
  // 77 characters precede the path and 45 follow it, which leaves 254 - 77 - 45 = 132. Of these
  // "..." takes 3 and "/gl.dat" 7, so the start gets 122: "/home/" and 116 times 'd'.
  const std::string deep = "/home/" + std::string(300, 'd') + "/gl.dat";
  const struct {
    // 0 in the cases where the message item is the sole source of the number, as on a server's
    // client.
    int OSError;
    // 36 is the value of ENAMETOOLONG on Linux, so these rows hold on a system that uses that
    // number. "360" checks that the whole item is compared: a match on its first digits would add
    // the cause to an unrelated error.
    std::string Message;
    std::string Table;
    // What IsPathTooLongError must answer; it agrees with whether the expected text ends in the
    // cause, so the two ways of telling such an error cannot drift apart.
    bool TooLong;
    std::string Text;
  } cases[] = {
      {ENAMETOOLONG, "36", "/co/gl.dat", true,
       "An unknown operating system error 36 occurred with the table or backup file '/co/gl.dat' - "
       "its path is longer than the system allows"},
      {0, "36", "/co/gl.dat", true,
       "An unknown operating system error 36 occurred with the table or backup file '/co/gl.dat' - "
       "its path is longer than the system allows"},
      {0, "5", "/co/gl.dat", false,
       "An unknown operating system error 5 occurred with the table or backup file '/co/gl.dat'"},
      {0, "360", "/co/gl.dat", false,
       "An unknown operating system error 360 occurred with the table or backup file '/co/gl.dat'"},
      {ENAMETOOLONG, "36", deep, true,
       "An unknown operating system error 36 occurred with the table or backup file '/home/" +
           std::string(116, 'd') + ".../gl.dat' - its path is longer than the system allows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TErrorContext context;
    context.Code = TABRA_OSUNKNOWN;
    context.OSError = c.OSError;
    context.Items = {.Table = c.Table, .Message = c.Message};
    EXPECT_EQ(GetErrorMessage(context.Code, context), c.Text);
    EXPECT_EQ(IsPathTooLongError(context), c.TooLong);
  }
  // A write error carries the same cause as its message item (the engine puts it there).
  TErrorContext write;
  // Here the cause is an ordinary message item, added by the rule for write errors and not derived
  // from a number. That is why the text ends the same way while IsPathTooLongError, which concerns
  // 11047, answers false.
  write.Code = TABRA_WRITEERR;
  write.Items = {.Table = "/co/gl.idx", .Message = std::string(kPathTooLongCause)};
  EXPECT_EQ(GetErrorMessage(write.Code, write),
            "Error writing to the table or backup file '/co/gl.idx' - its path is longer than the "
            "system allows");
  EXPECT_FALSE(IsPathTooLongError(write));
}

// Engine names may be written with "\"; a text shows every path with this system's separator,
// and only the path items: a message item keeps its own characters.
TEST(EngErrorMessage, PathsAreShownWithTheSystemsSeparator) {
  struct TCase {
    uint16_t Code;
    TErrorItems Items;
    const char* Text;
  } const cases[] = {
      {TABRA_WRITEERR,
       {.Table = "/data\\co\\272000.idx", .Message = "the disk holding its folder 'co' is full"},
       "Error writing to the table or backup file '/data/co/272000.idx' - the disk holding its "
       "folder 'co' is full"},
      {TABRA_WRITEERR,
       {.Table = "/tmp/tempdir\\tabra.lck"},
       "Error writing to the table or backup file '/tmp/tempdir/tabra.lck'"},
      {TABRA_OSENOENT, {.Table = "c:\\data\\gl.dat"},
       "Table or backup file 'c:/data/gl.dat' does not exist"},
      {TABRA_LOCKWRITELOCK, {.Database = "\\data\\co\\"},
       "Cannot write lock the lock file for the database '/data/co/'"},
      {TABRA_SQLPARSE, {.Message = "Expected name but found '\\'"},
       "SQL parsing error - Expected name but found '\\' at line 0, column 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TErrorContext context;
    context.Code = c.Code;
    context.Items = c.Items;
    EXPECT_EQ(GetErrorMessage(c.Code, context), c.Text);
    // Building the exception from the same context shows that it converts separators too, so a log
    // of what() and a message box show one and the same path. The temporary lives until the end of
    // the full expression, long enough for its text to be copied into the string.
    EXPECT_EQ(std::string(ETabraEngineError(context).what()),
              "TABRA Engine Error # " + std::to_string(c.Code) + " " + c.Text);
  }
}

// A folder path too long for the text gives way to the cause after it: the path loses its
// middle, keeps its start and its file, and the text ends as it would have.
TEST(EngErrorMessage, ALongPathLosesItsMiddleAndTheCauseIsKept) {
  // 188 characters long; with "/gl.dat" the path has 195, and the first case would come to 43 +
  // 195 + 4 + 40 = 282. The path must shrink to 167: 157 from its start, "..." and "/gl.dat". The
  // start ends among the f's, so the folder "co" is lost from the path but still named in the
  // cause.
  const std::string folder = "/home/accounts/" + std::string(170, 'f') + "/co";
  const std::string cause = "the disk holding its folder 'co' is full";
  struct TCase {
    uint16_t Code;
    TErrorItems Items;
    // Start and End are checked instead of the whole text, so that the number of f's or x's kept
    // need not be spelled out. The third case adds 100 x's to the folder name and ends in a
    // backslash and the file, so the last part must be found behind either separator.
    const char* Start;
    std::string End;
  } const cases[] = {
      {TABRA_WRITEERR, {.Table = folder + "/gl.dat", .Message = cause},
       "Error writing to the table or backup file '/home/accounts/ff", "f.../gl.dat' - " + cause},
      {TABRA_WRITEERR, {.Server = "srv", .Table = folder + "/gl.dat", .Message = cause},
       "Error writing to the table or backup file '/home/accounts/ff",
       "f.../gl.dat' on the database server at 'srv' - " + cause},
      {TABRA_OSENOENT, {.Table = folder + std::string(100, 'x') + "\\gl.dat"},
       "Table or backup file '/home/accounts/ff", "x.../gl.dat' does not exist"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.End);
    TErrorContext context;
    context.Code = c.Code;
    context.Items = c.Items;
    const std::string text = GetErrorMessage(c.Code, context);
    // Exactly 254, not just at most: the path gets all the room the other words leave, and no more
    // of it is dropped than needed.
    EXPECT_EQ(text.size(), 254u);
    EXPECT_TRUE(text.starts_with(c.Start)) << text;
    EXPECT_TRUE(text.ends_with(c.End)) << text;
  }
  // A text within bounds keeps its path whole.
  TErrorContext fits;
  // This text has 43 + 125 + 4 + 40 = 212 characters, so nothing may be shortened although the
  // path is long.
  fits.Code = TABRA_WRITEERR;
  fits.Items = {.Table = "/home/accounts/" + std::string(100, 'f') + "/co/gl.dat",
                .Message = cause};
  EXPECT_EQ(GetErrorMessage(fits.Code, fits),
            "Error writing to the table or backup file '" + fits.Items.Table + "' - " + cause);
}

// Calls the shortening directly, with rooms small enough to count by hand. In the second case the
// last part "/c.dat" takes 6 of 12 and the dots 3, which leaves "/aa" for the start.
TEST(EngErrorMessage, AShortenedPathKeepsItsStartAndItsLastPart) {
  // The other cases are the edges. A path exactly as long as its room is untouched; backslashes
  // count as separators and are kept; a trailing separator belongs to the last part, "/bbbb/". A
  // last part too long for the room keeps its end, so "/a/longname.dat" in 8 gives "...e.dat". A
  // name without a separator keeps its start, and a room below 3 cuts even the dots.
  struct TCase {
    const char* Path;
    size_t Room;
    const char* Shortened;
  } const cases[] = {
      {"/a/b/c.dat", 10, "/a/b/c.dat"},
      {"/aaaa/bbbb/c.dat", 12, "/aa.../c.dat"},
      {"c:\\aaaa\\bbbb\\c.dat", 12, "c:\\...\\c.dat"},
      {"/aaaa/bbbb/", 10, "/.../bbbb/"},
      {"/a/longname.dat", 8, "...e.dat"},
      {"plainname", 7, "plai..."},
      {"/a/b", 3, "..."},
      {"/a/b", 2, ".."},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ShortenedPath(c.Path, c.Room), c.Shortened) << c.Path << " in " << c.Room;
}

// The table item holds no separator, so it is no path to shorten and the text is simply cut at its
// end. The words and the index name take 34 + 200 + 16 = 250 characters, so 4 of the 200 t's
// remain and the closing quote is lost.
TEST(EngErrorMessage, LongMessageIsCutTo254Characters) {
  TErrorContext c;
  c.Code = TABRA_KEYVIOL;
  c.Items.Index = std::string(200, 'i');
  c.Items.Table = std::string(200, 't');
  std::string full = "Duplicate key found in the index '" + c.Items.Index + "' of the table '" +
                     c.Items.Table + "'";
  std::string text = GetErrorMessage(c.Code, c);
  EXPECT_EQ(text.size(), 254u);
  EXPECT_EQ(text, full.substr(0, 254));
  ETabraEngineError e(c);
  EXPECT_EQ(std::string(e.what()), "TABRA Engine Error # 9729 " + full.substr(0, 254));
}

// Covers both overloads. The one for exception_ptr must also cope with a thrown value that is no
// std::exception, such as the int 42, and with an empty pointer, which gives 0 because there is no
// error to report. The one for a reference must see the engine error behind the base class. A
// bad_alloc gives 11047, not the engine's own out-of-memory code 11016.
TEST(EngErrorCode, EngineErrorGivesItsCodeAndAnyOtherException11047) {
  TErrorContext c;
  c.Code = TABRA_RECLOCKFAILED;
  EXPECT_EQ(GetErrorCode(std::make_exception_ptr(ETabraEngineError(c))), 10258);
  EXPECT_EQ(GetErrorCode(std::make_exception_ptr(std::bad_alloc())), 11047);
  EXPECT_EQ(GetErrorCode(std::make_exception_ptr(42)), 11047);
  EXPECT_EQ(GetErrorCode(std::exception_ptr()), 0);
  EXPECT_EQ(GetErrorCode(ETabraEngineError(c)), 10258);
  EXPECT_EQ(GetErrorCode(std::bad_alloc()), 11047);
}

// The same mapping for an exception really in flight, fetched the way a catch-all handler does it.
// The call has to stay inside the handler: outside one, std::current_exception() returns an empty
// pointer, and the code would be 0.
TEST(EngErrorCode, OutOfMemoryFromTheRuntimeGives11047) {
  try {
    throw std::bad_alloc();
  } catch (...) {
    EXPECT_EQ(GetErrorCode(std::current_exception()), 11047);
  }
}

}  // namespace
}  // namespace tb
