// This workstation's scratch tables: eleven table names per workstation address, registered in
// the company table `tfilelst` and handed to the program through settings slots TempTable1 to
// TempTable11 (110 to 119 and 140), so that workstations sharing a company directory never
// write the same scratch table.
#pragma once

#include <string>

namespace tb {

// The message start-up shows when AllocateTempTables("start") returns False.
inline constexpr const char* SNoTempFiles = "Unable to create temporary files";

// "start": adds names until this workstation owns eleven rows in tfilelst (each "nc" + a unique
// part + ".dat", made in the data directory DataPath), then fills the slots from its first eleven
// rows in row order; True. A new name is one that no row of tfilelst holds, for any address,
// and no file of the data directory has under a table's extensions; it is held (its ".dat"
// file, created exclusively) from that check until its row is in, so starts running at once,
// here or on other workstations, never register one name twice. "end": drops the scratch
// table of every row of this workstation; True. Any other action, or no network address:
// False. Database and file errors propagate.
bool AllocateTempTables(const std::string& action);

// Drops the in-memory table of that name and deletes the disk files of its base name with the
// extensions .tmp, .dat, .idx and .blb in the data directory (DataPath); nothing when absent.
// A name holding a path separator or ".." is refused (std::invalid_argument): scratch names
// stay inside the data directory.
void DropScratchTable(const std::string& name);

// The address that identifies this workstation in tfilelst: GetLocalIPAddress, unless a test
// program stands in for another workstation (empty: the computer's own again).
std::string WorkstationAddress();
void SetWorkstationAddress(const std::string& address);

}  // namespace tb
