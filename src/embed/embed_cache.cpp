#include "embed/embed_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "base/text.h"

namespace velmora {
namespace {

constexpr size_t kMaxLength = 0xFFFF;

uint16_t read_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

float read_f32(const unsigned char* p) {
  uint32_t bits = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void put_u16(std::string& out, size_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_f32(std::string& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// One decoded record, its texts and vector still raw.
struct RawRecord {
  std::string_view model;
  std::string_view phrase;
  const unsigned char* vector = nullptr;
  size_t count = 0;
};

// Model identifiers are "{style}:{model}:{size}": a short style, a size of
// at most ten digits. The cap on the whole length keeps the search for the
// next record after damage cheap; real identifiers are far shorter.
constexpr size_t kMaxModelId = 512;

bool plausible_model_id(std::string_view s) {
  if (s.size() < 4 || s.size() > kMaxModelId || has_control_byte(s)) return false;
  const size_t first = s.find(':'), last = s.rfind(':');
  if (first == 0 || first == std::string_view::npos || first == last || last + 1 == s.size() ||
      s.size() - last > 11)
    return false;
  for (char c : s.substr(last + 1))
    if (c < '0' || c > '9') return false;
  return true;
}

bool plausible_phrase(std::string_view s) { return !s.empty() && !has_control_byte(s); }

enum class Fit { Whole, Torn, Bad };

struct Parsed {
  Fit fit = Fit::Bad;
  RawRecord record;
  size_t vector_begin = 0;
  size_t end = 0;
};

// Reads the record at `pos` (< bytes.size()). Torn: every field that is
// there reads, and one runs past the end of the file; the bytes of a text
// cut short must then be free of control bytes as far as they go.
Parsed read_record(std::string_view bytes, size_t pos) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t at = pos;
  Parsed p;
  auto text = [&](std::string_view& field, bool (*plausible)(std::string_view)) -> std::optional<Fit> {
    if (size - at < 2) return Fit::Torn;
    const size_t len = read_u16(data + at);
    at += 2;
    if (len == 0) return Fit::Bad;
    if (size - at < len) return has_control_byte(bytes.substr(at)) ? Fit::Bad : Fit::Torn;
    field = bytes.substr(at, len);
    at += len;
    return plausible(field) ? std::nullopt : std::optional<Fit>(Fit::Bad);
  };
  if (auto fit = text(p.record.model, plausible_model_id)) return p.fit = *fit, p;
  if (auto fit = text(p.record.phrase, plausible_phrase)) return p.fit = *fit, p;
  if (size - at < 2) return p.fit = Fit::Torn, p;
  p.record.count = read_u16(data + at);
  at += 2;
  p.vector_begin = at;
  if ((size - at) / 4 < p.record.count) return p.fit = Fit::Torn, p;
  p.record.vector = data + at;
  p.end = at + 4 * p.record.count;
  p.fit = Fit::Whole;
  return p;
}

bool all_finite_vector(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

bool all_finite(const RawRecord& r) {
  for (size_t i = 0; i < r.count; ++i)
    if (!std::isfinite(read_f32(r.vector + 4 * i))) return false;
  return true;
}

Error os_error(int e) { return Error{os_error_text(e), {}}; }

bool is_dir(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p, reporting the error of the folder that could not be made (a file
// in the way gives "File exists").
int make_folders(const std::filesystem::path& p) {
  if (p.empty() || ::mkdir(p.c_str(), 0777) == 0) return 0;
  int e = errno;
  if (e != ENOENT) return is_dir(p) ? 0 : e;
  if (!p.has_parent_path() || p.parent_path() == p) return e;
  if (int parent = make_folders(p.parent_path())) return parent;
  if (::mkdir(p.c_str(), 0777) == 0) return 0;
  e = errno;
  return is_dir(p) ? 0 : e;
}

bool write_all(int fd, std::string_view buf) {
  while (!buf.empty()) {
    ssize_t n = ::write(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buf.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

size_t EmbeddingCache::KeyHash::operator()(const KeyView& k) const {
  size_t h = std::hash<std::string_view>{}(k.first);
  return h ^ (std::hash<std::string_view>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::optional<std::string> encode_cache_record(std::string_view model_id, std::string_view phrase,
                                               const std::vector<float>& vector) {
  if (model_id.size() > kMaxLength || phrase.size() > kMaxLength || vector.size() > kMaxLength) return std::nullopt;
  std::string out;
  out.reserve(6 + model_id.size() + phrase.size() + 4 * vector.size());
  put_u16(out, model_id.size());
  out.append(model_id);
  put_u16(out, phrase.size());
  out.append(phrase);
  put_u16(out, vector.size());
  for (float f : vector) put_f32(out, f);
  return out;
}

std::filesystem::path EmbeddingCache::default_path() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME")) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME")) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    base = ".cache";
  }
  return base / "velmora" / "embeddings.bin";
}

namespace {

// Whether the record at `kept`, followed by damage, looks cut short by it:
// the next record that reads, at `next`, is of the same model and holds a
// vector of another length.
bool shortened(std::string_view bytes, size_t kept, size_t next) {
  const Parsed a = read_record(bytes, kept), b = read_record(bytes, next);
  return a.record.model == b.record.model && a.record.count != b.record.count;
}

}  // namespace

CacheScan scan_cache_bytes(std::string_view bytes) {
  CacheScan scan;
  std::vector<size_t> vector_begins;  // of the records kept, for the search after damage
  bool damaged = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const Parsed p = read_record(bytes, pos);
    if (p.fit == Fit::Whole) {
      scan.records.emplace_back(pos, p.end);
      vector_begins.push_back(p.vector_begin);
      pos = p.end;
      continue;
    }
    if (pos == 0) {
      scan.shape = CacheShape::Foreign;
      return scan;
    }
    // The next record that reads: from inside the vector of the last one
    // kept on, in case its own length was what broke (one found inside it
    // means that length was wrong, and the record goes).
    size_t next = vector_begins.empty() ? pos + 1 : vector_begins.back();
    while (next < bytes.size() && (next == pos || read_record(bytes, next).fit != Fit::Whole)) ++next;
    // A tail is torn only when it is the start of one record and nothing
    // after it reads: a length grown by damage also runs past the end, but
    // the records it swallowed still read.
    if (p.fit == Fit::Torn && !damaged && next >= bytes.size()) {
      scan.shape = CacheShape::TornTail;
      scan.whole_end = pos;
      return scan;
    }
    damaged = true;
    if (next >= bytes.size()) break;
    if (!scan.records.empty() && (next < pos || shortened(bytes, scan.records.back().first, next))) {
      scan.records.pop_back();
      vector_begins.pop_back();
    }
    pos = next;
  }
  scan.shape = damaged ? CacheShape::Damaged : CacheShape::Whole;
  scan.whole_end = damaged ? 0 : pos;
  return scan;
}

namespace {

std::string shown(const std::filesystem::path& p) { return escape_controls(path_text(p)); }

// A name next to `path` that nothing holds yet.
std::filesystem::path aside_name(const std::filesystem::path& path) {
  const std::string base = path.native() + ".damaged-" + std::to_string(::time(nullptr)) + "-" +
                           std::to_string(::getpid());
  std::filesystem::path candidate = base;
  struct stat st {};
  for (int n = 1; ::lstat(candidate.c_str(), &st) == 0; ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// Writes `content` to a new file next to `path` and renames it over `path`,
// keeping the old file under `aside` (a hard link where the file system has
// them, else a rename just before). Returns the errno of the first failure.
int replace_keeping_aside(const std::filesystem::path& path, const std::filesystem::path& aside,
                          std::string_view content) {
  const std::filesystem::path temp = path.native() + ".new-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int e = 0;
  if (!write_all(fd, content) || ::fsync(fd) != 0) e = errno;
  ::close(fd);
  if (e == 0 && ::link(path.c_str(), aside.c_str()) != 0 && ::rename(path.c_str(), aside.c_str()) != 0) e = errno;
  if (e == 0 && ::rename(temp.c_str(), path.c_str()) != 0) e = errno;
  if (e != 0) ::unlink(temp.c_str());
  return e;
}

}  // namespace

EmbeddingCache EmbeddingCache::load(const std::filesystem::path& path) {
  EmbeddingCache cache;
  cache.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      cache.warn_and_stop("cannot be looked at (" + os_error_text(errno) + "); running without the cache");
    return cache;
  }
  if (!S_ISREG(st.st_mode)) {
    cache.warn_and_stop("not a regular file; running without the cache");
    return cache;
  }
  Result<std::string> bytes = read_file_bytes(path);
  if (!bytes.is_ok()) {
    const std::string cause = bytes.error.causes.empty() ? "unreadable" : bytes.error.causes.back();
    cache.warn_and_stop("cannot be read (" + cause + "); running without the cache");
    return cache;
  }
  const std::string& data = *bytes.value;
  const CacheScan scan = scan_cache_bytes(data);
  if (scan.shape == CacheShape::Foreign) {
    cache.warn_and_stop("not an embedding cache (its first record does not read); left untouched, running "
                        "without the cache");
    return cache;
  }
  std::string kept;  // the readable records, for a damaged file's replacement
  size_t loaded = 0;
  for (auto [begin, end] : scan.records) {
    const RawRecord r = read_record(data, begin).record;
    if (!all_finite(r)) continue;
    auto vec = std::make_shared<std::vector<float>>(r.count);
    for (size_t i = 0; i < r.count; ++i) (*vec)[i] = read_f32(r.vector + 4 * i);
    cache.entries.insert_or_assign(Key{lossy_utf8(r.model), lossy_utf8(r.phrase)}, std::move(vec));
    if (scan.shape == CacheShape::Damaged) kept.append(data, begin, end - begin);
    ++loaded;
  }
  if (scan.shape != CacheShape::Damaged) {
    cache.file_size = data.size();
    cache.whole_end = scan.whole_end;
    return cache;
  }
  const std::filesystem::path aside = aside_name(path);
  if (int e = replace_keeping_aside(path, aside, kept)) {
    cache.warn_and_stop("damaged, and it cannot be repaired (" + os_error_text(e) + "); left untouched, running with the " +
                        std::to_string(loaded) + " records that read");
    return cache;
  }
  cache.file_size = cache.whole_end = kept.size();
  cache.warnings.push_back("embedding cache " + shown(path) + ": damaged; moved to " + shown(aside) + ", the " +
                           std::to_string(loaded) + " records that read are kept");
  return cache;
}

void EmbeddingCache::warn_and_stop(const std::string& what) {
  warnings.push_back("embedding cache " + shown(path) + ": " + what);
  writable = false;
}

Embedding EmbeddingCache::get(std::string_view model_id, std::string_view phrase) const {
  auto it = entries.find(KeyView(model_id, phrase));
  return it == entries.end() ? nullptr : it->second;
}

Embedding EmbeddingCache::insert(std::string model_id, std::string phrase, std::vector<float> vector) {
  Embedding shared = std::make_shared<const std::vector<float>>(std::move(vector));
  Key key{std::move(model_id), std::move(phrase)};
  pending.push_back(key);
  entries.insert_or_assign(std::move(key), shared);
  return shared;
}

std::optional<Error> EmbeddingCache::flush() {
  std::vector<Key> keys = std::move(pending);
  pending.clear();
  if (!writable) return std::nullopt;
  std::string buffer;
  for (const auto& key : keys) {
    // Only what a later load reads back is written; the rest stays in memory.
    if (!plausible_model_id(key.first) || !plausible_phrase(key.second) || !all_finite_vector(*entries.at(key)))
      continue;
    if (auto record = encode_cache_record(key.first, key.second, *entries.at(key))) buffer += *record;
  }
  if (buffer.empty()) return std::nullopt;

  if (int e = make_folders(path.parent_path())) return os_error(e);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return os_error(errno);
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });

  struct stat st {};
  if (fstat(fd, &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file", {}};
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size != file_size) {
    // Someone else wrote since we last looked: find the end of the last whole
    // record again. Anything but whole records and a torn tail is left alone.
    Result<std::string> bytes = read_file_bytes(path);
    if (!bytes.is_ok()) return Error{bytes.error.causes.empty() ? "unreadable" : bytes.error.causes.back(), {}};
    const CacheScan scan = scan_cache_bytes(*bytes.value);
    if (scan.shape != CacheShape::Whole && scan.shape != CacheShape::TornTail)
      return Error{"changed by another run and no longer reads as a cache; not written", {}};
    whole_end = scan.whole_end;
  }
  if (whole_end < size && ftruncate(fd, static_cast<off_t>(whole_end)) != 0) {
    file_size = ~uint64_t{0};
    return os_error(errno);
  }
  if (!write_all(fd, buffer)) {
    int e = errno;
    file_size = ~uint64_t{0};  // a partial write: look again next time
    return os_error(e);
  }
  file_size = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : ~uint64_t{0};
  whole_end = file_size;
  return std::nullopt;
}

}  // namespace velmora
