// remoteprobe: a client process for the server's tests. It runs the steps given on its command
// line against a server on 127.0.0.1 and prints one line per step: the step's name, the engine
// code it ended with (0 for success) and what it read.
//
//   remoteprobe PORT STEP...
//
// Steps:
//   client=NAME          identity to announce (default: computer name and process id)
//   verbose              from here on a failed step also prints its message: "... msg=TEXT"
//   version=N            client version to announce
//   encrypt              ask for an encrypted connection
//   compress=N           request compression level
//   connect              "connect CODE handle=H"
//   login=USER:PASSWORD  one login attempt: "login CODE"
//   changepw=USER:PASS   "changepw CODE"
//   open=NAME            open a database: "open CODE"
//   openkeep=NAME        the same, asking the server to keep its tables open: "openkeep CODE"
//   tables               "tables CODE name,name"
//   read=TABLE:INDEX:N   walk the table in index order (empty: primary), N records per block
//                        (0: one GetNextRecord request per record): "read CODE rows=R digest=D"
//   readback=TABLE:INDEX:N  the same from the last record backward (blocks only)
//   find=TABLE:ID        looks the Id up in the primary index: "find CODE found=F id=I"
//   askpw=PASSWORD       answers the server's table-password question by adding PASSWORD
//   raw=CODE             a request with an empty body: "raw CODE"
//   servername           "servername CODE NAME"
//   drop                 closes the connection without a logout
//   reconnect            "reconnect CODE"
//   resume=HANDLE        takes up another session by handle: "resume CODE"
//   wait                 reads one line from standard input
//   sleep=MS             waits that many milliseconds
//   logout
//   memory               opens the in-memory database: "memory CODE"
//   nextat=TABLE:K:N     after K single reads from the start, one request for N more records:
//                        "nextat CODE entries=E result=R eof=F"
//   append=TABLE:ID      appends a record with that Id: "append CODE count=C"
//   addblock=TABLE:ID    the same through the block write: "addblock CODE result=R count=C"
//   updblock=TABLE:ID:AMOUNT  sets Amount of the record by block write: "updblock CODE result=R"
//   delblock=TABLE:ID    deletes the record by block write: "delblock CODE result=R count=C"
//   putblob=TABLE:ID:TEXT  writes the Note of the record through a BLOB buffer and modify
//   edit=TABLE:ID        starts an edit of the record (its lock taken) on a cursor kept for the
//                        steps that follow: "edit CODE result=R"
//   post=AMOUNT          posts the kept edit with that Amount, unlocking after: "post CODE"
//   locktable=TABLE      locks the table through a kept cursor: "locktable CODE"
//   unlocktable          unlocks the table through the kept cursor: "unlocktable CODE"
//   release              frees the kept cursor: "release CODE"
//   sem=TABLE:N          takes the table's semaphore N through a kept cursor: "sem CODE taken=F"
//   amount=TABLE:ID      "amount CODE value=V"
//   lockretries=N        the session's lock retries (100 ms apart): "lockretries CODE"
//   getblob=TABLE:ID:OFFSET:N  "getblob CODE size=S got=G text=T"
//   open2=TABLE          opens two cursors on the table: "open2 CODE described=D1,D2"
//   opencur=TABLE        "opencur CODE"
//   excl=TABLE           opens the table exclusively, and closes it again: "excl CODE"
//   hold=TABLE           opens a cursor on the table kept for the steps that follow (one a
//                        table): "hold CODE"
//   exclhold=TABLE       the same, opened exclusively: "exclhold CODE"
//   heldrows=TABLE       reads the held cursor of the table from its start: "heldrows CODE rows=R"
//   verify=TABLE         verifies the table (the table request, not a statement):
//                        "verify CODE result=F"
//   optimize=TABLE       optimises the table (the table request): "optimize CODE"
//   exists=TABLE         "exists CODE F"
//   header=TABLE         the data header request: "header CODE records=N"
//   backup=FILE:T1,T2    backs the tables up into FILE: "backup CODE done=F"
//   copyto=TABLE:TARGET  copies the table into TARGET of the same database: "copyto CODE"
//   saveto=TARGET:SQL    runs the SELECT and saves its result as TARGET: "saveto CODE"
//   start, commit0, rollback  transaction requests on the open database
//   sendstart            sends the start request, says "sendstart sent" once it went out, then
//                        waits for its reply: "sendstart CODE" (a client to kill while its
//                        request waits on the server)
//   prepare=SQL          "prepare CODE kind=K live=L params=P table=T"
//   select=SQL           runs the statement and reads its result in blocks:
//                        "select CODE rows=R digest=D"
//   exec=SQL             "exec CODE rows=R" (START TRANSACTION: "... tables=N:NAME,NAME")
//   keepsql=SQL          prepares a statement kept for the steps that follow: "keepsql CODE"
//   keepexec=SQL         the same, and runs it: "keepexec CODE"
//   keepreading=SQL      the same, and reads the first 40 rows of its result:
//                        "keepreading CODE rows=R"
//   keptexec             runs the kept statement again: "keptexec CODE rows=R"
//   keptrows             reads the kept statement's result from its start: "keptrows CODE rows=R"
//   locate=TABLE:ID      Locate on field 1: "locate CODE found=F id=I"
//   range=TABLE:LO:HI    range of Ids on the primary index, then a walk: "range CODE rows=R"
//   delmem=NAME          deletes the in-memory tables, naming NAME: "delmem CODE"
//   transfer=TABLE:COUNT:SEED  COUNT moves, each a transaction that moves 1 of Amount from one
//                        random record to another (block updates) and commits; a failed one is
//                        rolled back and tried again: "transfer CODE done=D". COUNT 0 moves
//                        without end (until killed), saying "transfer moving" each time a move
//                        is committed.
// Admin steps (the port given is the admin port):
//   adddb=NAME:DIR       "adddb CODE"
//   adduser=NAME:PASSWORD  adds a user that is no administrator: "adduser CODE"
//   usertrip=NAME        reads the user and sends it back as read (the password field as it
//                        came, empty): "usertrip CODE"
//   idle=SECONDS         sets the idle time-out and reads it back: "idle CODE stored=S"
//   stopserver           "stopserver CODE"
//   uptime               "uptime CODE SECONDS"
//   connected            "connected CODE N"
//   untilconnected=N     asks the number of connected client sessions again and again until
//                        it is N (a minute at most): "untilconnected CODE N" with the last count
//   detach=HANDLE        cuts the session with that handle from its connection, which the server
//                        closes (the session stays): "detach CODE detached=F"
// The digest is the MD5 of every record image read, in order, without each record's 25-byte
// header; rows are compared with a local read the same way.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/remotestatement.h"
#include "engine/sql/sqlmodel.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/files/datafile.h"
#include "server/adminthread.h"
#include "server/testing/idrecord.h"
#include "server/testing/rowdigest.h"
#include "server/testing/statementwire.h"

