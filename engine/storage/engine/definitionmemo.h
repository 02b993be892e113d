#pragma once
// The definitions area of a table or index file is decrypted on every open, and a company opens
// the same few hundred headers over and over (each statement, each transaction). The plain text
// of an area depends only on the key and the stored bytes: an area seen before under the same key
// is taken from memory instead of being decrypted again.
#include <cstddef>
#include <cstdint>

namespace tb {

class TCipherContext;
class TDataEngine;

// Decrypts `size` bytes of a definitions area in place, as DecryptBuffer does. A cipher hook set
// on the engine is always run (its steps may have effects of their own).
void DecryptDefinitionArea(TDataEngine& engine, TCipherContext& context, uint8_t* area,
                           size_t size);

}  // namespace tb
