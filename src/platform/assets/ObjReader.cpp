#include "platform/assets/ObjReader.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/assets/NumberReader.h"
#include "platform/assets/ObjThreads.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Utf8Append.h"

namespace quarvel {

namespace {

using obj_threads::BlockThreads;
using obj_threads::Cores;

// The text of the last system error. The reader runs on worker threads, where std::strerror may
// share one buffer between them; the category's message does not.
std::string LastSystemError() { return std::generic_category().message(errno); }

constexpr std::size_t kMinBlockBytes = std::size_t{1} << 20;
// From this many threads on, a file's blocks are counted before they are parsed in place. On
// fewer, counting costs more than copying the blocks together, which then takes at most half of
// the whole's memory again.
constexpr unsigned kCountedThreads = 4;
constexpr std::int64_t kRelativeShift = std::int64_t{1} << 30;
constexpr int kPosition = 0;
constexpr int kTexcoord = 1;
constexpr int kNormal = 2;

// The parser walks whole lines in memory, each ending in a line feed (the readers below add one
// after a last line that has none), so every scan within a line stops at that line feed without
// checking for the end of the text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsFieldEnd(char c) { return IsBlank(c) || c == '\n'; }
bool IsDigit(char c) { return static_cast<unsigned>(c - '0') <= 9u; }
const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}
const char* FieldEnd(const char* p) {
  while (!IsFieldEnd(*p)) ++p;
  return p;
}
const char* LineEnd(const char* p) {
  while (*p != '\n') ++p;
  return p;
}

// Whether the line at `p` starts with the keyword `word` and a blank or its end; reads no further
// than the line's line feed.
bool StartsKeyword(const char* p, std::string_view word) {
  for (const char c : word) {
    if (*p++ != c) return false;
  }
  return IsFieldEnd(*p);
}

// Reads the digits at `p` onto `value` (value * 10^count + digits) and moves `p` past them; the
// count. Two digits a step: half the loop's tests. A digit is never a line's last byte, so the
// byte after it can be read.
[[gnu::always_inline]] inline std::ptrdiff_t Digits(const char*& p, std::uint64_t& value) {
  const char* const start = p;
  while (IsDigit(p[0])) {
    if (!IsDigit(p[1])) {
      value = value * 10 + static_cast<std::uint64_t>(p[0] - '0');
      ++p;
      break;
    }
    value = value * 100 + static_cast<std::uint64_t>((p[0] - '0') * 10 + (p[1] - '0'));
    p += 2;
  }
  return p - start;
}

// Exact powers of ten in double.
constexpr double kDoublePowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain decimal ("-12.345678") at `p`, up to the end of its field. With a mantissa
// below 2^53 and at most 22 decimals both operands of the division are exact doubles, so their
// quotient is the correctly rounded double; rounding that to float is right unless the double
// lies within one of its own units of a point halfway between two floats. Those, and every other
// form, are left to the strict number reader (false); whatever this gives equals what that
// reader gives. Moves `p` past the number when it succeeds. The sign costs no branch: signs are
// as good as random in model files.
[[gnu::always_inline]] inline bool QuickFloat(const char*& p, float& out) {
  const char* s = p;
  const bool negative = *s == '-';
  s += static_cast<int>(negative) | static_cast<int>(*s == '+');
  std::uint64_t mantissa = 0;
  std::ptrdiff_t count = Digits(s, mantissa);
  std::ptrdiff_t decimals = 0;
  if (*s == '.') {
    ++s;
    decimals = Digits(s, mantissa);
    count += decimals;
  }
  if (count == 0 || count > 19 || !IsFieldEnd(*s) || mantissa >= (std::uint64_t{1} << 53) || decimals > 22) {
    return false;
  }
  const double quotient = static_cast<double>(mantissa) / kDoublePowers[decimals];
  std::uint64_t bits = 0;
  std::memcpy(&bits, &quotient, sizeof bits);
  // The 29 bits a float drops: 0x10000000 is the halfway point.
  const std::uint64_t dropped = bits & ((std::uint64_t{1} << 29) - 1);
  if (dropped + 1 >= 0x10000000u && dropped <= 0x10000001u) return false;
  float value = static_cast<float>(quotient);
  std::uint32_t valueBits = 0;
  std::memcpy(&valueBits, &value, sizeof valueBits);
  valueBits |= static_cast<std::uint32_t>(negative) << 31;
  std::memcpy(&out, &valueBits, sizeof out);
  p = s;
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
  // A later block does not know where its counts start, so it stores a relative index as the
  // index within the block less kRelativeShift: below -1, where no other index is, and the merge
  // adds the counts of the blocks before. The first block knows its counts start at zero.
  bool anyRelative = false;
  // A relative index too far back to be stored so: the block is read again once the counts are
  // known.
  bool readAgain = false;
  std::int64_t count[3] = {0, 0, 0};
  std::int64_t maxIndex[3] = {-1, -1, -1};
  std::int64_t minRelative[3] = {0, 0, 0};
  bool hasColors = false;
  std::size_t lines = 0;
  std::size_t faces = 0;
  std::optional<LineError> error;
  bool cancelled = false;  // the reading's stop said so before the block was done
};

class BlockParser {
 public:
  // `base`: where the block's counts start, when known (the first block, or a second reading
  // with the limits known); `limits`: for that second reading.
  BlockParser(Block& block, const std::int64_t* base, const IndexLimits* limits, const ObjReadOptions& options)
      : block_(block),
        data_(block.data),
        base_(base),
        limits_(limits),
        maxLineBytes_(options.maxLineBytes),
        maxFaceCorners_(options.maxFaceCorners),
        stop_(options.stop) {
    // The faces that continue the previous block's group and material.
    data_.groups.push_back(ObjGroup{});
    data_.materials.push_back(ObjGroup{});
  }

