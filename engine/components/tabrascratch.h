// Work tables that no crash need keep: tables that only this workstation uses and that every
// use fills anew before reading them (a report's work tables). The engine creates, replaces,
// fills and drops them without syncing anything of them to the disk; the bytes written, and
// what other processes and workstations see, are those of any other table.
#pragma once

#include <string>

namespace tb {

// Marks (or unmarks) the table of that bare name, in every database this process opens.
void MarkScratchTable(const std::string& tableName, bool scratch);

}  // namespace tb
