// What a failed write asks of the user: the cause a screen's refusal tells after its own words.
//
// Most failures of a save or a run pass: another workstation holds the record or the table, a
// connection dropped for a moment. The screen's fixed words say so ("... could not be saved at
// this time. Please try again later.") and nothing more is the user's to read. A few do not pass
// by themselves: the disk holding the company's folder is full, a file has reached the largest
// size it may have, a file cannot be written. Trying again does not help until someone acts, so
// the refusal names the cause, the file and its folder, and says what to do.
//
// For the engine's errors its code decides, one row per code (kActionableCodes in failcause.cpp):
//
//   9218  TABRA_WRITEERR      a file could not be written (a full disk or quota, a size limit
//                             of the file system, a failed device); the engine's text names the
//                             file and, for a full disk, the folder ("... - the disk holding its
//                             folder 'co' is full")
//   9479  TABRA_TABLEFULL     a table reached the largest size its files may have
//   9480  TABRA_DATABASEFULL  a database holds as many tables as it may
//
// Lock refusals (10221-10230, 10241, 10258) and the sharing refusal 11013 are not among them:
// they pass when the other workstation lets go, and keep the screen's words alone. 11013 also
// answers an open the file system refuses (no permission, a read-only folder), but the engine's
// code does not tell the two apart; a table opened read-only for that reason refuses its first
// write the same way.
//
// A file the program writes through other means than the engine (a backup archive and its
// restore, a workbook, a text export) is refused by the system itself: its EOSFileError
// (platform/os/osfileerror.h) carries the system's error number, one row per number
// (kActionableErrnos), the cause naming the file and its folder:
//
//   ENOSPC, EDQUOT            no room on the disk, or the user's quota spent
//   EFBIG                     the file reached the size limit this process may write
//   EROFS, EACCES, EPERM      the folder or the file may not be written by this computer
//
// Any other number (a missing folder, a damaged archive) keeps the screen's words alone.
#pragma once

#include <exception>
#include <string>

namespace tb {

// The cause and what to do, for a failure the user must act on; "" for any other failure:
//
//   Error writing to the table or backup file '/data/co/272000.idx' - the disk holding its
//   folder 'co' is full.
//   Nothing more can be written there until room is made: free some space on that disk (or ask
//   whoever looks after it), then try again.
//
//   Error writing to the file '/media/usb/OUT.XLS' - this computer may not write there.
//   The file cannot be written there: make sure that this computer may write to that folder (or
//   ask whoever looks after it), then try again.
std::string ActionableCause(const std::exception& failure);

}  // namespace tb
