/*
 * Parses argument words against the command table into a ParsedLine, or into a ParseFailure that
 * carries either an error text or a help or version page to print. A Parse walks the words once,
 * classing each as following "--", a long option, a short cluster, or a bare word. Each subcommand
 * name read extends the path and adds a ParsedLevel. Options are looked up on the current command
 * first, then among the root's global arguments, whose values land in level 0. After the last
 * word, finish checks for a required subcommand, then conflicts, then environment values and
 * defaults, then required arguments.
 */
#include "cli/parser.hpp"

#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "cli/help_style.hpp"
#include "cli/help_text.hpp"
#include "cli/usage_error_text.hpp"
#include "lib/unicode.hpp"
#include "lib/env.hpp"

namespace vlk {
namespace {

using FailedParse = std::unexpected<ParseFailure>;

std::string lit(std::string_view text) { return help_style::LITERAL.paint(text); }
std::string bad(std::string_view text) { return help_style::INVALID.paint(text); }
std::string good(std::string_view text) { return help_style::VALID.paint(text); }
std::string quoted_lit(std::string_view text) { return "'" + lit(text) + "'"; }

// These names are the candidates closest_name compares a mistyped value against.
std::vector<std::string_view> choice_names(const ArgSpec& arg) {
  std::vector<std::string_view> names;
  for (const Choice& choice : choices_of(arg.list)) names.push_back(choice.name);
  return names;
}

// For example, choices a and b give "[possible values: a, b]", with each name painted in the VALID
// style.
std::string possible_values_line(const ArgSpec& arg) {
  std::string line = "[possible values: ";
  bool first = true;
  for (const Choice& choice : choices_of(arg.list)) {
    line += (first ? "" : ", ") + good(choice.name);
    first = false;
  }
  return line + "]";
}

// The state of one parse: the path chosen so far and what each level holds.
class Parse {
 public:
  // Level 0 exists from the start, so a global option found later always has a level to land in.
  Parse(const CommandSpec& root, std::span<const std::string> words, const ParseOptions& options)
      : words_(words), options_(options) {
    path_.push_back(&root);
    line_.levels.push_back(ParsedLevel{&root, {}});
  }

  std::expected<ParsedLine, ParseFailure> run() {
    // pos_ is a member so that occurrence can consume the following word as a value by advancing
    // it; the loop's ++pos_ then steps past that value.
    for (pos_ = 0; pos_ < words_.size(); ++pos_) {
      const std::string& word = words_[pos_];
      if (!utf8_ok(word)) return FailedParse(error_invalid_utf8(word));
      std::optional<ParseFailure> failure;
      if (after_dashes_) {
        failure = positional(word);
      } else if (word == "--") {
        after_dashes_ = true;
      } else if (word.size() > 2 && word.starts_with("--")) {
        failure = long_option(word);
      } else if (word.size() > 1 && word[0] == '-') {
        failure = short_cluster(word);
      } else {
        failure = bare_word(word);
      }
      if (failure) return FailedParse(std::move(*failure));
    }
    // finish runs only once every word has been accepted.
    if (auto failure = finish()) return FailedParse(std::move(*failure));
    return std::move(line_);
  }

 private:
  const CommandSpec& current() const { return *path_.back(); }
  ParsedLevel& current_level() { return line_.levels.back(); }

  // Arguments with an invalid UTF-8 byte are refused, except where a path
  // may take one (the value of --cache-dir); that value is checked later.
  // After "--" no word is an option, so none is a path's value either.
  bool utf8_ok(const std::string& word) const {
    if (is_valid_utf8(word)) return true;
    if (after_dashes_) return false;
    // Only a long option is recognised here, either as the previous word or as "--name=value".
    return (pos_ > 0 && takes_path(words_[pos_ - 1])) || path_assignment(word);
  }
  bool takes_path(const std::string& previous) const {
    const ArgSpec* arg = nullptr;
    if (previous.starts_with("--")) arg = find_long(previous.substr(2)).arg;
    return arg != nullptr && arg->type == ValueType::Path;
  }
  bool path_assignment(const std::string& word) const {
    const std::size_t eq = word.find('=');
    if (!word.starts_with("--") || eq == std::string::npos) return false;
    const ArgSpec* arg = find_long(word.substr(2, eq - 2)).arg;
    return arg != nullptr && arg->type == ValueType::Path;
  }

