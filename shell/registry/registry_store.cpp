/*
 * Keeps a registry of keys and values in an SQLite file, with names stored as CP932 bytes and
 * found by their folded form. A public call first checks and folds the key path with
 * NormalizeKeyPath, then opens the store, and does its changes inside one WriteTransaction.
 * Reading and deleting need a store that exists, while writing and importing create it with its
 * folders and tables. The Store functions do the SQL and leave locking and committing to their
 * callers. ImportRegistryValues parses the whole text before it opens the store and applies the
 * steps in order, all or none.
 */
#include "shell/registry/registry_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/sjis.h"
#include "shell/registry/registry_import.h"

namespace qv::registry {
namespace {

// The position of a name is its RegistryRoot number, which is also the `root` column in the store.
// Changing the order would move stored keys under other roots.
constexpr std::array<std::string_view, 7> kRootNames = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Another engine may hold the write lock for a moment; wait for it.
constexpr int kBusyTimeoutMs = 10000;

// Run at each opening for writing, so it must do nothing when the tables exist. The primary keys
// start with root and folded path, which lets a key and the range of keys below it be found by
// index. No constraint ties values to keys: StoreSetValue and StoreDeleteTree keep the two tables
// in step.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS registry_keys("
    " root INTEGER NOT NULL, folded BLOB NOT NULL, path BLOB NOT NULL,"
    " PRIMARY KEY(root, folded)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS registry_values("
    " root INTEGER NOT NULL, key_folded BLOB NOT NULL, name_folded BLOB NOT NULL,"
    " name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(root, key_folded, name_folded)) WITHOUT ROWID;";

// `error` may be null when the caller wants no reason.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// The C interface of the original stops a name at its first NUL.
std::string_view UpToNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// For "/a/b/r.sqlite" it makes "/a" and "/a/b": the search starts at 1 to pass the leading slash,
// and the last part is the file itself. A folder that exists is no failure, and errno is left for
// the caller's message.
bool MakeFolders(const std::string& file_path) {
  for (size_t slash = file_path.find('/', 1); slash != std::string::npos; slash = file_path.find('/', slash + 1)) {
    const std::string folder = file_path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Runs for a handle whose opening failed too, since SQLite may hand one out that still has to be
// closed.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// One prepared statement, bound and run once. If preparing fails the object stays empty, the binds
// do nothing and Step answers SQLITE_ERROR, so a caller can chain the calls and test just the last
// one.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) == SQLITE_OK) statement_.reset(raw);
  }
  bool ok() const { return statement_ != nullptr; }
  Statement& Bind(int index, int64_t value) {
    if (ok()) sqlite3_bind_int64(statement_.get(), index, value);
    return *this;
  }
  // Bytes, not text: names are CP932 and must compare byte for byte.
  Statement& Bind(int index, std::string_view bytes) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result of
    // FoldValueName may be bound.
    if (ok()) sqlite3_bind_blob64(statement_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return ok() ? sqlite3_step(statement_.get()) : SQLITE_ERROR; }
  // For statements that return no rows: a row counts as failure here.
  bool Run() { return Step() == SQLITE_DONE; }
  // The column readers are valid only after Step has answered SQLITE_ROW.
  int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }
  std::string Bytes(int column) const {
    // SQLite gives a null pointer for a blob of zero bytes, which becomes an empty string.
    const void* data = sqlite3_column_blob(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), static_cast<size_t>(size));
  }

