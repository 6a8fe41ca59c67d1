/*
 * Works out how an SVG element is painted by applying a small subset of CSS to it. Stylesheet text
 * goes through add_style_rules first, which stores one rule per selector and files it under a
 * single lookup key. compute_style then starts from the parent's result, so a parent has to be
 * computed before its children, and writes declarations over that copy from weakest to strongest,
 * the last accepted write standing. Selectors and at-rules that cannot be applied are noted in the
 * sheet, while values that cannot be read are noted in the caller's problem list.
 */
#include "font_app/svg_parser/style.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "font_app/svg_parser/message_codes.h"
#include "font_app/svg_parser/transform_list.h"

namespace svg_parser {
namespace {

// Returns a view into the caller's text, so the result lives no longer than that text. The cast to
// unsigned char is needed because std::isspace is undefined for negative values, which bytes of
// UTF-8 text can be where char is signed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Every byte from 0x80 up counts, so a UTF-8 name is taken whole without being decoded. A
// backslash does not count, so a selector with a CSS escape is rejected.
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The properties this reader looks at; a skipped rule that sets one of them
// is worth a warning.
bool matters(std::string_view property) {
  // The comparison is exact, so the name must already be in lower case, as parse_declarations
  // delivers it.
  return property == "fill" || property == "fill-rule" || property == "stroke" ||
         property.starts_with("stroke-") || property == "display" || property == "visibility";
}

// The text without its comments and without the "<!--" and "-->" markers,
// which CSS skips where they stand between rules.
std::string strip_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t i = 0; i < css.size();) {
    if (css.substr(i, 2) == "/*") {
      size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      out += ' ';
      continue;
    }
    if (css.substr(i, 4) == "<!--") {
      i += 4;
      continue;
    }
    if (css.substr(i, 3) == "-->") {
      i += 3;
      continue;
    }
    out += css[i++];
  }
  return out;
}

// Splits a block's body into name and value pairs in source order, with names in lower case and
// values as written. Declarations marked !important go to `important`; when that is null they join
// the returned list instead, so none is lost. Pieces without a colon or without a name are dropped
// silently.
std::vector<std::pair<std::string, std::string>> parse_declarations(
    std::string_view body, std::vector<std::pair<std::string, std::string>>* important) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < body.size()) {
    // A semicolon inside parentheses (a data URL) does not end the value.
    size_t end = i;
    int depth = 0;
    while (end < body.size() && (body[end] != ';' || depth > 0)) {
      if (body[end] == '(') ++depth;
      // A stray closing parenthesis must not take the depth below zero, or a later opening one
      // would no longer shield its semicolons. In "fill:url(a;b);stroke:none" the first semicolon
      // is at depth 1 and stays in the value, the second ends it.
      if (body[end] == ')' && depth > 0) --depth;
      ++end;
    }
    std::string_view decl = body.substr(i, end - i);
    i = end + 1;
    // Only the first colon separates name from value, so a colon inside a URL stays in the value.
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lower(trim(decl.substr(0, colon)));
    std::string_view value = trim(decl.substr(colon + 1));
    bool is_important = false;
    // The last '!' is tried and the word after it trimmed, so "none ! IMPORTANT" gives the value
    // "none". With any other word after it the value is kept whole, '!' included.
    if (size_t bang = value.rfind('!');
        bang != std::string_view::npos && lower(trim(value.substr(bang + 1))) == "important") {
      value = trim(value.substr(0, bang));
      is_important = true;
    }
    if (name.empty()) continue;
    if (is_important && important)
      important->emplace_back(std::move(name), std::string(value));
    else
      out.emplace_back(std::move(name), std::string(value));
  }
  return out;
}

// One simple selector: [type] (.class | #id)*, or "*".
bool parse_selector(std::string_view sel, StyleRule& rule) {
  // Fills `rule` and adds up its specificity: 1 for the type, 10 for each class, 100 for each id,
  // so "path.a.b#c" comes to 121. On false the rule may be half filled and has to be thrown away.
  // Combinators, pseudo-classes and attribute selectors fail here, because the space, '>', ':' or
  // '[' is neither a name character nor '.' or '#'.
  size_t i = 0;
  if (sel == "*") return true;
  if (i < sel.size() && sel[i] == '*') ++i;
  size_t from = i;
  while (i < sel.size() && is_name_char(sel[i])) ++i;
  if (i > from) {
    rule.type.assign(sel.substr(from, i - from));
    rule.specificity += 1;
  }
  while (i < sel.size()) {
    const char kind = sel[i++];
    if (kind != '.' && kind != '#') return false;
    from = i;
    while (i < sel.size() && is_name_char(sel[i])) ++i;
    if (i == from) return false;
    std::string name(sel.substr(from, i - from));
    if (kind == '.') {
      rule.classes.push_back(std::move(name));
      rule.specificity += 10;
    } else {
      // Two different ids can never both match one element. The same id repeated is accepted and
      // adds its 100 again.
      if (!rule.id.empty() && rule.id != name) return false;
      rule.id = std::move(name);
      rule.specificity += 100;
    }
  }
  return true;
}