  struct Found {
    const ArgSpec* arg = nullptr;
    // The index in line_.levels where the values belong: 0 for a global option, so "cmd --global
    // x" stores x on the top level.
    std::size_t level = 0;
  };

  // At the top level the globals are already in current().args, so the root is searched a second
  // time only below it.
  Found find_long(std::string_view name) const {
    for (const ArgSpec& arg : current().args)
      if (!arg.is_positional() && arg.long_name == name) return {&arg, line_.levels.size() - 1};
    if (path_.size() > 1)
      for (const ArgSpec& arg : path_.front()->args)
        if (arg.global && arg.long_name == name) return {&arg, 0};
    return {};
  }

  Found find_short(char letter) const {
    for (const ArgSpec& arg : current().args)
      if (arg.short_name == letter) return {&arg, line_.levels.size() - 1};
    if (path_.size() > 1)
      for (const ArgSpec& arg : path_.front()->args)
        if (arg.global && arg.short_name == letter) return {&arg, 0};
    return {};
  }

  // These names are the candidates for "a similar argument exists"; help is always included, and
  // version only where the current command has one.
  std::vector<std::string_view> long_names() const {
    std::vector<std::string_view> names;
    for (const ArgSpec& arg : current().args)
      if (!arg.long_name.empty() && !arg.hidden) names.push_back(arg.long_name);
    if (path_.size() > 1)
      for (const ArgSpec& arg : path_.front()->args)
        if (arg.global && !arg.long_name.empty()) names.push_back(arg.long_name);
    names.push_back("help");
    if (!current().version.empty()) names.push_back("version");
    return names;
  }

  bool has_positionals() const {
    for (const ArgSpec& arg : current().args)
      if (arg.is_positional()) return true;
    return false;
  }

  // ---- displays --------------------------------------------------------

  ParseFailure help(HelpForm form) const {
    // Help travels as a ParseFailure of kind Help, which stops the parse with the page ready to
    // print.
    return ParseFailure{ParseFailure::Kind::Help, render_help(path_, options_.bin_name, form)};
  }
  ParseFailure version() const { return ParseFailure{ParseFailure::Kind::Version, render_version(current())}; }

  // ---- errors ------------------------------------------------------------

  ParseFailure error(UsageErrorParts parts) const { return usage_failure(parts, path_, options_.bin_name); }

  ParseFailure error_invalid_utf8(const std::string& word) const {
    // The word is converted to valid UTF-8 first, so the error message itself stays printable.
    return error({fmt::format("invalid UTF-8 in the argument '{}'", bad(to_valid_utf8(word))), {}, {}});
  }

  ParseFailure error_unexpected(std::string_view word, bool option_like) const {
    UsageErrorParts parts{fmt::format("unexpected argument '{}' found", bad(word)), {}, {}};
    if (option_like && word.starts_with("--")) {
      // The name is cut at '=', so "--lmit=5" is compared as "lmit" against the known long names.
      std::string_view name = word.substr(2, word.find('=') == std::string_view::npos ? std::string_view::npos
                                                                                       : word.find('=') - 2);
      const auto names = long_names();
      if (auto near = closest_name(name, names))
        parts.tips.push_back(fmt::format("a similar argument exists: '{}'", good(fmt::format("--{}", *near))));
    }
    // This tip is given only where the command takes positionals, because only there could "--"
    // make the word a value.
    if (option_like && has_positionals())
      parts.tips.push_back(fmt::format("to pass '{}' as a value, use '{}'", bad(word), good(fmt::format("-- {}", word))));
    return error(std::move(parts));
  }