  // Parses the whole lines of [p, end), whose last byte is a line feed; the memory they are in
  // can be read up to `readable`. False at the first bad line, which the block's error names.
  bool Lines(const char* p, const char* const end, const char* readable) {
    readable_ = readable;
    std::size_t lines = block_.lines;  // counted here, not in the block, for speed
    while (p < end) {
      ++lines;
      const char* start = p;
      p = Line(SkipBlanks(p));
      // A line that came whole into memory is measured once read: one test a line.
      if (p != nullptr && static_cast<std::size_t>(p - start) > maxLineBytes_ + 1) p = TooLong(start, maxLineBytes_);
      if (p == nullptr) {
        block_.lines = lines;
        block_.error->line = lines;
        return false;
      }
    }
    block_.lines = lines;
    return true;
  }

  // The next line has more than the longest line's bytes, of which `length` are at `p` (no
  // line feed among them): it is refused as what it starts with shows, without the rest.
  void RefuseLongLine(const char* p, std::size_t length) {
    TooLong(p, length);
    block_.error->line = block_.lines + 1;
  }

  // The reading's stop, asked between parts: true (and the block marked) when it says so.
  bool Stopped() {
    if (!stop_ || !stop_()) return false;
    block_.cancelled = true;
    return true;
  }

  // After `done` of the block's `length` bytes: room for what the rest is likely to hold, so
  // that the arrays grow in a few large steps.
  void Project(std::uint64_t done, std::uint64_t length) {
    if (placed_) return;
    if (sizeFor_ != 0) length = sizeFor_;
    if (done == 0 || done >= length) return;
    const double scale = static_cast<double>(length) / static_cast<double>(done) * 1.125;
    auto project = [scale](auto& array) {
      const auto likely = static_cast<std::size_t>(static_cast<double>(array.size()) * scale);
      if (likely > array.size() + array.size() / 4) array.reserve(likely);
    };
    project(data_.positions);
    project(data_.colors);
    project(data_.texcoords);
    project(data_.normals);
    project(data_.corners);
    project(data_.faceSizes);
  }

  // Sizes the arrays for `length` bytes of text instead of the block's: the first block's arrays
  // become those of the whole file.
  void SizeFor(std::uint64_t length) { sizeFor_ = length; }
  // The block's arrays are borrowed places in the whole's, of the sizes the count gave: they
  // are not sized on the way.
  void Placed() { placed_ = true; }

  void Finish() {
    for (std::vector<ObjGroup>* runs : {&data_.groups, &data_.materials}) {
      ObjGroup& last = runs->back();
      last.faceCount = data_.faceSizes.size() - last.firstFace;
    }
    block_.faces = data_.faceSizes.size();
  }

 private:
  // One line from its first non-blank byte; where the next line starts, or null after an error.
  const char* Line(const char* p) {
    switch (*p) {
      case '\n':
        return p + 1;
      case '#':
        return LineEnd(p) + 1;
      case 'v':
        if (IsFieldEnd(p[1])) return Vertex(p + 1);
        if (p[1] == 't' && IsFieldEnd(p[2])) return Texcoord(p + 2);
        if (p[1] == 'n' && IsFieldEnd(p[2])) return Normal(p + 2);
        break;
      case 'f':
        if (IsFieldEnd(p[1])) return Face(p + 1);
        break;
      case 'o':
      case 'g':
        if (IsFieldEnd(p[1])) return Name(p + 1, data_.groups);
        break;
      case 'u':
        if (StartsKeyword(p, "usemtl")) return Name(p + 6, data_.materials);
        break;
      default:
        break;
    }
    // Any other keyword is skipped; a control character in it means this is not text.
    const char* keyEnd = FieldEnd(p);
    for (const char* k = p; k < keyEnd; ++k) {
      if (static_cast<unsigned char>(*k) < 0x20) return Fail("not OBJ text");
    }
    return LineEnd(keyEnd) + 1;
  }

  const char* Fail(std::string message) {
    block_.error = LineError{0, std::move(message)};  // the line is set by Lines
    return nullptr;
  }

  // A line over the bound: binary data when its keyword holds a control character (a file of
  // zero bytes is one such line), else just too long. `length` bytes at `p` can be read.
  const char* TooLong(const char* p, std::size_t length) {
    const char* end = p + length;
    while (p < end && IsBlank(*p)) ++p;
    for (; p < end && !IsFieldEnd(*p); ++p) {
      if (static_cast<unsigned char>(*p) < 0x20) return Fail("not OBJ text");
    }
    return Fail("a line longer than " + std::to_string(maxLineBytes_) + " bytes");
  }

  const char* NotACorner(const char* field) {
    return Fail("\"" + std::string(field, FieldEnd(field)) + "\" is not a face corner");
  }

  // Reads up to `max` numbers to the end of the line into `out`; where the next line starts,
  // or null after an error. `count` is how many were read.
  const char* Numbers(const char* p, float* out, int max, int& count) {
    count = 0;
    for (;;) {
      p = SkipBlanks(p);
      if (*p == '\n') return p + 1;
      if (*p == '#') return LineEnd(p) + 1;
      if (count == max) return Fail("too many numbers");
      if (QuickFloat(p, out[count])) {
        ++count;
        continue;
      }
      const char* fieldEnd = FieldEnd(p);
      const std::string_view field(p, static_cast<std::size_t>(fieldEnd - p));
      const FloatReading reading = ReadFloat(field);
      if (reading.status != NumberStatus::Ok) {
        return Fail("\"" + std::string(field) + "\" " +
                    (reading.status == NumberStatus::Overflow ? "is too large for a number" : "is not a number"));
      }
      out[count++] = reading.value;
      p = fieldEnd;
    }
  }

