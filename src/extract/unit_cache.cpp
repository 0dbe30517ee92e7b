/*
 * Caches extracted units in one LMDB file, keyed two ways. The files table maps a hash of a file's
 * absolute path to its stat fields, its last check time, a record key and the path; the records
 * table maps a record key (format hash, language, 128-bit content hash) to encoded units; the used
 * table holds each record's last-use stamp. cached_file_units tries the stat shortcut, then the
 * content hash, then extraction. New entries and stamps are queued under queue_mu and written in
 * one transaction by flush_unit_cache, which evicts least-recently-used records once the store
 * passes its cap. Failures are noted once in `problem` and turn writing off instead of stopping
 * the run.
 */
#include "extract/unit_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <lmdb.h>
#include <tree_sitter/api.h>
#include <xxhash.h>

#include "base/text.h"
#include "extract/extract.h"
#include "extract/grammar.h"
#include "extract/unit_record.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Hashed into unit_format, so changing it changes every record key and old records are no longer
// matched.
constexpr std::string_view kRecordVersion = "velmora unit record 2";
constexpr size_t kFlushBytes = size_t{64} << 20;  // queued bytes that trigger a write mid-run
// On a hit, use stamps older than this are refreshed; fresher ones cause no write.
constexpr int64_t kTouchAfterNs = int64_t{86400} * 1'000'000'000;  // a day

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

template <class T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}

template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// What the file table remembers of one path.
struct FileStat {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t ino = 0;
  uint64_t dev = 0;
  // All five fields must match; the inode and device also catch a file replaced by another with
  // the same size and times.
  bool same(const FileStat& o) const {
    return size == o.size && mtime_ns == o.mtime_ns && ctime_ns == o.ctime_ns && ino == o.ino && dev == o.dev;
  }
};
// A file value is laid out as size at 0, mtime at 8, ctime at 16, inode at 24, device at 32, check
// time at 40, the 25-byte record key at 48, and the path from 73 on.
constexpr size_t kStatBytes = 5 * 8;
constexpr size_t kKeyBytes = 8 + 1 + 16;  // format, language, content hash

FileStat stat_of(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_size), int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
          int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec, static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_dev)};
}

// Equal bytes under the same format and language give the same key, so copied or renamed files
// share one record.
std::string record_key(uint64_t format, Lang lang, std::string_view bytes) {
  XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  std::string k;
  put(k, format);
  put(k, static_cast<uint8_t>(lang));
  put(k, h.low64);
  put(k, h.high64);
  return k;
}

// The full path is stored in the value too and compared on lookup, so two paths with one hash
// never share an entry.
std::string file_key(const std::string& abs) {
  XXH128_hash_t h = XXH3_128bits(abs.data(), abs.size());
  std::string k;
  put(k, h.low64);
  put(k, h.high64);
  return k;
}

// size, mtime, ctime, inode, device, checked, record key, path
std::string file_value(const FileStat& s, int64_t checked, const std::string& key, const std::string& abs) {
  std::string v;
  put(v, s.size);
  put(v, s.mtime_ns);
  put(v, s.ctime_ns);
  put(v, s.ino);
  put(v, s.dev);
  put(v, checked);
  v += key;
  v += abs;
  return v;
}

MDB_val val(std::string_view s) { return MDB_val{s.size(), const_cast<char*>(s.data())}; }
std::string_view view(const MDB_val& v) { return {static_cast<const char*>(v.mv_data), v.mv_size}; }

std::string lmdb_text(int rc) { return mdb_strerror(rc); }

}  // namespace

// writable goes false when the store opened read-only or a flush failed; after that, queued
// entries are dropped without being written.
struct UnitCache {
  MDB_env* env = nullptr;
  MDB_dbi files = 0, records = 0, used = 0;
  CacheSettings settings;
  bool writable = true;

  std::mutex queue_mu;  // guards the queues and `problem`
  std::vector<std::pair<std::string, std::string>> queued_files, queued_records;
  std::vector<std::string> touched;  // record keys used again after a long time
  size_t queued_bytes = 0;
  std::string problem;

  std::mutex write_mu;  // one flush at a time
};

