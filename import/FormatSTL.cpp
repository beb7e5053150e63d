// The STL reader. Which kind a file is, its size decides first: a file exactly as long as its facet count
// says is binary, whatever its header holds; any other file is read as text. A binary file's facets are
// not copied: the parse only widens the bounds over their corners, and the compile reads them from the
// file again. A text is read word by word, any run of bytes 0 to 32 between words (so any line ends, any
// indentation), its keywords in any letter case; the corners of each facet are kept, solid after solid.
#include "FormatSTL.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ByteCursor.h"
#include "CacheLine.h"
#include "FaceNormals.h"
#include "FileReading.h"
#include "LargeBuffer.h"
#include "LineReader.h"
#include "ListCompile.h"
#include "NormalsAhead.h"
#include "Numbers.h"
#include "ReaderSteps.h"
#include "Text.h"
#include "TwoParts.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Layout and limits

// Every number of a binary file is little-endian.
constexpr std::endian kFileOrder = std::endian::little;
// A binary file: 80 bytes of header text, the 32-bit facet count, then the facets.
constexpr size_t kHeaderSize = 80;
constexpr size_t kFirstFacet = kHeaderSize + sizeof(uint32_t);
// A facet: its normal and its three corners, three 32-bit floats each, then a 16-bit attribute word.
constexpr size_t kFacetSize = 50;
constexpr size_t kCornerSize = 12;
constexpr size_t kFirstCorner = kCornerSize;  // after the normal

// How much of a file the probe reads: one page, in which a text's first facet (or the end of an empty
// solid) must stand.
constexpr size_t kProbePage = size_t{1} << 12;
// Solid names keep this many bytes; the rest of a longer name is dropped.
constexpr size_t kMaxNameLength = 255;
// No facet can be written in fewer bytes of text than this ("facet outer loop", three vertex lines of
// single digits, "endloop endfacet" take 73): room for the file's size over it never runs short.
constexpr size_t kShortestFacetText = 64;

// The keywords, as KeywordAt matches them.
constexpr std::string_view kSolid = "SOLID";
constexpr std::string_view kEndSolid = "ENDSOLID";
constexpr std::string_view kFacet = "FACET";
constexpr std::string_view kNormal = "NORMAL";
constexpr std::string_view kOuter = "OUTER";
constexpr std::string_view kLoop = "LOOP";
constexpr std::string_view kVertex = "VERTEX";
constexpr std::string_view kEndLoop = "ENDLOOP";
constexpr std::string_view kEndFacet = "ENDFACET";
// A facet's normal: this many numbers after "normal", which are skipped.
constexpr int kNormalNumbers = 3;
// Texts this large have their second half read on a helper thread, where there are two cores.
constexpr size_t kTextHalvesFrom = size_t{1} << 20;

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

using Corners = std::array<Vec3, 3>;

// A solid: it becomes one mesh, of facets [FirstFacet, EndFacet).
struct Solid {
  std::string Name;
  size_t FirstFacet = 0, EndFacet = 0;
};

struct Records {
  std::string_view BinaryFacets;    // a binary file's facets as it holds them; empty for a text
  LargeVector<Corners> TextFacets;  // a text's facets, solid after solid
  // What a helper read of a large text's later pieces, in the order it read them; the parts of it that
  // follow TextFacets, in the text's order, and their count.
  LargeVector<Corners> LaterFacets;
  std::vector<std::span<const Corners>> LaterParts;
  size_t LaterCount = 0;
  std::vector<Solid> Solids;
};

// The name of a mesh that has none of its own: its file's, when the load knows it.
std::string FileMeshName(const ModelState& state) {
  return state.FileName;
}

// ---------------------------------------------------------------------------------------------------------
// Binary files

// The facet count of a binary file whose first bytes are `start` and whose size is `fileSize`, when the
// two agree.
std::optional<uint32_t> BinaryFacetCount(std::string_view start, uint64_t fileSize) {
  if (start.size() < kFirstFacet) return std::nullopt;
  const uint32_t count = DecodeAt<kFileOrder, uint32_t>(start.data() + kHeaderSize);
  if (fileSize != kFirstFacet + uint64_t{kFacetSize} * count) return std::nullopt;
  return count;
}

