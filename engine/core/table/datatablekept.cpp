// Block images handed from a closing table object to the next one on the same files
// (keptimages.h): left under the data header this object last checked, taken only under the
// same header read again under the next open's read lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/table/datatable.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// The data header as the change check compares it; the flag of unwritten header changes is
// this object's own and no part of what the file says.
std::vector<uint8_t> HeaderKey(const TDataFile& file) {
  std::vector<uint8_t> key(sizeof(TDataFileHeader));
  file.GetHeader(key.data());
  key[offsetof(TDataFileHeader, Changed)] = 0;
  return key;
}

}  // namespace

void TDataTable::KeepImagesForNextOpen() noexcept {
  // Only a shared table under the change check: an exclusive one has no read lock whose check
  // the next open could repeat, and a scratch table is never opened again by name. Blocks or a
  // header not written yet would make the images older than this object's view of the table.
  if (IsRemote() || Exclusive || Temporary || lockSlot_ == nullptr || inTransaction_ ||
      !dataFile_.IsOpen() || dataFile_.Header().Changed != 0)
    return;
  const bool blob = HasBlobFields() && blobFile_.IsOpen();
  if (dataFile_.HasModifiedBuffers() || (indexFile_.IsOpen() && indexFile_.HasModifiedBuffers()) ||
      (blob && blobFile_.HasModifiedBuffers()))
    return;
  SwallowError([&] {
    const std::vector<uint8_t> key = HeaderKey(dataFile_);
    dataFile_.KeepImages(key);
    if (indexFile_.IsOpen()) indexFile_.KeepImages(key);
    if (blob) blobFile_.KeepImages(key);
  });
}

void TDataTable::TakeImagesOfLastOpen() {
  // Taken from the file objects in every case, so that none outlives an open that could not
  // check it.
  const bool checked = lockSlot_ != nullptr && !Exclusive && !Temporary;
  const std::vector<uint8_t> key = checked ? HeaderKey(dataFile_) : std::vector<uint8_t>();
  dataFile_.TakeKeptImages(key);
  indexFile_.TakeKeptImages(key);
  if (HasBlobFields()) blobFile_.TakeKeptImages(key);
}

}  // namespace tb
