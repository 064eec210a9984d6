#include "companion/base/note_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cp932.h"
#include "store/day_record.h"

namespace {

OutputCharset Open(const char* name) {
  OutputCharset charset{};
  EXPECT_EQ(OpenOutputCharset(name, &charset), CharsetProblem::kNone) << name;
  return charset;
}

std::string Shown(const OutputCharset& charset, const std::string& text,
                  TextEscape escape = TextEscape::kNone) {
  char out[kShownTextCapacity];
  const int length = ShowNoteText(charset, text.data(), static_cast<int>(text.size()), escape, out);
  return std::string(out, static_cast<size_t>(length));
}

const std::string kFiftyNine(59, 'a');

struct Case {
  const char* name;
  std::string cp932;
  std::string shown;
};

TEST(ShowNoteText, Utf8AsKalvetShowsIt) {
  const OutputCharset utf8 = Open("UTF-8");
  const Case cases[] = {
      {"ascii", "Birthday, buy flowers", "Birthday, buy flowers"},
      {"japanese", "\x92\x61\x90\xb6\x93\xfa \x89\xd4", "誕生日 花"},
      {"trail bytes 5Ch and 7Ch", "\x83\x5c\x95\x5c\x83\x7c", "ソ表ポ"},
      {"half-width katakana", "\xb6\xc0\xb6\xc5", "ｶﾀｶﾅ"},
      {"NEC special and IBM extension", "\x87\x40\xfa\x40", "①ⅰ"},
      {"wave dash", "\x81\x60", "～"},
      {"control bytes as their pictures", "a\tb\x1f\x7f\x01", "a\u2409b\u241F\u2421\u2401"},
      {"NUL, CR and LF", std::string("\0\r\n", 3), "\u2400\u240D\u240A"},
      {"bytes that start no character", "\x80\xa0\xfd\xfe\xff", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"unmapped pair", "x\x85\x40y", "x\uFFFDy"},
      {"lead byte and no trail byte", "\x81 a\x81\x09", "\uFFFD a\uFFFD\u2409"},
      {"lead byte before a control byte at the cut", kFiftyNine.substr(1) + "\x95\x7f",
       kFiftyNine.substr(1) + "\uFFFD\u2421"},
      {"lone lead byte left by the cut", kFiftyNine + "\x95", kFiftyNine},
      {"lone lead byte of a shorter text", "ab\x95", "ab\uFFFD"},
      {"a whole character at the cut", std::string(29 * 2, 'x') + "\x95\xb6",
       std::string(58, 'x') + "文"},
      {"empty", "", ""},
  };
  // Twice: the second time every character's form is one remembered from the first.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(Shown(utf8, c.cp932), c.shown) << c.name;
  }
}

TEST(ShowNoteText, EveryControlByteHasItsOwnPicture) {
  const OutputCharset utf8 = Open("UTF-8");
  for (int b = 0; b < 0x80; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    const std::string shown = Shown(utf8, std::string(1, static_cast<char>(b)));
    const unsigned picture = b == 0x7F ? 0x2421 : 0x2400 + static_cast<unsigned>(b);
    const std::string expected = {'\xE2', static_cast<char>(0x80 | (picture >> 6 & 0x3F)),
                                  static_cast<char>(0x80 | (picture & 0x3F))};
    EXPECT_EQ(shown, expected) << b;
  }
}

