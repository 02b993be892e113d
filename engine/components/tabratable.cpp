/*
 * Presents one database table as a dataset and turns its engine definitions into editable
 * collections and back. Work on a table goes through a cursor: the open one if there is one,
 * otherwise a temporary one, while a database flag is raised for the length of the operation.
 * Opening creates the cursor, resolves the index text to an index name and then applies the range
 * taken from the master record. Field and index definitions are read from the cursor into two
 * collections, and creating or restructuring converts those collections into one table definition
 * for the engine. The members adding_ and clearing_ mark changes the table makes itself, so that
 * other changes to the collections can set storeDefs_.
 */
#include "engine/components/tabratable.h"

#include <algorithm>
#include <cstring>

#include "engine/components/tabratypes.h"
#include "engine/core/table/datadirectory.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/engerror.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// These two key numbers stand for the record's ID and hash instead of a column. ReadIndexDefs
// turns them into the names RecordID and RecordHash, and BuildDefinition turns the names back into
// the numbers, so both places must agree.
constexpr uint16_t RECORDID_KEY = 65535;
constexpr uint16_t RECORDHASH_KEY = 65534;

// Splits at semicolons, trims spaces around each name and drops empty parts: " Name; City;" gives
// "Name" and "City". An empty list gives no names.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // The <= lets the last part be handled when end equals the list's size; start then becomes size
  // + 1, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// The inverse of SplitNames for names that hold no semicolon and no outer spaces; nothing is
// escaped.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ';';
    out += n;
  }
  return out;
}

TCharSet CharSetOf(const std::string& chars) {
  TCharSet set;
  // The cast matters where char is signed: a character stored as -28 must select element 228, not
  // a negative index.
  for (char c : chars) set.set(static_cast<uint8_t>(c));
  return set;
}

// Raises flag n of the dataset for the scope (the previous value comes back at its end).
class TDBFlagScope {
 public:
  // SetDBFlag returns the flag's former value, which is kept so that nested scopes on the same
  // flag leave it raised until the outermost one ends.
  TDBFlagScope(TTabraDBDataSet& dataSet, int flag)
      : dataSet_(dataSet), flag_(flag), previous_(dataSet.SetDBFlag(flag, true)) {}
  ~TDBFlagScope() {
    // A destructor may run while another exception is unwinding, and a second one escaping here
    // would end the program, so an error from lowering the flag is dropped.
    SwallowError([&] { dataSet_.SetDBFlag(flag_, previous_); });
  }
  // A copy would put the old value back a second time, possibly while another scope still needs
  // the flag.
  TDBFlagScope(const TDBFlagScope&) = delete;
  TDBFlagScope& operator=(const TDBFlagScope&) = delete;

 private:
  TTabraDBDataSet& dataSet_;
  int flag_;
  bool previous_;
};

}  // namespace

// ---------------------------------------------------------------- construction

TTabraTable::TTabraTable(TComponent* owner)
    : TTabraDBDataSet(owner),
      fieldDefs_(std::make_unique<TTabraFieldDefs>(this)),
      indexDefs_(std::make_unique<TTabraIndexDefs>(this)),
      masterLink_(std::make_unique<TMasterDataLink>(this)) {
  // The callbacks capture this, so they are valid only while the table lives; the collections and
  // the link are owned by the table and go with it.
  fieldDefs_->OnUpdate = [this](TDefCollection&) { DefsChanged(); };
  indexDefs_->OnUpdate = [this](TDefCollection&) { DefsChanged(); };
  indexDefs_->OnRefresh = [this] { UpdateIndexDefs(); };
  masterLink_->OnMasterChange = [this] { MasterChanged(); };
  masterLink_->OnMasterDisable = [this] { MasterDisabled(); };
}

TTabraTable::~TTabraTable() {
  Destroying();
  // The link goes before the definitions: it may still call back while detaching.
  masterLink_->SetDataSource(nullptr);
}

// Sets storeDefs_ only for changes from outside. Reading definitions from the engine also alters
// the collections, and without the two guards each such read would mark them as edited.
void TTabraTable::DefsChanged() {
  if (!adding_ && !clearing_) storeDefs_ = true;
}

