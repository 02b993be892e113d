// One open BLOB value of a cursor: the whole value in memory while it is read or written.
#pragma once

#include "engine/storage/safeobject.h"

namespace tb {

class TBlobBuffer : public TSafeObject {
public:
};

}  // namespace tb