  // The usual line of exactly `n` plain numbers after the keyword: true with `p` at the next
  // line; false leaves `p` to the general reading.
  template <int n>
  [[gnu::always_inline]] static bool QuickNumbers(const char*& p, float* out) {
    const char* q = p;
    for (int i = 0; i < n; ++i) {
      if (!IsBlank(*q)) return false;
      q = SkipBlanks(q);
      if (!QuickFloat(q, out[i])) return false;
    }
    q = SkipBlanks(q);
    if (*q != '\n') return false;
    p = q + 1;
    return true;
  }

  const char* Vertex(const char* p) {
    float values[6];
    int count = 3;
    if (!QuickNumbers<3>(p, values)) {
      p = Numbers(p, values, 6, count);
      if (p == nullptr) return nullptr;
    }
    if (count != 3 && count != 4 && count != 6) return Fail("a vertex needs x y z, x y z w or x y z r g b");
    float* at = data_.positions.Extend(3);
    at[0] = values[0];
    at[1] = values[1];
    at[2] = values[2];
    ++block_.count[kPosition];
    if (count == 6) {
      if (!block_.hasColors) {
        block_.hasColors = true;
        data_.colors.assign(data_.positions.size() - 3, 1.0f);
      }
      data_.colors.Append(values + 3, 3);
    } else if (block_.hasColors) {
      data_.colors.Append(3, 1.0f);
    }
    return p;
  }

  const char* Texcoord(const char* p) {
    float values[3] = {0.0f, 0.0f, 0.0f};
    int count = 2;
    if (!QuickNumbers<2>(p, values)) {
      p = Numbers(p, values, 3, count);
      if (p == nullptr) return nullptr;
    }
    if (count < 1) return Fail("a texture coordinate needs u, u v or u v w");
    float* at = data_.texcoords.Extend(2);
    at[0] = values[0];
    at[1] = values[1];
    ++block_.count[kTexcoord];
    return p;
  }

  const char* Normal(const char* p) {
    float values[3];
    int count = 3;
    if (!QuickNumbers<3>(p, values)) {
      p = Numbers(p, values, 3, count);
      if (p == nullptr) return nullptr;
    }
    if (count != 3) return Fail("a normal needs x y z");
    float* at = data_.normals.Extend(3);
    at[0] = values[0];
    at[1] = values[1];
    at[2] = values[2];
    ++block_.count[kNormal];
    return p;
  }

  // A new run of `runs` (groups or materials) under the name that ends the line.
  const char* Name(const char* p, std::vector<ObjGroup>& runs) {
    p = SkipBlanks(p);
    const char* lineEnd = LineEnd(p);
    const char* nameEnd = lineEnd;
    while (nameEnd > p && IsBlank(nameEnd[-1])) --nameEnd;
    ObjGroup& last = runs.back();
    last.faceCount = data_.faceSizes.size() - last.firstFace;
    runs.push_back(ObjGroup{std::string(p, nameEnd), data_.faceSizes.size(), 0});
    return lineEnd + 1;
  }

  // What a face's corners gather, kept out of the block while the face is read: updating the
  // block for every index would chain each update to the one before through memory.
  struct FaceState {
    std::int64_t maxIndex[3];
    std::int64_t minRelative[3];
    bool relative = false;  // a relative index stored for the merge to resolve
  };