// ---------------------------------------------------------------- properties

void TTabraTable::SetExclusive(bool value) {
  // Setting the present value again is accepted even while the table is open; only a real change
  // requires it to be closed.
  if (value == exclusive_) return;
  CheckInactive();
  exclusive_ = value;
}

void TTabraTable::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  CheckInactive();
  readOnly_ = value;
}

void TTabraTable::SetTableName(const std::string& value) {
  // While the component is being loaded the name is taken as it stands: it is not split, the open
  // state is not checked and no event is sent.
  if (ComponentState().Contains(csReading)) {
    tableName_ = value;
    return;
  }
  std::string name = value;
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name == tableName_) return;
  CheckInactive();
  // Cuts after the last colon or backslash. "C:/data/orders" has become "C:\data\orders", the last
  // separator is at index 7, so DatabaseName gets "C:\data\" and the table name is "orders".
  const size_t split = name.find_last_of(":\\");
  if (split != std::string::npos) {
    SetDatabaseName(name.substr(0, split + 1));
    name = name.substr(split + 1);
  }
  tableName_ = name;
  // A property change: both definition collections are out of date.
  fieldDefs_->SetUpdated(false);
  indexDefs_->SetUpdated(false);
  DataEvent(dePropertyChange);
}

TDataSource* TTabraTable::MasterSource() const { return masterLink_->DataSource(); }

const std::string& TTabraTable::MasterFields() const { return masterLink_->FieldNames(); }

void TTabraTable::SetMasterFields(const std::string& value) { masterLink_->SetFieldNames(value); }

void TTabraTable::SetMasterSource(TDataSource* value) {
  // The check comes before the link is touched, so a refused source leaves the old one in place. A
  // null source skips it and simply removes the link.
  if (value != nullptr && IsLinkedTo(value)) DatabaseError(STableCircularLink, this);
  masterLink_->SetDataSource(value);
}

bool TTabraTable::GetCanModify() { return TTabraDBDataSet::GetCanModify() && !readOnly_; }

// ---------------------------------------------------------------- cursors

std::unique_ptr<TDataCursor> TTabraTable::NewCursor(bool exclusive) const {
  // Needs an attached database. Callers that may find it detached raise a database flag first, and
  // without a directory this reports an error instead of returning null.
  TDataDirectory* directory = Database() != nullptr ? EngineDirectoryOf(*Database()) : nullptr;
  if (directory == nullptr) DatabaseError(SErrorCreatingHandle, this);
  auto cursor = std::make_unique<TDataCursor>(*directory);
  cursor->SetTableName(tableName_);
  cursor->Exclusive = exclusive;
  // The cursor takes over the table's ReadOnly setting; a caller that must write regardless, such
  // as CreateTable, changes it before using the cursor.
  cursor->ReadOnly = readOnly_;
  return cursor;
}

template <class Fn>
void TTabraTable::WithCursor(int flag, Fn op) {
  // Declared first so that it is destroyed last: the temporary cursor is closed and freed before
  // the flag that keeps the database attached goes back to its old value.
  TDBFlagScope scope(*this, flag);
  // An open table lends its own cursor, which stays open afterwards. Whatever op does to that
  // cursor therefore happens to the cursor the dataset itself is using.
  if (cursor_ != nullptr) {
    op(*cursor_);
    return;
  }
  std::unique_ptr<TDataCursor> temp = NewCursor(false);
  temp->Open();
  // Runs when op throws as well, so a failed operation does not leave the table open.
  auto close = ScopeExit([&] { temp->Close(true); });
  op(*temp);
}

TDataCursor* TTabraTable::CreateHandle() {
  if (tableName_.empty()) DatabaseError(SNoTableName, this);
  // Forces a fresh read from the cursor being opened, since definitions left from an earlier
  // opening may no longer match the table.
  indexDefs_->SetUpdated(false);
  std::unique_ptr<TDataCursor> cursor = NewCursor(exclusive_);
  cursor->Open();
  // If a later step fails, for example because no index matches the field names, the opened cursor
  // is closed. An error from that close is swallowed so the caller sees the first one.
  auto failed = ScopeFail([&] { SwallowError([&] { cursor->Close(true); }); });
  // The property follows the cursor: if ReadOnly differs on the cursor after opening, the table
  // shows the cursor's value from here on.
  readOnly_ = cursor->ReadOnly;
  // The new cursor is passed in because cursor_ is not used until the handle has been handed over.
  // An empty result leaves the cursor on its default index.
  const std::string name = ResolveIndexName(*cursor, indexText_, byFieldNames_);
  if (!name.empty()) cursor->SetIndexName(name);
  return OwnHandle(std::move(cursor));
}

