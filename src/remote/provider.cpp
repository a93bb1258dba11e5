#include "remote/provider.h"

#include <gumbo.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <memory>
#include <regex>
#include <stdexcept>
#include <vector>

#include "core/constants.h"
#include "remote/endpoints.h"
#include "remote/http.h"

namespace remote {

namespace {

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
std::string charset_of(const std::string& content_type) {
  static const std::regex param(R"re(;\s*charset\s*=\s*"?([^";\s]+)"?)re", std::regex::icase);
  std::smatch m;
  return std::regex_search(content_type, m, param) ? m[1].str() : std::string();
}

constexpr std::string_view package_table_class = "table table-striped table-hover table-bordered";

bool has_children(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE || node->type == GUMBO_NODE_DOCUMENT;
}

const GumboVector& children_of(const GumboNode* node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Calls `visit` for every node below `root` in document order until it returns false. An
// explicit stack, not recursion: a hostile page may nest far deeper than the call stack allows.
template <class Visit>
void walk_below(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> pending;
  auto push_children = [&](const GumboNode* node) {
    if (!has_children(node)) return;
    const GumboVector& kids = children_of(node);
    for (unsigned i = kids.length; i-- > 0;) pending.push_back(static_cast<const GumboNode*>(kids.data[i]));
  };
  push_children(root);
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!visit(node)) return;
    push_children(node);
  }
}

bool is_tag(const GumboNode* node, GumboTag tag) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) && node->v.element.tag == tag;
}

std::vector<const GumboNode*> elements_below(const GumboNode* root, GumboTag tag) {
  std::vector<const GumboNode*> found;
  walk_below(root, [&](const GumboNode* node) {
    if (is_tag(node, tag)) found.push_back(node);
    return true;
  });
  return found;
}

const GumboNode* package_table(const GumboNode* document) {
  const GumboNode* table = nullptr;
  walk_below(document, [&](const GumboNode* node) {
    if (!is_tag(node, GUMBO_TAG_TABLE)) return true;
    const GumboAttribute* cls = gumbo_get_attribute(&node->v.element.attributes, "class");
    if (cls && cls->value == package_table_class) table = node;
    return table == nullptr;
  });
  return table;
}

// The cell's runs of text, each trimmed, empty ones left out, joined without separator. Trimmed
// as Unicode white space, so an "&nbsp;" padding a value goes too.
std::string cell_text(const GumboNode* cell) {
  std::string text;
  walk_below(cell, [&](const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
      text += QString::fromUtf8(node->v.text.text).trimmed().toStdString();
    return true;
  });
  return text;
}

std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// "3" -> "0003", "-7" -> "-007"; four characters or more stay as they are.
std::string zero_padded(const std::string& version) {
  const std::size_t length = characters(version);
  if (length >= 4) return version;
  const std::string zeros(4 - length, '0');
  if (!version.empty() && (version[0] == '+' || version[0] == '-')) return version[0] + zeros + version.substr(1);
  return zeros + version;
}

// Only blanks go, with the "/" between cycles; a line break or other white space stays.
std::string airac_part(const std::string& cell) {
  std::string out;
  for (const char c : cell)
    if (c != ' ' && c != '\t' && c != '/') out += c;
  return out;
}

// Parse errors are never read, and recording them copies the open-element stack each time: on a
// deeply nested page that costs memory by the square of the depth.
const GumboOptions& parse_options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

struct gumbo_output_deleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&parse_options(), output); }
};

}  // namespace

std::optional<std::string> airac_key_from_page(std::string_view page) {
  const std::unique_ptr<GumboOutput, gumbo_output_deleter> tree(
      gumbo_parse_with_options(&parse_options(), page.data(), page.size()));
  if (!tree) throw std::runtime_error("the provider page cannot be parsed as HTML");
  const GumboNode* table = package_table(tree->document);
  if (!table)
    throw std::runtime_error("the provider page has no table of class \"" + std::string(package_table_class) + "\"");

  std::vector<const GumboNode*> rows = elements_below(table, GUMBO_TAG_TR);
  if (!rows.empty()) rows.erase(rows.begin());  // the header row
  for (const GumboNode* row : rows) {
    // Texts only of the cells that are read: a cell's text walks everything inside it.
    const std::vector<const GumboNode*> cells = elements_below(row, GUMBO_TAG_TD);
    if (cells.empty()) continue;
    if (cells.size() < 2)
      throw std::runtime_error("the provider page's package table has a row with a single cell (\"" +
                               cell_text(cells[0]) + "\") before the package row");
    const std::string name = cell_text(cells[1]);
    if (name.find(core::Packagename) == std::string::npos) continue;
    if (cells.size() < 4)
      throw std::runtime_error("the package row of the provider page (\"" + name + "\") has " +
                               std::to_string(cells.size()) + " cells, not the four it needs");
    return airac_part(cell_text(cells[2])) + "-" + zero_padded(cell_text(cells[3]));
  }
  return std::nullopt;
}

std::string fetch_provider_page() {
  const std::string url = endpoints().PROVIDER_URL + std::string(core::FIR);
  const response page = get(url);
  if (page.status >= 400 && page.status <= 599)
    throw transfer_error("GET " + url + " answered with status " + std::to_string(page.status));
  std::string charset = charset_of(page.header("Content-Type").value_or(""));
  if (charset.empty()) charset = "UTF-8";
  QStringDecoder decoder(charset.c_str());
  if (!decoder.isValid()) throw std::runtime_error("GET " + url + ": unknown character set \"" + charset + "\"");
  const QString text = decoder(QByteArrayView(page.body.data(), static_cast<qsizetype>(page.body.size())));
  return text.toStdString();
}

}  // namespace remote
