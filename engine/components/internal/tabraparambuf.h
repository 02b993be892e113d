// The engine form of a parameter list (the buffer layout is described in tabraparams.h): for the
// components' sources and tests only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabraparams.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {

// The engine form of a parameter list: one definition per parameter, in list order, and the
// value buffer they describe (layout at the top of tabraparams.h).
struct TParamDescriptors {
  std::vector<TFieldDefinition> Definitions;
  std::vector<const TFieldDefinition*> Pointers;  // Definitions' addresses, as statements take
  std::vector<uint8_t> Buffer;
  std::vector<std::unique_ptr<std::string>> BlobCopies;  // addressed from Buffer
  uint32_t Count() const { return static_cast<uint32_t>(Definitions.size()); }
};

// A parameter's value in the engine form of its type: appends flag byte and value to buffer
// and fills the definition's type, subtype, size, scale and offset. BLOB copies go to copies.
// Raises "Field '%s' is of an unknown type" / "... unsupported type" for the framework types
// without a value form.
void ParamValueToBuffer(const TTabraParam& param, TFieldDefinition& definition,
                        std::vector<uint8_t>& buffer,
                        std::vector<std::unique_ptr<std::string>>& copies,
                        const TComponent* errorContext);

}  // namespace tb
