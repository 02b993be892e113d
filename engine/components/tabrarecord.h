// The record object handed to trigger and record-error handlers: one record of a table as the
// engine holds it in its own record buffer while it inserts, updates or deletes it.
//
// Reads and writes go straight to the engine's buffers through the cursor, using the table's
// own field definitions, so a value a before-trigger assigns becomes part of the record the
// engine then writes. The buffers belong to the engine and live for the call only: the object is
// valid during the handler and must not be kept.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/engine/enginehooks.h"

namespace tb {

class TDataCursor;
struct TFieldDefinition;

class TTabraRecord {
public:
  // oldRecord may equal currentRecord (record errors hand one buffer for both).
  TTabraRecord(TDataCursor& cursor, int32_t recordNo, const void* oldRecord,
               void* currentRecord);
  TTabraRecord(const TTabraRecord&) = delete;
  TTabraRecord& operator=(const TTabraRecord&) = delete;

  int32_t RecNo() const { return recordNo_; }
  TDataCursor& Cursor() const { return cursor_; }

  // Field names are looked up without regard to case; an unknown name raises the engine's
  // "field not found" error.
  bool IsNull(const std::string& field) const;
  int32_t AsInteger(const std::string& field) const;
  double AsFloat(const std::string& field) const;
  std::string AsString(const std::string& field) const;
  // The values the record had before the operation (an insert has none: all null).
  bool OldIsNull(const std::string& field) const;
  std::string OldAsString(const std::string& field) const;
  int32_t OldAsInteger(const std::string& field) const;

  // Assignments write into the engine's current record buffer. Strings longer than the field
  // are cut to its size by the engine, as for every write.
  void SetNull(const std::string& field);
  void SetAsInteger(const std::string& field, int32_t value);
  void SetAsFloat(const std::string& field, double value);
  void SetAsString(const std::string& field, const std::string& value);
  // Whether a value was assigned since the object was made.
  bool Modified() const { return modified_; }

private:
  const TFieldDefinition& Def(const std::string& field, uint8_t wantType) const;
  void Read(const std::string& field, uint8_t type, const uint8_t* record, bool& isNull,
            void* value) const;
  std::string ReadString(const std::string& field, const uint8_t* record) const;
  void Write(const TFieldDefinition& def, const void* value);

  TDataCursor& cursor_;
  int32_t recordNo_;
  const uint8_t* old_;
  uint8_t* current_;
  bool modified_ = false;
};

}  // namespace tb