  // The magnitude and sign of the index at `p` ("12", "-3", "+7"), moved past it; false after an
  // error.
  [[gnu::always_inline]] bool ReadIndex(const char*& p, std::uint64_t& value, bool& negative) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // Most indices: an optional "-" and at most nine digits (below the largest), not zero.
    const char* start = p;
    negative = *p == '-';
    p += static_cast<int>(negative);
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit <= 9) {
      const char* digits = p;
      value = digit;
      while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*++p)) - '0') <= 9) value = value * 10 + digit;
      if (p - digits <= 9 && value != 0) [[likely]]
        return true;
    }
    p = start;
    negative = *p == '-';
    if (negative || *p == '+') ++p;
    const char* digits = p;
    value = 0;
    const std::ptrdiff_t count = Digits(p, value);
    if (count == 0) return IndexError("a face corner needs an index");
    // Only leading zeros can make more than ten digits an index.
    value = 0;
    for (const char* d = digits; d < p && value <= kLargest; ++d)
      value = value * 10 + static_cast<std::uint64_t>(*d - '0');
    if (value > kLargest) return IndexError("index out of range");
    if (value == 0) return IndexError("index 0 is not an index");
    return true;
  }

  // The 0-based index of kind `kind` that a magnitude and sign name, in `out`; false after an
  // error.
  template <int kind>
  [[gnu::always_inline]] bool Resolve(std::uint64_t value, bool negative, std::int32_t& out, FaceState& state) {
    const auto index = static_cast<std::int64_t>(value);
    if (negative) {
      const std::int64_t local = block_.count[kind] - index;
      if (base_ != nullptr) {
        const std::int64_t global = base_[kind] + local;
        if (global < 0) [[unlikely]]
          return IndexError("index before the start");
        out = static_cast<std::int32_t>(global);
      } else {
        state.minRelative[kind] = std::min(state.minRelative[kind], local);
        state.relative = true;
        if (local < -kRelativeShift || local >= kRelativeShift - 1) [[unlikely]]
          block_.readAgain = true;
        out = static_cast<std::int32_t>(local - kRelativeShift);
      }
    } else {
      if (limits_ != nullptr && index > limits_->total[kind]) return IndexError("index out of range");
      state.maxIndex[kind] = std::max(state.maxIndex[kind], index - 1);
      out = static_cast<std::int32_t>(index - 1);
    }
    return true;
  }

  // True when the `length` bytes at `p` repeat those at `text` and end there: "12/12/12" and
  // "-3//-3" name the same vertex for every kind, which files often do, and a repeated index
  // need not be read again.
  [[gnu::always_inline]] bool Repeats(const char* p, const char* text, std::size_t length) const {
    if (length > 8 || readable_ - p < 9) return false;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, text, sizeof b);
    const std::uint64_t mask = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (length * 8)) - 1;
    return ((a ^ b) & mask) == 0 && !IsDigit(p[length]);
  }

  // One index of kind `kind` at `p`; when the text there repeats the position's (`text`,
  // `length`), the position's magnitude and sign (`value`, `negative`) serve without reading.
  template <int kind>
  [[gnu::always_inline]] bool Index(const char*& p, std::int32_t& out, FaceState& state, const char* text,
                                    std::size_t length, std::uint64_t value, bool negative) {
    if (Repeats(p, text, length)) {
      p += length;
    } else if (!ReadIndex(p, value, negative)) {
      return false;
    }
    return Resolve<kind>(value, negative, out, state);
  }

  [[gnu::noinline]] bool IndexError(const char* message) {
    Fail(message);
    return false;
  }

  const char* Face(const char* p) {
    std::uint32_t corners = 0;
    FaceState state;
    for (int k = 0; k < 3; ++k) {
      state.maxIndex[k] = block_.maxIndex[k];
      state.minRelative[k] = block_.minRelative[k];
    }
    for (;;) {
      p = SkipBlanks(p);
      if (*p == '\n') {
        ++p;
        break;
      }
      if (*p == '#') {
        p = LineEnd(p) + 1;
        break;
      }
      if (corners == maxFaceCorners_) [[unlikely]] {
        data_.corners.resize(data_.corners.size() - corners);
        return Fail("a face of more than " + std::to_string(maxFaceCorners_) + " corners");
      }
      const char* field = p;
      ObjCorner corner;
      std::uint64_t value = 0;
      bool negative = false;
      if (!ReadIndex(p, value, negative) || !Resolve<kPosition>(value, negative, corner.position, state))
        return nullptr;
      const auto length = static_cast<std::size_t>(p - field);
      if (*p == '/') {
        ++p;
        if (IsFieldEnd(*p)) return NotACorner(field);
        if (*p != '/' && !Index<kTexcoord>(p, corner.texcoord, state, field, length, value, negative)) return nullptr;
        if (*p == '/') {
          ++p;
          if (!Index<kNormal>(p, corner.normal, state, field, length, value, negative)) return nullptr;
        }
      }
      if (!IsFieldEnd(*p)) return NotACorner(field);
      data_.corners.push_back(corner);
      ++corners;
    }
    for (int k = 0; k < 3; ++k) {
      block_.maxIndex[k] = state.maxIndex[k];
      block_.minRelative[k] = state.minRelative[k];
    }
    if (state.relative) block_.anyRelative = true;
    if (corners < 3) {
      // The block stops at a refused face; its corners are taken back.
      data_.corners.resize(data_.corners.size() - corners);
      return Fail("a face needs three corners or more");
    }
    data_.faceSizes.push_back(corners);
    return p;
  }

  Block& block_;
  ObjData& data_;
  const std::int64_t* base_;
  const IndexLimits* limits_;
  const char* readable_ = nullptr;  // the end of the memory that holds the lines
  std::uint64_t sizeFor_ = 0;
  bool placed_ = false;
  const std::size_t maxLineBytes_;
  const std::uint32_t maxFaceCorners_;
  const std::function<bool()>& stop_;
};

constexpr std::int64_t kZeroBase[3] = {0, 0, 0};

std::string LineMessage(std::size_t line, const std::string& message) {
  return "line " + std::to_string(line) + ": " + message;
}

// Parses the lines of [begin, end) of text in memory, a part at a time so that the arrays can
// be sized on the way; a last line without a line feed is parsed from a copy that has one.
void ParseMemory(std::string_view text, std::size_t begin, std::size_t end, BlockParser& parser) {
  if (end <= begin) return;
  const char* base = text.data();
  constexpr std::size_t kPart = std::size_t{1} << 20;
  std::size_t at = begin;
  while (end - at > kPart) {
    if (parser.Stopped()) return;
    const void* lineFeed = std::memchr(base + at + kPart, '\n', end - at - kPart);
    if (lineFeed == nullptr) break;
    const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - base) + 1;
    if (!parser.Lines(base + at, base + stop, base + text.size())) return;
    parser.Project(stop - begin, end - begin);
    at = stop;
  }
  if (parser.Stopped()) return;
  if (base[end - 1] == '\n') {
    parser.Lines(base + at, base + end, base + text.size());
    return;
  }
  const void* last = ::memrchr(base + at, '\n', end - at);
  const std::size_t whole = last != nullptr ? static_cast<std::size_t>(static_cast<const char*>(last) - base) + 1 : at;
  if (whole > at && !parser.Lines(base + at, base + whole, base + text.size())) return;
  std::string tail(base + whole, end - whole);
  tail.push_back('\n');
  parser.Lines(tail.data(), tail.data() + tail.size(), tail.data() + tail.size());
}

// What one block of a file holds, counted before it is parsed: "v", "vt" and "vn" lines, faces
// and their corners, as the parser will find them in well-formed lines. With the counts of
// every block known, each block is parsed straight into its place in the whole's arrays.
struct BlockCounts {
  std::int64_t count[3] = {0, 0, 0};
  std::size_t faces = 0;
  std::size_t corners = 0;
};

class LineCounter {
 public:
  explicit LineCounter(BlockCounts& counts, const std::function<bool()>& stop) : counts_(counts), stop_(stop) {}

