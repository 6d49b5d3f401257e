#include "lib/text.hpp"

#include <array>
#include <cstring>

#include <libxml/HTMLparser.h>

#include "lib/unicode.hpp"

namespace vlk {

namespace {

constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";

// Bytes that keep a text off the clean_text fast path: anything outside
// printable ASCII, and the two bytes that can start a tag or an entity.
constexpr std::array<bool, 256> make_slow_byte_table() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = b < 0x20 || b > 0x7E || b == '&' || b == '<';
  return table;
}
constexpr std::array<bool, 256> SLOW_BYTE = make_slow_byte_table();

// Printable ASCII that needs no decision of its own outside a tag: everything
// but "<", which may open one.
constexpr std::array<bool, 256> make_plain_ascii_table() {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 0x7F; ++b) table[b] = b != '<';
  return table;
}
constexpr std::array<bool, 256> PLAIN_ASCII = make_plain_ascii_table();

std::size_t plain_ascii_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && PLAIN_ASCII[static_cast<unsigned char>(text[pos])]) ++pos;
  return pos;
}

// Whether a well-formed sequence starting with these two bytes may be white
// space, a control or an invisible format character. Every member of those
// classes beyond ASCII starts with one of these pairs, so any other sequence
// is copied without decoding.
constexpr bool may_need_decision(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xC2: return second <= 0xA0 || second == 0xAD;  // C1 controls, U+0085, U+00A0, U+00AD
    case 0xD8: return second == 0x9C;                    // U+061C
    case 0xE1: return second == 0x9A || second == 0xA0;  // U+1680, U+180E
    case 0xE2: return second == 0x80 || second == 0x81;  // U+2000..U+206F
    case 0xE3: return second == 0x80;                    // U+3000
    case 0xEF: return second == 0xBB;                    // U+FEFF
    default: return false;
  }
}

// End of a run of well-formed characters beyond ASCII that need no decision.
std::size_t quiet_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) break;
    const std::size_t length = utf8_well_formed_length(text, pos);
    if (length == 0 || may_need_decision(lead, static_cast<unsigned char>(text[pos + 1]))) break;
    pos += length;
  }
  return pos;
}

bool fast_path_applies(std::string_view text) {
  if (text.front() == ' ' || text.back() == ' ') return false;
  bool previous_space = false;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (SLOW_BYTE[b]) return false;
    const bool space = b == ' ';
    if (space && previous_space) return false;
    previous_space = space;
  }
  return true;
}

// Output that never starts or ends with white space and holds single U+0020
// separators only: white space is remembered as a debt and paid just before
// the next visible character.
class CollapsingWriter {
 public:
  explicit CollapsingWriter(std::string& out) : out_(out) {}

  void separator() { space_owed_ = !out_.empty(); }
  void put_ascii(char ch) {
    if (ch == ' ') {
      separator();
      return;
    }
    pay();
    out_.push_back(ch);
  }
  // Printable ASCII: words appended whole, spaces collapsed.
  void put_ascii_run(std::string_view run) {
    std::size_t pos = 0;
    while (pos < run.size()) {
      std::size_t space = run.find(' ', pos);
      if (space == std::string_view::npos) space = run.size();
      if (space > pos) {
        pay();
        out_.append(run.substr(pos, space - pos));
      }
      if (space < run.size()) separator();
      pos = space + 1;
    }
  }
  // Characters known to be neither white space nor control.
  void put_quiet_run(std::string_view run) {
    pay();
    out_.append(run);
  }
  // One character that is not ASCII, given by its bytes and value.
  void put(std::string_view bytes, char32_t c) {
    if (is_white_space(c)) {
      separator();
      return;
    }
    pay();
    out_.append(bytes);
  }
  void put_char(char32_t c) {
    if (is_white_space(c)) {
      separator();
      return;
    }
    pay();
    append_utf8(out_, c);
  }

