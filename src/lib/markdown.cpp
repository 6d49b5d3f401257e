#include "lib/markdown.hpp"

#include <memory>
#include <mutex>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace vlk {

namespace {

// The extension registry is process-wide and its registration is not
// thread-safe; do it once.
void register_extensions_once() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

void attach(cmark_parser* parser, const char* name) {
  if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
    cmark_parser_attach_syntax_extension(parser, extension);
  }
}

std::unique_ptr<cmark_node, NodeDeleter> parse(std::string_view markdown) {
  register_extensions_once();
  // Ill-formed UTF-8 is replaced rather than passed through.
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
  attach(parser.get(), "table");
  attach(parser.get(), "strikethrough");
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

void append_literal(std::string& out, cmark_node* node) {
  if (const char* literal = cmark_node_get_literal(node)) out.append(literal);
}

bool is_inline(cmark_node_type type) { return (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE; }

// Items of a tight list hold their text directly; the paragraph this parser
// puts around it is not a block of its own.
bool is_tight_paragraph(cmark_node* node) {
  cmark_node* item = cmark_node_parent(node);
  if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list != nullptr && cmark_node_get_list_tight(list) != 0;
}

}  // namespace

std::string markdown_to_text(std::string_view markdown) {
  const auto document = parse(markdown);
  std::string out;
  if (!document) return out;
  out.reserve(markdown.size());
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
  bool inside_image = false;
  cmark_event_type event;
  while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    const cmark_node_type type = cmark_node_get_type(node);
    if (event == CMARK_EVENT_EXIT) {
      // Containers. Inline ones (emphasis, strong, strikethrough, links)
      // add nothing; every block but the document ends with a separator.
      if (type == CMARK_NODE_IMAGE) {
        inside_image = false;
      } else if (!is_inline(type) && type != CMARK_NODE_DOCUMENT &&
                 !(type == CMARK_NODE_PARAGRAPH && is_tight_paragraph(node))) {
        out.push_back(' ');
      }
      continue;
    }
    switch (type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        if (!inside_image) append_literal(out, node);
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out.push_back(' ');
        break;
      case CMARK_NODE_IMAGE:
        inside_image = true;
        break;
      case CMARK_NODE_CODE_BLOCK:
      case CMARK_NODE_HTML_BLOCK:
        // Leaves in this parser: their text, then the end of the block.
        if (!inside_image) append_literal(out, node);
        out.push_back(' ');
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace vlk