TEST(ShowNoteText, TheFormatsEscapes) {
  const OutputCharset utf8 = Open("UTF-8");
  const struct {
    std::string cp932;
    TextEscape escape;
    std::string shown;
  } cases[] = {
      {"say \"hi\", then \\ and ;", TextEscape::kNone, "say \"hi\", then \\ and ;"},
      {"say \"hi\", then \\ and ;", TextEscape::kCsv, "say \"\"hi\"\", then \\ and ;"},
      {"say \"hi\", then \\ and ;", TextEscape::kIcs, "say \"hi\"\\, then \\\\ and \\;"},
      {"\"", TextEscape::kCsv, "\"\""},
      // 5Ch as a trail byte is part of a character, not a backslash.
      {"\x83\x5c\x95\x5c\\", TextEscape::kIcs, "ソ表\\\\"},
      {"a\nb;", TextEscape::kIcs, "a\u240Ab\\;"},
      {"a\r\n\"", TextEscape::kCsv, "a\u240D\u240A\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(utf8, c.cp932, c.escape), c.shown) << c.cp932;
}

// An escape of a format of its own is its descriptor alone: its bytes are escaped wherever they
// stand, in the runs of plain ASCII taken eight bytes at a time too, and its controls take its
// form.
TEST(ShowNoteText, AnEscapeIsItsDescriptor) {
  constexpr TextEscape kPipes = EscapeOf<EscapeRule{"|*", '!', true}>();
  const OutputCharset utf8 = Open("UTF-8");
  const OutputCharset cp932 = Open("CP932");
  for (size_t at = 0; at < 20; ++at) {
    std::string text(20, 'x');
    std::string shown = text;
    text[at] = '|';
    shown.replace(at, 1, "!|");
    EXPECT_EQ(Shown(utf8, text, kPipes), shown) << at;
    EXPECT_EQ(Shown(cp932, text, kPipes), shown) << at;
  }
  EXPECT_EQ(Shown(utf8, "a*b\\c\x01\x83\x7c", kPipes), "a!*b\\c\\u0001ポ");
  EXPECT_EQ(Shown(utf8, "a|b", TextEscape::kIcs), "a|b");
}

#ifdef KALVET_STATIC
constexpr bool kStatic = true;
#else
constexpr bool kStatic = false;
#endif

TEST(ShowNoteText, OtherCharacterSets) {
#ifdef KALVET_STATIC
  // The static build converts CP932 and UTF-8 alone.
  OutputCharset none{};
  EXPECT_EQ(OpenOutputCharset("EUC-JP", &none), CharsetProblem::kUnknown);
  EXPECT_EQ(OpenOutputCharset("ISO-8859-1", &none), CharsetProblem::kUnknown);
  EXPECT_EQ(Shown(Open("CP932"), "\x95\xb6\x8e\x9a \x87\x40\xb6"), "\x95\xb6\x8e\x9a \x87\x40\xb6");
#else
  const OutputCharset cp932 = Open("CP932");
  const OutputCharset sjis = Open("SHIFT_JIS");
  const OutputCharset euc = Open("EUC-JP");
  const OutputCharset latin = Open("ISO-8859-1");
  EXPECT_EQ(cp932.kind, OutputKind::kCp932);
  EXPECT_EQ(sjis.kind, OutputKind::kCp932);
  EXPECT_EQ(euc.kind, OutputKind::kOther);
  const struct {
    const OutputCharset& charset;
    std::string cp932;
    std::string shown;
  } cases[] = {
      // The stored bytes themselves, NEC special characters included.
      {cp932, "\x95\xb6\x8e\x9a \x87\x40\xb6", "\x95\xb6\x8e\x9a \x87\x40\xb6"},
      {sjis, "\x95\xb6\x8e\x9a", "\x95\xb6\x8e\x9a"},
      {cp932, "a\tb\x80" + kFiftyNine.substr(4) + "\x95", "a?b?" + kFiftyNine.substr(4)},
      {euc, "\x95\xb6\x8e\x9a \xb6", "\xca\xb8\xbb\xfa \x8e\xb6"},
      // Ⅰ has no EUC-JP form; the rest of the run goes on.
      {euc, "\x95\xb6\x87\x54\x8e\x9a", "\xca\xb8?\xbb\xfa"},
      {euc, "\x85\x40\x01", "??"},
      {latin, "caf\x95\xb6", "caf?"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.charset, c.cp932), c.shown) << c.cp932;
#endif
}

TEST(ShowNoteText, RememberedFormsAgreeWithConversionRunByRun) {
  // The same conversion without the remembered forms, as for any character set other than UTF-8.
  OutputCharset by_runs = Open("UTF-8");
  by_runs.kind = OutputKind::kOther;
  const OutputCharset remembered = Open("UTF-8");
  std::mt19937 random(932);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % (SlotTextBytes + 1));
    for (int i = 0; i < length; ++i) {
      // Mostly lead and trail bytes, so that pairs of every kind come up.
      const unsigned pick = random() % 4;
      text += static_cast<char>(pick == 0   ? random() % 256
                                : pick == 1 ? 0x81 + random() % 0x1F
                                            : 0x40 + random() % 0xBD);
    }
    for (const TextEscape escape : {TextEscape::kNone, TextEscape::kCsv, TextEscape::kIcs}) {
      ASSERT_EQ(Shown(remembered, text, escape), Shown(by_runs, text, escape)) << round;
    }
  }
}

