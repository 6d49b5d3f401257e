/*
 * Tests the text cleaning functions and the Unicode helpers below them. clean_text removes tags
 * and comments, decodes HTML entities, turns controls into spaces, drops invisible format
 * characters, collapses white space and replaces ill-formed bytes. Table tests fix single rules. A
 * random test compares clean_text with reference_clean, a character-at-a-time restatement built
 * from decode_all, reference_tags, reference_entity and ReferenceWriter. Later tests cover
 * truncate_text, sanitize_text, date and DOI normalizing, trimming, ASCII case folding, the
 * character classes, markdown_to_text and full lower-casing.
 */
#include "lib/text.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "lib/markdown.hpp"
#include "lib/unicode.hpp"
#include "lib/ascii_case.hpp"

namespace vlk {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(CleanText, TagsWhiteSpaceAndControls) {
  // A "<" starts a tag only when the next character is a letter, "/" or "!", so "x < y", "<3" and
  // a lone "<" stay. An unclosed tag drops everything after it. A tag end becomes a space, so
  // "H<sub>2</sub>O" gives "H 2 O". In "<<b>x" the first "<" stays and the second opens a tag. A
  // control right after "<" becomes a space and opens no tag, while a control inside a tag is
  // swallowed with it.
  const std::vector<Case> cases = {
      {"", ""},
      {"  Hello   world  ", "Hello world"},
      {"Hello\tworld", "Hello world"},
      {"<p>Intro</p><p>More</p>", "Intro More"},
      {"x < y", "x < y"},
      {"a<b", "a"},
      {"5 <", "5 <"},
      {"a>b", "a>b"},
      {"<!-- note -->text", "text"},
      {"a\u200Bb", "ab"},
      {"Global Ocean Temperature 2020", "Global Ocean Temperature 2020"},
      {"  <b>Air quality</b>  ", "Air quality"},
      {"a<br>b", "a b"},
      {"H<sub>2</sub>O", "H 2 O"},
      {"before <unclosed tag and more", "before"},
      {"</div>end", "end"},
      {"<\x01oops", "< oops"},
      {"a\r\n\r\nb", "a b"},
      {"\xC2\x85" "a\xC2\xA0\xC2\xA0" "b\xE3\x80\x80", "a b"},
      {"a\xC2\x80" "b", "a b"},
      {"<\xC3\xA9t\xC3\xA9>x", "x"},
      {"<3 love", "<3 love"},
      {"a <", "a <"},
      {"<", "<"},
      {"<<b>x", "< x"},
      {"tag<b\x01>x", "tag x"},
      {"soft\xC2\xADhyphen \xEF\xBB\xBFzero", "softhyphen zero"},
      {"join\xE2\x80\x8Dkept", "join\xE2\x80\x8Dkept"},
      {"\xE6\x97\xA5\xE6\x9C\xAC  \xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E"},
      {"<\xE6\x97\xA5>x", "x"},
      {"ends with space ", "ends with space"},
      {" starts", "starts"},
      {"two  spaces", "two spaces"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.input), c.expected) << "input: " << c.input;
}

TEST(CleanText, Entities) {
  // Entity names are case-sensitive and need the closing ";". Numeric references may be decimal or
  // hex, with an optional "+". They stay as written when they would give a control, a surrogate, a
  // value past 0x10FFFF or an invisible format character; "&#9;" and "&#128;" are examples.
  // Decoded text is never decoded again, so "&amp;lt;" gives "&lt;". Space entities join the
  // collapsed white space around them.
  const std::vector<Case> cases = {
      {"AT&T", "AT&T"},
      {"&AMP;", "&AMP;"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#0;", "&#0;"},
      {"&#9;", "&#9;"},
      {"&#xD800;", "&#xD800;"},
      {"&#8203;", "&#8203;"},
      {"&#1114112;", "&#1114112;"},
      {"a&nbsp;&nbsp;b", "a b"},
      {"&hellip;", "\u2026"},
      {"&&amp;", "&&"},
      {"&#00000065;", "&#00000065;"},
      {"&#0000065;", "A"},
      {"&lt;b&gt;", "<b>"},
      {"&amp;lt;", "&lt;"},
      {"&#+65;", "A"},
      {"&#x+41;", "A"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#+;", "&#+;"},
      {"&#x+;", "&#x+;"},
      {"&#-65;", "&#-65;"},
      {"&#6a;", "&#6a;"},
      {"&;", "&;"},
      {"&quot;&apos;", "\"'"},
      {"&rarr;&lsquo;&rsquo;&ldquo;&rdquo;&ndash;&mdash;", "\u2192\u2018\u2019\u201C\u201D\u2013\u2014"},
      {"a &#32; &#160; b", "a b"},
      {"&#x10FFFF;", "\U0010FFFF"},
      {"&#x1F600;", "\U0001F600"},
      {"&#128;", "&#128;"},
      {"&#xAD;", "&#xAD;"},
      {"&#x200D;", "\u200D"},
      {"x &amp; <b>y</b>", "x & y"},
      {"Fish &amp; Chips <i>2020</i>&nbsp;", "Fish & Chips 2020"},
      {"&#38;lt;", "&lt;"},
      {"&a&amp;", "&a&"},
      {"&nbspx", "&nbspx"},
      {"&\xC3\xA9;", "&\xC3\xA9;"},
      {"tab&#x9;", "tab&#x9;"},
      {"a\x01&amp;b", "a &b"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.input), c.expected) << "input: " << c.input;
}

// Repositories write any HTML 4 name; names outside that set, or in another
// case, stay as written.
TEST(CleanText, EveryHtml4NamedEntity) {
  // "&shy;", "&lrm;" and "&rlm;" decode and are then dropped as invisible format characters.
  // "&zwj;" decodes to the joiner, which stays. The en, em and thin space entities merge into one
  // space.
  const std::vector<Case> cases = {
      {"&uuml; &Uuml; &eacute; &szlig; &deg; &plusmn; &times; &euro; &copy; &alpha; &trade; &lsaquo; &AMP; &foo;",
       "\u00FC \u00DC \u00E9 \u00DF \u00B0 \u00B1 \u00D7 \u20AC \u00A9 \u03B1 \u2122 \u2039 &AMP; &foo;"},
      {"Bundesministerium f&uuml;r Umwelt", "Bundesministerium f\u00FCr Umwelt"},
      {"&Alpha;&alpha;&thetasym;&upsih;&piv;&loz;&hearts;&oelig;&Yuml;&fnof;", "\u0391\u03B1\u03D1\u03D2\u03D6\u25CA\u2665\u0153\u0178\u0192"},
      {"&UUML; &Uml; &Euro; &eacute &nbsp", "&UUML; &Uml; &Euro; &eacute &nbsp"},
      {"a&ensp;&emsp;&thinsp;b", "a b"},
      {"soft&shy;hyphen &lrm;&rlm;marks", "softhyphen marks"},
      {"&zwj;", "\u200D"},
      {"&apos;&nbsp;x", "' x"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.input), c.expected) << "input: " << c.input;
}

TEST(CleanText, IllFormedBytesBecomeReplacementCharacters) {
  // A truncated sequence gives one U+FFFD, while an encoded surrogate gives three and an overlong
  // form two, one per byte.
  EXPECT_EQ(clean_text("a\xFF" "b"), "a\uFFFD" "b");
  EXPECT_EQ(clean_text("\xE2\x82"), "\uFFFD");      // truncated sequence: one U+FFFD
  EXPECT_EQ(clean_text("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(clean_text("\xC0\xAF"), "\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(clean_text("&amp;\xF0\x9F"), "&\uFFFD");
  // A U+FFFD after "<" is not alphabetic, so no tag opens and the text stays.
  EXPECT_EQ(clean_text("<\xFF>x"), "<\uFFFD>x");
  // Even a trailing lone lead byte leaves the output valid UTF-8.
  EXPECT_TRUE(is_valid_utf8(clean_text("\x80\x81\xC3")));
}

TEST(CleanText, FastPathAgreesWithGeneralPath) {
  // A plain title takes the fast path; the same title with an entity that
  // decodes to nothing different must give the same text.
  const std::string plain = "Sea surface temperature (daily, 1981-2020)";
  EXPECT_EQ(clean_text(plain), plain);
  // "&#32;" decodes to a trailing space, which the final trim removes.
  EXPECT_EQ(clean_text(plain + "&#32;"), plain);
  EXPECT_EQ(clean_text("<i></i>" + plain), plain);
}

// A plain, character-at-a-time statement of the cleaning rules, used as an
// oracle for the optimised implementation on random inputs.
std::u32string decode_all(std::string_view text) {
  // decode_utf8 must move pos forward on every call, ill-formed bytes included, or this loop would
  // never end.
  std::u32string chars;
  std::size_t pos = 0;
  while (pos < text.size()) chars.push_back(decode_utf8(text, pos));
  return chars;
}

// A run of white space is noted in owed and written as one space only before the next visible
// character. Because owed is set only once out holds something, leading and trailing white space
// vanish; "  a  b " becomes "a b".
struct ReferenceWriter {
  std::u32string out;
  bool owed = false;
  void write(char32_t c) {
    if (is_white_space(c)) {
      owed = owed || !out.empty();
      return;
    }
    if (owed) out.push_back(U' ');
    owed = false;
    out.push_back(c);
  }
};

// Rule 3 over characters; `separator` is what a tag end or a control becomes.
template <typename Emit>
void reference_tags(const std::u32string& in, Emit emit) {
  // Inside a tag every character is skipped until ">", which closes the tag and emits a space. A
  // tag never closed swallows the rest of the input.
  bool in_tag = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (in_tag) {
      if (c == U'>') {
        in_tag = false;
        emit(U' ');
      }
      continue;
    }
    if (is_control(c)) {
      emit(U' ');
    } else if (c == U'<' && i + 1 < in.size() &&
               (in[i + 1] == U'!' || in[i + 1] == U'/' || (!is_control(in[i + 1]) && is_alphabetic(in[i + 1])))) {
      in_tag = true;
      ++i;
    } else if (!is_invisible_format(c)) {
      emit(c);
    }
  }
}

std::optional<char32_t> reference_entity(const std::string& name) {
  // A short named table comes first. Then "#" with an optional x or X for hex, an optional "+",
  // and at least one digit of that base. Values past 0x10FFFF, surrogates, controls and invisible
  // format characters give nullopt, so the caller leaves the text as written.
  static const std::vector<std::pair<std::string, char32_t>> named = {
      {"lt", U'<'},         {"gt", U'>'},         {"amp", U'&'},        {"quot", U'"'},       {"apos", U'\''},
      {"nbsp", U' '},       {"rarr", U'\u2192'}, {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'}, {"ldquo", U'\u201C'},
      {"rdquo", U'\u201D'}, {"ndash", U'\u2013'}, {"mdash", U'\u2014'}, {"hellip", U'\u2026'},
      {"uuml", U'\u00FC'}, {"Uuml", U'\u00DC'}, {"shy", U'\u00AD'}};
  for (const auto& [n, c] : named)
    if (n == name) return c;
  // Requiring two characters also keeps digits non-empty for the digits[0] read below; "#" alone
  // is refused here.
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  std::string digits = name.substr(1);
  int base = 10;
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits = digits.substr(1);
  }
  // The "+" is allowed after the x as well, so "#x+41" decodes to A.
  if (!digits.empty() && digits[0] == '+') digits = digits.substr(1);
  if (digits.empty()) return std::nullopt;
  for (char ch : digits)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(ch)) : std::isdigit(static_cast<unsigned char>(ch))))
      return std::nullopt;
  const unsigned long value = std::stoul(digits, nullptr, base);
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  const auto c = static_cast<char32_t>(value);
  if (is_control(c) || is_invisible_format(c)) return std::nullopt;
  return c;
}

// Without "&", tags and controls go straight to the writer. With "&", the tag pass first writes
// into a UTF-8 string, and entities are decoded only after tags are removed. So "&lt;b&gt;"
// becomes the visible text "<b>" and not a tag, and decoded characters are never scanned again.
std::string reference_clean(std::string_view text) {
  const std::u32string chars = decode_all(text);
  ReferenceWriter writer;
  if (text.find('&') == std::string_view::npos) {
    reference_tags(chars, [&](char32_t c) { writer.write(c); });
  } else {
    std::string plain;
    reference_tags(chars, [&](char32_t c) { append_utf8(plain, c); });
    std::size_t i = 0;
    while (i < plain.size()) {
      if (plain[i] == '&') {
        // Only the nine characters after "&" are searched for ";", so a name can have at most
        // eight characters: "#0000065" decodes to A, while "#00000065" has nine and is left as
        // written.
        const std::string window = plain.substr(i + 1, 9);
        const std::size_t semi = window.find(';');
        // semi > 0 keeps "&;" literal.
        if (semi != std::string::npos && semi > 0) {
          if (const auto c = reference_entity(window.substr(0, semi))) {
            // A decoded invisible character such as "&shy;" writes nothing, yet its whole entity,
            // "&", name and ";", is still skipped.
            if (!is_invisible_format(*c)) writer.write(*c);
            i += semi + 2;
            continue;
          }
        }
      }
      // Any other character, including an "&" that starts no entity, is decoded from the valid
      // UTF-8 built above and written as one character.
      std::size_t next = i;
      writer.write(decode_utf8(plain, next));
      i = next;
    }
  }
  std::string out;
  for (char32_t c : writer.out) append_utf8(out, c);
  return out;
}

TEST(CleanText, AgreesWithCharacterAtATimeRulesOnRandomInput) {
  // The pieces mix tag starts, entities at the edges of each rule, white space, invisible and
  // control characters, and broken UTF-8 that can join neighbouring pieces into new sequences.
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "  ", "\t", "\n", "\x01", "<", ">", "<b>", "</p>", "<!--", "-->", "< ", "<3", "&", ";", "#", "x",
      "&amp;", "&lt;", "&gt;", "&nbsp;", "&#65;", "&#x42;", "&#+7;", "&#0;", "&#xD800;", "&#8203;", "&hellip;", "&AMP;",
      "&#00000065;", "&#160;", "&uuml;", "&shy;", "&Uuml;", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x8B", "\xC2\xAD", "\xE2\x80\x8D",
      "\xC2\x85", "\xC2\x9F", "\xE6\x97\xA5", "\xD0\x96", "\xF0\x9F\x8C\x8A", "\xFF", "\xE2\x82", "\xC3",
      "\x80", "<\xC3\xA9", "<\xE6\x97\xA5", "<\xF0\x9F\x8C\x8A", "1", ".", "/", "!"};
  // The seed is fixed, so every run produces the same 20000 inputs of 0 to 24 pieces.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int n = length(rng); n > 0; --n) input += pieces[pick(rng)];
    ASSERT_EQ(clean_text(input), reference_clean(input)) << "input: " << input;
    std::string sanitized;
    // sanitize_text follows a simpler rule: each control becomes a space, invisible format
    // characters vanish, and everything else, tags and spacing included, is kept.
    for (const char32_t c : decode_all(input)) {
      if (is_control(c)) {
        sanitized.push_back(' ');
      } else if (!is_invisible_format(c)) {
        append_utf8(sanitized, c);
      }
    }
    ASSERT_EQ(sanitize_text(input), sanitized) << "input: " << input;
  }
}

