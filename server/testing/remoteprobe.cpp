// remoteprobe: a client process for the server's tests. It runs the steps given on its command
// line against a server on 127.0.0.1 and prints one line per step: the step's name, the engine
// code it ended with (0 for success) and what it read.
//
//   remoteprobe PORT STEP...
//
// Steps:
//   client=NAME          identity to announce (default: computer name and process id)
//   version=N            client version to announce
//   encrypt              ask for an encrypted connection
//   compress=N           request compression level
//   connect              "connect CODE handle=H"
//   login=USER:PASSWORD  one login attempt: "login CODE"
//   changepw=USER:PASS   "changepw CODE"
//   open=NAME            open a database: "open CODE"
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
//   logout
// The digest is the MD5 of every record image read, in order, without each record's 25-byte
// header; rows are compared with a local read the same way.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "server/testing/rowdigest.h"

namespace {

using namespace tb;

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
    } else if (name == "open") {
      Database = S().OpenDatabase(arg, false);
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
  probe.Settings.Port = std::stoi(argv[1]);
  probe.Settings.Timeout = 60;
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    const size_t eq = step.find('=');
    const std::string name = step.substr(0, eq);
    const std::string arg = eq == std::string::npos ? "" : step.substr(eq + 1);
    std::string line;
    try {
      const std::string text = probe.Step(name, arg);
      line = name + " 0" + (text.empty() ? "" : " " + text);
    } catch (const ETabraEngineError& e) {
      line = name + " " + std::to_string(e.ErrorCode());
    } catch (const std::exception& e) {
      line = name + " error " + e.what();
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  probe.Session.reset();
  GetEngineHost().SetActive(false);
  return 0;
}