void TTabraTable::PrepareCursor() {
  ResolveIndexName(*cursor_, indexText_, byFieldNames_);
  CheckMasterRange();
}

// ---------------------------------------------------------------- definitions

void TTabraTable::ClearFieldDefs() {
  TTabraDBDataSet::ClearFieldDefs();
  // Keeps DefsChanged from treating the emptying as an edit. The guard restores the former value
  // instead of writing false, so it can be nested.
  TValueRestore<bool> keep(clearing_, true);
  fieldDefs_->Clear();
}

void TTabraTable::AddFieldDef(const TFieldDefinition& definition, int32_t position) {
  TTabraDBDataSet::AddFieldDef(definition, position);
  const TFieldType type = EngineToFieldType(definition.DataType, definition.SubType);
  // The inherited call above has already received the definition; only this table's own collection
  // leaves out a type it cannot express.
  if (type == ftUnknown) return;
  TValueRestore<bool> keep(adding_, true);
  InCollectionUpdate(fieldDefs_.get(), [&] {
    TTabraFieldDef* def = fieldDefs_->AddFieldDef();
    def->SetFieldNo(definition.FieldNo);
    def->SetName(definition.Name.Get());
    def->SetDataType(type);
    // Size has a meaning that depends on the type: a length for strings, bytes and GUIDs, the
    // scale for BCD, and 0 for the rest. BuildDefinition reads it back by the same rule, except
    // that it fixes the GUID length.
    switch (type) {
      case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftBytes:
      case ftVarBytes:
        def->SetSize(definition.Size);
        break;
      case ftBCD:
        def->SetSize(definition.Scale);
        break;
      default:
        def->SetSize(0);
        break;
    }
    // An auto-increment field is shown as not required even when the engine's definition marks it
    // as required.
    def->SetRequired(definition.Required != 0 && type != ftAutoInc);
    def->SetDefaultValue(definition.DefaultValue.Get());
    def->SetMinValue(definition.MinValue.Get());
    def->SetMaxValue(definition.MaxValue.Get());
    def->SetDescription(definition.Description.Get());
    def->SetCharCase(static_cast<TFieldCharCase>(definition.CharCase));
    def->SetCompression(definition.Compression);
  });
}

void TTabraTable::ReadFieldDefs(TDataCursor& cursor) {
  ClearFieldDefs();
  TValueRestore<bool> keep(adding_, true);
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
    const TFieldDefinition& def = *cursor.GetFieldDefByPosition(position);
    // Hidden fields are skipped but still count, so position is the place in the engine's list and
    // can have gaps: with the second of three hidden, 1 and 3 are passed.
    if (def.Hidden == 0) AddFieldDef(def, position);
  }
  fieldDefs_->SetUpdated(true);
}

void TTabraTable::InitTableFieldDefs() {
  if (tableName_.empty()) DatabaseError(SNoTableName, this);
  WithCursor(DB_FLAG_FIELDDEFS, [&](TDataCursor& c) { ReadFieldDefs(c); });
}

