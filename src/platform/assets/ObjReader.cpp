#include "platform/assets/ObjReader.h"
#include "platform/core/Utf8Append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "platform/assets/NumberReader.h"
#include "platform/core/Utf8Append.h"

namespace quarvel {

namespace {

constexpr std::size_t kMinBlockBytes = std::size_t{1} << 20;
constexpr int kPosition = 0;
constexpr int kTexcoord = 1;
constexpr int kNormal = 2;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Exact powers of ten in double (up to 10^22; 10^15 is enough here).
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The common plain decimal ("-12.345678") with at most fifteen significant digits and fifteen
// decimals: mantissa and power of ten are exact doubles, so their quotient is the correctly
// rounded double. Rounding that to float is right unless the double lies within one of its own
// units of a point halfway between two floats; those, and every other form, are left to the
// strict number reader (false). Whatever it gives equals what that reader gives.
bool QuickFloat(std::string_view field, float& out) {
  const char* p = field.data();
  const char* const end = p + field.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  int significant = 0;
  int decimals = 0;
  bool point = false;
  bool digit = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      digit = true;
      if (point) ++decimals;
      if (mantissa == 0 && c == '0') continue;
      if (++significant > 15) return false;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit || decimals > 15) return false;
  const double quotient = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  if (quotient != 0.0) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &quotient, sizeof bits);
    // The 29 bits a float drops: 0x10000000 is the halfway point.
    const std::uint64_t dropped = bits & ((std::uint64_t{1} << 29) - 1);
    if (dropped + 1 >= 0x10000000u && dropped <= 0x10000001u) return false;
    if (quotient < 1e-30) return false;  // near the floats' smallest: the general reader
  }
  const float value = static_cast<float>(quotient);
  out = negative ? -value : value;
  return true;
}

struct LineError {
  std::size_t line = 0;  // 1-based within its block
  std::string message;
};

// Where positive indices must stay below, and where relative ones start, when both are known.
struct IndexLimits {
  std::int64_t base[3] = {0, 0, 0};
  std::int64_t total[3] = {0, 0, 0};
};

// The result of one block: its arrays with indices as the block saw them, and what the merge
// needs to place them.
struct Block {
  ObjData data;
  std::vector<std::size_t> relative;  // flat corner fields (corner * 3 + kind) resolved within the block
  std::int64_t maxIndex[3] = {-1, -1, -1};
  std::int64_t minRelative[3] = {0, 0, 0};
  bool hasColors = false;
  std::size_t lines = 0;
  std::optional<LineError> error;
};

class BlockParser {
 public:
  BlockParser(Block& block, const IndexLimits* limits) : block_(block), limits_(limits) {
    block_.data.groups.push_back(ObjGroup{});  // the faces that continue the previous block's group
  }

  // False stops the block at its first bad line.
  bool Line(const char* begin, const char* end) {
    ++block_.lines;
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    if (begin == end || *begin == '#') return true;
    const char* keyEnd = begin;
    while (keyEnd < end && !IsBlank(*keyEnd)) ++keyEnd;
    const std::string_view key(begin, static_cast<std::size_t>(keyEnd - begin));
    for (const char c : key) {
      if (static_cast<unsigned char>(c) < 0x20) return Fail("not OBJ text");
    }
    cursor_ = keyEnd;
    end_ = end;
    if (key == "v") return Vertex();
    if (key == "f") return Face();
    if (key == "vt") return Texcoord();
    if (key == "vn") return Normal();
    if (key == "o" || key == "g") return Name();
    return true;
  }

  void Finish() {
    ObjGroup& last = block_.data.groups.back();
    last.faceCount = block_.data.faceSizes.size() - last.firstFace;
  }

 private:
  bool Fail(std::string message) {
    block_.error = LineError{block_.lines, std::move(message)};
    return false;
  }