 private:
  void pay() {
    if (space_owed_) {
      out_.push_back(' ');
      space_owed_ = false;
    }
  }
  std::string& out_;
  bool space_owed_ = false;
};

// The first pass of the two-pass form: tags removed, separators written as
// one U+0020 each, white space kept as it is.
class PlainWriter {
 public:
  explicit PlainWriter(std::string& out) : out_(out) {}
  void separator() { out_.push_back(' '); }
  void put_ascii(char ch) { out_.push_back(ch); }
  void put_ascii_run(std::string_view run) { out_.append(run); }
  void put_quiet_run(std::string_view run) { out_.append(run); }
  void put(std::string_view bytes, char32_t) { out_.append(bytes); }

 private:
  std::string& out_;
};

// One step over text[pos], a byte beyond ASCII: a run that needs no decision
// goes to `sink` whole; otherwise one character is decoded, and invisible
// format characters are dropped, controls become separators and ill-formed
// bytes U+FFFD. Returns where the next step starts.
template <typename Sink>
std::size_t put_beyond_ascii(std::string_view text, std::size_t pos, Sink& sink) {
  if (const std::size_t run_end = quiet_run_end(text, pos); run_end > pos) {
    sink.put_quiet_run(text.substr(pos, run_end - pos));
    return run_end;
  }
  const std::size_t start = pos;
  const char32_t c = decode_utf8(text, pos);
  if (is_invisible_format(c)) return pos;
  if (is_control(c)) {
    sink.separator();
  } else if (c == REPLACEMENT_CHAR) {
    // Ill-formed bytes come out as U+FFFD, never copied.
    sink.put(REPLACEMENT_UTF8, c);
  } else {
    sink.put(text.substr(start, pos - start), c);
  }
  return pos;
}

// Removes tags, turns control characters and tag ends into separators and
// drops invisible format characters, handing everything else to `sink`.
template <typename Sink>
void strip_tags(std::string_view text, Sink& sink) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool in_tag = false;
  while (i < n) {
    if (in_tag) {
      // Everything up to the first ">" is dropped, whatever it is.
      const void* close = std::memchr(text.data() + i, '>', n - i);
      if (close == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char*>(close) - text.data()) + 1;
      in_tag = false;
      sink.separator();
      continue;
    }
    if (const std::size_t run_end = plain_ascii_run_end(text, i); run_end > i) {
      sink.put_ascii_run(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if (b < 0x20 || b == 0x7F) {
        sink.separator();
      } else if (b == '<' && i < n) {
        std::size_t next_end = i;
        const char32_t next = decode_utf8(text, next_end);
        if (next == '!' || next == '/' || is_alphabetic(next)) {
          in_tag = true;
          i = next_end;
        } else {
          sink.put_ascii('<');
        }
      } else {
        sink.put_ascii(static_cast<char>(b));
      }
      continue;
    }
    i = put_beyond_ascii(text, i, sink);
  }
}