// A float of the file: a plain load where the machine's order is the file's, as it is on the machines the
// browser is built for. Every corner of a binary file passes here twice.
inline float FloatAt(const char* p) {
  if constexpr (std::endian::native == kFileOrder) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
  } else {
    return DecodeAt<kFileOrder, float>(p);
  }
}

inline Vec3 CornerAt(const char* facet, size_t corner) {
  const char* p = facet + kFirstCorner + corner * kCornerSize;
  return {FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)};
}

Corners BinaryFacet(std::string_view facets, size_t facet) {
  const char* p = facets.data() + facet * kFacetSize;
  return {CornerAt(p, 0), CornerAt(p, 1), CornerAt(p, 2)};
}

// Widens `b` over the corners of `count` facets from `facets` on, as WidenModelBounds does. False when a
// coordinate is not a number: the bounds over such corners depend on the order they come in.
bool WidenOverFacets(const char* facets, size_t count, Bounds& b) {
  size_t i = 0;
  bool numbers = true;
#if defined(__SSE2__)
  // A corner's three floats and the four bytes after it in one load (the machine's order is the file's),
  // its fourth lane left out of the bounds. Those bytes lie in the facet or the next one, except for the
  // last facet's last corner: the last facet is widened as the others are not.
  __m128 low = _mm_setr_ps(b.MinX, b.MinY, b.MinZ, 0), high = _mm_setr_ps(b.MaxX, b.MaxY, b.MaxZ, 0);
  __m128 unordered = _mm_setzero_ps();
  for (; i + 1 < count; ++i) {
    const char* corners = facets + i * kFacetSize + kFirstCorner;
    for (size_t corner = 0; corner < 3; ++corner) {
      const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(corners + corner * kCornerSize));
      // MinSingle and MaxSingle lane by lane: a tie takes the corner, a NaN corner leaves the low bound
      // and takes over the high one.
      const __m128 lower = _mm_cmpge_ps(low, p);
      low = _mm_or_ps(_mm_and_ps(lower, p), _mm_andnot_ps(lower, low));
      high = _mm_max_ps(high, p);
      unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(p, p));
    }
  }
  alignas(16) float lows[4], highs[4];
  _mm_store_ps(lows, low);
  _mm_store_ps(highs, high);
  b = {lows[0], highs[0], lows[1], highs[1], lows[2], highs[2]};
  numbers = (_mm_movemask_ps(unordered) & 0b0111) == 0;
#endif
  for (; i < count; ++i) {
    for (size_t corner = 0; corner < 3; ++corner) {
      const Vec3 p = CornerAt(facets + i * kFacetSize, corner);
      numbers = numbers && !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
      WidenBounds(b, p);
    }
  }
  return numbers;
}

// The bounds widened over the corners of two runs, one after the other, from the bounds `first` and
// `second` widened over each (the second from empty bounds), when no coordinate was a NaN: the last of
// the lowest corners and of the highest wins, as it does corner by corner.
Bounds JoinBounds(const Bounds& first, const Bounds& second) {
  return {MinSingle(first.MinX, second.MinX), MaxSingle(first.MaxX, second.MaxX),
          MinSingle(first.MinY, second.MinY), MaxSingle(first.MaxY, second.MaxY),
          MinSingle(first.MinZ, second.MinZ), MaxSingle(first.MaxZ, second.MaxZ)};
}

// Widens the model's bounds over `count` facets from `facets` on; a large model's second half on a thread
// of its own.
void WidenModelOverFacets(const char* facets, size_t count, ModelState& state) {
  Bounds bounds[2] = {state.ModelBounds, kEmptyBounds};
  bool numbers[2] = {true, true};
  size_t secondFrom = count;  // where the second half began, when there was one
  InTwoParts(count, kPolygonsWorthAHelper, [&](size_t begin, size_t end, size_t part) {
    if (part == 1) secondFrom = begin;
    numbers[part] = WidenOverFacets(facets + begin * kFacetSize, end - begin, bounds[part]);
  });
  if (secondFrom == count) {
    state.ModelBounds = bounds[0];
  } else if (numbers[0] && numbers[1]) {
    state.ModelBounds = JoinBounds(bounds[0], bounds[1]);
  } else {  // a NaN among the corners: the order decides the bounds
    WidenOverFacets(facets, count, state.ModelBounds);
  }
}

