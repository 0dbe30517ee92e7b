#include "embed/embed_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Walks the whole records of `bytes`, calling `on_record` for each, and
// returns the offset just past the last one that fits.
template <class F>
size_t walk_records(std::string_view bytes, F&& on_record) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t pos = 0;
  for (;;) {
    RawRecord r;
    size_t at = pos;
    auto text = [&](std::string_view& field) {
      if (size - at < 2) return false;
      size_t len = read_u16(data + at);
      at += 2;
      if (size - at < len) return false;
      field = bytes.substr(at, len);
      at += len;
      return true;
    };
    if (!text(r.model) || !text(r.phrase) || size - at < 2) return pos;
    r.count = read_u16(data + at);
    at += 2;
    if ((size - at) / 4 < r.count) return pos;
    r.vector = data + at;
    at += 4 * r.count;
    on_record(r);
    pos = at;
  }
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

EmbeddingCache EmbeddingCache::load(const std::filesystem::path& path) {
  EmbeddingCache cache;
  cache.path = path;
  Result<std::string> bytes = read_file_bytes(path);
  if (!bytes.is_ok()) return cache;
  cache.file_size = bytes.value->size();
  cache.whole_end = walk_records(*bytes.value, [&](const RawRecord& r) {
    auto vec = std::make_shared<std::vector<float>>(r.count);
    for (size_t i = 0; i < r.count; ++i) (*vec)[i] = read_f32(r.vector + 4 * i);
    cache.entries.insert_or_assign(Key{lossy_utf8(r.model), lossy_utf8(r.phrase)}, std::move(vec));
  });
  return cache;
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
  std::string buffer;
  for (const auto& key : keys)
    if (auto record = encode_cache_record(key.first, key.second, *entries.at(key))) buffer += *record;
  if (buffer.empty()) return std::nullopt;

  if (int e = make_folders(path.parent_path())) return os_error(e);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });

  struct stat st {};
  if (fstat(fd, &st) != 0) return os_error(errno);
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size != file_size) {
    // Someone else wrote since we last looked: find the end of the last whole
    // record again; a file we cannot read is left as it is.
    Result<std::string> bytes = read_file_bytes(path);
    whole_end = bytes.is_ok() ? walk_records(*bytes.value, [](const RawRecord&) {}) : size;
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