  bool Lines(const char* p, const char* const end, const char*) {
    while (p < end) {
      p = SkipBlanks(p);
      if (p[0] == 'f' && IsFieldEnd(p[1])) {
        ++counts_.faces;
        // Fields are where a blank is followed by something else, up to the line's end or a
        // comment; a branch-free count over the line.
        const char* q = p + 1;
        std::size_t fields = 0;
        bool blank = true;
        for (; *q != '\n' && *q != '#'; ++q) {
          const bool now = IsBlank(*q);
          fields += static_cast<std::size_t>(blank & !now);
          blank = now;
        }
        counts_.corners += fields;
        p = *q == '\n' ? q + 1 : LineEnd(q) + 1;
        continue;
      }
      if (p[0] == 'v') {
        if (IsFieldEnd(p[1])) {
          ++counts_.count[kPosition];
        } else if ((p[1] == 't' || p[1] == 'n') && IsFieldEnd(p[2])) {
          ++counts_.count[p[1] == 't' ? kTexcoord : kNormal];
        }
      }
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) + 1;
    }
    return true;
  }
  void RefuseLongLine(const char*, std::size_t) {}
  bool Stopped() { return stop_ && stop_(); }
  void Project(std::uint64_t, std::uint64_t) {}

 private:
  BlockCounts& counts_;
  const std::function<bool()>& stop_;
};

// Parses the lines of [begin, end) of a file, read through `buffer` (reused, grown only for a
// line longer than it, up to the longest line); `begin` is where a line starts and `end` the end
// of the file or just after a line feed.
template <class Parser>
Status ParseFile(int fd, std::uint64_t begin, std::uint64_t end, std::size_t bufferSize, std::size_t maxLineBytes,
                 std::vector<char>& buffer, Parser& parser) {
  if (buffer.size() < bufferSize + 1) buffer.resize(bufferSize + 1);  // one more for a last line feed
  std::size_t carry = 0;  // bytes of a line not yet complete at the start of the buffer
  std::uint64_t at = begin;
  while (at < end) {
    if (parser.Stopped()) return OkStatus();
    if (carry > maxLineBytes) {
      parser.RefuseLongLine(buffer.data(), carry);
      return OkStatus();
    }
    const std::size_t room = buffer.size() - 1 - carry;
    if (room == 0) {
      buffer.resize((buffer.size() - 1) * 2 + 1);
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, end - at));
    const ssize_t got = ::pread(fd, buffer.data() + carry, want, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error(errc::kIo, std::string("cannot read the file: ") + LastSystemError());
    }
    if (got == 0) break;  // the file got shorter while it was read
    at += static_cast<std::uint64_t>(got);
    const std::size_t filled = carry + static_cast<std::size_t>(got);
    if (at == end) {
      carry = filled;
      break;
    }
    const void* last = ::memrchr(buffer.data(), '\n', filled);
    if (last == nullptr) {
      carry = filled;
      continue;
    }
    const std::size_t whole = static_cast<std::size_t>(static_cast<const char*>(last) - buffer.data()) + 1;
    if (!parser.Lines(buffer.data(), buffer.data() + whole, buffer.data() + buffer.size())) return OkStatus();
    carry = filled - whole;
    std::memmove(buffer.data(), buffer.data() + whole, carry);
    parser.Project(at - carry - begin, end - begin);
  }
  if (carry > 0) {
    if (buffer[carry - 1] != '\n') buffer[carry++] = '\n';
    parser.Lines(buffer.data(), buffer.data() + carry, buffer.data() + buffer.size());
  }
  return OkStatus();
}

// Every run of `runs`, its faces moved on by `faceBase`, after those of `out`; the first one
// continues the last of `out`, as a block's first run continues the run the block before ended in.
void AppendRuns(std::vector<ObjGroup>& out, std::vector<ObjGroup> runs, std::size_t faceBase) {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    ObjGroup run = std::move(runs[r]);
    run.firstFace += faceBase;
    if (r == 0 && !out.empty()) {
      out.back().faceCount += run.faceCount;
    } else {
      out.push_back(std::move(run));
    }
  }
}

// Where the first line starting at or after `bound` starts, or the end; `find(from)` gives the
// position of the first line feed at or after `from`, or none.
template <class FindLineFeed>
std::vector<std::uint64_t> BlockStarts(std::uint64_t start, std::uint64_t end, unsigned count, FindLineFeed&& find) {
  std::vector<std::uint64_t> starts(count + 1, end);
  starts[0] = start;
  const std::uint64_t length = end - start;
  for (unsigned b = 1; b < count; ++b) {
    const std::uint64_t bound = start + length * b / count;
    const std::optional<std::uint64_t> lineFeed = find(std::max(bound - 1, starts[b - 1]));
    starts[b] = lineFeed ? *lineFeed + 1 : end;
  }
  return starts;
}

// Resolves the relative indices that corners [from, to) of a later block stored (below -1, see
// Block), adding `base`, the counts of the blocks before. Without a branch per field: which
// fields are relative follows no pattern.
void ResolveRelative(const std::int64_t* base, ObjCorner* corners, std::size_t from, std::size_t to) {
  const std::int64_t add[3] = {kRelativeShift + base[kPosition], kRelativeShift + base[kTexcoord],
                               kRelativeShift + base[kNormal]};
  auto resolve = [](std::int32_t& field, std::int64_t shift) {
    const std::int64_t value = field;
    field = static_cast<std::int32_t>(value < -1 ? value + shift : value);
  };
  for (std::size_t c = from; c < to; ++c) {
    resolve(corners[c].position, add[kPosition]);
    resolve(corners[c].texcoord, add[kTexcoord]);
    resolve(corners[c].normal, add[kNormal]);
  }
}

// Grows `array` to `total` elements, those past its own not yet written; its data.
template <class T>
T* GrowTo(ObjArray<T>& array, std::size_t total) {
  array.reserve(total);
  (void)array.Extend(total - array.size());
  return array.data();
}