// The whole size of the file was checked against `count`: every facet is there.
void ParseBinary(std::string_view data, uint32_t count, Records& records, ModelState& state) {
  records.BinaryFacets = data.substr(kFirstFacet);
  WidenModelOverFacets(records.BinaryFacets.data(), count, state);
  records.Solids.push_back({FileMeshName(state), 0, count});
}

// ---------------------------------------------------------------------------------------------------------
// Texts

bool IsBlank(char c) {
  return IsTrimmed(c);
}

// Whether `text` begins with the word `keyword`, in any letter case: a blank or the end follows it.
bool IsWord(std::string_view text, std::string_view keyword) {
  return StartsWithKeyword(text, keyword) && (text.size() == keyword.size() || IsBlank(text[keyword.size()]));
}

// Why a text could not be read to its end, and where: the line of the word that broke the rule, or of
// the facet that did.
struct TextFault {
  std::string what;
  const char* where = nullptr;
};

// A text read word by word, without copying it. The text ends at its end or at its first end-of-text
// character (a blank, as all bytes 0 to 32 are), found as the blanks are skipped rather than by a pass over
// the whole text first.
class Words {
 public:
  explicit Words(std::string_view text) : Words(text, text.data()) {}
  // Words from `from`, a byte of `text`, on.
  Words(std::string_view text, const char* from)
      : start_(text.data()), p_(from), end_(text.data() + text.size()) {}

  // Skips the blanks before the next word; true when there is none.
  bool AtEnd() {
    SkipBlanks();
    return p_ == end_;
  }
  // Where the next word starts (the end when there is none).
  const char* Next() {
    SkipBlanks();
    return p_;
  }
  // Whether the next word is `keyword`, in any letter case.
  bool Is(std::string_view keyword) {
    SkipBlanks();
    // Nine bytes or more are left: the keyword (eight letters at most) and the byte after it, in one load.
    if (keyword.size() <= 8 && end_ - p_ > 8) return LettersAt(p_, keyword) && IsBlank(p_[keyword.size()]);
    return IsWord(std::string_view(p_, static_cast<size_t>(end_ - p_)), keyword);
  }
  // Takes the next word when it is `keyword`.
  bool Take(std::string_view keyword) {
    if (!Is(keyword)) return false;
    p_ += keyword.size();
    return true;
  }
  // Passes the next word, whatever it is.
  void Skip() {
    SkipBlanks();
    p_ = WordEnd();
  }
  // Takes the next word when it is a number.
  bool TakeNumber(float& value) {
    SkipBlanks();
    const char* stop = ConvertShortDecimal(p_, end_, value);
    if (stop == nullptr || (stop != end_ && !IsBlank(*stop))) {
      stop = WordEnd();
      if (stop == p_ || !ParseFloat(std::string_view(p_, static_cast<size_t>(stop - p_)), value))
        return false;
    }
    p_ = stop;
    return true;
  }
  // The rest of the line, without the blanks around it: up to a line feed or a carriage return, which
  // some files end their lines with alone.
  std::string_view TakeRestOfLine() {
    const char* stop = p_;
    while (stop != end_ && *stop != '\n' && *stop != '\r' && *stop != kEndOfText) ++stop;
    const std::string_view line(p_, static_cast<size_t>(stop - p_));
    p_ = stop;
    return Trim(line);
  }
  // Goes on from `where`, a byte of the text.
  void MoveTo(const char* where) { p_ = where; }
  // Passes the rest of the text: the text ends here.
  void Finish() { p_ = end_; }
  // The line number (from 1) of the byte at `where`.
  size_t LineOf(const char* where) const { return static_cast<size_t>(std::count(start_, where, '\n')) + 1; }

 private:
  void SkipBlanks() {
    while (p_ != end_ && IsBlank(*p_)) {
      if (*p_ == kEndOfText) {
        end_ = p_;
        return;
      }
      ++p_;
    }
  }
  const char* WordEnd() const {
    const char* stop = p_;
    while (stop != end_ && !IsBlank(*stop)) ++stop;
    return stop;
  }