  // The next white-space separated field of the line, empty at its end.
  std::string_view Field() {
    while (cursor_ < end_ && IsBlank(*cursor_)) ++cursor_;
    const char* start = cursor_;
    while (cursor_ < end_ && !IsBlank(*cursor_)) ++cursor_;
    std::string_view field(start, static_cast<std::size_t>(cursor_ - start));
    if (!field.empty() && field.front() == '#') {
      cursor_ = end_;
      return {};
    }
    return field;
  }

  // Reads up to `max` numbers; the count read, or -1 after a failure.
  int Numbers(float* out, int max) {
    int count = 0;
    for (;;) {
      const std::string_view field = Field();
      if (field.empty()) return count;
      if (count == max) {
        Fail("too many numbers");
        return -1;
      }
      if (QuickFloat(field, out[count])) {
        ++count;
        continue;
      }
      const FloatReading reading = ReadFloat(field);
      if (reading.status != NumberStatus::Ok) {
        Fail("\"" + std::string(field) + "\" " +
             (reading.status == NumberStatus::Overflow ? "is too large for a number" : "is not a number"));
        return -1;
      }
      out[count++] = reading.value;
    }
  }

  bool Vertex() {
    float values[6];
    const int count = Numbers(values, 6);
    if (count < 0) return false;
    if (count != 3 && count != 4 && count != 6) return Fail("a vertex needs x y z, x y z w or x y z r g b");
    ObjData& data = block_.data;
    data.positions.insert(data.positions.end(), values, values + 3);
    if (count == 6) {
      if (!block_.hasColors) {
        block_.hasColors = true;
        data.colors.assign(data.positions.size() - 3, 1.0f);
      }
      data.colors.insert(data.colors.end(), values + 3, values + 6);
    } else if (block_.hasColors) {
      data.colors.insert(data.colors.end(), 3, 1.0f);
    }
    return true;
  }

  bool Texcoord() {
    float values[3] = {0.0f, 0.0f, 0.0f};
    const int count = Numbers(values, 3);
    if (count < 0) return false;
    if (count < 1) return Fail("a texture coordinate needs u, u v or u v w");
    block_.data.texcoords.insert(block_.data.texcoords.end(), values, values + 2);
    return true;
  }

  bool Normal() {
    float values[3];
    const int count = Numbers(values, 3);
    if (count < 0) return false;
    if (count != 3) return Fail("a normal needs x y z");
    block_.data.normals.insert(block_.data.normals.end(), values, values + 3);
    return true;
  }

  bool Name() {
    while (cursor_ < end_ && IsBlank(*cursor_)) ++cursor_;
    Finish();
    block_.data.groups.push_back(
        ObjGroup{std::string(cursor_, static_cast<std::size_t>(end_ - cursor_)), block_.data.faceSizes.size(), 0});
    return true;
  }

  std::size_t Count(int kind) const {
    switch (kind) {
      case kPosition:
        return block_.data.positions.size() / 3;
      case kTexcoord:
        return block_.data.texcoords.size() / 2;
      default:
        return block_.data.normals.size() / 3;
    }
  }

