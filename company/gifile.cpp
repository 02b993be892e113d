/*
 * Turns the bytes of a table file into typed rows held in memory. ReadGiFile loads the file and
 * hands it to ReadGiData, which checks the header, builds a list of fields with their offsets and
 * targets, then walks the chain of blocks and decodes each record through that list. Text, Number
 * and Date decode one value each and rely on the checks made before them for their bounds. A
 * failure sets Error and returns the rows finished so far, so a caller must look at Error as well
 * as Rows.
 */
#include "company/gifile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Days from 1 January of year 1 (day 1) to the day before the date type's day 1.
constexpr int32_t kDateDelta = 693594;

// Little-endian, as the header and block heads are. The caller must have checked that at + n lies
// inside b, and n may be at most 4.
uint32_t Le(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Big-endian, as the values inside records are, so the first byte carries the sign bit.
uint64_t Be(const char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

bool AllZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

enum class TTarget { None, Date, Type, Amount, Dr, Cr, Rct, PayPart, Desc, Customer };

// Offset is counted from the start of a record and is the sum of the sizes of the fields before
// it.
struct TGiField {
  uint8_t Type = 0;
  uint8_t Size = 0;
  size_t Offset = 0;
  TTarget Target = TTarget::None;
};

// The whole name must match; a column with another name gets None and is skipped in each record.
TTarget TargetOf(const std::string& name) {
  static const std::pair<const char*, TTarget> names[] = {
      {"DATE", TTarget::Date},           {"TYPE", TTarget::Type},          {"AMOUNT", TTarget::Amount},
      {"DEBIT_AC_NO", TTarget::Dr},      {"CREDIT_AC_NO", TTarget::Cr},    {"RECEIPT_NO", TTarget::Rct},
      {"PAYMENT_PART", TTarget::PayPart}, {"DESCRIPTION", TTarget::Desc}, {"CUSTOMER", TTarget::Customer}};
  const std::string upper = UpperCase(name);
  for (const auto& [n, t] : names)
    if (upper == n) return t;
  return TTarget::None;
}

// Ends at the first zero byte or at n, whichever comes first. Trimming follows the cut to width,
// so a cut that falls just after a space leaves no trailing blank.
std::string Text(const char* p, size_t n, size_t width) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return TrimRight(std::string(p, std::min(len, width)));
}

// A number of the file (short, long, number, currency): big-endian with the sign bit flipped.
bool Number(const TGiField& f, const char* p, double& out) {
  out = 0;
  if (AllZero(p, f.Size)) return true;  // blank
  switch (f.Type) {
    case 0x03:
    case 0x04: {
      if (f.Size != (f.Type == 0x03 ? 2 : 4)) return false;
      const uint64_t raw = Be(p, f.Size);
      const uint64_t sign = uint64_t{1} << (8 * f.Size - 1);
      // A set top bit means zero or above. As a short, 0x8005 gives 5, while 0x7FFF becomes
      // 0xFFFF, or 65535, less 65536, which is -1.
      const int64_t v = static_cast<int64_t>(raw ^ sign) - ((raw & sign) != 0 ? 0 : static_cast<int64_t>(sign) * 2);
      out = static_cast<double>(v);
      return true;
    }
    case 0x05:
    case 0x06: {
      if (f.Size != 8) return false;
      uint64_t raw = Be(p, 8);
      // Positive doubles are stored with the sign bit set, negative ones with every bit inverted:
      // 1.0 is BFF0 and zeros, -1.0 is 400F followed by FF bytes.
      raw = (raw & (uint64_t{1} << 63)) != 0 ? raw & ~(uint64_t{1} << 63) : ~raw;
      double d = 0;
      std::memcpy(&d, &raw, sizeof d);
      // Eight FF bytes decode to a NaN and are refused here, before they can reach a total.
      if (!std::isfinite(d) || std::fabs(d) > 1e15) return false;
      out = d;
      return true;
    }
    default:
      return false;
  }
}

bool Date(const TGiField& f, const char* p, TDateTime& out) {
  out = 0;
  if (f.Type != 0x02 || f.Size != 4) return false;
  if (AllZero(p, 4)) return true;
  // The sign bit is flipped as in Number. The bytes 80 0B 47 1A give day 739098, and less
  // kDateDelta that is 45504, 31 July 2024.
  const int64_t days = static_cast<int64_t>(Be(p, 4) ^ 0x80000000u) - ((Be(p, 4) & 0x80000000u) != 0 ? 0 : 0x100000000);
  // 1 January 100 to 31 December 9999.
  if (days < 36160 || days > 3652059) return false;
  out = static_cast<TDateTime>(days - kDateDelta);
  return true;
}

// Rows count from 1. Callers pass row + 1 when the failing row has not been counted yet.
std::string RowError(size_t row, const std::string& why) {
  return "Row " + std::to_string(row) + " of the file cannot be read: " + why;
}

}  // namespace