namespace {

void note(UnitCache& c, std::string what) {
  std::lock_guard lock(c.queue_mu);
  if (c.problem.empty()) c.problem = std::move(what);
}

// A read transaction for one lookup, aborted when it goes out of scope.
struct ReadTxn {
  MDB_txn* txn = nullptr;
  explicit ReadTxn(UnitCache& c) {
    if (mdb_txn_begin(c.env, nullptr, MDB_RDONLY, &txn) != MDB_SUCCESS) txn = nullptr;
  }
  ~ReadTxn() { end(); }
  // Callers end the snapshot early before queueing, because queueing can trigger a flush that
  // starts a write transaction.
  void end() {
    if (txn) mdb_txn_abort(txn);
    txn = nullptr;
  }
};

// Reads a value; false when absent, noting any other failure.
bool lookup(UnitCache& c, MDB_txn* txn, MDB_dbi dbi, std::string_view key, MDB_val& out) {
  MDB_val k = val(key);
  int rc = mdb_get(txn, dbi, &k, &out);
  if (rc == MDB_SUCCESS) return true;
  if (rc != MDB_NOTFOUND) note(c, "unit cache unreadable: " + lmdb_text(rc));
  return false;
}

uint64_t table_bytes(MDB_txn* txn, MDB_dbi dbi) {
  MDB_stat st{};
  if (mdb_stat(txn, dbi, &st) != MDB_SUCCESS) return 0;
  return (st.ms_branch_pages + st.ms_leaf_pages + st.ms_overflow_pages) * uint64_t{st.ms_psize};
}

uint64_t store_bytes(UnitCache& c, MDB_txn* txn) {
  return table_bytes(txn, c.files) + table_bytes(txn, c.records) + table_bytes(txn, c.used);
}

// Drops the least recently used records until the tables fit in `target`
// bytes, then the file entries whose record is gone.
int evict(UnitCache& c, MDB_txn* txn, uint64_t target) {
  std::vector<std::pair<int64_t, std::string>> by_age;
  MDB_cursor* cur = nullptr;
  int rc = mdb_cursor_open(txn, c.used, &cur);
  if (rc != MDB_SUCCESS) return rc;
  MDB_val k, v;
  // Only stamps of exactly 8 bytes are collected, and sorting the (stamp, key) pairs puts the
  // oldest first.
  for (rc = mdb_cursor_get(cur, &k, &v, MDB_FIRST); rc == MDB_SUCCESS; rc = mdb_cursor_get(cur, &k, &v, MDB_NEXT))
    if (v.mv_size == 8) by_age.emplace_back(get<int64_t>(static_cast<const char*>(v.mv_data)), std::string(view(k)));
  mdb_cursor_close(cur);
  std::sort(by_age.begin(), by_age.end());
  for (const auto& [when, key] : by_age) {
    // The size is measured again after each deletion, so deleting stops as soon as the tables fit.
    if (store_bytes(c, txn) <= target) break;
    MDB_val kk = val(key);
    for (MDB_dbi dbi : {c.records, c.used}) {
      rc = mdb_del(txn, dbi, &kk, nullptr);
      if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) return rc;
    }
  }
  rc = mdb_cursor_open(txn, c.files, &cur);
  if (rc != MDB_SUCCESS) return rc;
  for (rc = mdb_cursor_get(cur, &k, &v, MDB_FIRST); rc == MDB_SUCCESS; rc = mdb_cursor_get(cur, &k, &v, MDB_NEXT)) {
    // The record key sits after the five stat fields and the 8-byte check time; an entry too short
    // to hold it, or whose record is gone, is dropped.
    MDB_val rk{kKeyBytes, static_cast<char*>(v.mv_data) + kStatBytes + 8}, rv;
    bool orphan = v.mv_size < kStatBytes + 8 + kKeyBytes || mdb_get(txn, c.records, &rk, &rv) == MDB_NOTFOUND;
    if (orphan && (rc = mdb_cursor_del(cur, 0)) != MDB_SUCCESS) break;
  }
  mdb_cursor_close(cur);
  return rc == MDB_NOTFOUND ? MDB_SUCCESS : rc;
}

