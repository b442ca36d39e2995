/*
 * Turns a small pattern language into a flat list of atoms and searches UTF-8 text for it. Compile
 * reads the pattern left to right: it takes off the two anchors first, then makes one atom for
 * each character, dot or class and folds a following ?, * or + into that atom as two flags.
 * FoundIn walks the text once with the set of positions reachable in that list, so it never backs
 * up.
 */
#include "app/TextPattern.h"

#include <algorithm>

#include "platform/ui/Utf8.h"

namespace quarvel {
namespace {

Error Refused(std::size_t at, const std::string& why) {
  return Error(errc::kParse, "pattern at byte " + std::to_string(at) + ": " + why);
}

bool IsRefusedBare(char32_t c) { return c == '(' || c == ')' || c == '|' || c == '{' || c == '}'; }

}  // namespace

bool TextPattern::Atom::Accepts(char32_t c) const {
  switch (kind) {
    case Kind::Any:
      return true;
    case Kind::Character:
      return c == character;
    case Kind::Class: {
      const bool listed = std::any_of(ranges.begin(), ranges.end(),
                                      [c](const auto& range) { return range.first <= c && c <= range.second; });
      return listed != negated;
    }
  }
  return false;
}

Result<TextPattern> TextPattern::Compile(std::string_view pattern) {
  if (pattern.empty()) return Refused(0, "empty");
  if (pattern.size() > kMaxBytes) return Refused(kMaxBytes, "longer than " + std::to_string(kMaxBytes) + " bytes");
  TextPattern compiled;
  std::size_t at = 0;
  if (pattern.front() == '^') {
    compiled.anchoredAtStart_ = true;
    ++at;
  }
  std::size_t end = pattern.size();
  // A final "$" anchors unless escaped: count the backslashes before it.
  if (end > at && pattern.back() == '$') {
    // An odd count means the last backslash escapes the dollar: a\$ has one and keeps a literal $,
    // while a\\$ has two, an escaped backslash followed by the anchor.
    std::size_t slashes = 0;
    while (end - 1 - slashes > at && pattern[end - 2 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) {
      compiled.anchoredAtEnd_ = true;
      --end;
    }
  }
  while (at < end) {
    const std::size_t start = at;
    const char32_t c = utf8::DecodeNext(pattern, at);
    Atom atom;
    if (c == '.') {
      atom.kind = Atom::Kind::Any;
    } else if (c == '\\') {
      if (at >= end) return Refused(start, "a \\ with nothing after it");
      atom.character = utf8::DecodeNext(pattern, at);
    } else if (c == '[') {
      atom.kind = Atom::Kind::Class;
      if (at < end && pattern[at] == '^') {
        atom.negated = true;
        ++at;
      }
      bool closed = false;
      while (at < end) {
        if (pattern[at] == ']') {
          ++at;
          closed = true;
          break;
        }
        char32_t low = utf8::DecodeNext(pattern, at);
        if (low == '\\') {
          if (at >= end) break;
          low = utf8::DecodeNext(pattern, at);
        }
        char32_t high = low;
        // A hyphen makes a range only between two members: [a-z] is one, while in [a-] the next
        // byte is ], so the hyphen becomes a member by itself.
        if (at + 1 < end && pattern[at] == '-' && pattern[at + 1] != ']') {
          ++at;
          high = utf8::DecodeNext(pattern, at);
          if (high == '\\' && at < end) high = utf8::DecodeNext(pattern, at);
          if (high < low) return Refused(start, "a range from high to low");
        }
        atom.ranges.emplace_back(low, high);
      }
      if (!closed) return Refused(start, "a [ without its ]");
      if (atom.ranges.empty()) return Refused(start, "an empty class");
    } else if (c == '?' || c == '*' || c == '+') {
      return Refused(start, "nothing to repeat");
    } else if (IsRefusedBare(c)) {
      return Refused(start, "no groups, alternatives or counted repetitions: write \\" +
                                std::string(1, static_cast<char>(c)) + " for the character");
    } else if (c == '^' || c == '$') {
      return Refused(start, std::string(1, static_cast<char>(c)) + " only at the start (^) or the end ($): write \\" +
                                std::string(1, static_cast<char>(c)) + " for the character");
    } else {
      atom.character = c;
    }
    // + sets only repeats, ? only optional, * both. The sign is consumed here, so a second one, as
    // in a**, starts the next round and is refused as nothing to repeat.
    if (at < end && (pattern[at] == '?' || pattern[at] == '*' || pattern[at] == '+')) {
      atom.optional = pattern[at] != '+';
      atom.repeats = pattern[at] != '?';
      ++at;
    }
    compiled.atoms_.push_back(std::move(atom));
  }
  return compiled;
}

bool TextPattern::FoundIn(std::string_view text) const {
  // The atoms still to match, as positions 0..n (n: all matched), for every way of matching the
  // text so far at once.
  const std::size_t n = atoms_.size();
  std::vector<char> current(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  const auto skipOptional = [&](std::vector<char>& states) {
    // Ascending order lets one pass cross a run of optional atoms: with a?b?c, position 0 also
    // marks 1 and then 2.
    for (std::size_t i = 0; i < n; ++i) {
      if (states[i] && atoms_[i].optional) states[i + 1] = 1;
    }
  };
  std::size_t at = 0;
  for (bool first = true;; first = false) {
    // Without ^ a new attempt starts before each character, beside those under way, which is how a
    // match in mid-text is found.
    if (first || !anchoredAtStart_) current[0] = 1;
    skipOptional(current);
    const bool atEnd = at >= text.size();
    if (current[n] && (!anchoredAtEnd_ || atEnd)) return true;
    if (atEnd) return false;
    const char32_t c = utf8::DecodeNext(text, at);
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!current[i] || !atoms_[i].Accepts(c)) continue;
      next[i + 1] = 1;
      // A repeating atom also keeps its own position: after the first b of abb, ab+ is both
      // complete and ready for another b.
      if (atoms_[i].repeats) next[i] = 1;
      any = true;
    }
    current.swap(next);
    // With ^ no later start is possible, so an empty set cannot recover; without it, position 0 is
    // set again next round.
    if (!any && anchoredAtStart_) return false;
  }
}

}  // namespace quarvel