TGiFile ReadGiData(std::string_view b) {
  TGiFile out;
  // The fixed offsets read below all lie under 0x58, so this one test covers them.
  if (b.size() < 0x58) {
    out.Error = "The file is not a Paradox table";
    return out;
  }
  const size_t recordSize = Le(b, 0x00, 2);
  const size_t headerSize = Le(b, 0x02, 2);
  const uint8_t fileType = static_cast<uint8_t>(b[0x04]);
  const size_t blockSize = static_cast<size_t>(static_cast<uint8_t>(b[0x05])) * 0x400;
  const uint32_t numRecords = Le(b, 0x06, 4);
  const size_t firstBlock = Le(b, 0x0e, 2);
  const size_t numFields = Le(b, 0x21, 2);
  const uint8_t version = static_cast<uint8_t>(b[0x39]);
  // A zero recordSize would later be a divisor. With headerSize inside the file, the header loops
  // need to check only against headerSize.
  if ((fileType != 0 && fileType != 2) || recordSize == 0 || blockSize == 0 || headerSize > b.size() ||
      numFields == 0 || numFields > 255) {
    out.Error = "The file is not a Paradox table";
    return out;
  }
  size_t at = 0x58 + (version >= 5 ? 0x20 : 0);
  std::vector<TGiField> fields(numFields);
  size_t offset = 0;
  for (TGiField& f : fields) {
    if (at + 2 > headerSize) {
      out.Error = "The file's header is damaged";
      return out;
    }
    f.Type = static_cast<uint8_t>(b[at]);
    f.Size = static_cast<uint8_t>(b[at + 1]);
    f.Offset = offset;
    offset += f.Size;
    at += 2;
  }
  // Once the sizes add up to recordSize, each field's offset and size stay inside a record, so the
  // decoders need no bounds test of their own.
  if (offset != recordSize) {
    out.Error = "The file's header is damaged";
    return out;
  }
  // The table name pointer and the field name pointers, the table name, then the field names.
  at += 4 + 4 * numFields + (version >= 0x0c ? 261 : 79);
  for (TGiField& f : fields) {
    // The skip above may already have passed the header's end, so at is tested before the search.
    const size_t end = at < headerSize ? b.find('\0', at) : std::string_view::npos;
    if (end == std::string_view::npos || end >= headerSize) {
      out.Error = "The file's header is damaged";
      return out;
    }
    f.Target = TargetOf(std::string(b.substr(at, end - at)));
    at = end + 1;
  }
  // Blocks already visited; meeting one twice means the chain loops.
  std::set<size_t> seen;
  size_t block = firstBlock;
  size_t row = 0;
  while (block != 0 && out.Rows.size() < numRecords) {
    // Blocks are numbered from 1 and 0 ends the chain. With a header and blocks of 2048 bytes,
    // block 3 starts at 6144.
    const size_t start = headerSize + (block - 1) * blockSize;
    if (!seen.insert(block).second || start + 6 > b.size()) {
      out.Error = RowError(row + 1, "its data block is missing");
      return out;
    }
    const size_t next = Le(b, start, 2);
    const int32_t addSize = static_cast<int16_t>(Le(b, start + 4, 2));
    // addSize is the offset of the block's last record from its first: with records of 100 bytes,
    // 300 means four records, 0 means one, and a negative value an empty block.
    const size_t inBlock = addSize < 0 ? 0 : static_cast<size_t>(addSize) / recordSize + 1;
    if (6 + inBlock * recordSize > blockSize) {
      out.Error = RowError(row + 1, "its data block is damaged");
      return out;
    }
    for (size_t i = 0; i < inBlock && out.Rows.size() < numRecords; ++i) {
      ++row;
      const size_t recordStart = start + 6 + i * recordSize;
      // Only the block's six-byte head is known to be in the file, so each record is tested before
      // it is read.
      if (recordStart + recordSize > b.size()) {
        out.Error = RowError(row, "the file ends inside it");
        return out;
      }
      const char* rec = b.data() + recordStart;
      TGiRow r;
      for (const TGiField& f : fields) {
        const char* p = rec + f.Offset;
        bool ok = true;
        switch (f.Target) {
          case TTarget::None: break;
          case TTarget::Date: ok = Date(f, p, r.Date); break;
          case TTarget::Amount: ok = Number(f, p, r.Amount); break;
          case TTarget::Type: ok = f.Type == 0x01; r.Type = Text(p, f.Size, 10); break;
          case TTarget::Dr: ok = f.Type == 0x01; r.DrAcno = Text(p, f.Size, 10); break;
          case TTarget::Cr: ok = f.Type == 0x01; r.CrAcno = Text(p, f.Size, 10); break;
          case TTarget::Rct: ok = f.Type == 0x01; r.RctNo = Text(p, f.Size, 10); break;
          case TTarget::PayPart: ok = f.Type == 0x01; r.PayPart = Text(p, f.Size, 20); break;
          case TTarget::Desc: ok = f.Type == 0x01; r.Desc = Text(p, f.Size, 100); break;
          case TTarget::Customer: ok = f.Type == 0x01; r.Customer = Text(p, f.Size, 60); break;
        }
        if (!ok) {
          out.Error = RowError(row, "a value is not of its field's kind");
          return out;
        }
      }
      // Reached only when every wanted field decoded, so Rows never holds a half-read record.
      out.Rows.push_back(std::move(r));
    }
    block = next;
  }
  // The chain ended before the header's record count was reached.
  if (out.Rows.size() < numRecords) out.Error = RowError(out.Rows.size() + 1, "the file ends before it");
  return out;
}

TGiFile ReadGiFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, "Cannot open " + path};
  // The result owns its strings, so it outlives these bytes.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadGiData(bytes);
}

}  // namespace tb