  // One index of a corner ("12", "-3"), stored 0-based in `out`.
  template <int kind>
  [[gnu::always_inline]] bool Index(const char*& at, const char* end, std::int32_t& out) {
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+')) {
      negative = *at == '-';
      ++at;
    }
    if (at == end || static_cast<unsigned>(*at - '0') > 9u) return Fail("a face corner needs an index");
    std::int64_t value = 0;
    while (at < end && static_cast<unsigned>(*at - '0') <= 9u) {
      value = value * 10 + (*at - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) return Fail("index out of range");
      ++at;
    }
    if (value == 0) return Fail("index 0 is not an index");
    if (negative) {
      const std::int64_t local = static_cast<std::int64_t>(Count(kind)) - value;
      if (limits_ != nullptr && limits_->base[kind] + local < 0) return Fail("index before the start");
      if (local < block_.minRelative[kind]) block_.minRelative[kind] = local;
      block_.relative.push_back(block_.data.corners.size() * 3 + static_cast<std::size_t>(kind));
      out = static_cast<std::int32_t>(local);
    } else {
      const std::int64_t index = value - 1;
      if (limits_ != nullptr && index >= limits_->total[kind]) return Fail("index out of range");
      if (index > block_.maxIndex[kind]) block_.maxIndex[kind] = index;
      out = static_cast<std::int32_t>(index);
    }
    return true;
  }

  bool Face() {
    std::uint32_t corners = 0;
    for (;;) {
      const std::string_view field = Field();
      if (field.empty()) break;
      const char* at = field.data();
      const char* end = at + field.size();
      ObjCorner corner;
      if (!Index<kPosition>(at, end, corner.position)) return false;
      if (at < end) {
        if (*at != '/') return Fail("\"" + std::string(field) + "\" is not a face corner");
        ++at;
        if (at < end && *at != '/') {
          if (!Index<kTexcoord>(at, end, corner.texcoord)) return false;
        }
        if (at < end) {
          if (*at != '/') return Fail("\"" + std::string(field) + "\" is not a face corner");
          ++at;
          if (!Index<kNormal>(at, end, corner.normal)) return false;
          if (at < end) return Fail("\"" + std::string(field) + "\" is not a face corner");
        }
        if (corner.texcoord < 0 && field.back() == '/' && corner.normal < 0) {
          return Fail("\"" + std::string(field) + "\" is not a face corner");
        }
      }
      block_.data.corners.push_back(corner);
      ++corners;
    }
    if (corners < 3) {
      block_.data.corners.resize(block_.data.corners.size() - corners);
      // Relative entries of a refused face point past the corners; the block stops here anyway.
      return Fail("a face needs three corners or more");
    }
    block_.data.faceSizes.push_back(corners);
    return true;
  }

  Block& block_;
  const IndexLimits* limits_;
  const char* cursor_ = nullptr;
  const char* end_ = nullptr;
};

// Lines that start in [begin, end) of text in memory.
template <class OnLine>
void MemoryLines(std::string_view text, std::size_t begin, std::size_t end, OnLine&& onLine) {
  std::size_t at = begin;
  if (at > 0) {
    const void* newline = std::memchr(text.data() + at - 1, '\n', text.size() - (at - 1));
    if (newline == nullptr) return;
    at = static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
  }
  while (at < end && at < text.size()) {
    const char* start = text.data() + at;
    const void* newline = std::memchr(start, '\n', text.size() - at);
    const char* stop = newline != nullptr ? static_cast<const char*>(newline) : text.data() + text.size();
    if (!onLine(start, stop)) return;
    at = static_cast<std::size_t>(stop - text.data()) + 1;
  }
}

