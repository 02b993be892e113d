// Another workstation on the company directory, for as long as the object lives: its own session
// ("Other") and database ("OtherData") with files of their own, so that what the program's
// session holds (a table kept open by a work scope or a transaction) is held against it as
// against a second user. Not part of the product.
#pragma once

#include <memory>
#include <string>

#include "app/data/settings.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "engine/components/tabratypes.h"

namespace tb {

class TOtherWorkstation {
 public:
  explicit TOtherWorkstation(const std::string& dataDir) {
    session_.SetSessionName("Other");
    session_.Open();
    session_.AddPassword(TablePassword);
    db_.SetSessionName("Other");
    db_.SetDatabaseName("OtherData");
    db_.SetDirectory(dataDir);
  }
  TOtherWorkstation(const TOtherWorkstation&) = delete;
  TOtherWorkstation& operator=(const TOtherWorkstation&) = delete;

  // Whether this workstation can open the table for itself alone now (closed again at once): an
  // exclusive open is refused while any other session holds the table open.
  bool OpensExclusively(const std::string& table) { return OpenExclusively(table) != nullptr; }
  // The table opened by this workstation for itself alone, held until the object goes; null
  // when another session holds it open.
  std::unique_ptr<TTabraTable> OpenExclusively(const std::string& table) {
    auto t = std::make_unique<TTabraTable>();
    t->SetSessionName("Other");
    t->SetDatabaseName("OtherData");
    t->SetTableName(table);
    t->SetExclusive(true);
    try {
      t->Open();
    } catch (const ETabraEngineError&) {
      return nullptr;
    }
    return t;
  }

 private:
  TTabraSession session_;
  TTabraDatabase db_;
};

}  // namespace tb