  const char* start_;
  const char* p_;
  const char* end_;
};

std::string Quoted(std::string_view keyword) {
  std::string quoted = LowerCase(keyword);
  quoted.insert(quoted.begin(), '"');
  quoted.push_back('"');
  return quoted;
}

TextFault Expected(std::string_view what, Words& words) {
  return {"expected " + std::string(what), words.Next()};
}

// The corners of one facet, its first word ("facet") taken already.
std::optional<TextFault> ReadFacet(Words& words, const char* facetStart, Corners& corners) {
  // The stored normal is skipped: up to three words after "normal", as long as the loop does not begin.
  if (words.Take(kNormal)) {
    for (int i = 0; i < kNormalNumbers && !words.AtEnd() && !words.Is(kOuter); ++i) words.Skip();
  }
  if (!words.Take(kOuter) || !words.Take(kLoop)) return Expected("\"outer loop\"", words);
  size_t count = 0;
  while (words.Take(kVertex)) {
    Vec3 corner;
    const char* vertexStart = words.Next();
    if (!words.TakeNumber(corner.x) || !words.TakeNumber(corner.y) || !words.TakeNumber(corner.z))
      return TextFault{"vertex without three numbers", vertexStart};
    if (count < corners.size()) corners[count] = corner;
    ++count;
  }
  if (!words.Is(kEndLoop)) return Expected(Quoted(kEndLoop), words);
  if (count != corners.size())
    return TextFault{"facet of " + std::to_string(count) + " vertices, not 3,", facetStart};
  words.Take(kEndLoop);
  if (!words.Take(kEndFacet)) return Expected(Quoted(kEndFacet), words);
  return std::nullopt;
}

// The text's facets read so far, all parts.
size_t TextFacetsRead(const Records& records) {
  return records.TextFacets.size() + records.LaterCount;
}

// Adds a facet after those read so far: only before a helper's pieces are taken, which end the text.
[[gnu::always_inline]] inline void AddFacet(const Corners& corners, Records& records, ModelState& state) {
  for (const Vec3& corner : corners) WidenModelBounds(state, corner);
  records.TextFacets.push_back(corners);
}

// Where a reader can start on a large text's facets: the first line at or past `from` whose first word is
// "facet" and begins before `limit`; nullptr when there is none.
const char* GuessFacetStart(std::string_view text, const char* from, const char* limit) {
  const char* const end = text.data() + text.size();
  const char* p = from;
  while (p < limit &&
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(limit - p)))) != nullptr) {
    ++p;
    const char* word = p;
    while (word != end && *word != '\n' && IsBlank(*word)) ++word;
    if (word >= limit) return nullptr;
    if (IsWord(std::string_view(word, static_cast<size_t>(end - word)), kFacet)) return word;
  }
  return nullptr;
}

class LaterPieces;
class PieceLookout;
template <typename Lookout>
std::optional<TextFault> ReadSolidFacets(Words& words, Records& records, ModelState& state, Lookout* lookout);
template <typename Lookout>
std::optional<TextFault> ReadSolids(Words& words, Records& records, ModelState& state, Lookout* lookout);

// A large text past its first reader's start, read on a helper thread in pieces, the last piece first and
// then the one before it, while this thread reads from the text's start: they meet where they meet, however
// fast each thread runs. Each piece begins at a guess, the first line past its nominal start whose first
// word is "facet", and is read as the helper would read the rest of the text from there, its facets into
// the helper's records, its solids and its bounds (from empty bounds) its own, until it lands on the start
// of the piece after it. A piece that
// passes that start without landing on it (the guess was no facet's start) reads on to the piece after
// that, and the one it passed is dropped. This thread stops the helper taking pieces once it comes near the
// lowest one taken; when it lands on a piece's start, the pieces from there on are the ones it would have
// read, and it takes them; when it passes one without landing, it aims at the piece after.
class LaterPieces {
 public:
  static constexpr size_t kPieces = 32;
  static constexpr size_t kNone = kPieces;  // no piece: the text's end