// Lines that start in [begin, end) of a file, read through one buffer that grows only for a line
// longer than it.
template <class OnLine>
Status FileLines(int fd, std::uint64_t fileSize, std::uint64_t begin, std::uint64_t end, std::size_t bufferSize,
                 std::vector<char>& buffer, OnLine&& onLine) {
  if (buffer.size() < bufferSize) buffer.resize(bufferSize);
  std::uint64_t bufferOffset = begin > 0 ? begin - 1 : 0;  // file offset of buffer[0]
  std::size_t filled = 0;
  std::size_t cursor = 0;
  bool skipping = begin > 0;  // before the first line that starts in the range
  auto fill = [&]() -> Result<bool> {
    if (cursor > 0) {
      std::memmove(buffer.data(), buffer.data() + cursor, filled - cursor);
      bufferOffset += cursor;
      filled -= cursor;
      cursor = 0;
    }
    if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
    const std::uint64_t readAt = bufferOffset + filled;
    if (readAt >= fileSize) return false;
    const ssize_t got = ::pread(fd, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(readAt));
    if (got < 0) return Error(errc::kIo, std::string("cannot read the file: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
    return got > 0;
  };
  for (;;) {
    if (!skipping && bufferOffset + cursor >= end) return OkStatus();
    const void* newline = std::memchr(buffer.data() + cursor, '\n', filled - cursor);
    if (newline == nullptr) {
      Result<bool> more = fill();
      if (!more.Ok()) return more.GetError();
      if (more.Value()) continue;
      if (skipping || cursor == filled) return OkStatus();
      onLine(buffer.data() + cursor, buffer.data() + filled);  // the last line, without a line feed
      return OkStatus();
    }
    const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data());
    if (skipping) {
      skipping = false;
    } else if (!onLine(buffer.data() + cursor, buffer.data() + stop)) {
      return OkStatus();
    }
    cursor = stop + 1;
  }
}

std::string LineMessage(std::size_t line, const std::string& message) {
  return "line " + std::to_string(line) + ": " + message;
}

// Puts the blocks together; checks indices; on a bad index parses that block again with the
// limits known to find its line. `reparse(blockNumber, limits, block)` does that.
template <class Reparse>
Result<ObjData> Merge(std::vector<Block>& blocks, Reparse&& reparse) {
  std::size_t lineBase = 0;
  std::vector<IndexLimits> limits(blocks.size());
  std::int64_t totals[3] = {0, 0, 0};
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < 3; ++k) limits[b].base[k] = totals[k];
    totals[kPosition] += static_cast<std::int64_t>(blocks[b].data.positionCount());
    totals[kTexcoord] += static_cast<std::int64_t>(blocks[b].data.texcoordCount());
    totals[kNormal] += static_cast<std::int64_t>(blocks[b].data.normalCount());
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < 3; ++k) limits[b].total[k] = totals[k];
    Block& block = blocks[b];
    bool indexFault = false;
    for (int k = 0; k < 3; ++k) {
      if (block.maxIndex[k] >= totals[k] || limits[b].base[k] + block.minRelative[k] < 0) indexFault = true;
    }
    if (indexFault) {
      Block again;
      reparse(b, limits[b], again);
      if (again.error) return Error(errc::kParse, LineMessage(lineBase + again.error->line, again.error->message));
    }
    if (block.error) return Error(errc::kParse, LineMessage(lineBase + block.error->line, block.error->message));
    lineBase += block.lines;
  }
  for (int k = 0; k < 3; ++k) {
    if (totals[k] > std::numeric_limits<std::int32_t>::max()) return Error(errc::kParse, "too many vertices");
  }

  ObjData out;
  const bool anyColors = std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.hasColors; });
  if (blocks.size() == 1) {
    out = std::move(blocks[0].data);
  } else {
    std::size_t sizes[6] = {};
    for (const Block& block : blocks) {
      sizes[0] += block.data.positions.size();
      sizes[1] += block.data.texcoords.size();
      sizes[2] += block.data.normals.size();
      sizes[3] += block.data.corners.size();
      sizes[4] += block.data.faceSizes.size();
    }
    out.positions.reserve(sizes[0]);
    out.texcoords.reserve(sizes[1]);
    out.normals.reserve(sizes[2]);
    out.corners.reserve(sizes[3]);
    out.faceSizes.reserve(sizes[4]);
    if (anyColors) out.colors.reserve(sizes[0]);
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    Block& block = blocks[b];
    const std::size_t cornerBase = blocks.size() == 1 ? 0 : out.corners.size();
    const std::size_t faceBase = blocks.size() == 1 ? 0 : out.faceSizes.size();
    std::vector<ObjGroup> blockGroups;
    if (blocks.size() == 1) {
      blockGroups = std::move(out.groups);
      out.groups.clear();
    } else {
      blockGroups = std::move(block.data.groups);
      out.positions.insert(out.positions.end(), block.data.positions.begin(), block.data.positions.end());
      if (anyColors) {
        if (block.hasColors) {
          out.colors.insert(out.colors.end(), block.data.colors.begin(), block.data.colors.end());
        } else {
          out.colors.insert(out.colors.end(), block.data.positions.size(), 1.0f);
        }
      }
      out.texcoords.insert(out.texcoords.end(), block.data.texcoords.begin(), block.data.texcoords.end());
      out.normals.insert(out.normals.end(), block.data.normals.begin(), block.data.normals.end());
      out.corners.insert(out.corners.end(), block.data.corners.begin(), block.data.corners.end());
      out.faceSizes.insert(out.faceSizes.end(), block.data.faceSizes.begin(), block.data.faceSizes.end());
      block.data = ObjData{};
    }
    for (const std::size_t field : block.relative) {
      ObjCorner& corner = out.corners[cornerBase + field / 3];
      const int kind = static_cast<int>(field % 3);
      std::int32_t& value = kind == kPosition ? corner.position : kind == kTexcoord ? corner.texcoord : corner.normal;
      value = static_cast<std::int32_t>(value + limits[b].base[kind]);
    }
    for (std::size_t g = 0; g < blockGroups.size(); ++g) {
      ObjGroup group = std::move(blockGroups[g]);
      group.firstFace += faceBase;
      if (g == 0 && !out.groups.empty()) {
        out.groups.back().faceCount += group.faceCount;
      } else {
        out.groups.push_back(std::move(group));
      }
    }
  }
  if (!anyColors) out.colors.clear();
  std::erase_if(out.groups, [](const ObjGroup& g) { return g.faceCount == 0; });
  if (out.faceSizes.empty()) return Error(errc::kParse, "no face in the file");
  return out;
}

