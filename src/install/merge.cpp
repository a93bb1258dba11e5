#include "install/merge.h"

#include <algorithm>
#include <cstddef>
#include <dtl/dtl.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace install {

namespace {

using lines = std::vector<std::string>;

// For each line of `base`, the index of the line of `other` it stays as, or -1 where it went:
// the common lines of the shortest edit script, which dtl finds (Wu's O(NP) algorithm).
std::vector<long long> kept_lines(const lines& base, const lines& other) {
  std::vector<long long> kept(base.size(), -1);
  if (base.empty() || other.empty()) return kept;
  dtl::Diff<std::string, lines> diff(base, other);
  diff.onHuge();  // settings files run to tens of thousands of lines: a bounded path store
  diff.compose();
  for (const auto& [line, info] : diff.getSes().getSequence())
    if (info.type == dtl::SES_COMMON) kept[static_cast<std::size_t>(info.beforeIdx - 1)] = info.afterIdx - 1;
  return kept;
}

bool same(const lines& a, std::size_t a_from, std::size_t a_to, const lines& b, std::size_t b_from, std::size_t b_to) {
  return a_to - a_from == b_to - b_from && std::equal(a.begin() + a_from, a.begin() + a_to, b.begin() + b_from);
}

}  // namespace

std::vector<std::string> split_lines(std::string_view bytes) {
  lines out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      out.emplace_back(bytes.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < bytes.size()) out.emplace_back(bytes.substr(start));
  return out;
}

merged_text merge_three_way(std::string_view base_bytes, std::string_view mine_bytes, std::string_view theirs_bytes) {
  const lines base = split_lines(base_bytes), mine = split_lines(mine_bytes), theirs = split_lines(theirs_bytes);
  const std::vector<long long> in_mine = kept_lines(base, mine), in_theirs = kept_lines(base, theirs);
  merged_text out;
  const auto take = [&out](const lines& from, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out.bytes += from[i];
  };

  // Walks stretches where a base line stays in both (stable), and the stretches between two such
  // lines (changed by one side or both), as diff3 does.
  std::size_t o = 0, a = 0, b = 0;
  while (o < base.size() || a < mine.size() || b < theirs.size()) {
    if (o < base.size() && in_mine[o] == static_cast<long long>(a) && in_theirs[o] == static_cast<long long>(b)) {
      out.bytes += base[o];
      ++o, ++a, ++b;
      continue;
    }
    std::size_t o_end = o;
    while (o_end < base.size() && (in_mine[o_end] < 0 || in_theirs[o_end] < 0)) ++o_end;
    const std::size_t a_end = o_end < base.size() ? static_cast<std::size_t>(in_mine[o_end]) : mine.size();
    const std::size_t b_end = o_end < base.size() ? static_cast<std::size_t>(in_theirs[o_end]) : theirs.size();

    if (same(base, o, o_end, mine, a, a_end) || same(mine, a, a_end, theirs, b, b_end)) {
      take(theirs, b, b_end);  // only the FIR changed it, or both alike
    } else if (same(base, o, o_end, theirs, b, b_end)) {
      take(mine, a, a_end);  // only the controller changed it
    } else if (o_end - o == a_end - a && o_end - o == b_end - b) {
      // One setting a line: neighbouring lines changed by each side are each side's own change.
      for (std::size_t i = 0; i < o_end - o; ++i) {
        const std::string &was = base[o + i], &my = mine[a + i], &their = theirs[b + i];
        if (my == was || my == their) {
          out.bytes += their;
        } else if (their == was) {
          out.bytes += my;
        } else {
          out.bytes += their;
          ++out.conflicts;
        }
      }
    } else {
      take(theirs, b, b_end);
      ++out.conflicts;
    }
    o = o_end, a = a_end, b = b_end;
  }
  return out;
}

}  // namespace install