// One write transaction with every queued entry; eviction when past the cap.
int write_queued(UnitCache& c, const std::vector<std::pair<std::string, std::string>>& files,
                 const std::vector<std::pair<std::string, std::string>>& records,
                 const std::vector<std::string>& touched, bool evict_first) {
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(c.env, nullptr, 0, &txn);
  if (rc != MDB_SUCCESS) return rc;
  // Eviction aims at three quarters of the cap, or at half of that when it runs first after a full
  // map: with a 1 GiB cap, that is 768 MiB or 384 MiB.
  const uint64_t target = c.settings.max_bytes / 4 * 3;
  if (evict_first) rc = evict(c, txn, target / 2);
  std::string stamp;
  // One stamp serves the whole batch; it is stored in used for each new record and each touched
  // key.
  put(stamp, now_ns());
  MDB_val sv = val(stamp);
  for (const auto& [k, v] : records) {
    if (rc != MDB_SUCCESS) break;
    MDB_val kk = val(k), vv = val(v);
    rc = mdb_put(txn, c.records, &kk, &vv, 0);
    if (rc == MDB_SUCCESS) rc = mdb_put(txn, c.used, &kk, &sv, 0);
  }
  for (const std::string& k : touched) {
    if (rc != MDB_SUCCESS) break;
    MDB_val kk = val(k);
    rc = mdb_put(txn, c.used, &kk, &sv, 0);
  }
  for (const auto& [k, v] : files) {
    if (rc != MDB_SUCCESS) break;
    MDB_val kk = val(k), vv = val(v);
    rc = mdb_put(txn, c.files, &kk, &vv, 0);
  }
  // Evicting down to three quarters rather than to the cap itself leaves headroom below the cap.
  if (rc == MDB_SUCCESS && store_bytes(c, txn) > c.settings.max_bytes) rc = evict(c, txn, target);
  if (rc != MDB_SUCCESS) {
    mdb_txn_abort(txn);
    return rc;
  }
  return mdb_txn_commit(txn);
}

// An empty fkey adds no file entry, an empty record adds no record, and touch queues rkey for a
// new use stamp; the key is copied for the record because touch may move it afterward.
void queue(UnitCache& c, std::string fkey, std::string fvalue, std::string rkey, std::string record, bool touch) {
  bool full;
  {
    std::lock_guard lock(c.queue_mu);
    if (!c.writable) return;
    c.queued_bytes += fkey.size() + fvalue.size() + rkey.size() + record.size();
    if (!fkey.empty()) c.queued_files.emplace_back(std::move(fkey), std::move(fvalue));
    if (!record.empty()) c.queued_records.emplace_back(rkey, std::move(record));
    if (touch) c.touched.push_back(std::move(rkey));
    full = c.queued_bytes >= kFlushBytes;
  }
  if (full) flush_unit_cache(c);
}

// The units of a record, or false when it is missing or does not decode.
bool from_record(UnitCache& c, MDB_txn* txn, std::string_view rkey, Lang lang, std::string_view display,
                 std::vector<Unit>& out, bool& stale) {
  MDB_val rv;
  if (!lookup(c, txn, c.records, rkey, rv)) return false;
  if (!decode_units(view(rv), lang_format(c.settings.format, lang), display, lang, out)) {
    note(c, "unit cache held a damaged record; it is replaced");
    return false;
  }
  MDB_val uv;
  // The record is stale when it has no valid 8-byte use stamp or the stamp is more than a day old.
  stale = !lookup(c, txn, c.used, rkey, uv) || uv.mv_size != 8 ||
          get<int64_t>(static_cast<const char*>(uv.mv_data)) < now_ns() - kTouchAfterNs;
  return true;
}

FileUnits plain_units(const fs::path& path, Lang lang, const std::string& display) {
  auto bytes = read_file_bytes(path);
  if (!bytes.is_ok()) return {{}, SkipReason::Unreadable};
  return units_of_bytes(display, lang, *bytes.value);
}

int open_env(UnitCache& c, const fs::path& file, unsigned flags) {
  int rc = mdb_env_create(&c.env);
  if (rc != MDB_SUCCESS) return rc;
  mdb_env_set_maxdbs(c.env, 4);
  mdb_env_set_maxreaders(c.env, 1024);
  // The map is twice the cap and at least 64 MiB, so eviction can keep the store under the cap
  // before the map fills; a 1 GiB cap maps 2 GiB.
  mdb_env_set_mapsize(c.env, std::max<uint64_t>(c.settings.max_bytes * 2, uint64_t{64} << 20));
  rc = mdb_env_open(c.env, file.c_str(), flags | MDB_NOSUBDIR | MDB_NOTLS | MDB_NORDAHEAD | MDB_NOMETASYNC, 0644);
  if (rc != MDB_SUCCESS) {
    mdb_env_close(c.env);
    c.env = nullptr;
  }
  return rc;
}