void TTabraTable::ReadIndexDefs(TDataCursor& cursor) {
  TValueRestore<bool> keep(adding_, true);
  indexDefs_->Clear();
  // Translates a key's field number to a name. The two special numbers are tested first because
  // they do not belong to a column; an unknown number gives an empty string, which the loop below
  // skips.
  auto nameOf = [&](uint16_t number) -> std::string {
    if (number == RECORDID_KEY) return "RecordID";
    if (number == RECORDHASH_KEY) return "RecordHash";
    const TFieldDefinition* def = cursor.FindTableFieldDefByNumber(number);
    return def != nullptr ? def->Name.Get() : std::string();
  };
  // The bound is inclusive because GetIndexCount does not count index 0, the primary. With a count
  // of 2, the indexes 0, 1 and 2 are read.
  for (int32_t i = 0; i <= cursor.GetIndexCount(); ++i) {
    const TIndexDefinition& d = cursor.GetIndexDef(i);
    TIndexOptions options;
    if (i == 0) options.Include(ixPrimary);
    if (d.Unique != 0) options.Include(ixUnique);
    if (d.Descending != 0) options.Include(ixDescending);
    if (d.CaseInsensitive != 0) options.Include(ixCaseInsensitive);
    std::vector<std::string> fields, descending;
    for (int f = 0; f < d.FieldCount && f < MAX_INDEX_FIELDS; ++f) {
      const std::string name = nameOf(d.FieldNumbers[f]);
      if (name.empty()) continue;
      fields.push_back(name);
      if (d.DescendingFields[f] != 0) descending.push_back(name);
    }
    indexDefs_->Add(d.Name.Get(), JoinNames(fields), options, JoinNames(descending),
                    static_cast<TIndexCompression>(d.Compression));
  }
  indexDefs_->SetUpdated(true);
}

void TTabraTable::UpdateIndexDefs() {
  // Makes repeated calls cheap. SetTableName and CreateHandle clear the mark, and ReadIndexDefs
  // sets it again once the list is complete.
  if (indexDefs_->Updated()) return;
  // The key fields are named from the cursor's own definitions, so FieldDefs (which the
  // caller may be editing for a restructure) is left as it is.
  WithCursor(DB_FLAG_INDEXDEFS, [&](TDataCursor& c) { ReadIndexDefs(c); });
}

// ---------------------------------------------------------------- indexes

std::string TTabraTable::ResolveIndexName(TDataCursor& cursor, const std::string& text,
                                          bool byFieldNames) {
  // No index text means the primary index, reported as an empty name without reading any
  // definitions.
  if (text.empty()) return {};
  if (!indexDefs_->Updated()) {
    TDBFlagScope scope(*this, DB_FLAG_INDEXDEFS);
    ReadIndexDefs(cursor);
  }
  // A given index name is returned unchecked against the definitions; only field names are
  // searched for, and a failed search raises an error.
  if (!byFieldNames) return text;
  TTabraIndexDef* def = indexDefs_->GetIndexForFields(text, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, text, this);
  return def->Name();
}

void TTabraTable::SetIndex(const std::string& text, bool byFieldNames) {
  if (Active()) CheckBrowseMode();
  if (text == indexText_ && byFieldNames == byFieldNames_) return;
  if (Active()) {
    // The name is resolved and the cursor switched before the new text is stored, so an index that
    // cannot be found leaves IndexName and IndexFieldNames as they were.
    const std::string name = ResolveIndexName(*cursor_, text, byFieldNames);
    SwitchToIndex(name);
    // Key ranges are expressed in the fields of the current index, so the master's range has to be
    // set again after the switch and before the records are reread.
    CheckMasterRange();
  }
  indexText_ = text;
  byFieldNames_ = byFieldNames;
  if (Active()) Resync(TResyncModes{});
}

// ---------------------------------------------------------------- key look-ups

bool TTabraTable::FindKey(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyValues(kiLookup, values);
  return GotoKey();
}

void TTabraTable::FindNearest(const std::vector<Variant>& values) {
  CheckBrowseMode();
  SetKeyValues(kiLookup, values);
  GotoNearest();
}

namespace {
// The key buffer starts with an 8-byte header whose bytes 4 to 7 hold the number of key fields;
// the key data that GotoKey passes on starts at offset 8. Copying the bytes avoids assuming that
// the buffer is aligned.
int32_t KeyFieldCountOf(const uint8_t* keyBuffer) {
  int32_t n = 0;
  std::memcpy(&n, keyBuffer + 4, 4);
  return n;
}
}  // namespace