// What the writer tells of each text agrees with reading the shown text back: exact where UTF-8
// gives back the very bytes, control pictures and escapes aside.
TEST(ShowNoteText, TellsWhereTheShownTextIsNotTheBytes) {
  const OutputCharset utf8 = Open("UTF-8");
  const Converter back = OpenConverter("CP932", "UTF-8");
  ASSERT_NE(back, kNoConverter);
  // Whatever *exact held before, the writer sets it.
  auto shown_exactly = [&utf8](const std::string& text, TextEscape escape, std::string* shown) {
    char out[kShownTextCapacity];
    bool exact[2] = {false, true};
    for (bool& e : exact) {
      const int length =
          ShowNoteText(utf8, text.data(), static_cast<int>(text.size()), escape, out, &e);
      *shown = std::string(out, static_cast<size_t>(length));
    }
    EXPECT_EQ(exact[0], exact[1]) << text;
    return exact[0];
  };
  // Every double-byte code, the first time it is met and then with its form remembered; alone,
  // after ASCII and between other characters.
  int twice = 0;
  for (int round = 0; round < 2; ++round) {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsCp932TrailByte(static_cast<unsigned char>(trail))) continue;
        const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string shown;
        const bool exact = shown_exactly(code, TextEscape::kIcs, &shown);
        ASSERT_EQ(shown, Shown(utf8, code, TextEscape::kIcs));
        char read[8];
        const Conversion done = ConvertBytes(back, shown.data(), shown.size(), read, sizeof read);
        const bool comes_back =
            done.stop == ConvertStop::kDone && std::string(read, done.written) == code;
        ASSERT_EQ(exact, comes_back) << std::hex << lead << " " << trail << " " << shown;
        if (!exact && shown != "\uFFFD") ++twice;
        for (const std::string& text : {"ab" + code, code + "\x8a\xbf", "\x8a\xbf" + code + "x"}) {
          ASSERT_EQ(shown_exactly(text, TextEscape::kIcs, &shown), exact) << text;
        }
      }
    }
  }
  // NEC's row 13 holds 9 characters of row 2 again, NEC's selection 374 of IBM's extensions, and
  // IBM's extensions 15 of the rows before: each met twice.
  EXPECT_EQ(twice, 2 * (9 + 374 + 15));
  const struct {
    std::string cp932;
    TextEscape escape;
    bool exact;
  } cases[] = {
      {"Birthday, buy flowers", TextEscape::kIcs, true},
      {"a\tb;c\\\x7f", TextEscape::kIcs, true},
      {"\xb6\xc0\xb6\xc5", TextEscape::kIcs, true},
      {"\"q\"", TextEscape::kCsv, true},
      {"\x01", TextEscape::kJson, true},
      {"", TextEscape::kIcs, true},
      {"x\x80", TextEscape::kIcs, false},
      {"x\x85\x40y", TextEscape::kIcs, false},
      {"ab\x95", TextEscape::kIcs, false},
      {kFiftyNine + "\x95", TextEscape::kIcs, false},
      {kFiftyNine.substr(1) + "\x95\xb6", TextEscape::kIcs, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    EXPECT_EQ(shown_exactly(c.cp932, c.escape, &shown), c.exact) << c.cp932;
    EXPECT_EQ(shown, Shown(utf8, c.cp932, c.escape)) << c.cp932;
  }
}

TEST(OpenOutputCharset, OnlySetsThatWriteAsciiAsAscii) {
  OutputCharset charset{};
  EXPECT_EQ(OpenOutputCharset("NO-SUCH-SET", &charset), CharsetProblem::kUnknown);
  EXPECT_EQ(OpenOutputCharset("utf8", &charset), CharsetProblem::kNone);
  EXPECT_EQ(charset.kind, OutputKind::kUtf8);
  // The static build converts CP932 and UTF-8 alone.
  const CharsetProblem other = kStatic ? CharsetProblem::kUnknown : CharsetProblem::kNotAscii;
  EXPECT_EQ(OpenOutputCharset("UTF-16", &charset), other);
  EXPECT_EQ(OpenOutputCharset("UTF-32LE", &charset), other);
  // Sets that write other characters in ASCII bytes: a comma or a line end could be one's piece.
  const CharsetProblem shifting =
      kStatic ? CharsetProblem::kUnknown : CharsetProblem::kAsciiInOthers;
  EXPECT_EQ(OpenOutputCharset("ISO-2022-JP", &charset), shifting);
  EXPECT_EQ(OpenOutputCharset("UTF-7", &charset), other);  // "+" is "+-"
  if (kStatic) {
    EXPECT_EQ(OpenOutputCharset("EUC-JP", &charset), CharsetProblem::kUnknown);
    return;
  }
  EXPECT_EQ(OpenOutputCharset("EUC-JP", &charset), CharsetProblem::kNone);
  EXPECT_EQ(std::string(charset.replacement, 1), "?");
}

}  // namespace