int open_tables(UnitCache& c) {
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(c.env, nullptr, c.writable ? 0 : MDB_RDONLY, &txn);
  if (rc != MDB_SUCCESS) return rc;
  unsigned create = c.writable ? MDB_CREATE : 0;
  if ((rc = mdb_dbi_open(txn, "files", create, &c.files)) != MDB_SUCCESS ||
      (rc = mdb_dbi_open(txn, "records", create, &c.records)) != MDB_SUCCESS ||
      (rc = mdb_dbi_open(txn, "used", create, &c.used)) != MDB_SUCCESS) {
    mdb_txn_abort(txn);
    return rc;
  }
  return mdb_txn_commit(txn);
}

}  // namespace

namespace {

void hash_grammar(XXH3_state_t* st, Lang lang) {
  const TSLanguage* l = language_of(lang);
  uint32_t head[2] = {ts_language_abi_version(l), ts_language_symbol_count(l)};
  XXH3_64bits_update(st, head, sizeof head);
  // Each symbol name is hashed with its terminating NUL, so adjacent names cannot run together
  // into the same bytes.
  for (uint32_t s = 0; s < head[1]; ++s) {
    const char* name = ts_language_symbol_name(l, static_cast<TSSymbol>(s));
    if (name) XXH3_64bits_update(st, name, std::strlen(name) + 1);
  }
}

}  // namespace

uint64_t unit_format() {
  static const uint64_t format = [] {
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    XXH3_64bits_update(st, kRecordVersion.data(), kRecordVersion.size());
    for (Lang lang : {Lang::Python, Lang::TypeScript, Lang::Tsx}) hash_grammar(st, lang);
    uint64_t h = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    return h;
  }();
  return format;
}

uint64_t lang_format(uint64_t format, Lang lang) {
  // JavaScript gets its own value: its grammar hash is hashed with the common format as the seed.
  if (lang != Lang::JavaScript) return format;
  static const uint64_t grammar = [] {
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    hash_grammar(st, Lang::JavaScript);
    uint64_t h = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    return h;
  }();
  return XXH3_64bits_withSeed(&grammar, sizeof grammar, format);
}

fs::path default_cache_dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "velmora";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "velmora";
  return fs::path(".cache") / "velmora";
}

void UnitCacheClose::operator()(UnitCache* c) const {
  if (!c) return;
  flush_unit_cache(*c);
  if (c->env) mdb_env_close(c->env);
  delete c;
}

UnitCacheHandle open_unit_cache(const CacheSettings& settings, std::string& problem) {
  UnitCacheHandle c(new UnitCache);
  c->settings = settings;
  const std::string where = path_text(settings.dir);
  std::error_code ec;
  fs::create_directories(settings.dir, ec);
  if (ec) {
    problem = "unit cache not used: cannot create " + where + ": " + os_error_text(ec.value());
    return nullptr;
  }
  const fs::path file = settings.dir / "units.lmdb";
  int rc = open_env(*c, file, 0);
  if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED) {
    // Not a store this library can read: start a new one in its place.
    fs::remove(file, ec);
    fs::remove(fs::path(file.native() + "-lock"), ec);
    problem = "unit cache at " + where + " was unreadable (" + lmdb_text(rc) + "); started anew";
    rc = open_env(*c, file, 0);
  }
  // writable is cleared before the read-only open so that open_tables opens the tables without
  // creating them. If that open fails too, rc keeps the permission error and no handle is
  // returned.
  if (rc == EACCES || rc == EROFS || rc == EPERM) {
    c->writable = false;
    if (open_env(*c, file, MDB_RDONLY) == MDB_SUCCESS) {
      problem = "unit cache at " + where + " is read-only: new units are not stored";
      rc = MDB_SUCCESS;
    }
  }
  if (rc == MDB_SUCCESS) {
    int dead = 0;
    mdb_reader_check(c->env, &dead);
    rc = open_tables(*c);
  }
  if (rc != MDB_SUCCESS) {
    problem = "unit cache not used: cannot open " + path_text(file) + ": " + lmdb_text(rc);
    return nullptr;
  }
  return c;
}