TEST(TruncateText, CutsAtWordBoundary) {
  // Text is cleaned first, and if nothing is left the result is nullopt. When text has more than
  // max characters, it is cut at the last space within the first max characters, trailing
  // punctuation is dropped, and "..." is added. With no space, the cut falls at max. For "Hello
  // brave new world" and max 10, the first ten characters are "Hello brav", the last space follows
  // "Hello", and the result is "Hello...". For "One, two. Three" and max 9, the comma is dropped
  // too. For ". next word here" and max 3, nothing is left but the dots.
  EXPECT_EQ(truncate_text("", 10), std::nullopt);
  EXPECT_EQ(truncate_text("  ", 10), std::nullopt);
  EXPECT_EQ(truncate_text("<p></p>", 10), std::nullopt);
  EXPECT_EQ(truncate_text("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(truncate_text("  <b>abcdefghij</b> ", 10), "abcdefghij");
  EXPECT_EQ(truncate_text("Hello brave new world", 10), "Hello...");
  EXPECT_EQ(truncate_text("abcdefghijklmnop", 10), "abcdefghij...");
  EXPECT_EQ(truncate_text("One, two. Three", 9), "One...");
  EXPECT_EQ(truncate_text("abc", 0), "...");
  EXPECT_EQ(truncate_text("a.,;:bcdefgh ijk", 5), "a...");
  EXPECT_EQ(truncate_text(". next word here", 3), "...");
}

TEST(TruncateText, CountsCharactersNotBytes) {
  // Ten characters of three bytes each fit into max 10.
  const std::string ten_cjk = "\xE6\x95\xB0\xE6\x8D\xAE\xE9\x9B\x86\xE6\x95\xB0\xE6\x8D\xAE\xE9\x9B\x86\xE6\x95\xB0"
                              "\xE6\x8D\xAE\xE9\x9B\x86\xE6\x95\xB0";
  ASSERT_EQ(count_chars(ten_cjk), 10u);
  EXPECT_EQ(truncate_text(ten_cjk, 10), ten_cjk);
  EXPECT_EQ(truncate_text(ten_cjk + "x", 10), ten_cjk + "...");
  // An emoji is one character; the cut never splits it.
  EXPECT_EQ(truncate_text("\U0001F30A\U0001F30A\U0001F30A", 2), "\U0001F30A\U0001F30A...");
  const auto long_text = truncate_text(std::string(400, 'x') + " tail", 320);
  ASSERT_TRUE(long_text);
  // No space falls within the first 320 characters, so the cut is at 320, and with the three dots
  // that makes 323.
  EXPECT_EQ(count_chars(*long_text), 323u);
}

TEST(SanitizeText, ControlsAndInvisibles) {
  // Spacing and markup stay as they are. Each control becomes one space, so "\r\n" gives two.
  // Invisible format characters go, the joiner stays, and an ill-formed byte becomes U+FFFD.
  // sanitize_string must agree on every row.
  const std::vector<Case> cases = {
      {"a\tb", "a b"},
      {"a\nb", "a b"},
      {"a\r\nb", "a  b"},
      {"\xC2\xAD" "soft\xEF\xBB\xBF", "soft"},
      {"zwj\xE2\x80\x8Dstays", "zwj\xE2\x80\x8Dstays"},
      {"  keep  spaces  ", "  keep  spaces  "},
      {"c1\xC2\x9F" "x", "c1 x"},
      {"del\x7F", "del "},
      {"bad\xFF", "bad\uFFFD"},
      {"\xE2\x80\xAE" "rtl\xE2\x81\xA6", "rtl"},
      {"<b>&amp;</b>", "<b>&amp;</b>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_text(c.input), c.expected) << "input: " << c.input;
    EXPECT_EQ(sanitize_string(c.input), c.expected) << "input: " << c.input;
  }
}

// Markdown tells its blocks by line breaks and tabs; every other control is
// sanitised as in any text.
TEST(SanitizeText, MarkdownLayoutKeepsOnlyLineBreaksAndTabs) {
  const std::vector<Case> cases = {
      {"- a\r\n\t- b\n", "- a\r\n\t- b\n"},
      {std::string("nul\0x", 5), "nul x"},
      {"vt\x0B" "ff\x0C" "del\x7F" "c1\xC2\x85" "end", "vt ff del c1 end"},
      {"\xE2\x80\x8B# title\xEF\xBB\xBF\n", "# title\n"},
      {"bad\xFF\n", "bad\uFFFD\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_text(c.input, KeptControls::MarkdownLayout), c.expected) << "input: " << c.input;
  }
}

TEST(NormalizeDate, Forms) {
  // Only two forms are rewritten: a date in four-two-two digit form with hyphens, cut to those ten
  // characters, and eight bare digits, which get hyphens. A leading space, single-digit fields,
  // nine digits, a non-digit, an impossible month or day, or another dash character all leave the
  // text unchanged. nullopt passes through.
  EXPECT_EQ(normalize_date("2021-03-04T10:00:00Z"), "2021-03-04");
  EXPECT_EQ(normalize_date("20210304"), "2021-03-04");
  EXPECT_EQ(normalize_date("2021-03-04"), "2021-03-04");
  EXPECT_EQ(normalize_date("2021-3-4"), "2021-3-4");
  EXPECT_EQ(normalize_date("March 2021"), "March 2021");
  EXPECT_EQ(normalize_date(" 2021-03-04"), " 2021-03-04");
  EXPECT_EQ(normalize_date("2021-13-45"), "2021-13-45");
  EXPECT_EQ(normalize_date("202103041"), "202103041");
  EXPECT_EQ(normalize_date("2021030x"), "2021030x");
  EXPECT_EQ(normalize_date(""), "");
  EXPECT_EQ(normalize_date("2021\xE2\x80\x94" "03-04"), "2021\xE2\x80\x94" "03-04");
  EXPECT_EQ(normalize_date(std::nullopt), std::nullopt);
}

TEST(NormalizeDoi, FindsAndValidates) {
  // A DOI is found inside a URL, after "doi:" or within prose. It is lower-cased, non-ASCII
  // letters included, cut at any white space, and stripped of trailing dots and slashes. The
  // prefix needs "10." and at least four digits, optionally more dotted digit groups, then "/" and
  // a non-empty suffix; "10.123" has only three digits. When the first "10." found starts no valid
  // DOI, the result is nullopt even though a valid one follows.
  EXPECT_EQ(normalize_doi("https://doi.org/10.5281/ZENODO.123"), "10.5281/zenodo.123");
  EXPECT_EQ(normalize_doi("doi:10.1000/xyz."), "10.1000/xyz");
  EXPECT_EQ(normalize_doi("see 10.1000/abc and more"), "10.1000/abc");
  EXPECT_EQ(normalize_doi("  10.1000/abc/./  "), "10.1000/abc");
  EXPECT_EQ(normalize_doi("10.1000/a\xC2\xA0" "b"), "10.1000/a");
  EXPECT_EQ(normalize_doi("10.1000/\xC3\x84\xCE\xA3"), "10.1000/\xC3\xA4\xCF\x82");
  EXPECT_EQ(normalize_doi("10.1000.5/x"), "10.1000.5/x");
  EXPECT_EQ(normalize_doi("10.123/abc"), std::nullopt);
  EXPECT_EQ(normalize_doi("10.1000/"), std::nullopt);
  EXPECT_EQ(normalize_doi("10.1000"), std::nullopt);
  EXPECT_EQ(normalize_doi("10.10a0/x"), std::nullopt);
  EXPECT_EQ(normalize_doi("version 10.2, see 10.1000/abc"), std::nullopt);
  EXPECT_EQ(normalize_doi(""), std::nullopt);
  EXPECT_EQ(normalize_doi("no doi here"), std::nullopt);
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(trim_white_space("\xC2\xA0"), "");
  EXPECT_EQ(trim_white_space("x\x80\xA0"), "x\x80\xA0");  // a stray continuation byte is not white space
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // U+200B is not white space
}

TEST(EqualsIgnoringAsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(equals_ignoring_ascii_case("DoI", "dOi"));
  EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equals_ignoring_ascii_case("doi", "dois"));
  EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // '[' + 32 is '{', not a letter
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É and é are not ASCII
}

TEST(UnicodeClasses, ExactSets) {
  // These sets are exact. Code points 0x200B, 0x180E, 0xFEFF and 0x2060 are not white space but
  // are invisible format characters, so clean_text drops them instead of turning them into spaces.
  // 0x200C and 0x200D are in neither set, which is why the joiner survives cleaning.
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x200B, 0x180E, 0xFEFF, 0x2060}) EXPECT_FALSE(is_white_space(c));
  for (char32_t c : {0xAD, 0x61C, 0x180E, 0x200B, 0x200E, 0x200F, 0x202A, 0x202E, 0x2060, 0x2064, 0x2066, 0x206F,
                     0xFEFF}) {
    EXPECT_TRUE(is_invisible_format(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x200C, 0x200D, 0x2065, 0x2070, 0x202F, 0xAC}) EXPECT_FALSE(is_invisible_format(c));
  // Controls run up to 0x9F, so the C1 range counts and 0xA0 does not.
  EXPECT_TRUE(is_control(0x00));
  EXPECT_TRUE(is_control(0x9F));
  EXPECT_FALSE(is_control(0xA0));
  EXPECT_TRUE(is_alphabetic(U'Z'));
  EXPECT_TRUE(is_alphabetic(U'\u00E9'));
  EXPECT_TRUE(is_alphabetic(U'\u65E5'));
  EXPECT_FALSE(is_alphabetic(U'3'));
  EXPECT_FALSE(is_alphabetic(U'!'));
}

TEST(MarkdownToText, Events) {
  // The converter writes a space after each inline or block end, so its output has trailing and
  // doubled spaces for clean_text to collapse later. Images lose their alt text. Raw HTML passes
  // through for clean_text to strip. A code block keeps its newline, and a thematic break
  // vanishes. Footnote and task-list syntax stay literal, and blank input gives "".
  EXPECT_EQ(markdown_to_text("# Title\n\nSome *bold* text with [a link](page.html)"),
            "Title Some bold text with a link ");
  EXPECT_EQ(markdown_to_text("![alt](i.png) after"), " after ");
  EXPECT_EQ(markdown_to_text("| a | b |\n|---|---|\n| c | d |\n"), "a b  c d   ");
  EXPECT_EQ(markdown_to_text("~~gone~~ kept"), "gone kept ");
  EXPECT_EQ(markdown_to_text("line one\nline two"), "line one line two ");
  EXPECT_EQ(markdown_to_text("`code` span"), "code span ");
  EXPECT_EQ(markdown_to_text("```\nx = 1\n```"), "x = 1\n ");
  EXPECT_EQ(markdown_to_text("a <b>b</b>"), "a <b>b</b> ");
  EXPECT_EQ(markdown_to_text("- one\n- two"), "one two  ");
  EXPECT_EQ(markdown_to_text("- one\n\n- two"), "one  two   ");
  EXPECT_EQ(markdown_to_text("a\n\n---\n\nb"), "a b ");
  EXPECT_EQ(markdown_to_text("[^1] and - [ ] task"), "[^1] and - [ ] task ");
  EXPECT_EQ(markdown_to_text(""), "");
  EXPECT_TRUE(is_valid_utf8(markdown_to_text("bad \xFF bytes")));
}

TEST(MarkdownToText, FeedsTruncateText) {
  // Headings and inline HTML from the converter are removed by the cleaning inside truncate_text,
  // and text under 320 characters gets no dots.
  EXPECT_EQ(truncate_text(markdown_to_text("## Ocean data\n\nDaily <em>sea</em> surface temperature."), 320),
            "Ocean data Daily sea surface temperature.");
}

TEST(ToLowerFull, LocaleIndependentFullMapping) {
  // The mapping can change length: one capital gives two characters. A capital sigma at the end of
  // a word becomes the final form.
  EXPECT_EQ(to_lower_full("ABC"), "abc");
  EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");  // U+0130 becomes two characters
  EXPECT_EQ(to_lower_full("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // final sigma
}

}  // namespace
}  // namespace vlk
