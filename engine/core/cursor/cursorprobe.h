// Equality probes of a join on an index of the target's cursor: the records whose key agrees
// with a probe key on its first fields, found by one descent of the index to the first such key
// and a walk along the leaves while the keys agree, without the cursor's range and position
// machinery and without scan read-ahead (a probe reads only the records it finds).
//
// Agreement is field by field in the index's own order, so that the keys that agree lie side by
// side on the leaves: the flag byte first (every NULL key agrees with a NULL probe, whatever
// bytes its value holds), then the value: bytewise, or for a narrow string under a table locale
// by the locale's collation, as the index compares it (a descending field agrees as an ascending
// one; only the walk's start and end are found by the negated result). A case-insensitive
// index holds upper-cased texts; under a table locale two texts equal by the collation can
// upper-case to texts it tells apart (a sharp s and "ss"), so there a text field agrees at the
// collation's first level, letters of either case and accent alike: the probe then reads every
// record whose text could equal the probe's, and its caller compares them itself.
//
// Consecutive probes often fall into one leaf (the outer rows come in key order): the probe
// keeps a copy of the last leaf it walked and starts the next probe there, without a descent,
// while that copy is provably the index's leaf (same index, the table's index change count
// unchanged, not a remote table) and the probe key's first match cannot lie in an earlier leaf.
//
// Locking is that of every other read of the cursor: one read operation per probe (the change
// check and the read unlock), which make no lock call under a statement's read hold.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tb {

class TDataCursor;
class TDataTable;
class TPage;

class TIndexProbe {
public:
  // Probes the active index of `cursor`, which must outlive this object.
  explicit TIndexProbe(TDataCursor& cursor);
  ~TIndexProbe();
  TIndexProbe(const TIndexProbe&) = delete;
  TIndexProbe& operator=(const TIndexProbe&) = delete;

  // Whether the cursor's table can be probed this way (an index other than the full-text one is
  // active, the table is open and not remote).
  static bool Usable(const TDataCursor& cursor);

  // The records whose key agrees (above) with the key built from `image` (a record image of
  // the cursor's table) on its first `fields` fields (all for 0), in index order, as whole
  // record images of the cursor's record size (calculated fields computed) placed in `rows`
  // after the `count` images already there (grown when too small; bytes past the last image
  // unspecified);
  // `count` grows by their number. Only records the cursor's active filters let through are
  // read (its filter bitmap, as its own steps along the index test them). False when there are
  // more than `limit`.
  bool Read(const uint8_t* image, int32_t fields, size_t limit, std::vector<uint8_t>& rows,
            size_t& count);

  // Forgets the kept leaf (the next probe descends from the root).
  void Forget();

  // Benchmarks and tests switch the probes off to compare with the routes without them (the
  // cursor's range for ascending integral keys, the join's filter for the others); on by
  // default.
  static void Enable(bool enabled);
  static bool Enabled();

  // Probes made in this process, and those of them that started on a kept leaf (tests see
  // that the probe serves and that consecutive keys reuse the leaf).
  static int64_t ProbesMade();
  static int64_t KeptLeafProbes();

private:
  enum class TWalk { Done, More, TooMany };
  // -1, 0 or 1 as `entry` (a key of the index) lies before, agrees with or lies after the probe
  // key over the probed fields.
  int Agree(const uint8_t* entry) const;
  // Leaf: the first entry that does not lie before the probe key, the last when all do. Branch:
  // the last entry before it, else 1 (the child that may hold the first agreeing key).
  int32_t SearchPage(const TPage& page) const;
  TWalk Collect(const TPage& page, int32_t entry, size_t limit);
  int32_t KeptLeafStart();
  bool ReadFromKeptLeaf(int32_t entry, size_t limit, bool& tooMany);
  bool ReadByDescent(size_t limit, bool& tooMany);
  bool WalkOn(TPage*& page, int32_t entry, size_t limit, bool& tooMany);
  void Keep(const TPage& page);
  bool FetchRecords(std::vector<uint8_t>& rows, size_t& count);

  TDataCursor& cursor_;
  std::vector<uint8_t> key_;  // the probe key
  int32_t fields_ = 0;        // probed fields
  bool loose_ = false;        // collated texts agree at the first level (case-insensitive index)
  std::vector<int32_t> found_;  // record numbers of the matching entries, in index order
  std::vector<const uint8_t*> images_;  // their stored images as found ahead (nil: none)
  std::unique_ptr<TPage> kept_;
  bool keptValid_ = false;
  const TDataTable* keptTable_ = nullptr;  // the table object whose index the copy is from
  int32_t keptSlot_ = -1;
  uint32_t keptChanges_ = 0;
  // The entry where the last walk on the kept leaf stopped (its first key above the probe),
  // 0 when none; lastStop_: that of the last Collect.
  int32_t keptStop_ = 0;
  int32_t lastStop_ = 0;
};

}  // namespace tb