bool TTabraTable::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  const uint8_t* key = GetKeyBuffer(kiLookup);
  bool found = cursor_->FindKey(false, key + 8, nullptr, 0, false, KeyFieldCountOf(key));
  // A miss ends here, before the records are reread, so the dataset's buffers stay as they were.
  if (!found) return false;
  try {
    Resync(TResyncModes{rmExact, rmCenter});
  } catch (const ETabraEngineError& e) {
    // The key was found but the record could not be fetched as the current one. That counts as not
    // found; other engine errors go on to the caller.
    if (e.ErrorCode() != TABRA_NOCURRREC) throw;
    found = false;
  }
  DoAfterScroll();
  return found;
}

void TTabraTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  const uint8_t* key = GetKeyBuffer(kiLookup);
  // Differs from the search in GotoKey by the true argument, which accepts the nearest position.
  // The result is ignored because the dataset resyncs wherever the cursor lands.
  cursor_->FindKey(false, key + 8, nullptr, 0, true, KeyFieldCountOf(key));
  Resync(TResyncModes{rmCenter});
  DoAfterScroll();
}

void TTabraTable::ApplyRange() {
  CheckBrowseMode();
  // Moves to the first record only when ApplyKeyRange reports true, so otherwise the current
  // position is kept.
  if (ApplyKeyRange()) First();
}

void TTabraTable::CancelRange() {
  CheckBrowseMode();
  SyncCursor();
  if (ResetKeyRange()) Resync(TResyncModes{});
}

// ---------------------------------------------------------------- master-detail

std::vector<Variant> TTabraTable::MasterValues() const {
  std::vector<Variant> values;
  for (TField* f : masterLink_->Fields()) values.push_back(f->AsVariant());
  return values;
}

// Used while opening and when switching the index: it sets the range but leaves positioning to the
// caller. MasterChanged does the same for a moved master record and also goes to the first detail
// record.
void TTabraTable::CheckMasterRange() {
  if (!masterLink_->Active() || masterLink_->Fields().empty()) return;
  SetLinkRanges(MasterValues());
  ApplyKeyRange();
}

void TTabraTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges(MasterValues());
  ApplyRange();
}

void TTabraTable::MasterDisabled() { CancelRange(); }

void TTabraTable::DoOnNewRecord() {
  // Gives a new detail record the key of its master. Fields are paired by position, so the first
  // master field fills the first index field, and the shorter list sets the limit. This precedes
  // the inherited step, which therefore finds the link values in place.
  if (masterLink_->Active()) {
    const std::vector<TField*>& master = masterLink_->Fields();
    for (size_t i = 0; i < master.size() && static_cast<int>(i) < IndexFieldCount(); ++i)
      IndexFields(static_cast<int>(i))->SetAsVariant(master[i]->AsVariant());
  }
  TTabraDBDataSet::DoOnNewRecord();
}

void TTabraTable::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                      std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSource* source = MasterSource();
  if (source == nullptr || source->DataSet() == nullptr || MasterFields().empty()) return;
  masterFields = source->DataSet()->GetFieldList(MasterFields());
  UpdateIndexDefs();
  // Picks the index as the table would: by name, else by field names, else the primary. If none is
  // found, detailFields stays empty although masterFields is filled, so callers cannot rely on
  // equal lengths.
  TTabraIndexDef* index = nullptr;
  if (!IndexName().empty()) index = indexDefs_->Find(IndexName());
  else if (!IndexFieldNames().empty()) index = indexDefs_->GetIndexForFields(IndexFieldNames(), false);
  else
    for (int i = 0; i < indexDefs_->Count() && index == nullptr; ++i)
      if (indexDefs_->Items(i)->Options().Contains(ixPrimary)) index = indexDefs_->Items(i);
  if (index != nullptr) detailFields = GetFieldList(index->Fields());
}

void TTabraTable::SaveAndClearFilters() {
  TTabraDBDataSet::SaveAndClearFilters();
  // Both values are saved before either is cleared, because clearing the link is what would lose
  // them. RestoreFilters puts them back and empties the saved copies.
  savedMasterFields_ = masterLink_->FieldNames();
  savedMasterSource_ = masterLink_->DataSource();
  masterLink_->SetFieldNames({});
  masterLink_->SetDataSource(nullptr);
}

void TTabraTable::RestoreFilters() {
  TTabraDBDataSet::RestoreFilters();
  masterLink_->SetDataSource(savedMasterSource_);
  masterLink_->SetFieldNames(savedMasterFields_);
  savedMasterSource_ = nullptr;
  savedMasterFields_.clear();
}