  ParseFailure error_missing_value(const ArgSpec& arg) const {
    UsageErrorParts parts{fmt::format("a value is required for {} but none was supplied", quoted_lit(display_arg(arg))),
                          {}, {}};
    if (arg.type == ValueType::Choice && !arg.hide_values) parts.details.push_back(possible_values_line(arg));
    return error(std::move(parts));
  }

  ParseFailure error_value(const ArgSpec& arg, std::string_view shown, std::string_view reason,
                           std::string_view env_name) const {
    // For a value read from the environment, the message names the variable after the argument.
    std::string from = env_name.empty() ? "" : fmt::format(" from {}", lit(env_name));
    UsageErrorParts parts{
        fmt::format("invalid value '{}' for {}{}{}{}", bad(shown), quoted_lit(display_arg(arg)), from,
                    reason.empty() ? "" : ": ", reason),
        {}, {}};
    return error(std::move(parts));
  }

  ParseFailure error_choice(const ArgSpec& arg, std::string_view value, std::string_view env_name) const {
    std::string from = env_name.empty() ? "" : fmt::format(" from {}", lit(env_name));
    UsageErrorParts parts{fmt::format("invalid value '{}' for {}{}", bad(value), quoted_lit(display_arg(arg)), from),
                          {}, {}};
    if (!arg.hide_values) parts.details.push_back(possible_values_line(arg));
    const auto names = choice_names(arg);
    if (auto near = closest_name(value, names))
      parts.tips.push_back(fmt::format("a similar value exists: '{}'", good(*near)));
    return error(std::move(parts));
  }

  // ---- reading words -------------------------------------------------------

  std::optional<ParseFailure> long_option(const std::string& word) {
    const std::size_t eq = word.find('=');
    // "--limit=5" gives the name "limit" and the value "5". "--limit=" gives an empty attached
    // value, which counts as a value rather than as none.
    const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::optional<std::string> attached;
    if (eq != std::string::npos) attached = word.substr(eq + 1);

    // Help and version count only without '=': "--help=x" is looked up as an ordinary option.
    if (name == "help" && !attached) return help(HelpForm::Long);
    if (name == "version" && !attached && !current().version.empty()) return version();
    const Found found = find_long(name);
    if (found.arg == nullptr) return error_unexpected(word, true);
    return occurrence(found, attached);
  }

  std::optional<ParseFailure> short_cluster(const std::string& word) {
    // Letters are read left to right. Flags are recorded and the loop continues, while the first
    // letter that takes a value takes the rest of the word. With -v a flag and -l taking a value,
    // "-vl5" and "-vl=5" both give -l the value "5".
    for (std::size_t i = 1; i < word.size(); ++i) {
      const char letter = word[i];
      // An 'h' anywhere in a cluster shows the short help, even after other letters.
      if (letter == 'h') return help(HelpForm::Short);
      if (letter == 'V' && !current().version.empty()) return version();
      const Found found = find_short(letter);
      if (found.arg == nullptr) {
        // An unknown first letter is reported with the whole word ("-1"),
        // a later one on its own ("-z" of "-vz"), with all the bytes of its
        // character.
        return error_unexpected(i == 1 ? word : "-" + word.substr(i, utf8_sequence_length(word, i)), true);
      }
      if (!found.arg->takes_value()) {
        if (auto failure = occurrence(found, std::nullopt)) return failure;
        continue;
      }
      std::optional<std::string> attached;
      std::string rest = word.substr(i + 1);
      if (!rest.empty()) attached = rest.starts_with('=') ? rest.substr(1) : rest;
      return occurrence(found, attached);
    }
    // Reached only when every letter was a flag.
    return std::nullopt;
  }