namespace {

using namespace tb;
using servertest::IdRecord;

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!text.empty() && text.back() == sep) parts.emplace_back();
  return parts;
}

struct TProbe {
  TRemoteSettings Settings;
  std::unique_ptr<TRemoteSession> Session;
  uint32_t Database = 0;
  // The cursor of the steps that hold a lock over later steps, and the image of its edit.
  std::unique_ptr<TRemoteCursor> Kept;
  std::vector<uint8_t> EditImage;
  // The cursors the hold step keeps, by table.
  std::map<std::string, std::unique_ptr<TRemoteCursor>> Held;
  // The statement the keep steps keep.
  std::unique_ptr<TRemoteStatement> KeptStatement;

  TRemoteCursor& Keep(const std::string& table) {
    Kept = std::make_unique<TRemoteCursor>(S(), Database);
    Kept->Open(table);
    return *Kept;
  }

  static void SetAmount(const TRemoteCursor& cursor, std::vector<uint8_t>& record, double amount) {
    const TFieldDefinition& def = cursor.FieldDefs.at(2);
    record[def.Offset] = 1;
    std::memcpy(&record[size_t(def.Offset) + 1], &amount, 8);
  }

  // The steps that hold a lock on a kept cursor, and the reads that check what they left.
  std::string Locks(const std::string& name, const std::vector<std::string>& p) {
    if (name == "edit") {
      TRemoteCursor& cursor = Keep(p.at(0));
      EditImage = FindId(cursor, std::stoi(p.at(1)));
      return "result=" + std::to_string(cursor.GetCurrentRecord(EditImage, true));
    }
    if (name == "post") {
      SetAmount(*Kept, EditImage, std::stod(p.at(0)));
      Kept->ModifyRecord(EditImage, true, true);
      return {};
    }
    if (name == "locktable") {
      TRemoteCursor& cursor = Keep(p.at(0));
      TRemoteSession::TRequest r = S().Begin(REQUEST_LOCKTABLE);
      r.Message().WriteValue<uint32_t>(cursor.Handle());
      r.Exchange();
      return {};
    }
    if (name == "unlocktable") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_UNLOCKTABLE);
      r.Message().WriteValue<uint32_t>(Kept->Handle());
      r.Exchange();
      return {};
    }
    if (name == "release") {
      Kept.reset();
      return {};
    }
    if (name == "sem") {
      return "taken=" + std::to_string(Keep(p.at(0)).LockSemaphore(std::stoi(p.at(1))));
    }
    if (name == "amount") {
      TRemoteCursor cursor(S(), Database);
      cursor.Open(p.at(0));
      const std::vector<uint8_t> record = FindId(cursor, std::stoi(p.at(1)));
      double amount = 0;
      std::memcpy(&amount, &record.at(size_t(cursor.FieldDefs.at(2).Offset) + 1), 8);
      return "value=" + std::to_string(int64_t(amount));
    }
    S().SendSessionParams(false, false, uint8_t(std::stoi(p.at(0))), 100, 0, 10);
    return {};
  }

  TRemoteSession& S() {
    if (!Session) Session = std::make_unique<TRemoteSession>(Settings);
    return *Session;
  }

  std::string Read(const std::string& spec, bool backward) {
    const std::vector<std::string> p = Split(spec, ':');
    if (p.size() != 3) throw std::runtime_error("read=TABLE:INDEX:N");
    const int32_t block = std::stoi(p[2]);
    TRemoteCursor cursor(S(), Database);
    cursor.Open(p[0]);
    if (!p[1].empty()) cursor.SetIndexName(p[1]);
    std::vector<std::vector<uint8_t>> rows;
    auto take = [&](const std::vector<uint8_t>& record) { rows.push_back(record); };
    if (backward) {
      std::vector<std::vector<uint8_t>> all;
      std::vector<TRemoteRecord> got;
      int32_t result = cursor.ReadLastRecordBlock(block, got);
      for (;;) {
        for (size_t i = got.size(); i-- > 0;) all.push_back(got[i].Data);
        if (result != 0 || got.empty()) break;
        result = cursor.ReadPriorRecordBlock(block, got);
      }
      for (size_t i = all.size(); i-- > 0;) take(all[i]);
    } else if (block == 0) {
      // Choosing an index keeps the current record; a walk starts from the beginning.
      cursor.SetToBegin();
      std::vector<uint8_t> record;
      while (cursor.GetNextRecord(record) == 0) take(record);
    } else {
      std::vector<TRemoteRecord> got;
      int32_t result = cursor.ReadFirstRecordBlock(block, got);
      for (;;) {
        for (const TRemoteRecord& r : got) take(r.Data);
        if (result != 0 || got.empty()) break;
        result = cursor.ReadNextRecordBlock(block, got);
      }
    }
    return servertest::RowsDigest(rows);
  }

  // The position block of a reply.
  static TRemotePosition ReadPos(TRemoteMessage& reply) {
    TRemotePosition p;
    ReadRemotePosition(reply, p);
    return p;
  }

  static void WriteTriple(TRemoteMessage& m, const TRemotePosition& p) {
    m.WriteParam(p.Bookmark.data(), p.Bookmark.size());
    m.WriteFlag(p.Bof);
    m.WriteFlag(p.Eof);
  }

  // The record with the Id, found through the primary index (the cursor stands on it).
  static std::vector<uint8_t> FindId(TRemoteCursor& cursor, int32_t id) {
    std::vector<uint8_t> record;
    if (!cursor.FindKey(IdRecord(cursor, id), 1, false, &record)) {
      throw std::runtime_error("no record " + std::to_string(id));
    }
    return record;
  }

  // A record image with the Id and the Amount set, every other field null.
  static std::vector<uint8_t> IdAmountRecord(const TRemoteCursor& cursor, int32_t id,
                                             double amount) {
    std::vector<uint8_t> record = IdRecord(cursor, id);
    SetAmount(cursor, record, amount);
    return record;
  }

  // One record's Amount changed by `delta` through a block update that keeps its other fields.
  static void AddToAmount(TRemoteCursor& cursor, int32_t id, double delta) {
    TRemoteRecord record{FindId(cursor, id), cursor.Position().Bookmark};
    std::vector<uint8_t> values = record.Data;
    const size_t at = size_t(cursor.FieldDefs.at(2).Offset) + 1;
    double amount = 0;
    std::memcpy(&amount, &values[at], 8);
    amount += delta;
    std::memcpy(&values[at], &amount, 8);
    if (cursor.UpdateRecordBlock(values, record) != 0) throw std::runtime_error("record changed");
  }

  std::string Transfer(const std::vector<std::string>& p) {
    TRemoteCursor cursor(S(), Database);
    cursor.Open(p.at(0));
    const int count = std::stoi(p.at(1));
    uint32_t seed = uint32_t(std::stoul(p.at(2)));
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return int32_t((seed >> 8) % 300) + 1;
    };
    int done = 0;
    int failed = 0;
    int lastError = 0;
    while (count == 0 || done < count) {
      const int32_t from = next();
      int32_t to = next();
      if (to == from) to = from % 300 + 1;
      try {
        DatabaseRequest(REQUEST_STARTTRANS, [](TRemoteMessage& m) { m.WriteValue<int32_t>(0); });
      } catch (const ETabraEngineError& e) {
        ++failed;  // the tables are busy: try again
        lastError = e.ErrorCode();
        continue;
      }
      try {
        AddToAmount(cursor, from, -1);
        AddToAmount(cursor, to, 1);
        DatabaseRequest(REQUEST_COMMITTRANS, [](TRemoteMessage& m) {
          m.WriteFlag(true);
          m.WriteFlag(false);
        });
        ++done;
        if (count == 0) {
          std::printf("transfer moving\n");
          std::fflush(stdout);
        }
      } catch (const ETabraEngineError& e) {
        ++failed;
        lastError = e.ErrorCode();
        DatabaseRequest(REQUEST_ROLLBACKTRANS, {});
      }
    }
    std::fprintf(stderr, "transfer: failed=%d last=%d\n", failed, lastError);
    return "done=" + std::to_string(done);
  }

  std::string RecordWrites(const std::string& name, const std::vector<std::string>& p) {
    TRemoteCursor cursor(S(), Database);
    cursor.Open(p.at(0));
    const int32_t id = std::stoi(p.at(1));
    if (name == "append") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_APPENDRECORD);
      r.Message().WriteValue<uint32_t>(cursor.Handle());
      WriteTriple(r.Message(), cursor.Position());
      const std::vector<uint8_t> record = IdRecord(cursor, id);
      r.Message().WriteParam(record.data(), record.size());
      r.Message().WriteFlag(false);
      r.Message().WriteValue<int32_t>(0);
      return "count=" + std::to_string(ReadPos(r.Exchange()).RecordCount);
    }
    if (name == "addblock") {
      TRemoteRecord added;
      const int32_t result = cursor.AddRecordBlock(IdRecord(cursor, id), added);
      return "result=" + std::to_string(result) +
             " count=" + std::to_string(cursor.Position().RecordCount);
    }
    const std::vector<uint8_t> record = FindId(cursor, id);
    if (name == "updblock") {
      TRemoteRecord read{record, cursor.Position().Bookmark};
      const int32_t result =
          cursor.UpdateRecordBlock(IdAmountRecord(cursor, id, std::stod(p.at(2))), read);
      return "result=" + std::to_string(result);
    }
    if (name == "delblock") {
      const int32_t result = cursor.DeleteRecordBlock({{record, cursor.Position().Bookmark}});
      return "result=" + std::to_string(result) +
             " count=" + std::to_string(cursor.Position().RecordCount);
    }
    // The Note field (position 5): opened for writing, filled through its buffer, then the
    // record modified; or read from an offset.
    const int16_t note = 5;
    const TFieldDefinition& def = cursor.FieldDefs.at(size_t(note) - 1);
    if (name == "putblob") {
      std::vector<uint8_t> edit;
      {
        TRemoteSession::TRequest r = S().Begin(REQUEST_GETCURRECORD);
        r.Message().WriteValue<uint32_t>(cursor.Handle());
        WriteTriple(r.Message(), cursor.Position());
        r.Message().WriteParam(record.data(), record.size());
        r.Message().WriteFlag(true);
        TRemoteMessage& reply = r.Exchange();
        reply.ReadValue<int16_t>();
        ReadPos(reply);
        const std::string_view got = reply.ReadParamView();
        edit.assign(got.begin(), got.end());
      }
      {
        TRemoteSession::TRequest r = S().Begin(REQUEST_OPENBLOB);
        r.Message().WriteValue<uint32_t>(cursor.Handle());
        r.Message().WriteValue<int16_t>(note);
        r.Message().WriteParam(edit.data(), edit.size());
        r.Message().WriteValue<uint8_t>(2);
        r.Message().WriteFlag(false);
        r.Message().WriteFlag(false);
        TRemoteMessage& reply = r.Exchange();
        const std::string_view got = reply.ReadParamView();
        edit.assign(got.begin(), got.end());
      }
      int32_t reference = 0;
      std::memcpy(&reference, &edit.at(size_t(def.Offset) + 1), 4);
      const std::string& text = p.at(2);
      TRemoteSession::TRequest r = S().Begin(REQUEST_MODIFYRECORD);
      r.Message().WriteValue<uint32_t>(cursor.Handle());
      WriteTriple(r.Message(), cursor.Position());
      r.Message().WriteParam(edit.data(), edit.size());
      r.Message().WriteFlag(false);
      r.Message().WriteFlag(false);
      r.Message().WriteValue<int32_t>(1);
      r.Message().WriteValue<uint32_t>(uint32_t(-reference) | 0x80000000u);
      r.Message().WriteValue<int32_t>(0);
      r.Message().WriteValue<int32_t>(int32_t(text.size()));
      if (!text.empty()) r.Message().WriteParam(text);
      r.Exchange();
      return {};
    }
    if (name == "getblob") {
      std::vector<uint8_t> opened;
      {
        TRemoteSession::TRequest r = S().Begin(REQUEST_OPENBLOB);
        r.Message().WriteValue<uint32_t>(cursor.Handle());
        r.Message().WriteValue<int16_t>(note);
        r.Message().WriteParam(record.data(), record.size());
        r.Message().WriteValue<uint8_t>(1);
        r.Message().WriteFlag(false);
        r.Message().WriteFlag(false);
        const std::string_view got = r.Exchange().ReadParamView();
        opened.assign(got.begin(), got.end());
      }
      int32_t got = 0;
      std::string text;
      {
        TRemoteSession::TRequest r = S().Begin(REQUEST_GETBLOB);
        r.Message().WriteValue<uint32_t>(cursor.Handle());
        r.Message().WriteValue<int16_t>(note);
        r.Message().WriteParam(opened.data(), opened.size());
        r.Message().WriteValue<int32_t>(std::stoi(p.at(2)));
        r.Message().WriteValue<int32_t>(std::stoi(p.at(3)));
        r.Message().WriteFlag(false);
        TRemoteMessage& reply = r.Exchange();
        got = reply.ReadValue<int32_t>();
        text = std::string(reply.ReadParamView());
      }
      TRemoteSession::TRequest size = S().Begin(REQUEST_GETBLOBSIZE);
      size.Message().WriteValue<uint32_t>(cursor.Handle());
      size.Message().WriteValue<int16_t>(note);
      size.Message().WriteParam(opened.data(), opened.size());
      size.Message().WriteFlag(false);
      const int32_t total = size.Exchange().ReadValue<int32_t>();
      return "size=" + std::to_string(total) + " got=" + std::to_string(got) + " text=" + text;
    }
    throw std::runtime_error("unknown step " + name);
  }

  // Cursors held over later steps, and the table requests that need a table alone.
  std::string Tables(const std::string& name, const std::string& table) {
    if (name == "hold" || name == "exclhold") {
      auto cursor = std::make_unique<TRemoteCursor>(S(), Database);
      cursor->Open(table, name == "exclhold");
      Held[table] = std::move(cursor);
      return {};
    }
    if (name == "heldrows") {
      TRemoteCursor& cursor = *Held.at(table);
      cursor.SetToBegin();
      std::vector<uint8_t> record;
      int rows = 0;
      while (cursor.GetNextRecord(record) == 0) ++rows;
      return "rows=" + std::to_string(rows);
    }
    if (name == "excl") {
      TRemoteCursor cursor(S(), Database);
      cursor.Open(table, true);
      return {};
    }
    if (name == "header") {
      TRemoteCursor cursor(S(), Database);
      TRemoteSession::TRequest r = S().Begin(REQUEST_GETDATAHEADER);
      r.Message().WriteValue<uint32_t>(cursor.Handle());
      r.Message().WriteText(table);
      TDataFileHeader header{};
      r.Exchange().ReadParam(&header, sizeof header);
      return "records=" + std::to_string(int32_t(header.RecordCount));
    }
    if (name == "copyto") {
      const std::vector<std::string> p = Split(table, ':');
      TRemoteCursor cursor(S(), Database);
      cursor.Open(p.at(0));
      cursor.CopyTable("", p.at(1), true);
      return {};
    }
    // A cursor that only carries the table's name to the request.
    TRemoteCursor cursor(S(), Database);
    TRemoteSession::TRequest r =
        S().Begin(name == "verify" ? REQUEST_REPAIRTABLE : REQUEST_OPTIMIZETABLE);
    r.Message().WriteValue<uint32_t>(cursor.Handle());
    r.Message().WriteText(table);
    if (name == "verify") {
      r.Message().WriteFlag(true);   // verify only
      r.Message().WriteFlag(false);  // no forced index rebuild
      r.Message().WriteFlag(false);  // no progress
      r.Message().WriteFlag(false);  // no log lines
      r.Message().WriteFlag(false);  // deleted records stay deleted
      return "result=" + std::to_string(r.Exchange().ReadFlag());
    }
    r.Message().WriteText("");     // the records in their primary order
    r.Message().WriteFlag(false);  // a backup is kept
    r.Message().WriteFlag(false);  // no progress
    r.Exchange();
    return {};
  }

  std::string NextAt(const std::vector<std::string>& p) {
    TRemoteCursor cursor(S(), Database);
    cursor.Open(p.at(0));
    cursor.SetToBegin();
    std::vector<uint8_t> record;
    for (int32_t i = 0, k = std::stoi(p.at(1)); i < k; ++i) cursor.GetNextRecord(record);
    TRemoteSession::TRequest r = S().Begin(REQUEST_GETNEXTRECORD);
    r.Message().WriteValue<uint32_t>(cursor.Handle());
    WriteTriple(r.Message(), cursor.Position());
    r.Message().WriteValue<int32_t>(std::stoi(p.at(2)));
    TRemoteMessage& reply = r.Exchange();
    int entries = 0;
    int32_t result = 0;
    bool eof = false;
    while (!reply.AtEnd()) {
      result = reply.ReadValue<int16_t>();
      eof = ReadPos(reply).Eof;
      reply.ReadParamView();
      ++entries;
    }
    return "entries=" + std::to_string(entries) + " result=" + std::to_string(result) +
           " eof=" + std::to_string(eof);
  }

  std::string Sql(const std::string& name, const std::string& sql) {
    // The statement goes when the step ends: its tables count as open for the session.
    TRemoteStatement statement(S(), Database);
    const TRemotePrepared& prepared = statement.Prepare(sql);
    const int kind = prepared.Kind;
    const std::string text = "kind=" + std::to_string(kind) +
                             " live=" + std::to_string(prepared.ResultLive) +
                             " params=" + std::to_string(prepared.ParameterCount) +
                             " table=" + prepared.TargetTable;
    if (name == "prepare") return text;
    const TRemoteExecuted done = statement.Execute();
    const int32_t rows = done.RowsAffected;
    const uint32_t result = prepared.Result ? prepared.Result->Handle : 0;
    if (name == "exec" && kind == int(TStatementKind::StartTransaction)) {
      // START TRANSACTION answers the tables it names.
      std::string tables;
      for (size_t i = 0; i < done.TransactionTables.size(); ++i) {
        tables += (i > 0 ? "," : "") + done.TransactionTables[i];
      }
      return "rows=" + std::to_string(rows) +
             " tables=" + std::to_string(done.TransactionTables.size()) + ":" + tables;
    }
    if (name == "exec") return "rows=" + std::to_string(rows);
    return servertest::RowsDigest(ReadResult(result));
  }

  // The rows of a statement's result, read in blocks of 40 from its first (at most
  // `blocks` blocks; -1 all).
  std::vector<std::vector<uint8_t>> ReadResult(uint32_t result, int blocks = -1) {
    std::vector<std::vector<uint8_t>> all;
    uint16_t code = REQUEST_READFIRSTRECORDBLOCK;
    for (int block = 0; blocks < 0 || block < blocks; ++block) {
      TRemoteSession::TRequest b = S().Begin(code);
      b.Message().WriteValue<uint32_t>(result);
      b.Message().WriteValue<int32_t>(40);
      TRemoteMessage& got = b.Exchange();
      const int16_t status = got.ReadValue<int16_t>();
      ReadPos(got);
      const int32_t n = got.ReadValue<int32_t>();
      const std::string_view bytes = got.ReadParamView();
      const size_t size = n > 0 ? bytes.size() / size_t(n) : 0;
      for (int32_t i = 0; i < n; ++i) {
        all.emplace_back(bytes.begin() + std::ptrdiff_t(size_t(i) * size),
                         bytes.begin() + std::ptrdiff_t(size_t(i + 1) * size));
      }
      if (status != 0 || n == 0) break;
      code = REQUEST_READNEXTRECORDBLOCK;
    }
    return all;
  }

  // The statement kept over later steps, and the steps that use it again.
  std::string KeptSql(const std::string& name, const std::string& sql) {
    if (name == "keptexec") return "rows=" + std::to_string(KeptStatement->Execute().RowsAffected);
    if (name == "keptrows") {
      const auto& result = KeptStatement->Prepared().Result;
      return "rows=" + std::to_string(ReadResult(result ? result->Handle : 0).size());
    }
    KeptStatement = std::make_unique<TRemoteStatement>(S(), Database);
    KeptStatement->Prepare(sql);
    if (name == "keepsql") return {};
    KeptStatement->Execute();
    if (name == "keepexec") return {};
    const auto& result = KeptStatement->Prepared().Result;
    return "rows=" + std::to_string(ReadResult(result ? result->Handle : 0, 1).size());
  }

  void DatabaseRequest(uint16_t code, const std::function<void(TRemoteMessage&)>& write) {
    TRemoteSession::TRequest r = S().Begin(code);
    r.Message().WriteValue<uint32_t>(Database);
    if (write) write(r.Message());
    r.Exchange();
  }

  // The connection settings, changed by `change`, written back, read again.
  std::string ChangeConfig(const std::function<void(uint16_t& idle)>& change) {
    bool denied = false;
    uint16_t values[5] = {};
    std::string work;
    std::vector<std::string> lists[2];
    auto readConfig = [&] {
      TRemoteSession::TRequest r = S().Begin(REQUEST_GETCONFIG);
      TRemoteMessage& reply = r.Exchange();
      denied = reply.ReadFlag();
      for (uint16_t& v : values) v = reply.ReadValue<uint16_t>();
      work = reply.ReadText();
      for (auto& list : lists) {
        list.clear();
        for (int32_t i = 0, n = reply.ReadValue<int32_t>(); i < n; ++i) list.push_back(reply.ReadText());
      }
    };
    readConfig();
    change(values[1]);
    {
      TRemoteSession::TRequest r = S().Begin(REQUEST_MODIFYCONFIG);
      r.Message().WriteFlag(denied);
      for (uint16_t v : values) r.Message().WriteValue<uint16_t>(v);
      r.Message().WriteText(work);
      for (const auto& list : lists) {
        r.Message().WriteValue<int32_t>(int32_t(list.size()));
        for (const std::string& t : list) r.Message().WriteText(t);
      }
      r.Exchange();
    }
    readConfig();
    return "stored=" + std::to_string(values[1]);
  }

  // Runs one step; the text after the code.
  std::string Step(const std::string& name, const std::string& arg) {
    if (name == "client") Settings.ClientName = arg;
    else if (name == "version") Settings.ClientVersion = std::stoll(arg);
    else if (name == "encrypt") Settings.Encryption = true;
    else if (name == "compress") Settings.Compression = std::stoi(arg);
    else if (name == "connect") {
      S().Connect();
      return "handle=" + std::to_string(S().SessionHandle());
    } else if (name == "login" || name == "changepw") {
      const size_t colon = arg.find(':');
      const std::string user = arg.substr(0, colon);
      const std::string password = colon == std::string::npos ? "" : arg.substr(colon + 1);
      if (name == "changepw") {
        S().ChangePassword(user, password);
        return {};
      }
      const uint16_t code = S().TryLogin(user, password);
      if (code != 0) GetDataEngine().RaiseError(code);
    } else if (name == "open" || name == "openkeep") {
      Database = S().OpenDatabase(arg, name == "openkeep");
    } else if (name == "tables") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_GETTABLENAMES);
      r.Message().WriteValue<uint32_t>(Database);
      TRemoteMessage& reply = r.Exchange();
      std::string names;
      for (int32_t i = 0, n = reply.ReadValue<int32_t>(); i < n; ++i) {
        names += (i > 0 ? "," : "") + reply.ReadText();
      }
      return names;
    } else if (name == "read" || name == "readback") {
      return Read(arg, name == "readback");
    } else if (name == "find") {
      const std::vector<std::string> p = Split(arg, ':');
      TRemoteCursor cursor(S(), Database);
      cursor.Open(p.at(0));
      // The search record: field 1 (an integer) set, everything else null.
      const TFieldDefinition& def = cursor.FieldDefs.at(0);
      std::vector<uint8_t> search(size_t(cursor.RecordSize()), 0);
      const int32_t id = std::stoi(p.at(1));
      search[def.Offset] = 1;
      std::memcpy(&search[size_t(def.Offset) + 1], &id, 4);
      std::vector<uint8_t> record;
      const bool found = cursor.FindKey(search, 1, false, &record);
      int32_t got = 0;
      if (found) std::memcpy(&got, &record.at(size_t(def.Offset) + 1), 4);
      return "found=" + std::to_string(found) + " id=" + std::to_string(got);
    } else if (name == "memory") {
      Database = S().OpenDatabase("memory", false);
    } else if (name == "nextat") {
      return NextAt(Split(arg, ':'));
    } else if (name == "append" || name == "addblock" || name == "updblock" ||
               name == "delblock" || name == "putblob" || name == "getblob") {
      return RecordWrites(name, Split(arg, ':'));
    } else if (name == "edit" || name == "post" || name == "locktable" || name == "sem" ||
               name == "amount" || name == "lockretries" || name == "unlocktable" ||
               name == "release") {
      return Locks(name, Split(arg, ':'));
    } else if (name == "open2") {
      TRemoteCursor a(S(), Database);
      a.Open(arg);
      TRemoteCursor b(S(), Database);
      b.Open(arg);
      return "described=" + std::to_string(!a.FieldDefs.empty()) + "," +
             std::to_string(!b.FieldDefs.empty());
    } else if (name == "hold" || name == "exclhold" || name == "heldrows" || name == "excl" ||
               name == "verify" || name == "optimize" || name == "header" || name == "copyto") {
      return Tables(name, arg);
    } else if (name == "opencur") {
      TRemoteCursor cursor(S(), Database);
      cursor.Open(arg);
    } else if (name == "exists") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_TABLEEXISTS);
      r.Message().WriteValue<uint32_t>(Database);
      r.Message().WriteText(arg);
      return std::to_string(r.Exchange().ReadFlag());
    } else if (name == "backup") {
      const std::vector<std::string> p = Split(arg, ':');
      const std::vector<std::string> tables = Split(p.at(1), ',');
      TRemoteSession::TRequest r = S().Begin(REQUEST_BACKUP);
      TRemoteMessage& m = r.Message();
      m.WriteValue<uint32_t>(Database);
      m.WriteText(p.at(0));
      m.WriteText("");                // no description
      m.WriteValue<uint8_t>(0);       // not compressed
      m.WriteValue<int32_t>(int32_t(tables.size()));
      for (const std::string& t : tables) m.WriteText(t);
      m.WriteFlag(false);  // no progress
      m.WriteFlag(false);  // no log lines
      return "done=" + std::to_string(r.Exchange().ReadFlag());
    } else if (name == "saveto") {
      const size_t colon = arg.find(':');
      TRemoteStatement statement(S(), Database);
      statement.Prepare(arg.substr(colon + 1));
      statement.Execute();
      statement.SaveResult("", arg.substr(0, colon));
    } else if (name == "start") {
      DatabaseRequest(REQUEST_STARTTRANS, [](TRemoteMessage& m) { m.WriteValue<int32_t>(0); });
    } else if (name == "sendstart") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_STARTTRANS);
      r.Message().WriteValue<uint32_t>(Database);
      r.Message().WriteValue<int32_t>(0);
      r.Send();
      std::printf("sendstart sent\n");
      std::fflush(stdout);
      r.Continue();
    } else if (name == "commit0") {
      DatabaseRequest(REQUEST_COMMITTRANS, [](TRemoteMessage& m) {
        m.WriteFlag(false);
        m.WriteFlag(false);
      });
    } else if (name == "rollback") {
      DatabaseRequest(REQUEST_ROLLBACKTRANS, {});
    } else if (name == "prepare" || name == "select" || name == "exec") {
      return Sql(name, arg);
    } else if (name == "keepsql" || name == "keepexec" || name == "keepreading" ||
               name == "keptexec" || name == "keptrows") {
      return KeptSql(name, arg);
    } else if (name == "locate" || name == "range") {
      const std::vector<std::string> p = Split(arg, ':');
      TRemoteCursor cursor(S(), Database);
      cursor.Open(p.at(0));
      const std::vector<uint8_t> first = IdRecord(cursor, std::stoi(p.at(1)));
      if (name == "locate") {
        TRemoteSession::TRequest r = S().Begin(REQUEST_LOCATE);
        r.Message().WriteValue<uint32_t>(cursor.Handle());
        WriteTriple(r.Message(), cursor.Position());
        r.Message().WriteValue<int16_t>(1);
        uint16_t fields[128] = {1};
        r.Message().WriteParam(fields, sizeof fields);
        r.Message().WriteParam(first.data(), first.size());
        r.Message().WriteFlag(false);
        r.Message().WriteValue<int16_t>(0);
        r.Message().WriteFlag(true);
        TRemoteMessage& reply = r.Exchange();
        const bool found = reply.ReadFlag();
        ReadPos(reply);
        const std::string_view record = reply.ReadParamView();
        int32_t id = 0;
        const size_t at = size_t(cursor.FieldDefs.at(0).Offset) + 1;
        if (found && record.size() >= at + 4) std::memcpy(&id, record.data() + at, 4);
        return "found=" + std::to_string(found) + " id=" + std::to_string(id);
      }
      const std::vector<uint8_t> last = IdRecord(cursor, std::stoi(p.at(2)));
      {
        TRemoteSession::TRequest r = S().Begin(REQUEST_SETRANGE);
        r.Message().WriteValue<uint32_t>(cursor.Handle());
        WriteTriple(r.Message(), cursor.Position());
        r.Message().WriteParam(first.data(), first.size());
        r.Message().WriteValue<int32_t>(1);
        r.Message().WriteParam(last.data(), last.size());
        r.Message().WriteValue<int32_t>(1);
        r.Exchange();
      }
      cursor.SetToBegin();
      std::vector<uint8_t> record;
      int rows = 0;
      while (cursor.GetNextRecord(record) == 0) ++rows;
      return "rows=" + std::to_string(rows);
    } else if (name == "transfer") {
      return Transfer(Split(arg, ':'));
    } else if (name == "delmem") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_DELALLMEMTABLES);
      r.Message().WriteText(arg);
      r.Exchange();
    } else if (name == "adddb") {
      const std::vector<std::string> p = Split(arg, ':');
      TRemoteSession::TRequest r = S().Begin(REQUEST_ADDDB);
      r.Message().WriteText(p.empty() ? "" : p[0]);
      r.Message().WriteText("");
      r.Message().WriteText(p.size() > 1 ? p[1] : "");
      r.Exchange();
    } else if (name == "adduser") {
      const std::vector<std::string> p = Split(arg, ':');
      TRemoteSession::TRequest r = S().Begin(REQUEST_ADDUSER);
      r.Message().WriteText(p.empty() ? "" : p[0]);
      r.Message().WriteText(p.size() > 1 ? p[1] : "");
      r.Message().WriteText("");
      r.Message().WriteFlag(false);
      r.Message().WriteValue<uint16_t>(10);
      r.Exchange();
    } else if (name == "usertrip") {
      std::string password, description;
      bool administrator = false;
      uint16_t limit = 0;
      {
        TRemoteSession::TRequest r = S().Begin(REQUEST_GETUSER);
        r.Message().WriteText(arg);
        TRemoteMessage& reply = r.Exchange();
        password = reply.ReadText();
        description = reply.ReadText();
        administrator = reply.ReadFlag();
        limit = reply.ReadValue<uint16_t>();
      }
      TRemoteSession::TRequest r = S().Begin(REQUEST_MODIFYUSER);
      r.Message().WriteText(arg);
      r.Message().WriteText(password);
      r.Message().WriteText(description);
      r.Message().WriteFlag(administrator);
      r.Message().WriteValue<uint16_t>(limit);
      r.Exchange();
    } else if (name == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
    } else if (name == "idle") {
      return ChangeConfig([&](uint16_t& idle) { idle = uint16_t(std::stoi(arg)); });
    } else if (name == "stopserver") {
      S().Begin(REQUEST_STOPSERVER).Exchange();
    } else if (name == "uptime") {
      return std::to_string(S().Begin(REQUEST_GETUPTIME).Exchange().ReadValue<int64_t>());
    } else if (name == "connected") {
      return std::to_string(
          S().Begin(REQUEST_GETCONNECTEDSESSIONS).Exchange().ReadValue<int32_t>());
    } else if (name == "untilconnected") {
      int32_t count = -1;
      for (int i = 0; i < 3000 && count != std::stoi(arg); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = S().Begin(REQUEST_GETCONNECTEDSESSIONS).Exchange().ReadValue<int32_t>();
      }
      return std::to_string(count);
    } else if (name == "detach") {
      TRemoteSession::TRequest r = S().Begin(REQUEST_DISCONNECTSESSION);
      r.Message().WriteValue<uint32_t>(uint32_t(std::stoul(arg)));
      return "detached=" + std::to_string(r.Exchange().ReadFlag());
    } else if (name == "askpw") {
      S().OnPassword = [this, arg] {
        S().AddPassword(arg);
        return true;
      };
    } else if (name == "raw") {
      TRemoteSession::TRequest r = S().Begin(uint16_t(std::stoi(arg)));
      r.Exchange();
    } else if (name == "servername") {
      return S().GetServerNameText();
    } else if (name == "drop") {
      S().Disconnect();
    } else if (name == "reconnect") {
      S().Reconnect();
    } else if (name == "resume") {
      S().Resume(uint32_t(std::stoul(arg)));
    } else if (name == "wait") {
      std::string line;
      std::getline(std::cin, line);
    } else if (name == "logout") {
      S().Logout();
    } else {
      throw std::runtime_error("unknown step " + name);
    }
    return {};
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: remoteprobe PORT STEP...\n");
    return 2;
  }
  GetEngineHost().SetActive(true);
  TProbe probe;
  bool verbose = false;
  probe.Settings.Port = std::stoi(argv[1]);
  probe.Settings.Timeout = 60;
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    const size_t eq = step.find('=');
    const std::string name = step.substr(0, eq);
    const std::string arg = eq == std::string::npos ? "" : step.substr(eq + 1);
    if (name == "verbose") {
      verbose = true;
      continue;
    }
    std::string line;
    try {
      const std::string text = probe.Step(name, arg);
      line = name + " 0" + (text.empty() ? "" : " " + text);
    } catch (const ETabraEngineError& e) {
      line = name + " " + std::to_string(e.ErrorCode());
      if (verbose) line += std::string(" msg=") + e.what();
    } catch (const std::exception& e) {
      line = name + " error " + e.what();
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  probe.Kept.reset();
  probe.Held.clear();
  probe.KeptStatement.reset();
  probe.Session.reset();
  GetEngineHost().SetActive(false);
  return 0;
}