// ---------------------------------------------------------------- the table's files

bool TTabraTable::Exists() {
  if (Active()) return true;
  if (tableName_.empty()) return false;
  // Raised before Database() is asked, since the flag is what attaches the database. A missing
  // directory then means false here, not an error as in NewCursor.
  TDBFlagScope scope(*this, DB_FLAG_MAINTAIN);
  TDataDirectory* directory = Database() != nullptr ? EngineDirectoryOf(*Database()) : nullptr;
  return directory != nullptr && directory->TableExists(tableName_, false, false);
}

void TTabraTable::DeleteTable() {
  CheckInactive();
  TDBFlagScope scope(*this, DB_FLAG_MAINTAIN);
  std::unique_ptr<TDataCursor> cursor = NewCursor(true);
  tb::DeleteTable(*cursor);
}

bool TTabraTable::RecordIsLocked() {
  CheckActive();
  if (cursor_ == nullptr) return false;
  SyncCursor();
  return cursor_->IsRecordLocked();
}

bool TTabraTable::LockSemaphore(int32_t number) {
  CheckActive();
  return cursor_ != nullptr && cursor_->LockSemaphore(number);
}

TTabraTableSettings TTabraTable::AlterDefaults() {
  TTabraTableSettings s;
  // -1 tells a restructure to keep the table's counter; the struct's own default of 0 is meant for
  // a new table.
  s.LastAutoInc = -1;
  return s;
}

void TTabraTable::MovePrimaryFirst() {
  // Starts at 1 because a primary already in front needs no move. With A, B and primary P the
  // order becomes P, A, B, which BuildDefinition relies on, as it looks for the primary only at
  // position 0.
  for (int i = 1; i < indexDefs_->Count(); ++i) {
    if (!indexDefs_->Items(i)->Options().Contains(ixPrimary)) continue;
    if (indexDefs_->Items(0)->Options().Contains(ixPrimary)) DatabaseError(SOnePrimaryIndex, this);
    // The component's own rearrangement is not a change made from outside.
    TValueRestore<bool> keep(adding_, true);
    indexDefs_->Items(i)->SetIndex(0);
    return;
  }
}