  // One occurrence of an option, with its value attached or in the next word.
  std::optional<ParseFailure> occurrence(const Found& found, const std::optional<std::string>& attached) {
    const ArgSpec& arg = *found.arg;
    ParsedLevel& level = line_.levels[found.level];
    if (!arg.takes_value()) {
      if (attached)
        return error({fmt::format("unexpected value '{}' for {} found; no more were expected", bad(*attached),
                                  quoted_lit(display_arg(arg))),
                      {},
                      {}});
      ArgValues& slot = level.args[arg.id];
      // A Flag may appear only once, while other actions that take no value count each time. For a
      // Count option, "-vvv" gives 3 occurrences.
      if (arg.action == ArgAction::Flag && slot.occurrences > 0) return error_twice(arg);
      ++slot.occurrences;
      return std::nullopt;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else {
      // The next word is taken as the value unless it starts with '-' and is longer than one
      // character. A negative value therefore needs the attached form, "--name=-5", while "-"
      // alone can be a value.
      const bool next_is_value = pos_ + 1 < words_.size() &&
                                 !(words_[pos_ + 1].size() > 1 && words_[pos_ + 1][0] == '-');
      if (!next_is_value) return error_missing_value(arg);
      value = words_[++pos_];
      // The loop checks only the word it stands on, so a value taken from the next word is checked
      // here, with paths exempt.
      if (!is_valid_utf8(value) && arg.type != ValueType::Path) return error_invalid_utf8(value);
    }
    // This check must come before level.args[arg.id], which creates the slot. The order is what
    // makes a second occurrence of a Set option detectable.
    if (arg.action == ArgAction::Set && level.args.contains(arg.id)) return error_twice(arg);
    return add_values(arg, level.args[arg.id], value, "");
  }

  ParseFailure error_twice(const ArgSpec& arg) const {
    return error({fmt::format("the argument {} cannot be used multiple times", quoted_lit(display_arg(arg))), {}, {}});
  }

  // Checks one occurrence's text (split at commas where the argument is
  // delimited) and adds its values.
  std::optional<ParseFailure> add_values(const ArgSpec& arg, ArgValues& slot, const std::string& text,
                                         std::string_view env_name) {
    std::vector<std::string> pieces;
    // Splitting "a,,b" gives "a", "", "b" and is refused. A trailing comma, or an empty text, also
    // leaves an empty piece and is refused.
    if (arg.comma_delimited) {
      std::size_t start = 0;
      while (true) {
        const std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      for (const std::string& piece : pieces)
        if (piece.empty()) return error_value(arg, text, "an empty name between commas", env_name);
    } else {
      pieces.push_back(text);
    }
    // The first piece that fails ends the whole parse, so any pieces already stored are never
    // used.
    for (const std::string& piece : pieces) {
      auto checked = check_value(arg, piece);
      if (!checked) {
        if (arg.type == ValueType::Choice) return error_choice(arg, piece, env_name);
        return error_value(arg, piece, checked.error(), env_name);
      }
      slot.values.push_back(std::move(checked->text));
    }
    ++slot.occurrences;
    // Each occurrence resets the origin, so the origin reflects the last source that set this
    // argument.
    slot.origin = env_name.empty() ? ValueOrigin::CommandLine : ValueOrigin::Environment;
    return std::nullopt;
  }

  std::optional<ParseFailure> bare_word(const std::string& word) {
    // A word that names a subcommand or one of its aliases descends into it: a new path entry and
    // level are added, and the positional index restarts at 0.
    if (!current().commands().empty() && !after_dashes_) {
      if (const CommandSpec* sub = find_command(current(), word)) {
        path_.push_back(sub);
        line_.levels.push_back(ParsedLevel{sub, {}});
        command_word_ = pos_;
        positional_index_ = 0;
        return std::nullopt;
      }
      // Only a command without positionals reports an unrecognized subcommand. Elsewhere an
      // unknown word is taken as a positional value.
      if (!has_positionals()) {
        UsageErrorParts parts{fmt::format("unrecognized subcommand '{}'", bad(word)), {}, {}};
        std::vector<std::string_view> names;
        for (const CommandSpec& command : current().commands()) {
          if (command.hidden) continue;
          names.push_back(command.name);
        }
        if (auto near = closest_name(word, names))
          parts.tips.push_back(fmt::format("a similar subcommand exists: '{}'", good(*near)));
        return error(std::move(parts));
      }
    }
    return positional(word);
  }

  // Walks the positional arguments in order, skipping those already filled. A multiple argument
  // never advances positional_index_, so it takes every later word. With <A> <B>..., the first
  // word fills A and all the rest go to B.
  std::optional<ParseFailure> positional(const std::string& word) {
    std::size_t index = 0;
    for (const ArgSpec& arg : current().args) {
      if (!arg.is_positional()) continue;
      if (index++ < positional_index_) continue;
      ArgValues& slot = current_level().args[arg.id];
      if (!arg.multiple) ++positional_index_;
      return add_values(arg, slot, word, "");
    }
    // Every positional slot is already taken, or the command has none.
    return error_unexpected(word, false);
  }

  // ---- after the last word ---------------------------------------------------

  std::optional<ParseFailure> finish() {
    const CommandSpec& last = current();
    if (last.subcommand_required) {
      // When the command word was the last word, the short help is shown instead of the "requires
      // a subcommand" error.
      if (last.help_when_empty && command_word_ && *command_word_ + 1 == words_.size())
        return ParseFailure{ParseFailure::Kind::HelpOnMissing, render_help(path_, options_.bin_name, HelpForm::Short)};
      std::vector<std::string> names;
      for (const CommandSpec& command : last.commands())
        if (!command.hidden) names.push_back(good(command.name));
      // The message names the command as bin_name followed by each command name below the root.
      std::string command_name = options_.bin_name;
      for (std::size_t i = 1; i < path_.size(); ++i) command_name += fmt::format(" {}", path_[i]->name);
      return error({fmt::format("'{}' requires a subcommand but one was not provided", lit(command_name)),
                    {fmt::format("[subcommands: {}]", fmt::join(names, ", "))},
                    {}});
    }
    // Conflicts are checked before environment values and defaults are filled in, so only
    // arguments given on the command line can conflict.
    for (std::size_t level = 0; level < path_.size(); ++level) {
      if (auto failure = conflicts(level)) return failure;
    }
    for (std::size_t level = 0; level < path_.size(); ++level) {
      if (auto failure = environment_and_defaults(level)) return failure;
    }
    return missing_required();
  }

  std::optional<ParseFailure> conflicts(std::size_t level_index) {
    const ParsedLevel& level = line_.levels[level_index];
    for (const ArgSpec& arg : level.command->args) {
      // Both arguments must be present in the same level for a conflict to be reported.
      if (arg.conflicts_with.empty() || !level.args.contains(arg.id) || !level.args.contains(arg.conflicts_with))
        continue;
      // If the conflicting id is not in the table, it is shown as written.
      const ArgSpec* other = find_arg(*level.command, arg.conflicts_with);
      return error({fmt::format("the argument {} cannot be used with {}", quoted_lit(display_arg(arg)),
                                quoted_lit(other ? display_arg(*other) : std::string(arg.conflicts_with))),
                    {},
                    {}});
    }
    return std::nullopt;
  }

  std::optional<ParseFailure> environment_and_defaults(std::size_t level_index) {
    ParsedLevel& level = line_.levels[level_index];
    for (const ArgSpec& arg : level.command->args) {
      if (level.args.contains(arg.id)) continue;
      if (!arg.env.empty()) {
        // Without an env callback nothing is looked up, and an empty variable counts as unset.
        std::optional<std::string> text = options_.env ? options_.env(arg.env) : std::nullopt;
        if (text && !text->empty()) {
          if (!is_valid_utf8(*text) && arg.type != ValueType::Path)
            return error_value(arg, to_valid_utf8(*text), "not valid UTF-8", arg.env);
          ArgValues slot;
          if (auto failure = add_values(arg, slot, *text, arg.env)) return failure;
          // Environment values count no occurrences; their origin of Environment is what sets them
          // apart.
          slot.occurrences = 0;
          level.args.emplace(arg.id, std::move(slot));
          continue;
        }
      }
      if (!arg.default_value.empty()) {
        ArgValues slot;
        // A default is stored as a single value without going through check_value.
        slot.values.emplace_back(arg.default_value);
        slot.origin = ValueOrigin::Default;
        level.args.emplace(arg.id, std::move(slot));
      }
    }
    return std::nullopt;
  }

  // Runs after defaults and environment values are filled, so either one satisfies a required
  // argument. All missing arguments are listed in one error.
  std::optional<ParseFailure> missing_required() {
    std::vector<std::string> missing;
    for (std::size_t level = 0; level < path_.size(); ++level)
      for (const ArgSpec& arg : path_[level]->args)
        if (arg.required && !line_.levels[level].args.contains(arg.id)) missing.push_back(lit(display_arg(arg)));
    if (missing.empty()) return std::nullopt;
    return error({"the following required arguments were not provided:", missing, {}});
  }

  // words_ and options_ refer to the caller's data, which must outlive the Parse.
  std::span<const std::string> words_;
  const ParseOptions& options_;
  std::vector<const CommandSpec*> path_;
  ParsedLine line_;
  std::size_t pos_ = 0;
  // Counts how many of the current command's positionals have been filled.
  std::size_t positional_index_ = 0;
  std::optional<std::size_t> command_word_;  // position of the last command name read
  // Once set, this stays set for the rest of the line, across any later commands.
  bool after_dashes_ = false;
};

}  // namespace

// TooLarge becomes "too large a number", and every other fault becomes "not a whole number".
std::expected<WholeNumber, std::string> parse_whole_number(std::string_view text, bool signed_ok) {
  const auto number = read_decimal(text, signed_ok);
  if (number) return *number;
  return std::unexpected(std::string(number.error() == DecimalFault::TooLarge ? "too large a number"
                                                                              : "not a whole number"));
}

namespace {

// For example, minimum 1 and maximum 100 give "must be from 1 to 100". With only a maximum, the
// range starts at 0 because negatives fail the check.
std::string range_text(const ArgSpec& arg) {
  if (arg.minimum && arg.maximum) return fmt::format("must be from {} to {}", *arg.minimum, *arg.maximum);
  if (arg.minimum) return fmt::format("must be at least {}", *arg.minimum);
  if (arg.maximum) return fmt::format("must be from 0 to {}", *arg.maximum);
  return "must not be negative";
}

}  // namespace

std::expected<CheckedValue, std::string> check_value(const ArgSpec& arg, std::string_view text) {
  switch (arg.type) {
    case ValueType::None:
      return CheckedValue{std::string(text), std::nullopt};
    case ValueType::Path:
      // An empty path would put the cache in whatever folder the program
      // happens to run in.
      if (text.empty()) return std::unexpected(std::string("a path cannot be empty"));
      return CheckedValue{std::string(text), std::nullopt};
    case ValueType::Text:
      if (!is_valid_utf8(text)) return std::unexpected(std::string("not valid UTF-8"));
      return CheckedValue{std::string(text), std::nullopt};
    case ValueType::Choice:
      for (const Choice& choice : choices_of(arg.list))
        if (choice.name == text) return CheckedValue{std::string(text), std::nullopt};
      return std::unexpected(std::string("not one of the accepted names"));
    case ValueType::Whole: {
      auto number = parse_whole_number(text, arg.signed_ok);
      if (!number) return std::unexpected(number.error());
      const std::uint64_t minimum = arg.minimum.value_or(0);
      // A negative number is below range unless it is "-0" and there is no minimum. The minimum is
      // unsigned, so every other negative fails.
      const bool below = number->negative ? (number->magnitude > 0 || minimum > 0) : number->magnitude < minimum;
      const bool above = !number->negative && arg.maximum && number->magnitude > *arg.maximum;
      if (below || above) return std::unexpected(range_text(arg));
      // Only "-0" can pass as negative, and it is stored as 0.
      return CheckedValue{std::string(text), number->negative ? 0 : number->magnitude};
    }
  }
  return std::unexpected(std::string("not accepted"));
}

std::expected<ParsedLine, ParseFailure> parse_command_line(const CommandSpec& root, std::span<const std::string> words,
                                                           const ParseOptions& options) {
  // Each call builds a fresh Parse, so no state carries over from one parse to the next.
  return Parse(root, words, options).run();
}

}  // namespace vlk