// Puts the blocks together; checks indices; on a bad index parses that block again with the
// limits known to find its line. `reparse(blockNumber, limits, block)` does that.
template <class Reparse>
Result<ObjData> Merge(std::vector<Block>& blocks, BlockThreads& threads, Reparse&& reparse, ObjData* placed = nullptr) {
  const std::size_t count = blocks.size();
  std::size_t lineBase = 0;
  std::vector<IndexLimits> limits(count);
  std::int64_t totals[3] = {0, 0, 0};
  for (std::size_t b = 0; b < count; ++b) {
    for (int k = 0; k < 3; ++k) {
      limits[b].base[k] = totals[k];
      totals[k] += blocks[b].count[k];
    }
  }
  for (const Block& block : blocks) {
    if (block.cancelled) return Error(errc::kCancelled, "the reading was cancelled");
  }
  for (std::size_t b = 0; b < count; ++b) {
    for (int k = 0; k < 3; ++k) limits[b].total[k] = totals[k];
    Block& block = blocks[b];
    bool indexFault = false;
    for (int k = 0; k < 3; ++k) {
      if (block.maxIndex[k] >= totals[k] || limits[b].base[k] + block.minRelative[k] < 0) indexFault = true;
    }
    if (indexFault || block.readAgain) {
      Block again;
      reparse(b, limits[b], again);
      if (again.cancelled) return Error(errc::kCancelled, "the reading was cancelled");
      if (again.error) return Error(errc::kParse, LineMessage(lineBase + again.error->line, again.error->message));
      if (block.readAgain && !block.error) block = std::move(again);  // its indices are final
    }
    if (block.error) return Error(errc::kParse, LineMessage(lineBase + block.error->line, block.error->message));
    lineBase += block.lines;
  }
  for (int k = 0; k < 3; ++k) {
    if (totals[k] > std::numeric_limits<std::int32_t>::max()) return Error(errc::kParse, "too many vertices");
  }

  const bool anyColors = std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.hasColors; });
  ObjData out;
  // The first block's arrays become the whole (it reserved room for the whole file); the other
  // blocks are copied after it, the bytes split evenly over the threads. Blocks parsed in place
  // (`placed`, the whole's arrays) need only their colours copied.
  ObjData& first = placed != nullptr ? *placed : blocks[0].data;  // groups are taken below, from every block
  out.positions = std::move(first.positions);
  out.texcoords = std::move(first.texcoords);
  out.normals = std::move(first.normals);
  out.corners = std::move(first.corners);
  out.faceSizes = std::move(first.faceSizes);
  if (anyColors && placed == nullptr) {
    if (blocks[0].hasColors) {
      out.colors = std::move(first.colors);
    } else {
      out.colors.Append(out.positions.size(), 1.0f);
    }
  }
  if (count > 1) {
    struct Place {
      std::size_t positions, texcoords, normals, corners, faces;
    };
    std::vector<Place> places(count + 1, Place{0, 0, 0, 0, 0});
    for (std::size_t b = 0; b < count; ++b) {
      const ObjData& d = b == 0 && placed == nullptr ? out : blocks[b].data;
      places[b + 1] = Place{places[b].positions + d.positions.size(), places[b].texcoords + d.texcoords.size(),
                            places[b].normals + d.normals.size(), places[b].corners + d.corners.size(),
                            places[b].faces + d.faceSizes.size()};
    }
    const Place& all = places[count];
    float* positions = GrowTo(out.positions, all.positions);
    float* texcoords = GrowTo(out.texcoords, all.texcoords);
    float* normals = GrowTo(out.normals, all.normals);
    ObjCorner* corners = GrowTo(out.corners, all.corners);
    std::uint32_t* faces = GrowTo(out.faceSizes, all.faces);
    float* colors = anyColors ? GrowTo(out.colors, all.positions) : nullptr;
    // Every copy (a block's array to its place), or fill of white for a block without colours.
    struct Copy {
      void* to;
      void* from;  // null: white
      std::size_t bytes;
      std::size_t fromCapacity;  // bytes of the storage at `from`
    };
    std::vector<Copy> copies;
    auto add = [&](void* to, auto& from) {
      if (!from.empty()) {
        copies.push_back(Copy{to, from.data(), from.size() * sizeof(from[0]), from.capacity() * sizeof(from[0])});
      }
    };
    for (std::size_t b = placed != nullptr ? 0 : 1; b < count; ++b) {
      ObjData& d = blocks[b].data;
      const Place& at = places[b];
      if (anyColors) {
        if (blocks[b].hasColors) {
          add(colors + at.positions, d.colors);
        } else if (!d.positions.empty()) {
          copies.push_back(Copy{colors + at.positions, nullptr, d.positions.size() * sizeof(float), 0});
        }
      }
      if (placed != nullptr) continue;
      add(positions + at.positions, d.positions);
      add(texcoords + at.texcoords, d.texcoords);
      add(normals + at.normals, d.normals);
      add(corners + at.corners, d.corners);
      add(faces + at.faces, d.faceSizes);
    }
    std::size_t bytes = 0;
    for (const Copy& c : copies) bytes += c.bytes;
    threads.Run([&](unsigned t) {
      // This thread's share, in bytes of all the copies one after the other; whole floats.
      const std::size_t from = bytes * t / count / sizeof(float) * sizeof(float);
      const std::size_t to = t + 1 == count ? bytes : bytes * (t + 1) / count / sizeof(float) * sizeof(float);
      std::size_t at = 0;
      for (const Copy& c : copies) {
        const std::size_t begin = std::max(from, at);
        const std::size_t end = std::min(to, at + c.bytes);
        if (begin < end) {
          char* target = static_cast<char*>(c.to) + (begin - at);
          if (c.from != nullptr) {
            // A piece at a time, each piece's pages given back once copied: the blocks' arrays
            // leave memory as fast as the whole fills it, so a reading on many threads peaks
            // near the size of its result, not twice it.
            constexpr std::size_t kPiece = std::size_t{1} << 21;
            for (std::size_t piece = begin; piece < end; piece += kPiece) {
              const std::size_t pieceEnd = std::min(end, piece + kPiece);
              std::memcpy(target + (piece - begin), static_cast<const char*>(c.from) + (piece - at), pieceEnd - piece);
              obj_storage::Discard(c.from, c.fromCapacity, piece - at, pieceEnd - at);
            }
          } else {
            std::fill(reinterpret_cast<float*>(target), reinterpret_cast<float*>(target + (end - begin)), 1.0f);
          }
        }
        at += c.bytes;
      }
    });
    for (std::size_t b = 1; b < count; ++b) {
      ObjData& d = blocks[b].data;
      d.positions = {};
      d.colors = {};
      d.texcoords = {};
      d.normals = {};
      d.corners = {};
      d.faceSizes = {};
    }
    // Then the relative indices of the later blocks, the work split evenly over the threads
    // (with two blocks, only the second has any).
    std::vector<std::size_t> firstRelative(count + 1, 0);  // in corners of all blocks with some
    for (std::size_t b = 0; b < count; ++b) {
      firstRelative[b + 1] = firstRelative[b] + (blocks[b].anyRelative ? places[b + 1].corners - places[b].corners : 0);
    }
    const std::size_t work = firstRelative[count];
    if (work > 0) {
      threads.Run([&](unsigned t) {
        const std::size_t from = work * t / count;
        const std::size_t to = work * (t + 1) / count;
        for (std::size_t b = 0; b < count; ++b) {
          const std::size_t begin = std::max(from, firstRelative[b]);
          const std::size_t end = std::min(to, firstRelative[b + 1]);
          if (begin >= end) continue;
          ResolveRelative(limits[b].base, corners + places[b].corners, begin - firstRelative[b],
                          end - firstRelative[b]);
        }
      });
    }
  }
  std::size_t faceBase = 0;
  for (std::size_t b = 0; b < count; ++b) {
    AppendRuns(out.groups, std::move(blocks[b].data.groups), faceBase);
    AppendRuns(out.materials, std::move(blocks[b].data.materials), faceBase);
    faceBase += blocks[b].faces;
  }
  if (!anyColors) out.colors.clear();
  std::erase_if(out.groups, [](const ObjGroup& g) { return g.faceCount == 0; });
  std::erase_if(out.materials, [](const ObjGroup& m) { return m.faceCount == 0; });
  if (out.faceSizes.empty()) return Error(errc::kParse, "no face in the file");
  return out;
}