void TTabraTable::BuildDefinition(const TTabraTableSettings& settings, bool alter,
                                  TTableDefinition& def) {
  def.LocaleID = settings.LocaleID;
  def.UserMajorVersion = settings.UserMajorVersion;
  def.UserMinorVersion = settings.UserMinorVersion;
  def.Encrypted = settings.Encrypted;
  def.Password = settings.Password;
  def.Description = settings.Description;
  def.IndexPageSize = RoundUpTo8(settings.IndexPageSize);
  def.BlobBlockSize = RoundUpTo8(settings.BlobBlockSize);
  def.LastAutoInc = settings.LastAutoInc;
  // Records whether a list was passed at all; an empty one counts as not given.
  def.StopWordsGiven = !settings.StopWords.empty();
  def.StopWords = settings.StopWords;
  def.SpaceChars = CharSetOf(settings.SpaceChars);
  def.IncludeChars = CharSetOf(settings.IncludeChars);

  // Fields: a new column (FieldNo 0) of a restructure gets the next number above the highest
  // present, so that the engine can match old and new columns by number.
  const int count = std::min(fieldDefs_->Count(), MAX_CURSOR_FIELDS);
  int highest = 0;
  for (int i = 0; i < count; ++i) highest = std::max(highest, fieldDefs_->Items(i)->FieldNo());
  for (int i = 0; i < count; ++i) {
    TTabraFieldDef& item = *fieldDefs_->Items(i);
    // A new table is numbered 1, 2, 3 in list order, whatever numbers the definitions held. In a
    // restructure existing numbers stay: with 1, 2, 5 and two new columns, the new ones get 6 and
    // 7. The numbers are written back to the collection, where numberOf finds them.
    if (!alter) item.SetFieldNo(i + 1);
    else if (item.FieldNo() == 0) item.SetFieldNo(++highest);
    TFieldDefinition f = EmptyFieldDefinition();
    f.FieldNo = static_cast<int16_t>(item.FieldNo());
    f.Name.Set(item.Name());
    const TEngineTypeCode code = FieldTypeToEngine(item.DataType());
    f.DataType = code.DataType;
    f.SubType = code.SubType;
    switch (item.DataType()) {
      case ftString: case ftBytes: case ftVarBytes: case ftFixedChar: case ftWideString:
        f.Size = static_cast<uint16_t>(item.Size());
        break;
      case ftBCD:
        f.Scale = static_cast<uint8_t>(item.Size());
        break;
      case ftGuid:
        f.Size = 38;
        break;
      default:
        break;
    }
    f.Required = item.Required() ? 1 : 0;
    f.CharCase = static_cast<uint8_t>(item.CharCase());
    f.Description.Set(item.Description());
    f.MinValue.Set(item.MinValue());
    f.DefaultValue.Set(item.DefaultValue());
    f.MaxValue.Set(item.MaxValue());
    f.Compression = item.Compression();
    // These two work on the definition as filled so far, so they have to come after type, size and
    // scale are set.
    CalcFieldPhysicalSize(f);
    CopyFieldScale(f);
    def.Fields.push_back(f);
  }

  // Works only after the loop above has assigned the field numbers. Names match without regard to
  // case, the two special names win over a column of the same name, and an unknown name stops the
  // whole build with an error.
  auto numberOf = [&](const std::string& name) -> uint16_t {
    if (SameText(name, "RecordID")) return RECORDID_KEY;
    if (SameText(name, "RecordHash")) return RECORDHASH_KEY;
    for (int i = 0; i < count; ++i)
      if (SameText(fieldDefs_->Items(i)->Name(), name))
        return static_cast<uint16_t>(fieldDefs_->Items(i)->FieldNo());
    DatabaseErrorFmt(SFieldNotFound, name, this);
  };
  auto fill = [&](TIndexDefinition& d, const TTabraIndexDef& item) {
    d.Name.Set(item.Name());
    const TIndexOptions o = item.Options();
    // A primary index is stored as unique even if its definition lacks that option.
    d.Unique = o.Contains(ixUnique) || o.Contains(ixPrimary) ? 1 : 0;
    d.Descending = o.Contains(ixDescending) ? 1 : 0;
    d.CaseInsensitive = o.Contains(ixCaseInsensitive) ? 1 : 0;
    const std::vector<std::string> fields = SplitNames(item.Fields());
    const std::vector<std::string> desc = SplitNames(item.DescFields());
    int n = 0;
    for (const std::string& name : fields) {
      // Key fields beyond the limit are left out without an error.
      if (n >= MAX_INDEX_FIELDS) break;
      d.FieldNumbers[n] = numberOf(name);
      const bool isDesc = std::any_of(desc.begin(), desc.end(),
                                      [&](const std::string& x) { return SameText(x, name); });
      d.DescendingFields[n] = isDesc ? 1 : 0;
      ++n;
    }
    d.FieldCount = static_cast<uint8_t>(n);
    d.Compression = static_cast<uint8_t>(item.Compression());
  };

  const int indexes = indexDefs_->Count();
  const bool primaryFirst = indexes > 0 && indexDefs_->Items(0)->Options().Contains(ixPrimary);
  // Slot 0 is reserved for the primary and the last slot for the text index. Without a primary,
  // filling starts at 1 and slot 0 keeps its initial content.
  int slot = primaryFirst ? 0 : 1;
  for (int i = 0; i < indexes && slot < INDEX_SLOT_COUNT - 1; ++i, ++slot)
    fill(def.Indexes[static_cast<size_t>(slot)], *indexDefs_->Items(i));
  // After the loop slot is one past the last filled one. A primary and two others end at 3, giving
  // 2; two indexes without a primary also end at 3 and give 2; no index at all ends at 1 and gives
  // 0.
  def.SecondaryIndexCount = static_cast<uint8_t>(slot - 1);

  TIndexDefinition& text = def.Indexes[INDEX_SLOT_COUNT - 1];
  text = EmptyTextIndexDefinition();
  int n = 0;
  for (const std::string& name : SplitNames(settings.TextIndexFields))
    if (n < MAX_INDEX_FIELDS) text.FieldNumbers[n++] = numberOf(name);
  text.FieldCount = static_cast<uint8_t>(n);
}

