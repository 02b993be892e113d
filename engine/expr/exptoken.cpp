/*
 * Implements the node of an expression tree: its value buffer, copying, comparison, hand-over to
 * custom functions and its stream form. ValueSize is the size the value claims and ValueCapacity
 * the bytes really allocated; the two can differ, so code that reads a value takes the smaller.
 * WriteToStream and ReadFromStream pass through the same length-prefixed items in the same order,
 * and StreamSize adds up the same list, so a change to one needs the other two. Child links travel
 * as offsets only; reading leaves the pointers to be connected afterwards.
 */
#include "engine/expr/exptoken.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/exptree.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Strings longer than this many characters go to a custom function as a Memo.
constexpr int32_t kMaxParamStringChars = 512;

// Writes the lowest byte first on every machine: 0x01020304 becomes 04 03 02 01. GetU32 is its
// counterpart.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened before the shift; a plain promoted int would overflow its sign bit for a
  // top byte of 0x80 or more.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Appends one item: its 32-bit length, then the bytes; the buffer ends exactly behind it.
uint32_t PutItem(std::vector<uint8_t>& buffer, uint32_t offset, const void* data, uint32_t size) {
  // Resizing can move the storage, so data() is fetched anew after each resize and `data` must not
  // point into the buffer. It also cuts off whatever lay behind the offset, so items can only be
  // appended in order.
  buffer.resize(size_t(offset) + 4);
  PutU32(buffer.data() + offset, size);
  offset += 4;
  buffer.resize(size_t(offset) + size);
  // An empty item is just its length; the test keeps the null pointer of an absent value away from
  // memcpy.
  if (size > 0) std::memcpy(buffer.data() + offset, data, size);
  return offset + size;
}

[[noreturn]] void RaiseBadStream() {
  GetDataEngine().RaiseError(TABRA_LOADSTREAMERROR, {.Message = "Invalid expression stream"});
}

// Reads one item's length and checks that its bytes lie inside the buffer.
uint32_t TakeItem(const uint8_t* buffer, size_t bufferSize, uint32_t& offset) {
  if (size_t(offset) + 4 > bufferSize) RaiseBadStream();
  const uint32_t size = GetU32(buffer + offset);
  offset += 4;
  // The check above guarantees that offset is within the buffer, so the subtraction cannot wrap,
  // whereas adding a huge size to the offset could. With 10 bytes and offset 4, any size above 6
  // is refused.
  if (size > bufferSize - offset) RaiseBadStream();
  return size;
}

// A fixed-width item must hold exactly the field's width.
void TakeFixed(const uint8_t* buffer, size_t bufferSize, uint32_t& offset, void* field,
               uint32_t width) {
  // Comparing the width before copying keeps a wrong length in the stream from writing past the
  // field.
  if (TakeItem(buffer, bufferSize, offset) != width) RaiseBadStream();
  std::memcpy(field, buffer + offset, width);
  offset += width;
}

}  // namespace

const char* ExpKindWord(uint8_t kind) {
  switch (kind) {
    case EXP_UNARY: return "unary operator";
    case EXP_BINARY: return "binary operator";
    case EXP_COMPARE: return "compare operator";
    case EXP_EXTENDED: return "extended binary operator";
    case EXP_COLUMN: return "column name";
    case EXP_CONSTANT: return "constant value";
    case EXP_FUNCTION: return "function name";
    default: return "";
  }
}

TExpToken::TExpToken() = default;

// Changes the buffer and keeps the bytes that fit, but leaves ValueSize to the caller. Sizes up to
// EXP_VALUE_BLOCK share one standard block, larger ones get exactly what they ask for.
void TExpToken::ReserveValue(int32_t size) {
  if (size <= 0) {
    Value.reset();
    ValueCapacity = 0;
    return;
  }
  const uint32_t want = uint32_t(size) <= EXP_VALUE_BLOCK ? EXP_VALUE_BLOCK : uint32_t(size);
  // A small value wants exactly the standard block, so an oversized buffer is given back; a large
  // value only needs enough room. After a block of 5000, assuming that exceeds EXP_VALUE_BLOCK, a
  // slightly smaller large request keeps it, while a request for 5 bytes replaces it.
  const bool resize = uint32_t(size) <= EXP_VALUE_BLOCK ? ValueCapacity != EXP_VALUE_BLOCK
                                                         : ValueCapacity < want;
  if (!resize && Value) return;
  // The block starts zeroed, so bytes beyond the old contents read as zero. The copy is bounded by
  // both capacities because this path also shrinks.
  std::unique_ptr<uint8_t[]> block(new uint8_t[want]());
  if (Value) std::memcpy(block.get(), Value.get(), std::min(want, ValueCapacity));
  Value = std::move(block);
  ValueCapacity = want;
}