// Passing null keeps !important declarations in the returned list, so they are checked too.
bool sets_something_that_matters(std::string_view body) {
  for (const auto& [name, value] : parse_declarations(body, nullptr))
    if (matters(name)) return true;
  return false;
}

// The classes a class attribute lists, sorted, each once.
std::vector<std::string_view> class_list(std::string_view list) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && std::isspace(static_cast<unsigned char>(list[i]))) ++i;
    size_t from = i;
    while (i < list.size() && !std::isspace(static_cast<unsigned char>(list[i]))) ++i;
    if (i > from) out.push_back(list.substr(from, i - from));
  }
  // Sorting is what allows the binary search in matches. Removing repeats keeps compute_style from
  // looking up the same class twice and finding its rules twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// An empty type or id in the rule matches anything, and each class the rule names must be present.
// `classes` has to be sorted, as class_list returns it.
bool matches(const StyleRule& rule, std::string_view id,
             const std::vector<std::string_view>& classes, std::string_view name) {
  if (!rule.type.empty() && rule.type != name) return false;
  if (!rule.id.empty() && rule.id != id) return false;
  for (const std::string& c : rule.classes)
    if (!std::binary_search(classes.begin(), classes.end(), std::string_view(c))) return false;
  return true;
}

// Each rule goes into exactly one list, under its id, else its first class, else its type. The key
// only narrows the search: a rule for ".a.b" is filed under "a", and matches still has to check
// "b". Indexes are stored rather than pointers because sheet.rules may reallocate as it grows.
void file_rule(StyleSheet& sheet, size_t index) {
  const StyleRule& rule = sheet.rules[index];
  if (!rule.id.empty())
    sheet.by_id[rule.id].push_back(index);
  else if (!rule.classes.empty())
    sheet.by_class[rule.classes.front()].push_back(index);
  else if (!rule.type.empty())
    sheet.by_type[rule.type].push_back(index);
  else
    sheet.universal.push_back(index);
}

// fill and stroke: none, a colour, or a paint server.
bool parse_paint(std::string_view v, Paint& out) {
  // Only the kind of paint is decided; the colour itself is not kept, and the arguments of rgb()
  // and the like are not checked. On false `out` is left as it was.
  const std::string l = lower(v);
  if (l == "none" || l == "transparent") {
    out = Paint::None;
    return true;
  }
  if (l.starts_with("url(")) {
    out = Paint::Server;
    return true;
  }
  if (l == "currentcolor" || l.starts_with("#") || l.starts_with("rgb(") ||
      l.starts_with("rgba(") || l.starts_with("hsl(") || l.starts_with("hsla(")) {
    out = Paint::Color;
    return true;
  }
  if (!l.empty() && std::all_of(l.begin(), l.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    out = Paint::Color;  // a colour keyword
    return true;
  }
  return false;
}

// Applies one declaration; false when its value is not understood.
bool apply(ComputedStyle& s, const ComputedStyle& parent, std::string_view name,
           std::string_view raw) {
  const std::string_view value = trim(raw);
  const std::string l = lower(value);
  // The value is read from `parent`, not from `s`, because weaker declarations may already have
  // changed `s`.
  if (l == "inherit") {
    if (name == "fill")
      s.fill = parent.fill;
    else if (name == "fill-rule")
      s.fill_rule = parent.fill_rule;
    else if (name == "stroke")
      s.stroke = parent.stroke;
    else if (name == "stroke-width")
      s.stroke_style.width = parent.stroke_style.width;
    else if (name == "stroke-linecap")
      s.stroke_style.cap = parent.stroke_style.cap;
    else if (name == "stroke-linejoin")
      s.stroke_style.join = parent.stroke_style.join;
    else if (name == "stroke-miterlimit")
      s.stroke_style.miter_limit = parent.stroke_style.miter_limit;
    else if (name == "visibility")
      s.visible = parent.visible;
    return true;
  }
  if (name == "fill") return parse_paint(value, s.fill);
  if (name == "stroke") return parse_paint(value, s.stroke);
  if (name == "fill-rule") {
    if (l == "nonzero")
      s.fill_rule = geometry::FillRule::NonZero;
    else if (l == "evenodd")
      s.fill_rule = geometry::FillRule::EvenOdd;
    else
      return false;
    return true;
  }
  if (name == "stroke-width") {
    std::string_view unit;
    auto v = parse_length(value, &unit);
    if (!v || *v < 0) return false;
    // A width in another unit cannot be turned into a number here. The flag records that, the old
    // width stays, and false makes the caller report the value. A later plain or px width clears
    // the flag again.
    if (!unit.empty() && unit != "px") {
      s.stroke_width_relative = true;
      return false;
    }
    s.stroke_style.width = *v;
    s.stroke_width_relative = false;
    return true;
  }
  if (name == "stroke-linecap") {
    if (l == "butt")
      s.stroke_style.cap = geometry::LineCap::Butt;
    else if (l == "round")
      s.stroke_style.cap = geometry::LineCap::Round;
    else if (l == "square")
      s.stroke_style.cap = geometry::LineCap::Square;
    else
      return false;
    return true;
  }
  if (name == "stroke-linejoin") {
    if (l == "miter" || l == "miter-clip")
      s.stroke_style.join = geometry::LineJoin::Miter;
    else if (l == "round")
      s.stroke_style.join = geometry::LineJoin::Round;
    else if (l == "bevel")
      s.stroke_style.join = geometry::LineJoin::Bevel;
    else
      return false;
    return true;
  }
  if (name == "stroke-miterlimit") {
    std::string_view unit;
    auto v = parse_length(value, &unit);
    // The limit must be a bare number of at least 1: "4" is taken, while "4px" and "0.5" are
    // refused and the earlier limit stays.
    if (!v || !unit.empty() || *v < 1) return false;
    s.stroke_style.miter_limit = *v;
    return true;
  }
  if (name == "stroke-dasharray") {
    s.dashed = !(l == "none" || l == "0" || l.empty());
    return true;
  }
  if (name == "display") {
    s.display_none = l == "none";
    return true;
  }
  if (name == "visibility") {
    if (l == "hidden" || l == "collapse")
      s.visible = false;
    else if (l == "visible")
      s.visible = true;
    else
      return false;
    return true;
  }
  if (name == "clip-path" || name == "mask" || name == "filter") {
    if (l != "none" && !l.empty()) s.unsupported.emplace_back(name);
    return true;
  }
  // True here means "nothing to report", so unrelated CSS such as font-size raises no problem.
  return true;  // other properties play no part
}

constexpr std::string_view kProperties[] = {"fill",
                                            "fill-rule",
                                            "stroke",
                                            "stroke-width",
                                            "stroke-linecap",
                                            "stroke-linejoin",
                                            "stroke-miterlimit",
                                            "stroke-dasharray",
                                            "display",
                                            "visibility",
                                            "clip-path",
                                            "mask",
                                            "filter"};

}  // namespace