unsigned ThreadsFor(std::uint64_t size, const ObjReadOptions& options) {
  unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t bySize = std::max<std::uint64_t>(1, size / kMinBlockBytes);
  return static_cast<unsigned>(std::min<std::uint64_t>(threads, bySize));
}

// Runs `work(b)` for every block, one thread each (the first on the calling thread).
template <class Work>
void RunBlocks(unsigned count, Work&& work) {
  std::vector<std::thread> threads;
  threads.reserve(count > 0 ? count - 1 : 0);
  for (unsigned b = 1; b < count; ++b) threads.emplace_back([&work, b] { work(b); });
  work(0);
  for (std::thread& t : threads) t.join();
}

Result<ObjData> ReadUtf8(std::string_view text, const ObjReadOptions& options) {
  const unsigned count = ThreadsFor(text.size(), options);
  std::vector<Block> blocks(count);
  auto bounds = [&](std::size_t b) { return text.size() * b / count; };
  auto parse = [&](std::size_t b, const IndexLimits* limits, Block& block) {
    BlockParser parser(block, limits);
    MemoryLines(text, bounds(b), bounds(b + 1), [&](const char* s, const char* e) { return parser.Line(s, e); });
    parser.Finish();
  };
  try {
    RunBlocks(count, [&](unsigned b) { parse(b, nullptr, blocks[b]); });
    return Merge(blocks, [&](std::size_t b, const IndexLimits& limits, Block& again) { parse(b, &limits, again); });
  } catch (const std::bad_alloc&) {
    return Error(errc::kParse, "not enough memory for the model");
  }
}

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

Encoding Detect(std::string_view b) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return Encoding::Utf32Le;
  if (b.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return Encoding::Utf32Be;
  if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return Encoding::Utf8Bom;
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return Encoding::Utf16Le;
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return Encoding::Utf16Be;
  return Encoding::Utf8;
}

}  // namespace

