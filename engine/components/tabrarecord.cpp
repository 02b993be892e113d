// The record object of trigger and record-error handlers (see tabrarecord.h).
#include "engine/components/tabrarecord.h"

#include <cstring>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/storage/convert/fieldtypes.h"
#include "platform/db/dberror.h"

namespace tb {

namespace {

// The value class a typed accessor works with; FLD_UNKNOWN for types it does not offer.
uint8_t ValueClass(uint8_t dataType) {
  switch (dataType) {
    case FLD_SMALLINT:
    case FLD_WORD:
    case FLD_INTEGER: return FLD_INTEGER;
    case FLD_FLOAT: return FLD_FLOAT;
    case FLD_STRING: return FLD_STRING;
    default: return FLD_UNKNOWN;
  }
}

const char* ClassName(uint8_t valueClass) {
  switch (valueClass) {
    case FLD_INTEGER: return "Integer";
    case FLD_FLOAT: return "Float";
    default: return "String";
  }
}

}  // namespace

TTabraRecord::TTabraRecord(TDataCursor& cursor, int32_t recordNo, const void* oldRecord,
                           void* currentRecord)
    : cursor_(cursor),
      recordNo_(recordNo),
      old_(static_cast<const uint8_t*>(oldRecord)),
      current_(static_cast<uint8_t*>(currentRecord)) {}

const TFieldDefinition& TTabraRecord::Def(const std::string& field, uint8_t wantType) const {
  const TFieldDefinition* def = cursor_.FindTableFieldDef(field);
  if (def == nullptr || def->FieldNo < 1) DatabaseErrorFmt(SFieldNotFound, field);
  if (wantType != FLD_UNKNOWN && ValueClass(def->DataType) != wantType) {
    std::string text = SFieldAccessError;
    text.replace(text.find("%s"), 2, field);
    text.replace(text.find("%s"), 2, ClassName(wantType));
    DatabaseError(text);
  }
  return *def;
}

void TTabraRecord::Read(const std::string& field, uint8_t type, const uint8_t* record,
                        bool& isNull, void* value) const {
  const TFieldDefinition& def = Def(field, type);
  isNull = true;
  if (record == nullptr) return;  // an insert has no old record
  if (type == FLD_INTEGER && def.DataType != FLD_INTEGER) {
    // Small integers and words are stored in two bytes.
    uint8_t raw[2] = {};
    cursor_.ReadFieldValue(def, record, isNull, raw);
    int32_t v = 0;
    if (def.DataType == FLD_WORD) {
      uint16_t w = 0;
      std::memcpy(&w, raw, 2);
      v = w;
    } else {
      int16_t s = 0;
      std::memcpy(&s, raw, 2);
      v = s;
    }
    std::memcpy(value, &v, sizeof v);
    return;
  }
  cursor_.ReadFieldValue(def, record, isNull, value);
}

std::string TTabraRecord::ReadString(const std::string& field, const uint8_t* record) const {
  const TFieldDefinition& def = Def(field, FLD_STRING);
  if (record == nullptr) return std::string();
  std::vector<char> buffer(static_cast<size_t>(def.PhysicalSize) + 1, '\0');
  bool isNull = true;
  cursor_.ReadFieldValue(def, record, isNull, buffer.data());
  return isNull ? std::string() : std::string(buffer.data());
}

bool TTabraRecord::IsNull(const std::string& field) const {
  const TFieldDefinition& def = Def(field, FLD_UNKNOWN);
  bool isNull = true;
  cursor_.ReadFieldValue(def, current_, isNull, nullptr);
  return isNull;
}

bool TTabraRecord::OldIsNull(const std::string& field) const {
  const TFieldDefinition& def = Def(field, FLD_UNKNOWN);
  if (old_ == nullptr) return true;
  bool isNull = true;
  cursor_.ReadFieldValue(def, old_, isNull, nullptr);
  return isNull;
}

int32_t TTabraRecord::AsInteger(const std::string& field) const {
  int32_t v = 0;
  bool isNull = true;
  Read(field, FLD_INTEGER, current_, isNull, &v);
  return isNull ? 0 : v;
}

int32_t TTabraRecord::OldAsInteger(const std::string& field) const {
  int32_t v = 0;
  bool isNull = true;
  Read(field, FLD_INTEGER, old_, isNull, &v);
  return isNull ? 0 : v;
}

double TTabraRecord::AsFloat(const std::string& field) const {
  double v = 0;
  bool isNull = true;
  Read(field, FLD_FLOAT, current_, isNull, &v);
  return isNull ? 0 : v;
}

std::string TTabraRecord::AsString(const std::string& field) const {
  return ReadString(field, current_);
}

std::string TTabraRecord::OldAsString(const std::string& field) const {
  return ReadString(field, old_);
}

void TTabraRecord::Write(const TFieldDefinition& def, const void* value) {
  cursor_.WriteFieldValue(def, current_, false, false, value);
  modified_ = true;
}

void TTabraRecord::SetNull(const std::string& field) { Write(Def(field, FLD_UNKNOWN), nullptr); }

void TTabraRecord::SetAsInteger(const std::string& field, int32_t value) {
  const TFieldDefinition& def = Def(field, FLD_INTEGER);
  if (def.DataType == FLD_INTEGER) {
    Write(def, &value);
    return;
  }
  const bool isWord = def.DataType == FLD_WORD;
  if (isWord ? (value < 0 || value > 65535) : (value < -32768 || value > 32767)) {
    DatabaseErrorFmt(SFieldValueError, field);
  }
  uint8_t raw[2];
  if (isWord) {
    const auto w = static_cast<uint16_t>(value);
    std::memcpy(raw, &w, 2);
  } else {
    const auto s = static_cast<int16_t>(value);
    std::memcpy(raw, &s, 2);
  }
  Write(def, raw);
}

void TTabraRecord::SetAsFloat(const std::string& field, double value) {
  Write(Def(field, FLD_FLOAT), &value);
}

void TTabraRecord::SetAsString(const std::string& field, const std::string& value) {
  // The engine takes zero-terminated text and cuts it to the field's size.
  Write(Def(field, FLD_STRING), value.c_str());
}

}  // namespace tb