struct NamedEntity {
  std::string_view name;
  char32_t value;
};
constexpr NamedEntity NAMED_ENTITIES[] = {
    {"lt", U'<'},          {"gt", U'>'},          {"amp", U'&'},         {"quot", U'"'},
    {"apos", U'\''},       {"nbsp", U' '},        {"rarr", U'\u2192'},   {"lsquo", U'\u2018'},
    {"rsquo", U'\u2019'},  {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'},  {"ndash", U'\u2013'},
    {"mdash", U'\u2014'},  {"hellip", U'\u2026'},
};

// Our own names first ("nbsp" is an ordinary space here, "apos" is not an
// HTML 4 name), then the HTML 4 set, matched case-sensitively.
std::optional<char32_t> named_entity(std::string_view name) {
  for (const auto& entity : NAMED_ENTITIES) {
    if (entity.name == name) return entity.value;
  }
  // The window keeps a name shorter than this buffer.
  char terminated[16] = {};
  if (name.size() >= sizeof terminated) return std::nullopt;
  std::memcpy(terminated, name.data(), name.size());
  const htmlEntityDesc* html = htmlEntityLookup(reinterpret_cast<const xmlChar*>(terminated));
  if (html == nullptr) return std::nullopt;
  return static_cast<char32_t>(html->value);
}

int digit_value(char ch, bool hex) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (!hex) return -1;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "#65", "#x42", "#+65": the character, or nothing. The name is at most eight
// bytes, so the value always fits in 32 bits.
std::optional<char32_t> numeric_entity(std::string_view name) {
  std::size_t pos = 1;  // past "#"
  const bool hex = pos < name.size() && (name[pos] == 'x' || name[pos] == 'X');
  if (hex) ++pos;
  if (pos < name.size() && name[pos] == '+') ++pos;
  if (pos == name.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (; pos < name.size(); ++pos) {
    const int digit = digit_value(name[pos], hex);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  const char32_t c = value;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  if (is_control(c) || is_invisible_format(c)) return std::nullopt;
  return c;
}

// The entity starting at text[amp] ("&"): its character and the byte just
// past its ";", or nothing when no entity starts there.
std::optional<char32_t> entity_at(std::string_view text, std::size_t amp, std::size_t& end) {
  constexpr std::size_t NAME_WINDOW_BYTES = 9;
  const std::string_view window = text.substr(amp + 1, NAME_WINDOW_BYTES);
  const std::size_t semicolon = window.find(';');
  if (semicolon == std::string_view::npos || semicolon == 0) return std::nullopt;
  const std::string_view name = window.substr(0, semicolon);
  std::optional<char32_t> c;
  if (name[0] == '#') {
    c = numeric_entity(name);
  } else {
    c = named_entity(name);
  }
  if (c) end = amp + 1 + semicolon + 1;
  return c;
}

// Feeds tag-free, well-formed text to the writer character by character.
void feed_plain(std::string_view text, CollapsingWriter& writer) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      // No control characters remain after the first pass.
      std::size_t run_end = i;
      while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) < 0x80) ++run_end;
      writer.put_ascii_run(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    if (const std::size_t run_end = quiet_run_end(text, i); run_end > i) {
      writer.put_quiet_run(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = decode_utf8(text, i);
    writer.put(text.substr(start, i - start), c);
  }
}

// Second pass: entities decoded into the collapsing writer.
void decode_entities(std::string_view plain, CollapsingWriter& writer) {
  std::size_t i = 0;
  while (i < plain.size()) {
    const std::size_t amp = plain.find('&', i);
    if (amp == std::string_view::npos) {
      feed_plain(plain.substr(i), writer);
      return;
    }
    feed_plain(plain.substr(i, amp - i), writer);
    std::size_t end = 0;
    if (const auto c = entity_at(plain, amp, end)) {
      // "&shy;", "&lrm;" and "&rlm;" name invisible format characters, which
      // vanish here as they do when written out.
      if (!is_invisible_format(*c)) writer.put_char(*c);
      i = end;
    } else {
      writer.put_ascii('&');
      i = amp + 1;
    }
  }
}

}  // namespace

std::string clean_text(std::string_view text) {
  if (text.empty() || fast_path_applies(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  CollapsingWriter writer(out);
  if (std::memchr(text.data(), '&', text.size()) == nullptr) {
    strip_tags(text, writer);
    return out;
  }
  std::string plain;
  plain.reserve(text.size());
  PlainWriter first_pass(plain);
  strip_tags(text, first_pass);
  decode_entities(plain, writer);
  return out;
}

std::optional<std::string> truncate_text(std::string_view text, std::size_t max_chars) {
  std::string cleaned = clean_text(text);
  if (cleaned.empty()) return std::nullopt;
  const std::size_t cut = byte_offset_of_char(cleaned, max_chars);
  if (cut >= cleaned.size()) return cleaned;
  std::string_view head(cleaned.data(), cut);
  // A cleaned text separates words by U+0020 only.
  if (const std::size_t space = head.rfind(' '); space != std::string_view::npos) head = head.substr(0, space);
  while (!head.empty() && (head.back() == ':' || head.back() == ';' || head.back() == ',' || head.back() == '.')) {
    head.remove_suffix(1);
  }
  std::string result;
  result.reserve(head.size() + 3);
  result.append(head);
  result.append("...");
  return result;
}

namespace {

bool is_printable_ascii(std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

// Copies kept characters as they are and writes every separator as one
// U+0020, collapsing nothing.
class SanitizingWriter {
 public:
  explicit SanitizingWriter(std::string& out) : out_(out) {}
  void separator() { out_.push_back(' '); }
  void put_quiet_run(std::string_view run) { out_.append(run); }
  void put(std::string_view bytes, char32_t) { out_.append(bytes); }

 private:
  std::string& out_;
};

bool is_markdown_layout(unsigned char b) { return b == '\n' || b == '\r' || b == '\t'; }

void sanitize_into(std::string_view text, KeptControls kept, std::string& out) {
  SanitizingWriter writer(out);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      std::size_t run_end = i + 1;
      while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) - 0x20u < 0x5Fu) ++run_end;
      out.append(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    if (b < 0x80) {
      if (kept == KeptControls::MarkdownLayout && is_markdown_layout(b)) {
        out.push_back(text[i]);
      } else {
        writer.separator();
      }
      ++i;
      continue;
    }
    i = put_beyond_ascii(text, i, writer);
  }
}

}  // namespace

std::string sanitize_text(std::string_view text, KeptControls kept) {
  if (is_printable_ascii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  sanitize_into(text, kept, out);
  return out;
}

std::string sanitize_string(std::string text) {
  if (is_printable_ascii(text)) return text;
  std::string out;
  out.reserve(text.size());
  sanitize_into(text, KeptControls::None, out);
  return out;
}

std::optional<std::string> normalize_date(std::optional<std::string> text) {
  if (!text) return text;
  const std::string& s = *text;
  const auto digit = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
  if (s.size() >= 10) {
    bool dated = s[4] == '-' && s[7] == '-';
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) dated = dated && digit(i);
    if (dated) return s.substr(0, 10);
  }
  if (s.size() == 8) {
    bool digits = true;
    for (std::size_t i = 0; i < 8; ++i) digits = digits && digit(i);
    if (digits) return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  // Front: decode forward while the characters are white space.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  // Back: step to the lead byte of the last sequence and decode from there.
  std::size_t end = text.size();
  while (end > begin) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (!is_white_space(last)) break;
      --end;
      continue;
    }
    std::size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    std::size_t after = lead;
    const char32_t c = decode_utf8(text, after);
    if (after != end || !is_white_space(c)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> normalize_doi(std::string_view text) {
  const std::string lowered = to_lower_full(trim_white_space(text));
  const std::size_t start = lowered.find("10.");
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = start;
  while (end < lowered.size()) {
    std::size_t next = end;
    if (is_white_space(decode_utf8(lowered, next))) break;
    end = next;
  }
  std::string_view candidate(lowered.data() + start, end - start);
  while (!candidate.empty() && (candidate.back() == '.' || candidate.back() == '/')) candidate.remove_suffix(1);
  const std::size_t slash = candidate.find('/');
  if (slash == std::string_view::npos || slash + 1 >= candidate.size()) return std::nullopt;
  const std::string_view prefix = candidate.substr(0, slash);
  // The prefix is ASCII when valid, so its length in bytes is its length in characters.
  constexpr std::size_t MIN_PREFIX_CHARS = 7;
  if (prefix.size() < MIN_PREFIX_CHARS) return std::nullopt;
  for (const char ch : prefix.substr(3)) {
    if (!((ch >= '0' && ch <= '9') || ch == '.')) return std::nullopt;
  }
  return std::string(candidate);
}

}  // namespace vlk