// Unlike ReserveValue this drops the old contents: the node gets a fresh zeroed block of at least
// EXP_FITTED_VALUE_BLOCK bytes. Pointers into the previous buffer become invalid.
void TExpToken::FitValue(int32_t size) {
  const uint32_t want = std::max<uint32_t>(uint32_t(std::max(size, 0)), EXP_FITTED_VALUE_BLOCK);
  Value.reset(new uint8_t[want]());
  ValueCapacity = want;
  ValueSize = size;
}

void TExpToken::SetValueSize(int32_t size) {
  // An equal size alone does not prove that a buffer exists, so the shortcut below also asks for
  // room. A size of zero or less needs none.
  const bool room = size <= 0 || (Value && ValueCapacity >= uint32_t(size));
  if (size == ValueSize && room) return;
  ReserveValue(size);
  ValueSize = size;
}

// Copies the whole capacity, not just ValueSize bytes, so the copy later makes the same
// reallocation choices. The new block is filled before the old one is released, which also makes
// assigning a node to itself work.
void TExpToken::AssignValue(const TExpToken& other) {
  if (other.Value) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[other.ValueCapacity]);
    std::memcpy(block.get(), other.Value.get(), other.ValueCapacity);
    Value = std::move(block);
  } else {
    Value.reset();
  }
  ValueCapacity = other.ValueCapacity;
  IsNull = other.IsNull;
  DataType = other.DataType;
  SubType = other.SubType;
  ValueSize = other.ValueSize;
  Scale = other.Scale;
}

void TExpToken::Assign(const TExpToken& other) {
  if (&other == this) return;
  Text = other.Text;
  Kind = other.Kind;
  Operator = other.Operator;
  OptimizeLevel = other.OptimizeLevel;
  EstimatedRows = other.EstimatedRows;
  EstimatedCost = other.EstimatedCost;
  Depth = other.Depth;
  ColumnName = other.ColumnName;
  FieldNo = other.FieldNo;
  TableName = other.TableName;
  Source = other.Source;
  Owner = other.Owner;
  AssignValue(other);
  PartialLength = other.PartialLength;
  CaseInsensitive = other.CaseInsensitive;
  Reserved = other.Reserved;
  // The links are copied as bare pointers, so both nodes now refer to the same parent and
  // children. The copy needs links of its own before the two can be treated, or freed, as separate
  // trees.
  Parent = other.Parent;
  Left = other.Left;
  Right = other.Right;
  Arguments = other.Arguments;
  LeftOffset = other.LeftOffset;
  RightOffset = other.RightOffset;
  ArgumentsOffset = other.ArgumentsOffset;
  CustomFunction = other.CustomFunction;
}

// Compares this node alone; a caller comparing trees has to visit the children itself. Names match
// without regard to case, and source text, estimates and stream offsets play no part.
bool TExpToken::SameNode(const TExpToken& other) const {
  if (Kind != other.Kind || Operator != other.Operator) return false;
  if (!AnsiSameText(ColumnName, other.ColumnName)) return false;
  if (!AnsiSameText(TableName, other.TableName)) return false;
  if (PartialLength != other.PartialLength || CaseInsensitive != other.CaseInsensitive ||
      Reserved != other.Reserved || DataType != other.DataType || SubType != other.SubType ||
      ValueSize != other.ValueSize || Scale != other.Scale)
    return false;
  // Only a constant is identified by its value. For the other kinds the type and size settings
  // compared above are enough.
  if (Kind != EXP_CONSTANT) return true;
  if (IsNull != other.IsNull) return false;
  if (ValueSize <= 0) return true;
  // Both sizes are equal; a size beyond either buffer compares the bytes both hold.
  const uint32_t n = std::min({uint32_t(ValueSize), ValueCapacity, other.ValueCapacity});
  // Zero here means at least one side has no buffer: two missing buffers match, one missing does
  // not.
  if (n == 0) return ValueCapacity == other.ValueCapacity;
  return std::memcmp(Value.get(), other.Value.get(), n) == 0;
}