void TTabraTable::CreateTable(const TTabraTableSettings& settings) {
  CheckInactive();
  // Existing definitions win. Otherwise they are made from the dataset's data fields, leaving out
  // calculated and other kinds, under adding_ so that this does not count as an edit.
  if (fieldDefs_->Count() == 0) {
    TValueRestore<bool> keep(adding_, true);
    for (TField* f : Fields()) {
      if (f->FieldKind() != fkData) continue;
      TTabraFieldOptions o;
      o.Size = f->Size();
      o.Required = f->Required();
      fieldDefs_->Add(f->FieldNo(), f->FieldName(), f->DataType(), o);
    }
    // Last resort when there are no data fields either: the framework's own definitions, reached
    // by the qualified name because this class hides them.
    if (fieldDefs_->Count() == 0)
      for (int i = 0; i < TDataSet::FieldDefs().Count(); ++i)
        fieldDefs_->AddFieldDef()->Assign(TDataSet::FieldDefs().Items(i));
  }
  // Must precede BuildDefinition, which recognises a primary index only at the front.
  MovePrimaryFirst();
  TDBFlagScope scope(*this, DB_FLAG_MAINTAIN);
  std::unique_ptr<TDataCursor> cursor = NewCursor(true);
  // NewCursor copied the table's ReadOnly setting, which must not apply to a table about to be
  // written.
  cursor->ReadOnly = false;
  TTableDefinition def;
  BuildDefinition(settings, false, def);
  tb::CreateTable(*cursor, std::move(def), false);
}

void TTabraTable::AlterTable(const TTabraTableSettings& settings, bool noBackup) {
  CheckInactive();
  MovePrimaryFirst();
  TDBFlagScope scope(*this, DB_FLAG_MAINTAIN);
  std::unique_ptr<TDataCursor> cursor = NewCursor(true);
  TTableDefinition def;
  BuildDefinition(settings, true, def);
  TAlterOptions options;
  options.NoBackup = noBackup;
  // Tells the engine whether handlers are assigned at this moment; assigning one later does not
  // affect the running restructure.
  options.ProgressHandled = static_cast<bool>(OnAlterProgress);
  options.DataLostHandled = static_cast<bool>(OnDataLost);
  AttachReports(*cursor, erAlter);
  // The reports are detached even when the restructure throws, and before the cursor is freed,
  // because this guard is declared after it.
  auto detach = ScopeExit([&] { DetachReports(*cursor); });
  tb::AlterTable(*cursor, std::move(def), options);
}

// ---------------------------------------------------------------- transfers

void TTabraTable::ImportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                              const std::vector<std::string>& fieldNames,
                              const std::string& dateFormat, const std::string& timeFormat,
                              char decimalSeparator) {
  // Transfers run on the open cursor or on a temporary one, so the table need not be open. The
  // arguments are captured by reference, which is fine because WithCursor runs the operation
  // before it returns.
  WithCursor(DB_FLAG_MAINTAIN, [&](TDataCursor& c) {
    ImportFromText(c, fileName, delimiter, firstLineNames, fieldNames, dateFormat, timeFormat,
                   decimalSeparator);
  });
}

void TTabraTable::ExportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                              const std::vector<std::string>& fieldNames,
                              const std::string& dateFormat, const std::string& timeFormat,
                              char decimalSeparator) {
  WithCursor(DB_FLAG_MAINTAIN, [&](TDataCursor& c) {
    ExportToText(c, fileName, delimiter, firstLineNames, fieldNames, dateFormat, timeFormat,
                 decimalSeparator);
  });
}

void TTabraTable::LoadFromStream(TStream& stream) {
  WithCursor(DB_FLAG_MAINTAIN, [&](TDataCursor& c) { LoadTableFromStream(c, stream); });
}

void TTabraTable::SaveToStream(TStream& stream) {
  WithCursor(DB_FLAG_MAINTAIN, [&](TDataCursor& c) { SaveTableToStream(c, stream); });
}

}  // namespace tb