  LaterPieces(std::string_view text, const std::string& fileName)
      : text_(text), fileName_(fileName), watch_(End()), freezeAt_(Nominal(kPieces - 1)) {
    helper_ = std::jthread([this] { Read(); });
  }
  ~LaterPieces() { Drop(); }
  LaterPieces(const LaterPieces&) = delete;
  LaterPieces& operator=(const LaterPieces&) = delete;

  // Called at the start of each facet of this thread's facet loop, `start` the place of its first word.
  // True when the helper's pieces were taken there, the solid being read having gained the first piece's
  // first solid's facets and the solids after it following: `words` then goes on where the last piece
  // stopped (the end of the text, or a fault), and `fault` holds that piece's fault, if it met one.
  bool At(const char* start, Words& words, Records& records, ModelState& state,
          std::optional<TextFault>& fault) {
    const bool near = start >= watch_ || (!frozen_ && start >= freezeAt_.load(std::memory_order_relaxed));
    return near && Arrived(start, words, records, state, fault);
  }

  // Forgets the helper's pieces, once it has ended.
  void Drop() {
    done_ = true;
    watch_ = End();
    lowest_.fetch_or(kFrozen, std::memory_order_acq_rel);
    if (helper_.joinable()) helper_.join();
  }

 private:
  friend class PieceLookout;
  static constexpr size_t kFrozen = size_t{1} << 63;  // set in lowest_ once no piece may be taken

  struct Piece {
    // Written before the piece is taken, then left as they are:
    const char* start = nullptr;
    size_t next = kNone;  // the piece taken before it, whose start ends it
    // Written by the helper as it reads the piece: its solids, their facets numbered in the helper's
    // records, whose facets [firstFacet, endFacet) are the piece's.
    std::vector<Solid> solids;
    size_t firstFacet = 0, endFacet = 0;
    ModelState state;
    size_t landedOn = kNone;  // the piece whose start it landed on; kNone when it read to the end or a fault
    const char* stop = nullptr;  // where it stopped otherwise: the end of the text, or its fault's place
    std::optional<TextFault> fault;
    bool gaveUp = false;  // out of memory: this thread reads on from its start instead
  };

  const char* End() const { return text_.data() + text_.size(); }
  const char* Nominal(size_t piece) const { return text_.data() + piece * (text_.size() / kPieces); }
  const char* StartOf(size_t piece) const { return piece == kNone ? End() : pieces_[piece].start; }
  // From `piece` on along the taken pieces, the first whose start is not before `start`: those before it
  // were passed without being landed on.
  size_t FirstFrom(size_t piece, const char* start) const {
    while (piece != kNone && pieces_[piece].start < start) piece = pieces_[piece].next;
    return piece;
  }

  bool Arrived(const char* start, Words& words, Records& records, ModelState& state,
               std::optional<TextFault>& fault) {
    if (done_) return false;
    if (!frozen_) {
      const size_t lowest = lowest_.load(std::memory_order_acquire);
      const char* freezeAt = lowest > 1 ? Nominal(lowest - 1) : End();
      if (start < StartOf(lowest) && start < freezeAt) {  // not near the helper's pieces yet
        watch_ = StartOf(lowest);
        return false;
      }
      // Near the lowest piece taken: the helper takes no more, and this thread aims at the lowest one.
      target_ = lowest_.fetch_or(kFrozen, std::memory_order_acq_rel);
      frozen_ = true;
    }
    target_ = FirstFrom(target_, start);
    if (target_ == kNone) {  // every piece passed: this thread reads to the end
      done_ = true;
      watch_ = End();
      return false;
    }
    if (start < StartOf(target_)) {
      watch_ = StartOf(target_);
      return false;
    }
    helper_.join();
    return TakeFrom(target_, words, records, state, fault);
  }

  // Takes the pieces from `first` on, as they landed one on another, once the helper has ended. False when
  // one of them could not be read: this thread then reads on from `first`'s start.
  bool TakeFrom(size_t first, Words& words, Records& records, ModelState& state,
                std::optional<TextFault>& fault) {
    done_ = true;
    watch_ = End();
    for (size_t piece = first; piece != kNone; piece = pieces_[piece].landedOn) {
      if (pieces_[piece].gaveUp) return false;
    }
    records.LaterFacets = std::move(read_.TextFacets);  // taken as they are, not copied
    size_t last = first;
    for (size_t piece = first; piece != kNone; piece = pieces_[piece].landedOn) {
      Join(pieces_[piece], records, state);
      last = piece;
    }
    words.MoveTo(pieces_[last].stop);
    fault = pieces_[last].fault;
    return true;
  }