void TExpToken::SetArgument(size_t n, TExpToken* node) {
  // Slots skipped over are filled with null, so setting argument 2 of an empty list gives three
  // entries with the first two null. A node already in the slot is overwritten, not freed.
  if (n >= Arguments.size()) Arguments.resize(n + 1, nullptr);
  Arguments[n] = node;
}

bool TExpToken::ParamIsMemo() const {
  // ValueSize includes the zero byte, so 513 bytes are 512 characters and stay a string, while 514
  // become a Memo.
  return DataType == 3 || (DataType == 1 && ValueSize - 1 > kMaxParamStringChars);
}

uint8_t TExpToken::GetParamDataType() const { return ParamIsMemo() ? 3 : DataType; }
uint8_t TExpToken::GetParamSubType() const { return ParamIsMemo() ? 22 : SubType; }
// The 8 bytes are the two 32-bit numbers GetParamValue writes for a Memo, length and handle. All
// these getters ask ParamIsMemo, so type, size and value agree.
int32_t TExpToken::GetParamSize() const { return ParamIsMemo() ? 8 : ValueSize; }

// `out` must have room for GetParamSize() bytes. For a Memo the text itself is not written, only
// its length without the zero byte and the handle it is given; otherwise bytes the buffer lacks
// are filled with zeros.
void TExpToken::GetParamValue(uint8_t* out, uint32_t bufferHandle) const {
  if (ParamIsMemo()) {
    PutU32(out, uint32_t(ValueSize > 0 ? ValueSize - 1 : 0));
    PutU32(out + 4, bufferHandle);
    return;
  }
  if (ValueSize <= 0) return;
  const uint32_t n = std::min(uint32_t(ValueSize), ValueCapacity);
  if (n > 0) std::memcpy(out, Value.get(), n);
  if (n < uint32_t(ValueSize)) std::memset(out + n, 0, uint32_t(ValueSize) - n);
}

uint32_t TExpToken::StreamSize() const {
  // Each of the 19 items has a 4-byte length in front. With 35 bytes of fixed fields, a node
  // without text, name or value takes 76 + 35 = 111 bytes.
  const uint32_t items = 19 * 4;
  const uint32_t valueBytes = ValueSize > 0 ? uint32_t(ValueSize) : 0;
  return items + uint32_t(Text.size()) + 3 + uint32_t(std::min<size_t>(ColumnName.size(), 255)) +
         2 + 4 + valueBytes + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 4 + 4 + 4 + 4;
}