// Makes three tries in order: the path's file entry when the stat is unchanged, then a record
// found by content hash, then a fresh extraction, whose result is queued.
FileUnits cached_file_units(UnitCache& c, const fs::path& path, Lang lang, const std::string& display) {
  // Taken before the stat and the read, so a write landing during them shows an mtime that is not
  // older than this check.
  const int64_t checked = now_ns();
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return plain_units(path, lang, display);
  const FileStat now = stat_of(st);
  std::error_code ec;
  fs::path abs_path = fs::absolute(path, ec);
  // Lexical normalisation makes a/./b and a/b share one key; when absolute() fails, the path is
  // used as given.
  const std::string abs = ec ? path.native() : abs_path.lexically_normal().native();
  const std::string fkey = file_key(abs);

  std::vector<Unit> out;
  bool stale = false;
  {
    ReadTxn r(c);
    MDB_val fv;
    // The value must have exactly the layout for this path's length; any other length skips the
    // shortcut.
    if (r.txn && lookup(c, r.txn, c.files, fkey, fv) && fv.mv_size == kStatBytes + 8 + kKeyBytes + abs.size()) {
      const char* p = static_cast<const char*>(fv.mv_data);
      FileStat was{get<uint64_t>(p), get<int64_t>(p + 8), get<int64_t>(p + 16), get<uint64_t>(p + 24),
                   get<uint64_t>(p + 32)};
      const int64_t was_checked = get<int64_t>(p + 40);
      std::string_view rkey(p + 48, kKeyBytes);
      // An mtime within kRacyWindowNs before the last check means an edit in the same clock tick
      // may have left the stat unchanged, so such an entry is not trusted and the content is
      // hashed.
      const bool racy = was.mtime_ns >= was_checked - kRacyWindowNs;
      // Besides the stat, the stored path must equal this one, and the record key must carry the
      // current format and this language.
      if (was.same(now) && !racy && std::string_view(p + 48 + kKeyBytes, abs.size()) == abs &&
          get<uint64_t>(rkey.data()) == lang_format(c.settings.format, lang) && rkey[8] == static_cast<char>(lang) &&
          from_record(c, r.txn, rkey, lang, display, out, stale)) {
        std::string key(rkey);
        r.end();
        if (stale) queue(c, {}, {}, std::move(key), {}, true);
        return {std::move(out), std::nullopt};
      }
    }
  }

  auto bytes = read_file_bytes(path);
  if (!bytes.is_ok()) return {{}, SkipReason::Unreadable};
  const std::string& text = *bytes.value;
  std::string rkey = record_key(lang_format(c.settings.format, lang), lang, text);
  std::string fvalue = file_value(now, checked, rkey, abs);
  {
    ReadTxn r(c);
    // The same bytes may already be stored under another path or an older stat; then only the file
    // entry is queued, with a touch when the record is stale.
    if (r.txn && from_record(c, r.txn, rkey, lang, display, out, stale)) {
      r.end();
      queue(c, fkey, std::move(fvalue), std::move(rkey), {}, stale);
      return {std::move(out), std::nullopt};
    }
  }
  FileUnits fresh = units_of_bytes(display, lang, text);
  // Skipped files are not stored, so they are tried again on the next run.
  if (!fresh.skipped)
    queue(c, fkey, std::move(fvalue), rkey, encode_units(fresh.units, lang_format(c.settings.format, lang)), false);
  return fresh;
}

void flush_unit_cache(UnitCache& c) {
  // write_mu lets only one flush run at a time; the queues are swapped out under queue_mu so other
  // threads can keep queueing while it writes.
  std::lock_guard write(c.write_mu);
  std::vector<std::pair<std::string, std::string>> files, records;
  std::vector<std::string> touched;
  {
    std::lock_guard lock(c.queue_mu);
    files.swap(c.queued_files);
    records.swap(c.queued_records);
    touched.swap(c.touched);
    c.queued_bytes = 0;
    if (!c.writable) return;
  }
  if (files.empty() && records.empty() && touched.empty()) return;
  int rc = write_queued(c, files, records, touched, false);
  // A full map is retried once, with eviction done before writing.
  if (rc == MDB_MAP_FULL) rc = write_queued(c, files, records, touched, true);
  if (rc != MDB_SUCCESS) {
    note(c, "unit cache not updated: " + lmdb_text(rc));
    std::lock_guard lock(c.queue_mu);
    c.writable = false;  // one failed write is enough: the run goes on without storing
  }
}

std::string unit_cache_problem(UnitCache& c) {
  std::lock_guard lock(c.queue_mu);
  return c.problem;
}

bool unit_cache_holds(UnitCache& c, Lang lang, std::string_view bytes) {
  ReadTxn r(c);
  MDB_val v;
  // Checks only that a record exists for these bytes; the record is not decoded.
  return r.txn && lookup(c, r.txn, c.records, record_key(lang_format(c.settings.format, lang), lang, bytes), v);
}

uint64_t unit_cache_bytes(UnitCache& c) {
  ReadTxn r(c);
  return r.txn ? store_bytes(c, r.txn) : 0;
}

}  // namespace velmora