  // Appends a piece's facets (in records.LaterFacets) and solids to `records`, the solid in progress
  // continued by its first solid.
  static void Join(Piece& piece, Records& records, ModelState& state) {
    // A text's numbers are decimals, never NaN: joined, the bounds are those of every corner in turn.
    state.ModelBounds = JoinBounds(state.ModelBounds, piece.state.ModelBounds);
    const size_t base = TextFacetsRead(records);
    const auto renumbered = [&](size_t facet) { return facet - piece.firstFacet + base; };
    records.Solids.back().EndFacet = renumbered(piece.solids.front().EndFacet);
    for (size_t k = 1; k < piece.solids.size(); ++k) {
      Solid& solid = records.Solids.emplace_back(std::move(piece.solids[k]));
      solid.FirstFacet = renumbered(solid.FirstFacet);
      solid.EndFacet = renumbered(solid.EndFacet);
    }
    const size_t count = piece.endFacet - piece.firstFacet;
    records.LaterParts.emplace_back(records.LaterFacets.data() + piece.firstFacet, count);
    records.LaterCount += count;
  }

  void Read() noexcept;
  void ReadPiece(size_t index) noexcept;

  std::string_view text_;
  const std::string& fileName_;
  // This thread's own:
  const char* watch_;  // no facet start before it concerns the helper's pieces
  size_t target_ = kNone;
  bool frozen_ = false;
  bool done_ = false;  // once the pieces are taken or dropped
  std::array<Piece, kPieces> pieces_;
  Records read_;  // the helper's: the facets of every piece it read, and the solids of the one it reads
  // The lowest piece the helper took (kNone for none yet), and kFrozen once this thread stops it taking more;
  // and the nominal start of the piece it would take next, which this thread must not pass unstopped.
  alignas(kCacheLine) std::atomic<size_t> lowest_{kNone};
  std::atomic<const char*> freezeAt_;
  std::jthread helper_;  // last: it ends before the rest goes
};

// A piece's facet loop's lookout: it ends the piece on the start of the piece after it.
class PieceLookout {
 public:
  PieceLookout(const LaterPieces& pieces, LaterPieces::Piece& piece)
      : pieces_(pieces), piece_(piece), next_(piece.next), watch_(pieces.StartOf(piece.next)) {}

  bool At(const char* start, Words& words, Records&, ModelState&, std::optional<TextFault>&) {
    if (start < watch_) return false;
    next_ = pieces_.FirstFrom(next_, start);
    watch_ = pieces_.StartOf(next_);
    if (next_ == LaterPieces::kNone || start < watch_) return false;
    piece_.landedOn = next_;
    words.Finish();
    return true;
  }

 private:
  const LaterPieces& pieces_;
  LaterPieces::Piece& piece_;
  size_t next_;
  const char* watch_;
};

void LaterPieces::Read() noexcept {
  try {
    // Room for every piece's facets, unless a piece reads on past the next one's start.
    read_.TextFacets.reserve(static_cast<size_t>(End() - Nominal(1)) / kShortestFacetText + kPieces);
  } catch (...) {
    return;  // this thread reads the rest instead
  }
  size_t next = kNone;  // the piece taken last
  for (size_t index = kPieces - 1; index >= 1; --index) {
    const char* start = GuessFacetStart(text_, Nominal(index), StartOf(next));
    if (start == nullptr) continue;  // no facet begins a line there: the piece after reaches down
    Piece& piece = pieces_[index];
    piece.start = start;
    piece.next = next;
    size_t expected = next;
    if (!lowest_.compare_exchange_strong(expected, index, std::memory_order_acq_rel)) return;  // stopped
    freezeAt_.store(index > 1 ? Nominal(index - 1) : End(), std::memory_order_relaxed);
    ReadPiece(index);
    if (piece.gaveUp) return;
    next = index;
  }
}