unsigned ThreadsFor(std::uint64_t size, const ObjReadOptions& options) {
  const unsigned threads = options.threads != 0 ? options.threads : Cores();
  const std::uint64_t bySize = std::max<std::uint64_t>(1, size / kMinBlockBytes);
  return static_cast<unsigned>(std::min<std::uint64_t>(threads, bySize));
}

Result<ObjData> ReadUtf8(std::string_view text, const ObjReadOptions& options) {
  const unsigned count = ThreadsFor(text.size(), options);
  const std::vector<std::uint64_t> starts =
      BlockStarts(0, text.size(), count, [&](std::uint64_t from) -> std::optional<std::uint64_t> {
        const void* lineFeed = std::memchr(text.data() + from, '\n', text.size() - from);
        if (lineFeed == nullptr) return std::nullopt;
        return static_cast<std::uint64_t>(static_cast<const char*>(lineFeed) - text.data());
      });
  std::vector<Block> blocks(count);
  auto parse = [&](std::size_t b, const std::int64_t* base, const IndexLimits* limits, Block& block) {
    BlockParser parser(block, base, limits, options);
    if (b == 0 && count > 1) parser.SizeFor(text.size());
    ParseMemory(text, starts[b], starts[b + 1], parser);
    parser.Finish();
  };
  try {
    BlockThreads threads(count);
    threads.Run([&](unsigned b) { parse(b, b == 0 ? kZeroBase : nullptr, nullptr, blocks[b]); });
    return Merge(blocks, threads, [&](std::size_t b, const IndexLimits& limits, Block& again) {
      parse(b, limits.base, &limits, again);
    });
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
  // A FIFO or device is refused without blocking in the open.
  Result<OpenedFile> opened = OpenRegularFile(path, kLargestObjFile);
  if (!opened.Ok()) return opened.GetError();
  const int fd = opened.Value().handle.Get();
  const std::uint64_t size = opened.Value().size;
  char head[4] = {};
  const ssize_t headSize = ::pread(fd, head, sizeof head, 0);
  if (headSize < 0) return Error(errc::kIo, "cannot read " + path + ": " + LastSystemError());
  const Encoding encoding = Detect(std::string_view(head, static_cast<std::size_t>(headSize)));
  try {
    if (encoding != Encoding::Utf8 && encoding != Encoding::Utf8Bom) {
      std::string whole(size, '\0');
      std::size_t got = 0;
      while (got < whole.size()) {
        const ssize_t n = ::pread(fd, whole.data() + got, whole.size() - got, static_cast<off_t>(got));
        if (n < 0) return Error(errc::kIo, "cannot read " + path + ": " + LastSystemError());
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      whole.resize(got);
      return ReadObj(whole, options);
    }
    const std::uint64_t start = encoding == Encoding::Utf8Bom ? 3 : 0;
    const unsigned count = ThreadsFor(size - start, options);
    Status found = OkStatus();
    const std::vector<std::uint64_t> starts =
        BlockStarts(start, size, count, [&](std::uint64_t from) -> std::optional<std::uint64_t> {
          char window[1 << 16];
          // No line feed within the longest line: the block before ends at the end of the file,
          // and refuses the long line when it gets there.
          const std::uint64_t last = std::min<std::uint64_t>(size, from + options.maxLineBytes + 2);
          while (from < last) {
            const ssize_t n = ::pread(fd, window, sizeof window, static_cast<off_t>(from));
            if (n <= 0) {
              if (n < 0) found = Error(errc::kIo, "cannot read " + path + ": " + LastSystemError());
              return std::nullopt;
            }
            const void* lineFeed = std::memchr(window, '\n', static_cast<std::size_t>(n));
            if (lineFeed != nullptr)
              return from + static_cast<std::uint64_t>(static_cast<const char*>(lineFeed) - window);
            from += static_cast<std::uint64_t>(n);
          }
          return std::nullopt;
        });
    if (!found.Ok()) return found.GetError();
    std::vector<Block> blocks(count);
    std::vector<Status> statuses(count, OkStatus());
    const std::size_t bufferSize = std::max<std::size_t>(options.bufferSize, 64);
    std::vector<std::vector<char>> buffers(count);
    auto parse = [&](std::size_t b, const std::int64_t* base, const IndexLimits* limits, Block& block, Status& status) {
      BlockParser parser(block, base, limits, options);
      if (b == 0 && count > 1) parser.SizeFor(size - start);
      if (block.data.positions.borrowed()) parser.Placed();
      status = ParseFile(fd, starts[b], starts[b + 1], bufferSize, options.maxLineBytes, buffers[b], parser);
      parser.Finish();
    };
    BlockThreads threads(count);
    if (count >= kCountedThreads) {
      // Every block counted first, so that each is parsed straight into its place: the whole's
      // memory is written once, by the thread that fills each part of it, and never copied.
      std::vector<BlockCounts> counts(count);
      threads.Run([&](unsigned b) {
        LineCounter counter(counts[b], options.stop);
        statuses[b] = ParseFile(fd, starts[b], starts[b + 1], bufferSize, options.maxLineBytes, buffers[b], counter);
      });
      for (const Status& status : statuses) {
        if (!status.Ok()) return status.GetError();
      }
      ObjData placed;
      BlockCounts total;
      std::vector<BlockCounts> before(count);
      for (std::size_t b = 0; b < count; ++b) {
        before[b] = total;
        for (int k = 0; k < 3; ++k) total.count[k] += counts[b].count[k];
        total.faces += counts[b].faces;
        total.corners += counts[b].corners;
      }
      auto whole = [](auto& array, std::size_t n) {
        array.reserve(n);
        (void)array.Extend(n);
      };
      whole(placed.positions, static_cast<std::size_t>(total.count[kPosition]) * 3);
      whole(placed.texcoords, static_cast<std::size_t>(total.count[kTexcoord]) * 2);
      whole(placed.normals, static_cast<std::size_t>(total.count[kNormal]) * 3);
      whole(placed.corners, total.corners);
      whole(placed.faceSizes, total.faces);
      std::vector<std::array<std::int64_t, 3>> bases(count);
      for (std::size_t b = 0; b < count; ++b) {
        const BlockCounts& at = before[b];
        const BlockCounts& n = counts[b];
        ObjData& d = blocks[b].data;
        d.positions = ObjArray<float>::Borrow(placed.positions.data() + at.count[kPosition] * 3,
                                              static_cast<std::size_t>(n.count[kPosition]) * 3);
        d.texcoords = ObjArray<float>::Borrow(placed.texcoords.data() + at.count[kTexcoord] * 2,
                                              static_cast<std::size_t>(n.count[kTexcoord]) * 2);
        d.normals = ObjArray<float>::Borrow(placed.normals.data() + at.count[kNormal] * 3,
                                            static_cast<std::size_t>(n.count[kNormal]) * 3);
        d.corners = ObjArray<ObjCorner>::Borrow(placed.corners.data() + at.corners, n.corners);
        d.faceSizes = ObjArray<std::uint32_t>::Borrow(placed.faceSizes.data() + at.faces, n.faces);
        bases[b] = {at.count[kPosition], at.count[kTexcoord], at.count[kNormal]};
      }
      threads.Run([&](unsigned b) { parse(b, bases[b].data(), nullptr, blocks[b], statuses[b]); });
      for (const Status& status : statuses) {
        if (!status.Ok()) return status.GetError();
      }
      // A block that found other than it counted (a line the count read otherwise) has its
      // indices resolved against wrong bases: then the whole is read again as below.
      bool asCounted = true;
      for (std::size_t b = 0; b < count; ++b) {
        const Block& block = blocks[b];
        const ObjData& d = block.data;
        if (block.error || block.cancelled) continue;
        for (int k = 0; k < 3; ++k) asCounted = asCounted && block.count[k] == counts[b].count[k];
        asCounted = asCounted && d.corners.size() == counts[b].corners && d.faceSizes.size() == counts[b].faces &&
                    d.positions.borrowed() && d.texcoords.borrowed() && d.normals.borrowed() && d.corners.borrowed() &&
                    d.faceSizes.borrowed();
      }
      if (asCounted) {
        Status again = OkStatus();
        return Merge(
            blocks, threads,
            [&](std::size_t b, const IndexLimits& limits, Block& block) {
              parse(b, limits.base, &limits, block, again);
            },
            &placed);
      }
      blocks = std::vector<Block>(count);
    }
    threads.Run([&](unsigned b) { parse(b, b == 0 ? kZeroBase : nullptr, nullptr, blocks[b], statuses[b]); });
    for (const Status& status : statuses) {
      if (!status.Ok()) return status.GetError();
    }
    Status again = OkStatus();
    return Merge(blocks, threads, [&](std::size_t b, const IndexLimits& limits, Block& block) {
      parse(b, limits.base, &limits, block, again);
    });
  } catch (const std::bad_alloc&) {
    return Error(errc::kParse, "not enough memory for the model");
  }
}

}  // namespace quarvel