// Cuts a namespace prefix, so "svg:path" gives "path"; a name without a colon comes back
// unchanged. The result is a view into the argument.
std::string_view local_name(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Can be called several times on one sheet: rules are appended and their order numbers run on, so
// at equal specificity a later text wins over an earlier one. The views taken below point into the
// local `css`, which is why everything stored in the sheet is copied into strings.
void add_style_rules(StyleSheet& sheet, std::string_view raw) {
  const std::string css = strip_comments(raw);
  size_t i = 0;
  while (i < css.size()) {
    size_t open = css.find('{', i);
    if (open == std::string::npos) break;
    std::string_view prelude = trim(std::string_view(css).substr(i, open - i));
    // The block's end, nested blocks included.
    size_t close = open + 1;
    int depth = 1;
    while (close < css.size() && depth > 0) {
      if (css[close] == '{') ++depth;
      if (css[close] == '}') --depth;
      ++close;
    }
    // With the block closed, `close` is one past its brace, which must stay out of the body: in
    // "a{b}" the brace opens at 1, `close` ends at 4 and the body is the single character at 2. An
    // unclosed block runs to the end of the text and has no brace to leave out.
    const size_t body_end = depth == 0 ? close - 1 : close;
    std::string_view body = std::string_view(css).substr(open + 1, body_end - open - 1);
    i = close;
    if (prelude.starts_with("@")) {
      // The brace test catches nested rules, which the declaration check cannot see into. The body
      // of "@media print{path{fill:red}}" splits into the name "path{fill", which is no known
      // property.
      if (sets_something_that_matters(body) || body.find('{') != std::string_view::npos) {
        std::string_view at = prelude.substr(0, prelude.find_first_of(" \t\n("));
        if (at != "@font-face" && at != "@import")
          sheet.skipped.push_back(
              {fmt::format("CSS at-rule '{}' is not applied", at),
               {std::string(message_code::kCssAtRule), {{"rule", std::string(at)}}}});
      }
      continue;
    }
    std::vector<std::pair<std::string, std::string>> important;
    auto declarations = parse_declarations(body, &important);
    size_t from = 0;
    // Each selector of the list becomes a rule of its own with its own specificity and its own
    // copy of the declarations. For the last one `comma` is set to the prelude's size, so `from`
    // becomes size + 1 and the loop ends.
    while (from <= prelude.size()) {
      size_t comma = prelude.find(',', from);
      if (comma == std::string_view::npos) comma = prelude.size();
      std::string_view sel = trim(prelude.substr(from, comma - from));
      from = comma + 1;
      if (sel.empty()) continue;
      StyleRule rule;
      if (!parse_selector(sel, rule)) {
        bool relevant = false;
        // A rejected selector is reported only if its block could change the drawing; one that
        // sets only a font, for example, is passed over quietly.
        for (const auto& d : declarations) relevant |= matters(d.first);
        for (const auto& d : important) relevant |= matters(d.first);
        if (relevant)
          sheet.skipped.push_back(
              {fmt::format("CSS selector '{}' is not supported", sel),
               {std::string(message_code::kCssSelector), {{"selector", std::string(sel)}}}});
        continue;
      }
      // The order equals the rule's index, so it must be read before the push below.
      rule.order = sheet.rules.size();
      rule.declarations = declarations;
      rule.important = important;
      sheet.rules.push_back(std::move(rule));
      file_rule(sheet, sheet.rules.size() - 1);
    }
  }
}

ComputedStyle compute_style(const pugi::xml_node& el, const ComputedStyle& parent,
                            const StyleSheet& sheet, std::vector<ElementProblem>& problems,
                            size_t* work) {
  // The copy is how properties inherit. display and the unsupported list describe the element
  // alone and are reset, so a parent's "display: none" does not show in the child's result;
  // visibility stays inherited, and a child may set it back to visible.
  ComputedStyle s = parent;
  s.display_none = false;
  s.unsupported.clear();
  const std::string_view name = local_name(el.name());

  // Applies one declaration straight to `s`, so the order of the calls below decides which value
  // wins. A value that is not understood adds a problem and normally leaves the weaker value
  // standing.
  auto take = [&](std::string_view prop, std::string_view value, std::string_view where) {
    if (!apply(s, parent, prop, value))
      problems.push_back({fmt::format("{} '{}: {}' is not understood", where, prop, trim(value)),
                          {std::string(message_code::kStyleNotUnderstood),
                           {{"where", std::string(where)},
                            {"property", std::string(prop)},
                            {"value", std::string(trim(value))}}}});
  };

  // Presentation attributes, then matching rules by specificity and order,
  // then the style attribute, then !important rules.
  for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
    // Attribute names are compared exactly and their values are not searched for !important, so
    // fill="none !important" ends up as a problem.
    const std::string_view prop = a.name();
    if (std::find(std::begin(kProperties), std::end(kProperties), prop) != std::end(kProperties))
      take(prop, a.value(), "attribute");
  }
  std::vector<const StyleRule*> matched;
  if (!sheet.rules.empty()) {
    const std::string_view id = el.attribute("id").value();
    const std::vector<std::string_view> classes = class_list(el.attribute("class").value());
    size_t looked_at = classes.size();
    // Counts every rule filed in the list, matching or not, because the count measures effort
    // rather than results. With no rules in the sheet `work` is left untouched.
    auto look = [&](const std::vector<size_t>& filed) {
      looked_at += filed.size();
      for (size_t index : filed)
        if (matches(sheet.rules[index], id, classes, name)) matched.push_back(&sheet.rules[index]);
    };
    auto look_up = [&](const std::unordered_map<std::string, std::vector<size_t>>& files,
                       std::string_view key) {
      if (files.empty() || key.empty()) return;
      if (auto it = files.find(std::string(key)); it != files.end()) look(it->second);
    };
    look_up(sheet.by_id, id);
    for (std::string_view c : classes) look_up(sheet.by_class, c);
    look_up(sheet.by_type, name);
    look(sheet.universal);
    if (work) *work += looked_at;
    // Each rule is filed once and each class listed once, so no rule is
    // found twice. Later rules win among rules of equal specificity.
    std::sort(matched.begin(), matched.end(), [](const StyleRule* a, const StyleRule* b) {
      return a->specificity != b->specificity ? a->specificity < b->specificity
                                              : a->order < b->order;
    });
  }
  for (const StyleRule* r : matched)
    for (const auto& [prop, value] : r->declarations) take(prop, value, "CSS");
  // Filled while the plain style declarations are applied, but applied only after the sheet's
  // !important rules, so an !important in the style attribute beats them whatever their
  // specificity.
  std::vector<std::pair<std::string, std::string>> inline_important;
  if (pugi::xml_attribute a = el.attribute("style"))
    for (const auto& [prop, value] : parse_declarations(a.value(), &inline_important))
      take(prop, value, "style");
  for (const StyleRule* r : matched)
    for (const auto& [prop, value] : r->important) take(prop, value, "CSS");
  for (const auto& [prop, value] : inline_important) take(prop, value, "style");
  return s;
}

}  // namespace svg_parser