void LaterPieces::ReadPiece(size_t index) noexcept {
  Piece& piece = pieces_[index];
  try {
    piece.state.FileName = fileName_;
    piece.state.ModelBounds = kEmptyBounds;
    piece.firstFacet = TextFacetsRead(read_);
    read_.Solids.clear();
    read_.Solids.push_back({{}, piece.firstFacet, 0});  // the solid in progress, named by the reader before
    Words words(text_, piece.start);
    PieceLookout lookout(*this, piece);
    piece.fault = ReadSolidFacets(words, read_, piece.state, &lookout);
    read_.Solids.back().EndFacet = TextFacetsRead(read_);
    if (!piece.fault) piece.fault = ReadSolids(words, read_, piece.state, &lookout);
    piece.stop = words.Next();
    piece.endFacet = TextFacetsRead(read_);
    piece.solids = std::move(read_.Solids);
  } catch (...) {
    piece.gaveUp = true;
  }
}

// The facets of one solid up to its "endsolid", its first line (with its name) taken already; `lookout`,
// when there is one, may end the loop at a facet's start, and give the rest of the text from there on.
template <typename Lookout>
std::optional<TextFault> ReadSolidFacets(Words& words, Records& records, ModelState& state,
                                         Lookout* lookout) {
  while (true) {
    const char* start = words.Next();
    if (lookout != nullptr) {
      std::optional<TextFault> laterFault;
      if (lookout->At(start, words, records, state, laterFault)) return laterFault;
    }
    if (words.Take(kFacet)) {
      Corners corners;
      if (std::optional<TextFault> fault = ReadFacet(words, start, corners)) return fault;
      AddFacet(corners, records, state);
    } else if (words.Take(kEndSolid)) {
      words.TakeRestOfLine();  // the name again, or nothing
      return std::nullopt;
    } else {
      return Expected(Quoted(kFacet) + " or " + Quoted(kEndSolid), words);
    }
  }
}

// Every solid of the text, one after the other, up to its end or its first fault.
template <typename Lookout>
std::optional<TextFault> ReadSolids(Words& words, Records& records, ModelState& state, Lookout* lookout) {
  while (!words.AtEnd()) {
    if (!words.Take(kSolid)) return Expected(Quoted(kSolid), words);
    std::string_view name = words.TakeRestOfLine();
    name = name.substr(0, kMaxNameLength);
    Solid& solid = records.Solids.emplace_back();
    solid.Name = name.empty() ? FileMeshName(state) : std::string(name);
    solid.FirstFacet = TextFacetsRead(records);
    std::optional<TextFault> fault = ReadSolidFacets(words, records, state, lookout);
    // A solid keeps the facets read before a fault in it.
    records.Solids.back().EndFacet = TextFacetsRead(records);
    if (fault) return fault;
  }
  return std::nullopt;
}

// A helper for the pieces of a large text, where one can be had.
std::optional<LaterPieces> LaterPiecesOf(std::string_view text, const ModelState& state) {
  if (text.size() < kTextHalvesFrom || std::thread::hardware_concurrency() < 2) return std::nullopt;
  try {
    return std::optional<LaterPieces>(std::in_place, text, state.FileName);
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had
  }
}