Result<std::string> ObjTextToUtf8(std::string_view bytes) {
  const Encoding encoding = Detect(bytes);
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::string out;
  switch (encoding) {
    case Encoding::Utf8:
      return std::string(bytes);
    case Encoding::Utf8Bom:
      return std::string(bytes.substr(3));
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      const bool le = encoding == Encoding::Utf16Le;
      if (bytes.size() % 2 != 0) return Error(errc::kParse, "UTF-16 text of an odd length");
      out.reserve(bytes.size() / 2);
      auto unit = [&](std::size_t i) { return le ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1); };
      for (std::size_t i = 2; i < bytes.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00) {
          if (i + 3 >= bytes.size()) return Error(errc::kParse, "UTF-16 text with a broken surrogate pair");
          const std::uint32_t low = unit(i + 2);
          if (low < 0xDC00 || low >= 0xE000) return Error(errc::kParse, "UTF-16 text with a broken surrogate pair");
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
          return Error(errc::kParse, "UTF-16 text with a broken surrogate pair");
        }
        utf8::Append(out, c);
      }
      return out;
    }
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: {
      const bool le = encoding == Encoding::Utf32Le;
      if (bytes.size() % 4 != 0) return Error(errc::kParse, "UTF-32 text of a length that is not a multiple of 4");
      out.reserve(bytes.size() / 4);
      for (std::size_t i = 4; i < bytes.size(); i += 4) {
        const std::uint32_t c = le ? byte(i) | (byte(i + 1) << 8) | (byte(i + 2) << 16) | (byte(i + 3) << 24)
                                   : (byte(i) << 24) | (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3);
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return Error(errc::kParse, "UTF-32 text with a bad character");
        utf8::Append(out, c);
      }
      return out;
    }
  }
  return std::string(bytes);
}

Result<ObjData> ReadObj(std::string_view text, const ObjReadOptions& options) {
  const Encoding encoding = Detect(text);
  if (encoding == Encoding::Utf8) return ReadUtf8(text, options);
  if (encoding == Encoding::Utf8Bom) return ReadUtf8(text.substr(3), options);
  Result<std::string> converted = ObjTextToUtf8(text);
  if (!converted.Ok()) return converted.GetError();
  return ReadUtf8(converted.Value(), options);
}