 private:
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

enum class OpenMode { kExisting, kCreate };

// Opens the store. kExisting never makes the file (a missing store is an
// empty registry); it falls back to reading when the file cannot be written.
Database OpenStore(const RegistryLocation& where, OpenMode mode, std::string* error) {
  const std::string path = where.path.empty() ? DefaultRegistryPath() : where.path;
  if (path.empty()) {
    SetError(error, "the registry has no place: neither XDG_CONFIG_HOME nor a home folder is set");
    return nullptr;
  }
  // Tested apart from the opening so that a missing store gets its own message.
  if (mode == OpenMode::kExisting && access(path.c_str(), F_OK) != 0) {
    SetError(error, "the registry " + path + " does not exist");
    return nullptr;
  }
  if (mode == OpenMode::kCreate && !MakeFolders(path)) {
    SetError(error, "the registry's folder for " + path + " cannot be made: " + std::strerror(errno));
    return nullptr;
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (mode == OpenMode::kCreate) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Taken over before the result is tested: a failed opening usually leaves a handle that holds
  // the error text and must be closed.
  Database db(raw);
  if (opened != SQLITE_OK) {
    SetError(error, "the registry " + path + " cannot be opened: " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
    return nullptr;
  }
  // Set before the journal mode and the tables below, which may themselves have to wait for a
  // lock.
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.get(), 1);
  if (mode == OpenMode::kCreate) {
    // WAL lets readers go on while another engine writes; it is a property
    // of the file, so setting it once at creation is enough.
    if (!Exec(db.get(), "PRAGMA journal_mode=WAL;") || !Exec(db.get(), kSchema)) {
      SetError(error, "the registry " + path + " cannot be prepared: " + sqlite3_errmsg(db.get()));
      return nullptr;
    }
  }
  return db;
}

// One write transaction, rolled back unless committed. BEGIN IMMEDIATE
// takes the write lock at once, so that two writers wait for each other
// instead of failing halfway.
class WriteTransaction {
 public:
  // Declare it after the Database it works on: it is then destroyed first, and the rollback still
  // finds an open connection.
  explicit WriteTransaction(sqlite3* db) : db_(db), open_(Exec(db, "BEGIN IMMEDIATE;")) {}
  ~WriteTransaction() {
    if (open_) Exec(db_, "ROLLBACK;");
  }
  bool open() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    // Cleared first so that the destructor does not roll back again; a failed COMMIT is rolled
    // back here.
    open_ = false;
    if (Exec(db_, "COMMIT;")) return true;
    Exec(db_, "ROLLBACK;");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_;
};

}  // namespace

// ---- Names ------------------------------------------------------------------

std::optional<KeyPath> NormalizeKeyPath(std::string_view sub_key) {
  // Everything below sees only the part before a NUL, so the limits do not count what follows it.
  sub_key = UpToNul(sub_key);
  if (sub_key.size() > kMaxKeyPathBytes) return std::nullopt;
  // A lead byte without its trail byte at the end is not a character.
  if (SjisEndsWithLoneLeadByte(sub_key)) return std::nullopt;
  KeyPath key;
  // One trailing separator is allowed ("Software\Maker\" names Maker).
  if (SjisEndsWithChar(sub_key, '\\')) sub_key.remove_suffix(1);
  // An empty path, or a single "\", names the root: both strings stay empty, and other functions
  // test `folded` for that.
  if (sub_key.empty()) return key;
  size_t start = 0;
  for (;;) {
    const size_t separator = FindSjisChar(sub_key, '\\', start);
    const size_t end = separator == std::string_view::npos ? sub_key.size() : separator;
    // An empty name is refused, so neither "\A" nor "A\\B" (two separators in a row) passes. For
    // "A\B" the loop checks bytes 0 to 1, then 2 to 3, and leaves because no separator follows.
    if (end == start || end - start > kMaxKeyNameBytes) return std::nullopt;
    if (separator == std::string_view::npos) break;
    start = separator + 1;
  }
  key.path = std::string(sub_key);
  key.folded = ToLowerSjis(sub_key);
  return key;
}

// Cut at a NUL like the stored name, so that reading, writing and deleting look up the same text.
std::string FoldValueName(std::string_view name) { return ToLowerSjis(UpToNul(name)); }

// ---- Store operations ---------------------------------------------------------

namespace {

bool KeyExists(sqlite3* db, RegistryRoot root, const KeyPath& key) {
  if (key.folded.empty()) return true;  // a root always exists
  Statement query(db, "SELECT 1 FROM registry_keys WHERE root = ?1 AND folded = ?2;");
  query.Bind(1, static_cast<int64_t>(root)).Bind(2, key.folded);
  return query.Step() == SQLITE_ROW;
}

// The range of folded paths strictly below `key`: its path, "\", anything.
// "\" is 0x5C and "]" 0x5D, so the range is [path "\", path "]").
std::pair<std::string, std::string> DescendantRange(const KeyPath& key) {
  // For "software\maker" the range takes in "software\maker\app" but neither the key itself nor
  // "software\maker2", since "2" sorts below "\". For a root it runs from the empty string up to
  // the byte FF.
  if (key.folded.empty()) return {std::string(), std::string(1, '\xff')};
  return {key.folded + '\\', key.folded + ']'};
}

// Looks for a single row, as only the presence of a sub-key matters.
bool HasSubKeys(sqlite3* db, RegistryRoot root, const KeyPath& key) {
  const auto [low, high] = DescendantRange(key);
  Statement query(db, "SELECT 1 FROM registry_keys WHERE root = ?1 AND folded >= ?2 AND folded < ?3 LIMIT 1;");
  query.Bind(1, static_cast<int64_t>(root)).Bind(2, low).Bind(3, high);
  return query.Step() == SQLITE_ROW;
}

// For "A\B" it inserts "A" and then "A\B". Each cut is found in `path` and used on `folded` as
// well, so folding must keep the byte length. A root has an empty path and inserts nothing.
bool StoreMakeKey(sqlite3* db, RegistryRoot root, const KeyPath& key) {
  // The key and every key above it.
  for (size_t end = 0; end <= key.path.size(); ++end) {
    if (end < key.path.size()) {
      const size_t next = FindSjisChar(key.path, '\\', end);
      end = next == std::string::npos ? key.path.size() : next;
    }
    if (end == 0) continue;
    // OR IGNORE leaves a key that exists as it is, with the spelling it was first made with.
    Statement insert(db, "INSERT OR IGNORE INTO registry_keys(root, folded, path) VALUES(?1, ?2, ?3);");
    insert.Bind(1, static_cast<int64_t>(root)).Bind(2, std::string_view(key.folded).substr(0, end));
    insert.Bind(3, std::string_view(key.path).substr(0, end));
    if (!insert.Run()) return false;
  }
  return true;
}

bool StoreSetValue(sqlite3* db, RegistryRoot root, const KeyPath& key, std::string_view name,
                   const RegistryValue& value) {
  // The key is made first, so a value is not stored under a key that registry_keys lacks.
  if (!StoreMakeKey(db, root, key)) return false;
  // Replaces a value whose folded name is the same, and with it the spelling of the name, the type
  // and the data.
  Statement upsert(db,
                   "INSERT OR REPLACE INTO registry_values(root, key_folded, name_folded, name, type, data)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6);");
  upsert.Bind(1, static_cast<int64_t>(root)).Bind(2, key.folded).Bind(3, FoldValueName(name));
  upsert.Bind(4, UpToNul(name)).Bind(5, static_cast<int64_t>(value.type)).Bind(6, value.data);
  return upsert.Run();
}

// 1 deleted, 0 no such value, -1 the store failed.
int StoreDeleteValue(sqlite3* db, RegistryRoot root, const KeyPath& key, std::string_view name) {
  Statement remove(db, "DELETE FROM registry_values WHERE root = ?1 AND key_folded = ?2 AND name_folded = ?3;");
  remove.Bind(1, static_cast<int64_t>(root)).Bind(2, key.folded).Bind(3, FoldValueName(name));
  if (!remove.Run()) return -1;
  // sqlite3_changes tells about the latest finished change on the connection, so it is read right
  // after the DELETE.
  return sqlite3_changes(db) > 0 ? 1 : 0;
}

// Deletes the key, the keys below it and the values of them all. Finding nothing to delete is also
// success; a caller that minds asks KeyExists first.
bool StoreDeleteTree(sqlite3* db, RegistryRoot root, const KeyPath& key) {
  const auto [low, high] = DescendantRange(key);
  const char* kSqls[] = {
      "DELETE FROM registry_values WHERE root = ?1 AND (key_folded = ?2 OR (key_folded >= ?3 AND key_folded < ?4));",
      "DELETE FROM registry_keys WHERE root = ?1 AND (folded = ?2 OR (folded >= ?3 AND folded < ?4));",
  };
  // Both statements use the same four parameters. They belong in one transaction, or a failure
  // between them would leave keys that have lost their values.
  for (const char* sql : kSqls) {
    Statement remove(db, sql);
    remove.Bind(1, static_cast<int64_t>(root)).Bind(2, key.folded).Bind(3, low).Bind(4, high);
    if (!remove.Run()) return false;
  }
  return true;
}

}  // namespace

// ---- Public calls -------------------------------------------------------------

std::string DefaultRegistryPath() {
  constexpr std::string_view kFile = "/qvengine/registry.sqlite";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A path that is not absolute is passed over, here and for HOME, so the store's place does not
  // depend on the working directory. With HOME=/home/u and no XDG_CONFIG_HOME the result is
  // /home/u/.config/qvengine/registry.sqlite.
  if (config != nullptr && config[0] == '/') return std::string(config) + std::string(kFile);
  std::string home;
  if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
    home = value;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  // An empty answer means there is no place for a store, which OpenStore reports.
  if (home.empty() || home.front() != '/') return {};
  return home + "/.config" + std::string(kFile);
}

// Matches with case, and only when a "\" follows the name: a bare root answers false and leaves
// both outputs untouched. `*sub_key` is a view into `path`.
bool SplitRootPrefix(std::string_view path, RegistryRoot* root, std::string_view* sub_key) {
  for (size_t i = 0; i < kRootNames.size(); ++i) {
    const std::string_view name = kRootNames[i];
    if (path.size() > name.size() && path.substr(0, name.size()) == name && path[name.size()] == '\\') {
      *root = static_cast<RegistryRoot>(i);
      *sub_key = path.substr(name.size() + 1);
      return true;
    }
  }
  return false;
}

std::string_view RootName(RegistryRoot root) {
  const size_t index = static_cast<size_t>(root);
  // A number past the last root gives an empty name, which the import parser uses to end its
  // search.
  return index < kRootNames.size() ? kRootNames[index] : std::string_view();
}

int ReadRegistryValue(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                      std::string_view value_name, RegistryValue* value, std::string* error) {
  const std::optional<KeyPath> key = NormalizeKeyPath(sub_key);
  // The comma sets the reason and then returns -1, a form used throughout the public calls.
  if (!key) return SetError(error, "the key path is not a valid path"), -1;
  Database db = OpenStore(where, OpenMode::kExisting, error);
  if (!db) return -1;
  // Asked separately so that a missing key and a missing value give different reasons; the return
  // value is -1 for both.
  if (!KeyExists(db.get(), root, *key)) return SetError(error, "no such key"), -1;
  Statement query(db.get(),
                  "SELECT type, data FROM registry_values WHERE root = ?1 AND key_folded = ?2 AND name_folded = ?3;");
  query.Bind(1, static_cast<int64_t>(root)).Bind(2, key->folded).Bind(3, FoldValueName(value_name));
  if (query.Step() != SQLITE_ROW) return SetError(error, "no such value"), -1;
  // `*value` is written only here, so a failed read leaves it as the caller had it.
  value->type = static_cast<ValueType>(query.Int(0));
  value->data = query.Bytes(1);
  return 0;
}

int WriteRegistryValue(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                       std::string_view value_name, const RegistryValue& value, std::string* error) {
  const std::optional<KeyPath> key = NormalizeKeyPath(sub_key);
  if (!key) return SetError(error, "the key path is not a valid path"), -1;
  // The name and data are checked before the store is opened, so a refused write does not create
  // the file.
  if (UpToNul(value_name).size() > kMaxValueNameBytes) return SetError(error, "the value name is too long"), -1;
  if (value.data.size() > kMaxValueDataBytes) return SetError(error, "the value is too large"), -1;
  Database db = OpenStore(where, OpenMode::kCreate, error);
  if (!db) return -1;
  WriteTransaction transaction(db.get());
  if (!transaction.open() || !StoreSetValue(db.get(), root, *key, value_name, value) || !transaction.Commit()) {
    return SetError(error, std::string("the registry cannot be written: ") + sqlite3_errmsg(db.get())), -1;
  }
  return 0;
}

namespace {

// Runs `change` (0 or -1) on an existing store inside one write
// transaction, committed whatever `change` answers (a change that fails
// halfway leaves what it did, as the original's separate calls do).
template <typename Change>
int ChangeExistingStore(const RegistryLocation& where, std::string_view sub_key, std::string* error, Change change) {
  const std::optional<KeyPath> key = NormalizeKeyPath(sub_key);
  if (!key) return SetError(error, "the key path is not a valid path"), -1;
  Database db = OpenStore(where, OpenMode::kExisting, error);
  if (!db) return -1;
  WriteTransaction transaction(db.get());
  if (!transaction.open()) return SetError(error, sqlite3_errmsg(db.get())), -1;
  // The reason for a failed `change` is set by `change` itself. It gets the checked key and the
  // locked connection, so its tests and its deletions see the same state.
  const int result = change(db.get(), *key);
  if (!transaction.Commit()) return SetError(error, sqlite3_errmsg(db.get())), -1;
  return result;
}

// Tells a missing key, a missing value and a failed statement apart by the reason; each of them
// answers -1.
int DeleteValueIn(sqlite3* db, RegistryRoot root, const KeyPath& key, std::string_view name, std::string* error) {
  if (!KeyExists(db, root, key)) return SetError(error, "no such key"), -1;
  const int deleted = StoreDeleteValue(db, root, key, name);
  if (deleted <= 0) return SetError(error, deleted == 0 ? "no such value" : sqlite3_errmsg(db)), -1;
  return 0;
}

int DeleteKeyIn(sqlite3* db, RegistryRoot root, const KeyPath& key, std::string* error) {
  if (key.folded.empty()) return SetError(error, "a root cannot be deleted"), -1;
  if (!KeyExists(db, root, key)) return SetError(error, "no such key"), -1;
  // Only sub-keys stop the deletion. Values do not, and go with the key. After this test
  // StoreDeleteTree has just the one key to remove.
  if (HasSubKeys(db, root, key)) return SetError(error, "the key has sub-keys"), -1;
  if (!StoreDeleteTree(db, root, key)) return SetError(error, sqlite3_errmsg(db)), -1;
  return 0;
}

}  // namespace

int DeleteRegistryValue(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                        std::string_view value_name, std::string* error) {
  return ChangeExistingStore(where, sub_key, error, [&](sqlite3* db, const KeyPath& key) {
    return DeleteValueIn(db, root, key, value_name, error);
  });
}

int DeleteRegistryKey(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                      std::string* error) {
  return ChangeExistingStore(where, sub_key, error,
                             [&](sqlite3* db, const KeyPath& key) { return DeleteKeyIn(db, root, key, error); });
}

int DeleteRegistryValueThenKey(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                               std::string_view value_name, std::string* error) {
  return ChangeExistingStore(where, sub_key, error, [&](sqlite3* db, const KeyPath& key) {
    // When the value is missing the key is not tried. When the value goes but the key has
    // sub-keys, the answer is -1 and the value stays deleted, because ChangeExistingStore commits
    // either way.
    if (DeleteValueIn(db, root, key, value_name, error) != 0) return -1;
    return DeleteKeyIn(db, root, key, error);
  });
}

ImportResult ImportRegistryValues(const RegistryLocation& where, std::string_view text) {
  ImportResult result;
  if (text.size() > kMaxImportBytes) {
    result.status = -1;
    result.error = "the registry file is larger than 16 MiB";
    return result;
  }
  // Parse everything first: a bad line changes nothing.
  std::vector<ImportStep> steps;
  // The parser has filled in the line and the reason. As the store is not open yet, bad text does
  // not create one either.
  if (!ParseRegistryExport(text, &steps, &result)) {
    result.status = -1;
    return result;
  }
  Database db = OpenStore(where, OpenMode::kCreate, &result.error);
  if (!db) {
    result.status = -1;
    return result;
  }
  WriteTransaction transaction(db.get());
  bool applied = transaction.open();
  for (size_t i = 0; applied && i < steps.size(); ++i) {
    const ImportStep& step = steps[i];
    // The steps run in the order of the text, so a key that is deleted and then made again ends up
    // holding only the values that come after.
    switch (step.kind) {
      case ImportStep::Kind::kMakeKey: applied = StoreMakeKey(db.get(), step.root, step.key); break;
      case ImportStep::Kind::kDeleteTree: applied = StoreDeleteTree(db.get(), step.root, step.key); break;
      case ImportStep::Kind::kSetValue:
        applied = StoreSetValue(db.get(), step.root, step.key, step.name, step.value);
        break;
      case ImportStep::Kind::kDeleteValue:
        // Deleting a value that is not there (0) counts as done; only a failed statement (-1)
        // stops the import.
        applied = StoreDeleteValue(db.get(), step.root, step.key, step.name) >= 0;
        break;
    }
    if (!applied) result.bad_line = step.line;
  }
  if (!applied || !transaction.Commit()) {
    result.status = -1;
    // Nothing was kept, so the count from the parser is taken back. Without a commit, the
    // transaction's destructor undoes the steps already applied.
    result.values = 0;
    result.error = std::string("the registry cannot be written: ") + sqlite3_errmsg(db.get());
    return result;
  }
  return result;
}

}  // namespace qv::registry