void ParseText(std::string_view text, Records& records, ModelState& state) {
  std::optional<LaterPieces> later = LaterPiecesOf(text, state);
  records.TextFacets.reserve(text.size() / kShortestFacetText + 1);
  Words words(text);
  std::optional<TextFault> fault = ReadSolids(words, records, state, later ? &*later : nullptr);
  if (later) later->Drop();
  if (fault) {
    // A fault where the text ends: at its last byte or at an end-of-text character.
    const bool atEnd = fault->where == text.data() + text.size() || *fault->where == kEndOfText;
    const std::string where =
        atEnd ? "at the end of the file" : "in line " + std::to_string(words.LineOf(fault->where));
    RecordLoadFailure(state, fault->what + " " + where);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The parse

size_t FacetCount(const Records& records) {
  return records.Solids.empty() ? 0 : records.Solids.back().EndFacet;
}

void ParseSTL(std::string_view data, Records& records, ModelState& state) {
  try {
    if (const std::optional<uint32_t> count = BinaryFacetCount(data, data.size())) {
      ParseBinary(data, *count, records, state);
    } else {
      ParseText(data, records, state);
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  const size_t facets = FacetCount(records);
  state.VertexCount = AddWrapping(state.VertexCount, 3 * facets);
  state.PolygonCount = AddWrapping(state.PolygonCount, facets);
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// Calls `take` with each of the facets [first, first + count), in order.
template <typename Take>
void ForEachFacet(const Records& records, size_t first, size_t count, Take&& take) {
  const size_t end = first + count;
  if (!records.BinaryFacets.empty()) {
    for (size_t i = first; i < end; ++i) take(BinaryFacet(records.BinaryFacets, i));
    return;
  }
  size_t partStart = 0;  // the number of the part's first facet
  const auto takeFrom = [&](std::span<const Corners> part) {
    const size_t partEnd = partStart + part.size();
    for (size_t i = std::max(first, partStart); i < std::min(end, partEnd); ++i) take(part[i - partStart]);
    partStart = partEnd;
  };
  takeFrom(records.TextFacets);
  for (size_t part = 0; part < records.LaterParts.size() && partStart < end; ++part)
    takeFrom(records.LaterParts[part]);
}

// The facets of the records as they are sent: fetched, centred and scaled by whoever computes a batch's
// normals.
struct MovedFacets {
  const Records* records = nullptr;
  MoveToView move;

  void AddRun(size_t first, size_t count, TriangleBatch& batch) const {
    ForEachFacet(*records, first, count, [&](const Corners& corners) {
      batch.Add({move(corners[0]), move(corners[1]), move(corners[2])});
    });
  }
};
using FacetBatch = TriangleRunBatch<MovedFacets>;

// Facets [first, end): one polygon each, sent in batches whose corners and normals are made together,
// ahead of the sending on large models.
void SendFacets(const Records& records, const MoveToView& move, size_t first, size_t end,
                NormalsAhead<FacetBatch>& ahead, ListPrimitives& primitives) {
  const auto send = [&primitives](const FacetBatch& batch) {
    primitives.PolygonsOfThree(batch.Normals(), batch.Triangles());
  };
  for (size_t start = first; start < end; start += FacetBatch::kSize) {
    ahead.Filling().Hold({&records, move}, start, std::min(FacetBatch::kSize, end - start));
    ahead.Filled(send);
  }
  ahead.SendAll(send);
}

// One list per solid.
void BuildSTLLists(const Records& records, ModelState& state, ListSink& sink) {
  NormalsAhead<FacetBatch> ahead(WorthAHelper(FacetCount(records)));
  const MoveToView move(state);
  BuildNamedLists(records.Solids, state, sink, [&](const Solid& solid, ListPrimitives& primitives) {
    SendFacets(records, move, solid.FirstFacet, solid.EndFacet, ahead, primitives);
  });
}

// ---------------------------------------------------------------------------------------------------------
// The probe

// Whether `start`, a file's first bytes, begins as an STL text: the word "solid", then "facet" (of the
// first facet) or "endsolid" (of an empty solid) within the first page.
bool BeginsAsText(std::string_view start) {
  start = start.substr(0, kProbePage);
  if (!IsWord(start, kSolid)) return false;
  return FindKeyword(start, kFacet) != std::string_view::npos ||
         FindKeyword(start, kEndSolid) != std::string_view::npos;
}

bool IsSTLStart(std::string_view start, uint64_t fileSize) {
  return BinaryFacetCount(start, fileSize).has_value() || BeginsAsText(start);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidSTL(const std::string& path, ModelState& state) {
  return ProbeFile(state, [&path] {
    const FileStart start = ReadFileStartAndSize(path, kProbePage);
    return IsSTLStart(std::string_view(start.bytes.data(), start.bytes.size()), start.size);
  });
}

bool IsSTLContent(std::string_view data) {
  return IsSTLStart(data, data.size());
}

void LoadModelSTL(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelSTLFromMemory);
}

void LoadModelSTLFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadInSteps<Records>(data, state, sink, ParseSTL, BuildSTLLists);
}

}  // namespace quorvi