Result<ObjData> ReadObjFile(const std::string& path, const ObjReadOptions& options) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(errc::kIo, "cannot open " + path + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Error(errc::kIo, path + " is not a file");
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  char head[4] = {};
  const ssize_t headSize = ::pread(fd, head, sizeof head, 0);
  if (headSize < 0) return Error(errc::kIo, "cannot read " + path + ": " + std::strerror(errno));
  const Encoding encoding = Detect(std::string_view(head, static_cast<std::size_t>(headSize)));
  try {
    if (encoding != Encoding::Utf8 && encoding != Encoding::Utf8Bom) {
      std::string whole(size, '\0');
      std::size_t got = 0;
      while (got < whole.size()) {
        const ssize_t n = ::pread(fd, whole.data() + got, whole.size() - got, static_cast<off_t>(got));
        if (n < 0) return Error(errc::kIo, "cannot read " + path + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      whole.resize(got);
      return ReadObj(whole, options);
    }
    const std::uint64_t start = encoding == Encoding::Utf8Bom ? 3 : 0;
    const std::uint64_t length = size - start;
    const unsigned count = ThreadsFor(length, options);
    std::vector<Block> blocks(count);
    std::vector<Status> statuses(count, OkStatus());
    auto bounds = [&](std::size_t b) { return start + length * b / count; };
    auto parse = [&](std::size_t b, const IndexLimits* limits, Block& block, Status& status) {
      std::vector<char> buffer;
      BlockParser parser(block, limits);
      // The first block starts at byte 0, and its first line after the byte order mark.
      const std::uint64_t from = b == 0 ? 0 : bounds(b);
      status = FileLines(fd, size, from, bounds(b + 1), std::max<std::size_t>(options.bufferSize, 64), buffer,
                         [&](const char* s, const char* e) {
                           if (b == 0 && start > 0 && s == buffer.data() && block.lines == 0) s += start;
                           return parser.Line(s, e);
                         });
      parser.Finish();
    };
    RunBlocks(count, [&](unsigned b) { parse(b, nullptr, blocks[b], statuses[b]); });
    for (const Status& status : statuses) {
      if (!status.Ok()) return status.GetError();
    }
    Status again = OkStatus();
    return Merge(blocks,
                 [&](std::size_t b, const IndexLimits& limits, Block& block) { parse(b, &limits, block, again); });
  } catch (const std::bad_alloc&) {
    return Error(errc::kParse, "not enough memory for the model");
  }
}

namespace {

struct Point2 {
  double x;
  double y;
};

double Cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  const double d1 = Cross(a, b, p);
  const double d2 = Cross(b, c, p);
  const double d3 = Cross(c, a, p);
  return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

// Above this many corners a polygon that is not convex is fanned: ear clipping grows with the
// square of the corners.
constexpr std::size_t kEarClippingLimit = 4096;

}  // namespace

std::vector<std::uint32_t> TriangulatePolygon(const float* points, std::size_t n) {
  std::vector<std::uint32_t> out;
  if (n < 3) return out;
  out.reserve((n - 2) * 3);
  auto fan = [&] {
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
      out.push_back(0);
      out.push_back(i);
      out.push_back(i + 1);
    }
    return out;
  };
  if (n == 3) return fan();
  // Newell's normal picks the plane to project on.
  double normal[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const float* a = points + i * 3;
    const float* b = points + ((i + 1) % n) * 3;
    normal[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
    normal[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
    normal[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
  }
  int drop = 2;
  if (std::fabs(normal[0]) >= std::fabs(normal[1]) && std::fabs(normal[0]) >= std::fabs(normal[2])) {
    drop = 0;
  } else if (std::fabs(normal[1]) >= std::fabs(normal[2])) {
    drop = 1;
  }
  const int ax = drop == 0 ? 1 : 0;
  const int ay = drop == 2 ? 1 : 2;
  // Projected so that the polygon winds counter-clockwise.
  const bool flip = normal[drop] < 0;
  std::vector<Point2> p(n);
  for (std::size_t i = 0; i < n; ++i) {
    p[i] = {points[i * 3 + ax], flip ? -static_cast<double>(points[i * 3 + ay]) : points[i * 3 + ay]};
  }
  if (drop == 1) {
    for (Point2& q : p) q.y = -q.y;  // (z, x) keeps the orientation that the y normal gives
  }
  // Convex: no turn to the right, and the turns add up to one full circle.
  bool convex = true;
  double turning = 0;
  for (std::size_t i = 0; i < n && convex; ++i) {
    const Point2& a = p[(i + n - 1) % n];
    const Point2& b = p[i];
    const Point2& c = p[(i + 1) % n];
    if (Cross(a, b, c) < 0) convex = false;
    const double t = std::atan2(Cross(a, b, c), (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
    turning += t;
  }
  if (convex && std::fabs(turning - 2 * M_PI) > 1e-3) convex = false;
  if (convex || n > kEarClippingLimit) return fan();

  std::vector<std::uint32_t> left(n);
  for (std::uint32_t i = 0; i < n; ++i) left[i] = i;
  std::size_t guard = 0;
  std::size_t i = 0;
  while (left.size() > 3) {
    const std::size_t m = left.size();
    const std::size_t ip = (i + m - 1) % m;
    const std::size_t in = (i + 1) % m;
    const Point2& a = p[left[ip]];
    const Point2& b = p[left[i]];
    const Point2& c = p[left[in]];
    bool ear = Cross(a, b, c) > 0;
    for (std::size_t j = 0; ear && j < m; ++j) {
      if (j == ip || j == i || j == in) continue;
      const Point2& q = p[left[j]];
      if ((q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) || (q.x == c.x && q.y == c.y)) continue;
      if (InTriangle(q, a, b, c)) ear = false;
    }
    if (ear || guard >= m) {
      out.push_back(left[ip]);
      out.push_back(left[i]);
      out.push_back(left[in]);
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
      if (i >= left.size()) i = 0;
      guard = 0;
    } else {
      i = (i + 1) % m;
      ++guard;
    }
  }
  out.push_back(left[0]);
  out.push_back(left[1]);
  out.push_back(left[2]);
  return out;
}

}  // namespace quarvel