uint32_t TExpToken::WriteToStream(std::vector<uint8_t>& buffer, uint32_t offset) {
  WritePosition = offset;
  // Longer names are cut at 255 bytes, the most ReadFromStream accepts.
  const uint32_t nameLength = uint32_t(std::min<size_t>(ColumnName.size(), 255));
  const uint32_t valueBytes = ValueSize > 0 ? uint32_t(ValueSize) : 0;
  // A value larger than its buffer cannot occur through ReserveValue; guard it anyway.
  if (valueBytes > ValueCapacity) ReserveValue(int32_t(valueBytes));
  // Narrowed to 32 bits because the item is 4 bytes wide, whatever the width of size_t.
  const uint32_t argumentCount = uint32_t(Arguments.size());
  const int32_t valueSize = ValueSize;
  offset = PutItem(buffer, offset, Text.data(), uint32_t(Text.size()));
  offset = PutItem(buffer, offset, &Kind, 1);
  offset = PutItem(buffer, offset, &Operator, 1);
  offset = PutItem(buffer, offset, &OptimizeLevel, 1);
  offset = PutItem(buffer, offset, ColumnName.data(), nameLength);
  offset = PutItem(buffer, offset, &FieldNo, 2);
  offset = PutItem(buffer, offset, &valueSize, 4);
  offset = PutItem(buffer, offset, Value.get(), valueBytes);
  offset = PutItem(buffer, offset, &IsNull, 1);
  offset = PutItem(buffer, offset, &PartialLength, 4);
  offset = PutItem(buffer, offset, &CaseInsensitive, 1);
  offset = PutItem(buffer, offset, &Reserved, 1);
  offset = PutItem(buffer, offset, &DataType, 1);
  offset = PutItem(buffer, offset, &SubType, 1);
  offset = PutItem(buffer, offset, &Scale, 1);
  // The offsets go out as they stand, so they must hold their final values before the node is
  // written.
  offset = PutItem(buffer, offset, &LeftOffset, 4);
  offset = PutItem(buffer, offset, &RightOffset, 4);
  offset = PutItem(buffer, offset, &argumentCount, 4);
  offset = PutItem(buffer, offset, &ArgumentsOffset, 4);
  return offset;
}

// Returns the offset behind the node. An invalid item raises midway, with the fields before it
// already overwritten, so a node whose reading failed must not be used.
uint32_t TExpToken::ReadFromStream(const uint8_t* buffer, size_t bufferSize, uint32_t offset) {
  ReadPosition = offset;
  uint32_t n = TakeItem(buffer, bufferSize, offset);
  Text.assign(reinterpret_cast<const char*>(buffer + offset), n);
  offset += n;
  TakeFixed(buffer, bufferSize, offset, &Kind, 1);
  TakeFixed(buffer, bufferSize, offset, &Operator, 1);
  TakeFixed(buffer, bufferSize, offset, &OptimizeLevel, 1);
  n = TakeItem(buffer, bufferSize, offset);
  if (n > 255) RaiseBadStream();
  ColumnName.assign(reinterpret_cast<const char*>(buffer + offset), n);
  offset += n;
  TakeFixed(buffer, bufferSize, offset, &FieldNo, 2);
  int32_t valueSize = 0;
  TakeFixed(buffer, bufferSize, offset, &valueSize, 4);
  // Refused before the unsigned comparison below, where -1 would turn into 4,294,967,295.
  if (valueSize < 0) RaiseBadStream();
  n = TakeItem(buffer, bufferSize, offset);
  if (n != uint32_t(valueSize)) RaiseBadStream();
  // The buffer has to exist before the bytes are copied. For size 0 this releases it, and the copy
  // is then skipped.
  ReserveValue(valueSize);
  ValueSize = valueSize;
  if (n > 0) std::memcpy(Value.get(), buffer + offset, n);
  offset += n;
  TakeFixed(buffer, bufferSize, offset, &IsNull, 1);
  TakeFixed(buffer, bufferSize, offset, &PartialLength, 4);
  TakeFixed(buffer, bufferSize, offset, &CaseInsensitive, 1);
  TakeFixed(buffer, bufferSize, offset, &Reserved, 1);
  TakeFixed(buffer, bufferSize, offset, &DataType, 1);
  TakeFixed(buffer, bufferSize, offset, &SubType, 1);
  TakeFixed(buffer, bufferSize, offset, &Scale, 1);
  TakeFixed(buffer, bufferSize, offset, &LeftOffset, 4);
  TakeFixed(buffer, bufferSize, offset, &RightOffset, 4);
  uint32_t argumentCount = 0;
  TakeFixed(buffer, bufferSize, offset, &argumentCount, 4);
  // A count beyond the stream's own size cannot be genuine; refusing it bounds the list.
  if (argumentCount > bufferSize) RaiseBadStream();
  // Only the number of arguments is restored; the slots stay null until the nodes are linked.
  Arguments.assign(argumentCount, nullptr);
  TakeFixed(buffer, bufferSize, offset, &ArgumentsOffset, 4);
  return offset;
}

void TExpTreeDeleter::operator()(TExpToken* root) const noexcept { FreeExpressionTree(root); }

}  // namespace tb
