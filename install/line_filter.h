// The line filter of an update: which lines of the old file go. A line goes
// when it repeats the line before it (dropped or not), sets the prompt (it
// begins with PROMPT), or is the banner of an earlier install; every test
// is made on the upper-case forms. The AUTOEXEC.BAT update applies all
// three; the DOSBox configuration's [autoexec] section the last two, with
// the other ways to set the prompt (PromptSetBy()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_words.h"
#include "base/prompt_block_lines.h"
#include "base/upper_case.h"

namespace vorlindex::install {

struct FilterVerdict {
  bool repeat = false;  // the same as the line before it
  bool prompt = false;  // begins with PROMPT
  bool banner = false;  // an earlier install's banner
  bool drop() const { return repeat || prompt || banner; }
};

// Whether a text's upper-case form begins with `prefix` (upper case, no
// code 0), as UpperStartsWith() tells. A prefix of 2 to 16 characters is
// compared a word at a time where the text's bytes under it hold no code 0:
// a letter's byte with its case bit set on both sides, any other byte as it
// is.
class UpperPrefix {
 public:
  explicit UpperPrefix(std::string_view prefix) : prefix_(prefix) {
    if (!byte_words::kWordsWork || prefix.size() < 2 || prefix.size() > 16) return;
    words_ = true;
    // Word 0 covers bytes 0 to 7, word 1 the last eight (the two overlap
    // for a prefix of less than 16).
    const std::size_t second = prefix.size() > 8 ? prefix.size() - 8 : 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const auto c = static_cast<unsigned char>(prefix[i]);
      const uint64_t fold = c >= 'A' && c <= 'Z' ? 0x20 : 0;
      const auto put = [&](Word& w, std::size_t at) {
        w.want |= (c | fold) << (8 * at);
        w.fold |= fold << (8 * at);
        w.keep |= uint64_t{0xff} << (8 * at);
      };
      if (i < 8) put(word_[0], i);
      if (prefix.size() > 8 && i >= second) put(word_[1], i - second);
    }
    second_ = second;
  }

  bool Matches(std::string_view text) const {
    if (!words_ || text.size() < 8 || text.size() < prefix_.size())
      return UpperStartsWith(text, prefix_);
    const auto fits = [](const Word& w, uint64_t bytes) {
      return (((bytes | w.fold) ^ w.want) & w.keep) == 0;
    };
    const uint64_t w0 = byte_words::Load(text.data());
    if (!fits(word_[0], w0)) {
      // Not the prefix, unless a code 0 among its bytes (dropped from the
      // upper-case form) shifts what follows.
      if ((byte_words::ZeroBytes(w0) & word_[0].keep) == 0) return false;
      return UpperStartsWith(text, prefix_);
    }
    if (prefix_.size() <= 8) return true;  // and no byte of it is code 0
    const uint64_t w1 = byte_words::Load(text.data() + second_);
    if (fits(word_[1], w1)) return true;
    if ((byte_words::ZeroBytes(w1) & word_[1].keep) == 0) return false;
    return UpperStartsWith(text, prefix_);
  }

 private:
  struct Word {
    uint64_t want = 0, fold = 0, keep = 0;
  };
  std::string_view prefix_;
  bool words_ = false;
  Word word_[2];
  std::size_t second_ = 0;
};

// The three rules, for many lines in turn.
class LineFilter {
 public:
  LineFilter() : prompt_("PROMPT"), banner_(block::BannerMark()) {}

  FilterVerdict operator()(std::string_view line, std::string_view line_before) const {
    FilterVerdict v = ByStart(line, false);
    v.repeat = SameUpper(line, line_before);
    return v;
  }
  // The rules for a line not held whole: the prompt and banner rules read
  // `head`, its first kHead bytes other than code 0 (more than either
  // prefix has: the upper-case form of the line's start as far as they
  // look), and whether it repeats the line before is told.
  static constexpr std::size_t kHead = 16;
  FilterVerdict ByStart(std::string_view head, bool repeat) const {
    FilterVerdict v;
    v.repeat = repeat;
    v.prompt = prompt_.Matches(head);
    v.banner = banner_.Matches(head);
    return v;
  }

 private:
  UpperPrefix prompt_, banner_;
};

inline FilterVerdict FilterLine(std::string_view line, std::string_view line_before) {
  return LineFilter()(line, line_before);
}

}  // namespace vorlindex::install
