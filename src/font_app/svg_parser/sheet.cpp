#include "font_app/svg_parser/sheet.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "font_app/svg_parser/bounds.h"
#include "font_app/svg_parser/budget.h"
#include "font_app/svg_parser/marks.h"
#include "font_app/svg_parser/message_codes.h"
#include "font_app/svg_parser/path_data.h"
#include "font_app/svg_parser/shapes.h"
#include "font_app/svg_parser/style.h"
#include "font_app/svg_parser/transform_list.h"
#include "geometry/affine.h"
#include "geometry/fill.h"
#include "geometry/stroke.h"
#include "util/coded_error.h"
#include "util/regular_file.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace svg_parser {
namespace {

struct NamedSymbol {
  std::string_view word;
  char32_t cp;
};

constexpr NamedSymbol kNamedSymbols[] = {
    {"space", U' '},       {"period", U'.'},
    {"comma", U','},       {"colon", U':'},
    {"semicolon", U';'},   {"exclam", U'!'},
    {"question", U'?'},    {"quote", U'"'},
    {"apostrophe", U'\''}, {"backtick", U'`'},
    {"hyphen", U'-'},      {"dash", U'-'},
    {"minus", U'-'},       {"underscore", U'_'},
    {"plus", U'+'},        {"equals", U'='},
    {"slash", U'/'},       {"backslash", U'\\'},
    {"pipe", U'|'},        {"lparen", U'('},
    {"rparen", U')'},      {"lbracket", U'['},
    {"rbracket", U']'},    {"lbrace", U'{'},
    {"rbrace", U'}'},      {"lt", U'<'},
    {"gt", U'>'},          {"less", U'<'},
    {"greater", U'>'},     {"amp", U'&'},
    {"at", U'@'},          {"hash", U'#'},
    {"dollar", U'$'},      {"percent", U'%'},
    {"caret", U'^'},       {"asterisk", U'*'},
    {"tilde", U'~'},       {"ellipsis", U'\u2026'},
};

constexpr size_t kLongestWord = 12;  // "hungarumlaut"

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "_x" + 2 to 4 hex digits + "_", the whole id.
std::optional<char32_t> hex_escape(std::string_view id) {
  if (id.size() < 5 || id.size() > 7) return std::nullopt;
  if (id[0] != '_' || id[1] != 'x' || id.back() != '_') return std::nullopt;
  char32_t cp = 0;
  for (size_t i = 2; i + 1 < id.size(); ++i) {
    int h = hex_value(id[i]);
    if (h < 0) return std::nullopt;
    cp = cp * 16 + static_cast<char32_t>(h);
  }
  return cp;
}

size_t utf8_lead_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Cuts the id before the first "_" (after its first character) that is
// followed by at least five "0".
std::string_view cut_duplicate_suffix(std::string_view id) {
  if (id.empty()) return id;
  size_t from = std::min(utf8_lead_length(static_cast<unsigned char>(id[0])), id.size());
  for (size_t i = id.find('_', from); i != std::string_view::npos; i = id.find('_', i + 1)) {
    size_t zeros = 0;
    while (i + 1 + zeros < id.size() && id[i + 1 + zeros] == '0' && zeros < 5) ++zeros;
    if (zeros == 5) return id.substr(0, i);
  }
  return id;
}

// The table word the text names, compared without regard to case. Besides
// the ASCII letters, the Kelvin sign and the long s fold to "k" and "s".
std::optional<char32_t> named_symbol(std::string_view text) {
  if (text.empty() || text.size() > kLongestWord * 3) return std::nullopt;
  char folded[kLongestWord];
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char ascii;
    if (c < 0x80) {
      ascii = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      i += 1;
    } else if (text.substr(i, 3) == "\u212A") {
      ascii = 'k';
      i += 3;
    } else if (text.substr(i, 2) == "\u017F") {
      ascii = 's';
      i += 2;
    } else {
      return std::nullopt;
    }
    if (n == kLongestWord) return std::nullopt;
    folded[n++] = ascii;
  }
  std::string_view word(folded, n);
  for (const NamedSymbol& s : kNamedSymbols)
    if (s.word == word) return s.cp;
  return mark_word(word);
}

// Strict UTF-8 (no overlongs, surrogates or code points above U+10FFFF),
// checked without decoding; ASCII runs go eight bytes at a time.
bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (end - p >= 8) {
      uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if ((chunk & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n + 1;
  }
  return true;
}

std::string quote_id(std::string_view id) {
  if (id.size() > 60) return util::quoted_literal(id.substr(0, 57)) + "...";
  return util::quoted_literal(id);
}

// Line and column (from 1) of byte offsets in a UTF-8 buffer. Offsets are
// mostly asked for in increasing order, so the count goes on from the last
// one asked for: a sheet written on one long line costs one pass, not one
// per element named.
class Locator {
 public:
  explicit Locator(std::string_view text) : text_(text) {}

  std::string where(ptrdiff_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) > text_.size())
      return fmt::format("offset {}", offset);
    const size_t to = static_cast<size_t>(offset);
    if (to < at_) {
      at_ = 0;
      line_ = 1;
      column_ = 1;
    }
    for (; at_ < to; ++at_) {
      if (text_[at_] == '\n') {
        ++line_;
        column_ = 1;
      } else if ((static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80) {
        ++column_;
      }
    }
    return fmt::format("line {}, column {}", line_, column_);
  }

 private:
  std::string_view text_;
  size_t at_ = 0, line_ = 1, column_ = 1;
};

std::string where(std::string_view text, ptrdiff_t offset) {
  return Locator(text).where(offset);
}

// Elements that draw nothing where they stand: their content is drawn only
// through a reference (use, fill, clip-path, mask), so it is not searched for
// glyphs and adds no ink.
bool is_not_rendered(std::string_view name) {
  return name == "defs" || name == "clipPath" || name == "mask" || name == "symbol" ||
         name == "pattern" || name == "marker" || name == "linearGradient" ||
         name == "radialGradient" || name == "filter" || name == "style" || name == "script" ||
         name == "title" || name == "desc" || name == "metadata";
}

// Elements whose children are drawn as part of them.
bool is_container(std::string_view name) {
  return name == "g" || name == "svg" || name == "a" || name == "switch";
}

pugi::xml_node first_element(pugi::xml_node n) {
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}

// The value of an attribute by its local name, whatever its prefix
// ("href", "xlink:href").
std::string_view attribute_by_local_name(const pugi::xml_node& el, std::string_view name) {
  for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute())
    if (local_name(a.name()) == name) return a.value();
  return {};
}

double number_attribute(const pugi::xml_node& el, const char* name, double fallback) {
  pugi::xml_attribute a = el.attribute(name);
  if (!a) return fallback;
  auto v = parse_length(a.value());
  return v && std::isfinite(*v) ? *v : fallback;
}

// The viewBox mapping of a nested svg or symbol drawn at the given size:
// aligned to the middle and scaled to fit ("meet") unless
// preserveAspectRatio says "none".
geometry::Affine viewbox_transform(const pugi::xml_node& el, double width, double height) {
  std::vector<double> vb = parse_number_list(el.attribute("viewBox").value());
  if (vb.size() != 4 || !(vb[2] > 0 && vb[3] > 0)) return {};
  if (!(width > 0 && height > 0)) return geometry::Affine::translate(-vb[0], -vb[1]);
  double sx = width / vb[2], sy = height / vb[3];
  double tx = 0, ty = 0;
  if (std::string_view(el.attribute("preserveAspectRatio").value()).find("none") ==
      std::string_view::npos) {
    const double s = std::min(sx, sy);
    tx = (width - vb[2] * s) / 2;
    ty = (height - vb[3] * s) / 2;
    sx = sy = s;
  }
  return geometry::Affine::translate(tx, ty) * geometry::Affine::scale(sx, sy) *
         geometry::Affine::translate(-vb[0], -vb[1]);
}

// The ink of one element before the outline is made: its segments in its
// own user space and the transform to the sheet.
struct DraftInk {
  std::vector<Segment> segments;
  geometry::Affine ctm;
  bool filled = false;
  geometry::FillRule rule = geometry::FillRule::NonZero;
  bool stroked = false;
  geometry::StrokeStyle stroke;
};

// A warning's text and its code.
struct Warning {
  std::string text;
  MessageCode code;
};

using Params = std::vector<std::pair<std::string, std::string>>;

// An element as a message names it ("<path id=\"a\"> at line 3, column 5",
// SheetWalker::describe) under `name`, with its parts beside: `{name}_tag`,
// and `{name}_line` and `{name}_column` when the position is known.
void add_element(Params& params, const std::string& name, const std::string& described) {
  params.emplace_back(name, described);
  std::string_view tag = described;
  std::string line, column;
  const size_t at = described.rfind(" at line ");
  if (at != std::string::npos) {
    std::string_view rest = std::string_view(described).substr(at + 9);
    const size_t comma = rest.find(", column ");
    auto digits = [](std::string_view v) {
      return !v.empty() &&
             std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (comma != std::string_view::npos && digits(rest.substr(0, comma)) &&
        digits(rest.substr(comma + 9))) {
      tag = std::string_view(described).substr(0, at);
      line = rest.substr(0, comma);
      column = rest.substr(comma + 9);
    }
  }
  params.emplace_back(name + "_tag", std::string(tag));
  if (!line.empty()) {
    params.emplace_back(name + "_line", line);
    params.emplace_back(name + "_column", column);
  }
}

// `code` with `params` and the path data failure `e`: its text as detail,
// its name as detail_code and the values that name names.
MessageCode with_detail(std::string_view code, Params params, const PathDataError& e) {
  params.emplace_back("detail", e.what());
  params.emplace_back("detail_code", e.code.code);
  for (const auto& p : e.code.params) params.push_back(p);
  return MessageCode{std::string(code), std::move(params)};
}

// The values named "element" and "other" are elements (add_element).
MessageCode coded(std::string_view code, Params params) {
  Params out;
  for (auto& [name, value] : params) {
    if (name == "element" || name == "other")
      add_element(out, name, value);
    else
      out.emplace_back(std::move(name), std::move(value));
  }
  return MessageCode{std::string(code), std::move(out)};
}

// A glyph found on the sheet, its outline still to be made.
struct Draft {
  std::string ch;
  char32_t cp = 0;
  std::string path_data;
  std::string element;  // the glyph's element as warnings name it
  std::vector<DraftInk> inks;
  std::vector<Warning> warnings;
  bool plain = false;        // one path's own data, untransformed, filled non-zero
  bool left_out = false;     // a transform that cannot be drawn, or a limit passed
  bool over_budget = false;  // a limit passed: nothing more is drawn
};

// Uses nested deeper than this are not followed.
constexpr int kMaxUseDepth = 16;

// The kinds of work a sheet is charged for, with their limits for one glyph
// and for the whole sheet.
enum Work { kElements, kSegments, kStrokeSegments, kUnionVertices, kCrossings, kCssRules, kWorks };

struct WorkKind {
  const char* what;
  std::string_view code;
  size_t ReadLimits::*glyph;
  size_t ReadLimits::*sheet;
};

constexpr WorkKind kWorkKinds[kWorks] = {
    {"elements drawn (each copy a use makes counted)", message_code::kBudgetElements,
     &ReadLimits::glyph_elements, &ReadLimits::sheet_elements},
    {"path segments", message_code::kBudgetSegments, &ReadLimits::glyph_segments,
     &ReadLimits::sheet_segments},
    {"stroke segments", message_code::kBudgetStrokeSegments, &ReadLimits::stroke_segments,
     &ReadLimits::sheet_stroke_segments},
    {"polygon vertices to unite", message_code::kBudgetUnionVertices, &ReadLimits::union_vertices,
     &ReadLimits::sheet_union_vertices},
    {"crossings between the shapes to unite", message_code::kBudgetCrossings,
     &ReadLimits::union_crossings, &ReadLimits::sheet_union_crossings},
    {"CSS rules looked at", message_code::kBudgetCssRules, &ReadLimits::css_matches,
     &ReadLimits::sheet_css_matches},
};

// Pairs of edges side by side that the crossing count looks at, at most.
constexpr size_t kMaxCrossingPairs = 20'000'000;

// Elements left out for naming a character an earlier element holds, each
// named in a warning of its own; any further ones are counted in one
// warning when the walk is done.
constexpr size_t kMaxDuplicateWarnings = 20;

// Whether a glyph's ink is only a hairline drawn without fill, as a
// construction guide is: strokes no wider than a fiftieth of what they draw.
bool is_hairline_guide(const Draft& d) {
  bool stroked = false;
  double widest = 0;
  BBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const DraftInk& ink : d.inks) {
    if (ink.filled) return false;
    if (!ink.stroked) continue;
    stroked = true;
    widest = std::max(widest, ink.stroke.width * ink.ctm.max_scale());
    std::vector<Segment> s = ink.segments;
    geometry::transform_segments(s, ink.ctm);
    const BBox b = bbox_of_segments(s);
    box = {std::min(box[0], b[0]), std::min(box[1], b[1]), std::max(box[2], b[2]),
           std::max(box[3], b[3])};
  }
  const double extent = std::max(box[2] - box[0], box[3] - box[1]);
  return stroked && std::isfinite(extent) && widest * 50 <= extent;
}

bool draws_fill(const Draft& d) {
  return std::any_of(d.inks.begin(), d.inks.end(), [](const DraftInk& i) { return i.filled; });
}

// The walk over one sheet: glyph elements are found in document order and
// claim their characters; their ink is collected; when the walk is done,
// each glyph's outline is made with a tolerance that suits the sheet.
class SheetWalker {
 public:
  SheetWalker(const SheetReporter& report, const std::function<std::string()>& original,
              const ReadOptions& options)
      : report_(report), original_(original), options_(options) {}

  GlyphCollection run(const pugi::xml_node& root) {
    root_ = root;
    collect_styles(root);
    for (const ElementProblem& p : css_.skipped) sheet_warning(p.text, p.code);
    ComputedStyle style;
    search(root, style, geometry::Affine{}, false, 1);
    return finish();
  }

 private:
  // --- Finding glyphs -----------------------------------------------------

  void collect_styles(const pugi::xml_node& root) {
    pugi::xml_node node = root;
    for (;;) {
      if (local_name(node.name()) == "style") {
        std::string text;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
          if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
        add_style_rules(css_, text);
      } else if (pugi::xml_node child = first_element(node.first_child())) {
        node = child;
        continue;
      }
      for (;;) {
        if (node == root) return;
        if (pugi::xml_node next = first_element(node.next_sibling())) {
          node = next;
          break;
        }
        node = node.parent();
      }
    }
  }

  [[noreturn]] static void too_deep(const pugi::xml_node& child) {
    throw SheetError(fmt::format("elements nested deeper than {} levels (element <{}>)",
                                 MAX_ELEMENT_DEPTH, child.name()),
                     {std::string(message_code::kTooDeep),
                      {{"limit", std::to_string(MAX_ELEMENT_DEPTH)},
                       {"tag", fmt::format("<{}>", child.name())}}});
  }

  // The character an element's id names, if any.
  std::optional<std::string> char_of(const pugi::xml_node& el, std::string_view name) {
    std::string_view id = el.attribute("id").value();
    if (id.empty()) return std::nullopt;
    if (!valid_utf8(id)) {
      if (name == "path")
        throw SheetError("not well-formed XML: an id is not valid UTF-8",
                         {std::string(message_code::kIdNotUtf8), {}});
      return std::nullopt;
    }
    return id_to_char(id);
  }

  // Whether an element below `el` (not inside defs and the like) has an id
  // that names a character, so that it is a glyph of its own.
  bool has_glyph_descendant(const pugi::xml_node& el) {
    pugi::xml_node node = first_element(el.first_child());
    while (node) {
      std::string_view name = local_name(node.name());
      bool descend = !is_not_rendered(name);
      if (descend && name != "text" && name != "image" && name != "foreignObject" &&
          char_of(node, name))
        return true;
      if (descend) {
        if (pugi::xml_node child = first_element(node.first_child())) {
          node = child;
          continue;
        }
      }
      for (;;) {
        if (pugi::xml_node next = first_element(node.next_sibling())) {
          node = next;
          break;
        }
        node = node.parent();
        if (node == el) return false;
      }
    }
    return false;
  }

  // The element's own transform; nullopt and a warning for a list that is
  // not valid (it is then not applied, as browsers do).
  geometry::Affine own_transform(const pugi::xml_node& el, std::string_view name,
                                 std::vector<ElementProblem>& notes) {
    geometry::Affine m;
    if (pugi::xml_attribute t = el.attribute("transform")) {
      if (auto parsed = parse_transform(t.value()))
        m = *parsed;
      else
        notes.push_back(
            {fmt::format("transform=\"{}\" is not a valid transform list: not applied",
                         shorten(t.value())),
             {std::string(message_code::kTransformNotValid), {{"value", shorten(t.value())}}}});
    }
    if (name == "svg" && el != root_) {
      const double x = number_attribute(el, "x", 0), y = number_attribute(el, "y", 0);
      m = m * geometry::Affine::translate(x, y) *
          viewbox_transform(el, number_attribute(el, "width", 0),
                            number_attribute(el, "height", 0));
    }
    return m;
  }

  static std::string shorten(std::string_view text) {
    if (text.size() <= 60) return std::string(text);
    return std::string(text.substr(0, 57)) + "...";
  }

  // The style sheet to match an element against: none once the sheet's
  // CSS work is spent (every glyph is then left out, so no style is missed).
  const StyleSheet& css() const {
    static const StyleSheet none;
    return sheet_work_[kCssRules] > options_.limits.*kWorkKinds[kCssRules].sheet ? none : css_;
  }

  ComputedStyle styled(const pugi::xml_node& el, const ComputedStyle& parent,
                       std::vector<ElementProblem>& problems) {
    size_t work = 0;
    ComputedStyle style = compute_style(el, parent, css(), problems, &work);
    if (draft_) {
      charge(kCssRules, work, el);
    } else {
      sheet_work_[kCssRules] += work;
      outside_css_work_ = work;  // a glyph's own element is styled before it begins
    }
    return style;
  }

  void search(const pugi::xml_node& el, const ComputedStyle& parent, const geometry::Affine& ctm,
              bool bad_ctm, int depth) {
    check_stop(options_);
    const std::string_view name = local_name(el.name());
    if (is_not_rendered(name)) return;
    std::vector<ElementProblem> problems;
    ComputedStyle style = styled(el, parent, problems);
    if (style.display_none) return;
    std::vector<ElementProblem> notes;
    geometry::Affine m = ctm;
    bool bad = bad_ctm;
    if (el != root_) {
      m = ctm * own_transform(el, name, notes);
      bad |= !m.is_invertible();
    }

    if (name == "text" || name == "image") {
      // Named like a glyph but drawn from a font or a picture: no outline.
      if (std::optional<std::string> ch = char_of(el, name); ch && report_) {
        const std::string element = describe(el);
        report_(SheetMessage{
            SheetMessage::kWarning, "", *ch,
            fmt::format(
                "{}: {}: no glyph", element,
                name == "text" ? "text is not converted to outlines" : "an image is not drawn"),
            coded(name == "text" ? message_code::kTextNoGlyph : message_code::kImageNoGlyph,
                  {{"element", element}})});
      }
      return;
    }
    const bool shape = name == "path" || is_basic_shape(name);
    if (shape || name == "use") {
      std::optional<std::string> ch = char_of(el, name);
      if (!ch) return;
      const char32_t cp = *util::single_code_point(*ch);
      Draft draft;
      draft.ch = std::move(*ch);
      draft.cp = cp;
      if (name == "path") {
        std::string_view d = el.attribute("d").value();
        // A path whose character an earlier element holds was never read
        // further: its data cannot fail the sheet.
        const bool taken = claims_.count(cp) > 0;
        if (d.empty()) return claim(el, draft.ch, std::nullopt);
        if (!valid_utf8(d)) {
          if (taken) return claim(el, draft.ch, std::nullopt);
          throw SheetError(
              fmt::format("not well-formed XML: the path data of {} is not valid UTF-8",
                          quote_id(el.attribute("id").value())),
              {std::string(message_code::kPathDataNotUtf8),
               {{"id", quote_id(el.attribute("id").value())}}});
        }
        std::vector<Segment> segments;
        try {
          segments = parse_path(d);
        } catch (const PathDataError& e) {
          if (taken) return claim(el, draft.ch, std::nullopt);
          throw PathDataError(
              fmt::format("path {}: {}", quote_id(el.attribute("id").value()), e.what()),
              with_detail(message_code::kPathDataFailed,
                          {{"id", quote_id(el.attribute("id").value())}}, e));
        }
        if (segments.empty()) return claim(el, draft.ch, std::nullopt);
        draft.path_data.assign(d);
        begin_glyph(draft, el, bad);
        note_all(el, notes);
        note_all(el, problems);
        if (charge(kElements, 1, el)) add_ink(el, std::move(segments), style, m);
        draft_ = nullptr;
        const DraftInk* only = draft.inks.size() == 1 ? &draft.inks[0] : nullptr;
        draft.plain = only && only->ctm.is_identity() && only->filled && !only->stroked &&
                      only->rule == geometry::FillRule::NonZero;
      } else {
        begin_glyph(draft, el, bad);
        note_all(el, notes);
        draw_element(el, name, style, problems, m, 1);
        draft_ = nullptr;
      }
      const std::string claimed = draft.ch;
      return claim(el, claimed, std::move(draft));
    }

    const bool has_children = static_cast<bool>(first_element(el.first_child()));
    if (has_children && el != root_) {
      if (std::optional<std::string> ch = char_of(el, name); ch && !has_glyph_descendant(el)) {
        const char32_t cp = *util::single_code_point(*ch);
        Draft draft;
        draft.ch = std::move(*ch);
        draft.cp = cp;
        begin_glyph(draft, el, bad);
        note_all(el, notes);
        draw_element(el, name, style, problems, m, depth);
        draft_ = nullptr;
        const std::string claimed = draft.ch;
        return claim(el, claimed, std::move(draft));
      }
    }
    for (pugi::xml_node child = first_element(el.first_child()); child;
         child = first_element(child.next_sibling())) {
      if (depth + 1 > MAX_ELEMENT_DEPTH) too_deep(child);
      search(child, style, m, bad, depth + 1);
    }
  }

  // --- Drawing one glyph --------------------------------------------------

  // Two elements that name one character: the first keeps it, unless it
  // only draws a hairline guide and the later one draws filled ink. Either
  // way the glyph's warnings name both. `draft` is empty for an element
  // that claims the character but draws nothing.
  void claim(const pugi::xml_node& el, const std::string& ch, std::optional<Draft> draft) {
    const char32_t cp = *util::single_code_point(ch);
    auto [it, first] = claims_.try_emplace(cp);
    Claim& held = it->second;
    if (first) {
      held.element = draft ? draft->element : describe(el);
      if (draft) {
        held.draft = drafts_.size();
        drafts_.push_back(std::move(*draft));
      }
      return;
    }
    const std::string element = draft ? draft->element : describe(el);
    Draft* kept = held.draft == kNoDraft ? nullptr : &drafts_[held.draft];
    if (kept && draft && is_hairline_guide(*kept) && draws_fill(*draft)) {
      // The guide's warnings go with it: the new glyph lists its own.
      held.left_out = 0;
      Warning w{
          fmt::format("{}: names the same character as {}, which draws only an unfilled hairline "
                      "(a construction guide): this element is drawn, the guide is left out",
                      element, held.element),
          coded(message_code::kDuplicateGuideLeftOut,
                {{"element", element}, {"other", held.element}})};
      draft->warnings.insert(draft->warnings.begin(), std::move(w));
      held.element = element;
      *kept = std::move(*draft);
      return;
    }
    if (++held.left_out > kMaxDuplicateWarnings) {
      if (!held.unlisted_noted) unlisted_duplicates_.push_back(cp);
      held.unlisted_noted = true;
      return;
    }
    Warning w{
        fmt::format("{}: names the same character as {}, which comes first and is drawn: left out",
                    element, held.element),
        coded(message_code::kDuplicateLeftOut, {{"element", element}, {"other", held.element}})};
    if (kept)
      kept->warnings.push_back(std::move(w));
    else if (report_)
      report_(SheetMessage{SheetMessage::kWarning, "", ch, std::move(w.text), std::move(w.code)});
  }

  // Charges `amount` of work to the glyph being drawn and to the sheet;
  // false (and the glyph left out, with a warning naming `el` and the
  // limit) when that passes a limit. Once the sheet's budget of a kind is
  // spent, every later charge fails.
  bool charge(Work kind, size_t amount, const pugi::xml_node& el) {
    return charge(kind, amount, [&] { return describe(el); });
  }
  template <typename Describe>
  bool charge(Work kind, size_t amount, const Describe& element) {
    if (!draft_ || draft_->over_budget) return false;
    const WorkKind& k = kWorkKinds[kind];
    glyph_work_[kind] += amount;
    sheet_work_[kind] += amount;
    const size_t glyph_limit = options_.limits.*k.glyph;
    const size_t sheet_limit = options_.limits.*k.sheet;
    if (glyph_work_[kind] <= glyph_limit && sheet_work_[kind] <= sheet_limit) return true;
    const bool glyph = glyph_work_[kind] > glyph_limit;
    const std::string el_text = element();
    const size_t limit = glyph ? glyph_limit : sheet_limit;
    over_budget({fmt::format("{}: more than {} {} {}: the glyph is left out", el_text, limit,
                             k.what, glyph ? "for one glyph" : "on the sheet"),
                 coded(glyph ? message_code::kGlyphBudget : message_code::kSheetBudget,
                       {{"element", el_text},
                        {"limit", std::to_string(limit)},
                        {"work_code", std::string(k.code)}})});
    return false;
  }

  void over_budget(Warning w) {
    draft_->over_budget = true;
    draft_->left_out = true;
    draft_->inks.clear();
    draft_->inks.shrink_to_fit();
    draft_->warnings.push_back(std::move(w));
  }

  void begin_glyph(Draft& draft, const pugi::xml_node& el, bool bad_ctm) {
    draft_ = &draft;
    draft.element = describe(el);
    glyph_work_.fill(0);
    glyph_work_[kCssRules] = outside_css_work_;
    charge(kCssRules, 0, el);
    // A sheet whose budget of some kind is spent draws no more glyphs.
    for (int kind = 0; kind < kWorks; ++kind)
      if (sheet_work_[kind] > options_.limits.*kWorkKinds[kind].sheet) {
        charge(static_cast<Work>(kind), 0, el);
        break;
      }
    if (bad_ctm) {
      draft.left_out = true;
      draft.warnings.push_back(
          {"a transform of this element or an enclosing one cannot be inverted or is not finite: "
           "the glyph is left out",
           coded(message_code::kTransformLeftOut, {})});
    }
  }

  std::string describe(const pugi::xml_node& el) {
    std::string out = fmt::format("<{}", el.name());
    if (const char* id = el.attribute("id").value(); *id)
      out += fmt::format(" id=\"{}\"", shorten(id));
    else if (const char* cls = el.attribute("class").value(); *cls)
      out += fmt::format(" class=\"{}\"", shorten(cls));
    out += ">";
    const ptrdiff_t offset = el.offset_debug();
    if (offset >= 0) {
      if (!original_loaded_) {
        original_text_ = original_ ? original_() : std::string();
        original_loaded_ = true;
        locator_.emplace(original_text_);
      }
      if (!original_text_.empty() && static_cast<size_t>(offset) <= original_text_.size())
        out += " at " + locator_->where(offset);
    }
    return out;
  }

  // "{element}: {what}" for the glyph being drawn, once. With a code, the
  // element is its first value, before `params`.
  void note(const pugi::xml_node& el, std::string_view what, std::string_view code = {},
            Params params = {}) {
    if (!draft_) return;
    const std::string element = describe(el);
    std::string text = fmt::format("{}: {}", element, what);
    for (const Warning& w : draft_->warnings)
      if (w.text == text) return;
    MessageCode c;
    if (!code.empty()) {
      params.insert(params.begin(), {"element", element});
      c = coded(code, std::move(params));
    }
    draft_->warnings.push_back({std::move(text), std::move(c)});
  }
  void note_all(const pugi::xml_node& el, const std::vector<ElementProblem>& problems) {
    for (const ElementProblem& p : problems) note(el, p.text, p.code.code, p.code.params);
  }

  void sheet_warning(const std::string& text, const MessageCode& code) {
    if (report_) report_(SheetMessage{SheetMessage::kWarning, "", "", text, code});
  }

  void add_ink(const pugi::xml_node& el, std::vector<Segment> segments, const ComputedStyle& style,
               const geometry::Affine& m) {
    for (const std::string& u : style.unsupported)
      note(el, fmt::format("{} is not applied", u), message_code::kNotApplied, {{"feature", u}});
    if (!style.visible) return;
    DraftInk ink;
    ink.filled = style.fill != Paint::None;
    ink.rule = style.fill_rule;
    ink.stroked = style.stroke != Paint::None && style.stroke_style.width > 0;
    ink.stroke = style.stroke_style;
    if (ink.filled && style.fill == Paint::Server)
      note(el, "the fill is a gradient or pattern: drawn solid", message_code::kFillServer);
    if (ink.stroked && style.stroke == Paint::Server)
      note(el, "the stroke is a gradient or pattern: drawn solid", message_code::kStrokeServer);
    if (ink.stroked && style.dashed)
      note(el, "the stroke is dashed: drawn solid", message_code::kStrokeDashed);
    if (style.stroke_width_relative && style.stroke != Paint::None)
      note(el, "the stroke width is relative: its number is taken in user units",
           message_code::kStrokeWidthRelative);
    if (!ink.filled && !ink.stroked) return;
    if (!charge(kSegments, segments.size(), el)) return;
    ink.segments = std::move(segments);
    ink.ctm = m;
    draft_->inks.push_back(std::move(ink));
  }

  // Draws an element whose style and transform are already worked out.
  void draw_element(const pugi::xml_node& el, std::string_view name, const ComputedStyle& style,
                    const std::vector<ElementProblem>& problems, const geometry::Affine& m,
                    int depth) {
    check_stop(options_);
    if (!charge(kElements, 1, el)) return;
    note_all(el, problems);
    if (!m.is_invertible()) {
      if (!draft_->left_out) {
        draft_->left_out = true;
        note(el, "its transform cannot be inverted or is not finite: the glyph is left out",
             message_code::kOwnTransformLeftOut);
      }
      return;
    }
    if (name == "path") {
      std::string_view d = el.attribute("d").value();
      std::vector<Segment> segments;
      try {
        if (!valid_utf8(d))
          throw PathDataError("not valid UTF-8", {std::string(message_code::kPathNotUtf8), {}});
        segments = parse_path(d);
      } catch (const PathDataError& e) {
        MessageCode c = with_detail(message_code::kPathDataNotDrawn, {}, e);
        note(el, fmt::format("path data not drawn: {}", e.what()), c.code, std::move(c.params));
        return;
      }
      add_ink(el, std::move(segments), style, m);
    } else if (is_basic_shape(name)) {
      std::vector<ElementProblem> shape_problems;
      std::vector<Segment> segments = shape_segments(el, name, shape_problems);
      note_all(el, shape_problems);
      add_ink(el, std::move(segments), style, m);
    } else if (name == "use") {
      draw_use(el, style, m, depth);
    } else if (name == "image") {
      note(el, "an image is not drawn", message_code::kImageNotDrawn);
    } else if (name == "text") {
      note(el, "text is not converted to outlines: not drawn", message_code::kTextNotDrawn);
    } else if (name == "foreignObject") {
      note(el, "foreign content is not drawn", message_code::kForeignNotDrawn);
    } else {  // containers, and a glyph's own element of any other kind
      for (pugi::xml_node child = first_element(el.first_child()); child;
           child = first_element(child.next_sibling()))
        draw_child(child, style, m, depth + 1);
    }
  }

  void draw_child(const pugi::xml_node& el, const ComputedStyle& parent,
                  const geometry::Affine& ctm, int depth) {
    if (depth > MAX_ELEMENT_DEPTH) too_deep(el);
    if (draft_->over_budget) return;
    const std::string_view name = local_name(el.name());
    if (is_not_rendered(name)) return;
    std::vector<ElementProblem> problems;
    ComputedStyle style = styled(el, parent, problems);
    if (style.display_none) return;
    std::vector<ElementProblem> notes;
    geometry::Affine m = ctm * own_transform(el, name, notes);
    note_all(el, notes);
    if (!is_container(name) && name != "path" && !is_basic_shape(name) && name != "use" &&
        name != "image" && name != "text" && name != "foreignObject")
      return;  // unknown elements draw nothing
    draw_element(el, name, style, problems, m, depth);
  }

  const pugi::xml_node* find_id(std::string_view id) {
    if (!ids_built_) {
      ids_built_ = true;
      pugi::xml_node node = root_;
      for (;;) {
        if (const char* v = node.attribute("id").value(); *v) ids_.try_emplace(v, node);
        if (pugi::xml_node child = first_element(node.first_child())) {
          node = child;
          continue;
        }
        bool done = false;
        for (;;) {
          if (node == root_) {
            done = true;
            break;
          }
          if (pugi::xml_node next = first_element(node.next_sibling())) {
            node = next;
            break;
          }
          node = node.parent();
        }
        if (done) break;
      }
    }
    auto it = ids_.find(std::string(id));
    return it == ids_.end() ? nullptr : &it->second;
  }

  void draw_use(const pugi::xml_node& use, const ComputedStyle& style, const geometry::Affine& m,
                int depth) {
    std::string_view href = attribute_by_local_name(use, "href");
    if (href.empty()) return;
    if (href.front() != '#') {
      note(use, fmt::format("use of another file (\"{}\") is not drawn", shorten(href)),
           message_code::kUseOtherFile, {{"href", shorten(href)}});
      return;
    }
    const pugi::xml_node* ref = find_id(href.substr(1));
    if (!ref) {
      note(use, fmt::format("use of \"{}\", which the sheet does not hold", shorten(href)),
           message_code::kUseMissing, {{"href", shorten(href)}});
      return;
    }
    if (use_stack_.size() >= static_cast<size_t>(kMaxUseDepth) ||
        std::find(use_stack_.begin(), use_stack_.end(), ref->internal_object()) !=
            use_stack_.end()) {
      note(use,
           fmt::format("use of \"{}\" refers back to itself or nests too deeply: not drawn",
                       shorten(href)),
           message_code::kUseTooDeep, {{"href", shorten(href)}});
      return;
    }
    bool contains_use = false;
    for (pugi::xml_node p = use; p; p = p.parent()) contains_use |= p == *ref;
    if (contains_use) {
      note(use, fmt::format("use of \"{}\" refers back to itself: not drawn", shorten(href)),
           message_code::kUseSelf, {{"href", shorten(href)}});
      return;
    }
    use_stack_.push_back(ref->internal_object());
    const geometry::Affine placed = m * geometry::Affine::translate(number_attribute(use, "x", 0),
                                                                    number_attribute(use, "y", 0));
    const std::string_view ref_name = local_name(ref->name());
    if (ref_name == "symbol" || ref_name == "svg") {
      std::vector<ElementProblem> problems;
      ComputedStyle ref_style = styled(*ref, style, problems);
      if (!ref_style.display_none) {
        note_all(*ref, problems);
        const double w = number_attribute(use, "width", number_attribute(*ref, "width", 0));
        const double h = number_attribute(use, "height", number_attribute(*ref, "height", 0));
        const geometry::Affine inner = placed * viewbox_transform(*ref, w, h);
        for (pugi::xml_node child = first_element(ref->first_child()); child;
             child = first_element(child.next_sibling()))
          draw_child(child, ref_style, inner, depth + 1);
      }
    } else {
      draw_child(*ref, style, placed, depth + 1);
    }
    use_stack_.pop_back();
  }

  // --- Outlines -------------------------------------------------------------

  // The inks of a glyph as the union takes them, its strokes outlined; the
  // work is charged on the way, and the glyph left out as soon as a limit
  // is passed (before the costly step it would have led to).
  std::vector<geometry::Ink> prepare_union(Draft& d, double tolerance) {
    auto glyph_element = [&] { return d.element; };
    // The chords the union cuts curves into (its own tolerance and longest
    // chord), counted before any is cut.
    const double flat = tolerance / 4, longest = tolerance * 50;
    std::vector<geometry::Ink> inks;
    for (const DraftInk& di : d.inks) {
      geometry::Ink ink;
      ink.rule = di.rule;
      if (di.filled) {
        ink.fill = di.segments;
        geometry::transform_segments(ink.fill, di.ctm);
        size_t chords = 0;
        for (const geometry::Contour& c : geometry::split_contours(ink.fill))
          chords += chords_bound(c, flat, longest);
        if (!charge(kUnionVertices, chords, glyph_element)) return {};
      }
      if (di.stroked) {
        const double scale = di.ctm.max_scale();
        const double stroke_tolerance = tolerance / scale;
        size_t chords = 0;
        for (const geometry::Contour& c : geometry::split_contours(di.segments))
          chords += chords_bound(c, stroke_tolerance,
                                 std::max(stroke_tolerance * 50, di.stroke.width / 4));
        if (!charge(kStrokeSegments, chords, glyph_element)) return {};
        ink.stroke = geometry::stroke_outline(di.segments, di.stroke, stroke_tolerance);
        size_t vertices = 0;
        for (geometry::Polygon& poly : ink.stroke) {
          vertices += poly.size();
          for (Point& p : poly) p = di.ctm.apply(p);
        }
        if (!charge(kUnionVertices, vertices, glyph_element)) return {};
      }
      inks.push_back(std::move(ink));
    }
    // Crossings: the union's work grows with them, whatever its vertices.
    std::vector<geometry::Polygon> polygons;
    for (const geometry::Ink& ink : inks) {
      for (const geometry::Contour& c : geometry::split_contours(ink.fill))
        polygons.push_back(geometry::flatten(c, flat, longest));
      polygons.insert(polygons.end(), ink.stroke.begin(), ink.stroke.end());
    }
    const size_t glyph_left = options_.limits.union_crossings -
                              std::min(options_.limits.union_crossings, glyph_work_[kCrossings]);
    const size_t sheet_left =
        options_.limits.sheet_union_crossings -
        std::min(options_.limits.sheet_union_crossings, sheet_work_[kCrossings]);
    const CrossingCount crossings =
        count_crossings(polygons, std::min(glyph_left, sheet_left), kMaxCrossingPairs);
    if (crossings.too_dense) {
      over_budget({fmt::format("{}: its shapes lie too densely to unite (more than {} pairs of "
                               "edges side by side): the glyph is left out",
                               d.element, kMaxCrossingPairs),
                   coded(message_code::kTooDense,
                         {{"element", d.element}, {"pairs", std::to_string(kMaxCrossingPairs)}})});
      return {};
    }
    if (!charge(kCrossings, crossings.crossings, glyph_element)) return {};
    return inks;
  }

  // One warning for each character that more elements claimed than are
  // listed: on its glyph, or reported for the sheet when the element that
  // holds the character draws nothing.
  void note_unlisted_duplicates() {
    for (char32_t cp : unlisted_duplicates_) {
      const Claim& held = claims_.at(cp);
      // A guide may have held the character while the count passed the
      // limit: its count went with it.
      if (held.left_out <= kMaxDuplicateWarnings) continue;
      const size_t unlisted = held.left_out - kMaxDuplicateWarnings;
      Warning w{fmt::format("more than {} elements name the same character as {}: the other {} "
                            "are left out without a warning each",
                            kMaxDuplicateWarnings, held.element, unlisted),
                coded(message_code::kDuplicatesNotListed,
                      {{"other", held.element},
                       {"limit", std::to_string(kMaxDuplicateWarnings)},
                       {"count", std::to_string(unlisted)}})};
      if (held.draft != kNoDraft)
        drafts_[held.draft].warnings.push_back(std::move(w));
      else if (report_)
        report_(SheetMessage{SheetMessage::kWarning, "", util::encode_utf8(cp), std::move(w.text),
                             std::move(w.code)});
    }
  }

  GlyphCollection finish() {
    note_unlisted_duplicates();
    // A tenth of a font unit when the tallest glyph becomes a cap height
    // of 700 units of 1000 to the em.
    double tallest = 0;
    std::vector<BBox> plain_bounds(drafts_.size());
    for (size_t i = 0; i < drafts_.size(); ++i) {
      const Draft& d = drafts_[i];
      if (d.left_out) continue;
      if (d.plain) {
        plain_bounds[i] = bbox_of_segments(d.inks[0].segments);
        const double h = plain_bounds[i][3] - plain_bounds[i][1];
        if (std::isfinite(h)) tallest = std::max(tallest, h);
        continue;
      }
      for (const DraftInk& ink : d.inks) {
        std::vector<Segment> s = ink.segments;
        geometry::transform_segments(s, ink.ctm);
        BBox b = bbox_of_segments(s);
        double h = b[3] - b[1];
        if (ink.stroked) h += ink.stroke.width * ink.ctm.max_scale();
        if (std::isfinite(h)) tallest = std::max(tallest, h);
      }
    }
    const double tolerance = tallest > 0 ? tallest / 7000 : 1e-3;

    for (size_t index = 0; index < drafts_.size(); ++index) {
      check_stop(options_);
      Draft& d = drafts_[index];
      std::vector<Segment> outline;
      if (d.left_out) {
      } else if (d.plain) {
        // A path that is read exactly as it always was: its outline stays
        // as written, overlapping contours included, so that such sheets
        // keep giving the same glyphs, bounds and fonts.
        outline = std::move(d.inks[0].segments);
      } else {
        draft_ = &d;
        glyph_work_.fill(0);
        std::vector<geometry::Ink> inks = prepare_union(d, tolerance);
        draft_ = nullptr;
        if (!d.left_out) outline = geometry::combine_ink(inks, tolerance);
      }
      for (const Warning& w : d.warnings)
        if (report_) report_(SheetMessage{SheetMessage::kWarning, "", d.ch, w.text, w.code});
      if (d.left_out) continue;
      if (outline.empty()) continue;
      const BBox bbox = d.plain ? plain_bounds[index] : bbox_of_segments(outline);
      bool finite = true;
      for (double v : bbox) finite &= std::isfinite(v);
      if (!finite) {
        if (d.plain)
          throw PathDataError(
              fmt::format("path {}: outline bounds out of range", quote_id(d.ch)),
              {std::string(message_code::kOutlineOutOfRange), {{"id", quote_id(d.ch)}}});
        continue;
      }
      if (!(bbox[2] - bbox[0] >= 1.0 && bbox[3] - bbox[1] >= 1.0)) continue;
      GlyphInfo glyph;
      glyph.char_ = std::move(d.ch);
      glyph.unicode_val = d.cp;
      glyph.path_data = std::move(d.path_data);
      glyph.segments = std::move(outline);
      glyph.bbox = bbox;
      for (Warning& w : d.warnings) {
        glyph.warnings.push_back(std::move(w.text));
        glyph.warning_codes.push_back(std::move(w.code));
      }
      glyphs_.add(std::move(glyph));
    }
    return std::move(glyphs_);
  }

  // The element that first named a character, and its glyph (kNoDraft when
  // it draws nothing).
  static constexpr size_t kNoDraft = static_cast<size_t>(-1);
  struct Claim {
    size_t draft = kNoDraft;
    std::string element;
    // Later elements left out for naming the character; past
    // kMaxDuplicateWarnings they are only counted, and the character is
    // noted once in unlisted_duplicates_.
    size_t left_out = 0;
    bool unlisted_noted = false;
  };

  const SheetReporter& report_;
  const std::function<std::string()>& original_;
  const ReadOptions& options_;
  std::string original_text_;
  bool original_loaded_ = false;
  std::optional<Locator> locator_;
  pugi::xml_node root_;
  StyleSheet css_;
  std::vector<Draft> drafts_;
  Draft* draft_ = nullptr;
  std::array<size_t, kWorks> glyph_work_{};
  std::array<size_t, kWorks> sheet_work_{};
  size_t outside_css_work_ = 0;
  std::vector<void*> use_stack_;
  bool ids_built_ = false;
  std::unordered_map<std::string, pugi::xml_node> ids_;
  GlyphCollection glyphs_;
  std::unordered_map<char32_t, Claim> claims_;
  // Characters claimed by more elements than are listed, in the order they
  // passed the limit.
  std::vector<char32_t> unlisted_duplicates_;
};

// sheet_not_read for a system error number (0: not a regular file).
MessageCode not_read(int error_number) {
  return {std::string(message_code::kNotRead),
          {{"reason_code", util::system_reason_code(error_number)},
           {"reason", error_number ? std::strerror(error_number) : "not a regular file"}}};
}

// The name of what the XML reader reports (message_codes.h: kXml*).
std::string xml_status_code(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_unrecognized_tag:
      return std::string(message_code::kXmlUnrecognizedTag);
    case pugi::status_bad_pi:
      return std::string(message_code::kXmlBadDeclaration);
    case pugi::status_bad_comment:
      return std::string(message_code::kXmlBadComment);
    case pugi::status_bad_cdata:
      return std::string(message_code::kXmlBadCdata);
    case pugi::status_bad_doctype:
      return std::string(message_code::kXmlBadDoctype);
    case pugi::status_bad_pcdata:
      return std::string(message_code::kXmlBadText);
    case pugi::status_bad_start_element:
      return std::string(message_code::kXmlBadStartTag);
    case pugi::status_bad_attribute:
      return std::string(message_code::kXmlBadAttribute);
    case pugi::status_bad_end_element:
      return std::string(message_code::kXmlBadEndTag);
    case pugi::status_end_element_mismatch:
      return std::string(message_code::kXmlTagMismatch);
    case pugi::status_no_document_element:
      return std::string(message_code::kXmlNoElement);
    default:
      return "";
  }
}

// Adds "line" and "column" of `offset` in `text`, counted as where() counts
// them; false (nothing added) for an offset outside the text.
bool add_place(Params& params, std::string_view text, ptrdiff_t offset) {
  const std::string at = where(text, offset);
  const size_t comma = at.find(", column ");
  if (!at.starts_with("line ") || comma == std::string::npos) return false;
  params.emplace_back("line", at.substr(5, comma - 5));
  params.emplace_back("column", at.substr(comma + 9));
  return true;
}

// CDATA sections are kept: style sheets are often written inside one.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_doctype | pugi::parse_cdata;

// Internal entities of the document type declaration: a sheet may write an
// id or path data through one. They are expanded in attribute values
// within small limits; a value that needs more (an entity bomb) keeps its
// references as written, with a warning.
constexpr size_t kMaxEntityText = 64 * 1024;     // one attribute, expanded
constexpr size_t kMaxEntityTotal = 1024 * 1024;  // all attributes of a sheet
constexpr int kMaxEntityDepth = 8;
constexpr const char* kEntitiesTooDeep = "nested too deeply";

std::unordered_map<std::string, std::string> internal_entities(std::string_view doctype) {
  std::unordered_map<std::string, std::string> out;
  size_t i = 0;
  while ((i = doctype.find("<!ENTITY", i)) != std::string_view::npos) {
    i += 8;
    auto skip_space = [&] {
      while (i < doctype.size() && std::isspace(static_cast<unsigned char>(doctype[i]))) ++i;
    };
    skip_space();
    if (i < doctype.size() && doctype[i] == '%') continue;  // parameter entities play no part
    const size_t name_from = i;
    while (i < doctype.size() && !std::isspace(static_cast<unsigned char>(doctype[i])) &&
           doctype[i] != '>')
      ++i;
    std::string name(doctype.substr(name_from, i - name_from));
    skip_space();
    if (i >= doctype.size() || (doctype[i] != '"' && doctype[i] != '\'')) continue;  // external
    const char quote = doctype[i++];
    const size_t end = doctype.find(quote, i);
    if (end == std::string_view::npos) break;
    out.try_emplace(std::move(name), doctype.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

void expand_into(std::string& out, std::string_view text,
                 const std::unordered_map<std::string, std::string>& entities, int depth) {
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const size_t semi = text.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 64) {
        auto it = entities.find(std::string(text.substr(i + 1, semi - i - 1)));
        if (it != entities.end()) {
          if (depth >= kMaxEntityDepth) throw std::length_error(kEntitiesTooDeep);
          expand_into(out, it->second, entities, depth + 1);
          i = semi + 1;
          continue;
        }
      }
    }
    out += text[i++];
    if (out.size() > kMaxEntityText) throw std::length_error("too long");
  }
}

// Expands the internal entities that attribute values still refer to;
// returns a warning for each value left as written.
std::vector<ElementProblem> expand_entities(pugi::xml_document& doc, const pugi::xml_node& root) {
  std::vector<ElementProblem> refused;
  std::string_view doctype;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) doctype = n.value();
  if (doctype.find("<!ENTITY") == std::string_view::npos) return refused;
  const auto entities = internal_entities(doctype);
  if (entities.empty()) return refused;
  size_t total = 0;
  pugi::xml_node node = root;
  for (;;) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      std::string_view v = a.value();
      if (v.find('&') == std::string_view::npos) continue;
      std::string expanded;
      try {
        expand_into(expanded, v, entities, 0);
        if (total + expanded.size() > kMaxEntityTotal) throw std::length_error("too long");
      } catch (const std::length_error& e) {
        const std::string shown =
            v.size() > 40 ? std::string(v.substr(0, 37)) + "..." : std::string(v);
        const bool deep = std::string_view(e.what()) == kEntitiesTooDeep;
        refused.push_back(
            {fmt::format("<{}> {}=\"{}\": entity references not expanded ({}; at most {} levels "
                         "and {} KiB)",
                         node.name(), a.name(), shown, e.what(), kMaxEntityDepth,
                         kMaxEntityText / 1024),
             {std::string(deep ? message_code::kEntitiesTooDeep : message_code::kEntitiesTooLong),
              {{"element", fmt::format("<{}>", node.name())},
               {"element_tag", fmt::format("<{}>", node.name())},
               {"attribute", a.name()},
               {"value", shown},
               {"levels", std::to_string(kMaxEntityDepth)},
               {"kib", std::to_string(kMaxEntityText / 1024)}}}});
        continue;
      }
      total += expanded.size();
      a.set_value(expanded.c_str());
    }
    if (pugi::xml_node child = first_element(node.first_child())) {
      node = child;
      continue;
    }
    for (;;) {
      if (node == root) return refused;
      if (pugi::xml_node next = first_element(node.next_sibling())) {
        node = next;
        break;
      }
      node = node.parent();
    }
  }
}

// Parses the buffer in place. pugixml rewrites the buffer as it goes, so
// the position of an XML error is found in the text as it was, which
// `original` gives again (empty when it cannot).
GlyphCollection parse_buffer(char* data, size_t size, const std::function<std::string()>& original,
                             const SheetReporter& report, const ReadOptions& options) {
  pugi::xml_document doc;
  pugi::xml_parse_result res =
      doc.load_buffer_inplace(data, size, kParseOptions, pugi::encoding_auto);
  if (!res) {
    std::string text = res.encoding == pugi::encoding_utf8 ? original() : std::string();
    std::string at = text.empty() ? fmt::format("offset {}", res.offset) : where(text, res.offset);
    Params params{{"detail", res.description()}, {"detail_code", xml_status_code(res.status)}};
    const bool placed = !text.empty() && add_place(params, text, res.offset);
    if (!placed) params.emplace_back("offset", std::to_string(res.offset));
    throw SheetError(fmt::format("not well-formed XML: {} at {}", res.description(), at),
                     {std::string(placed ? message_code::kNotXml : message_code::kNotXmlAtOffset),
                      std::move(params)});
  }
  pugi::xml_node root;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (root)
      throw SheetError("not well-formed XML: more than one root element",
                       {std::string(message_code::kSeveralRoots), {}});
    root = n;
  }
  if (!root)
    throw SheetError("not well-formed XML: no root element",
                     {std::string(message_code::kNoRoot), {}});
  std::vector<ElementProblem> refused = expand_entities(doc, root);
  if (report)
    for (const ElementProblem& p : refused)
      report(SheetMessage{SheetMessage::kWarning, "", "", p.text, p.code});
  check_stop(options);
  return SheetWalker(report, original, options).run(root);
}

// The whole file; `size` receives its length. Only regular files are read,
// and the file is opened without blocking, so a pipe or a device cannot hang
// the reader or fill the memory.
std::unique_ptr<char[]> read_file(const std::filesystem::path& path, size_t& size) {
  try {
    util::RegularFile file(path);
    size_t capacity = file.size() + 1;
    size = 0;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    for (;;) {
      if (size == capacity) {  // the file grew while being read
        std::unique_ptr<char[]> bigger(new char[capacity * 2]);
        std::memcpy(bigger.get(), buffer.get(), size);
        buffer = std::move(bigger);
        capacity *= 2;
      }
      ssize_t got = ::read(file.fd(), buffer.get() + size, capacity - size);
      if (got < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        throw SheetError(fmt::format("cannot read file: {}", std::strerror(err)), not_read(err));
      }
      if (got == 0) break;
      size += static_cast<size_t>(got);
    }
    return buffer;
  } catch (const util::FileReadError& e) {
    throw SheetError(e.what(), not_read(e.error_number));
  }
}

}  // namespace

std::optional<std::string> id_to_char(std::string_view glyph_id) {
  if (auto cp = hex_escape(glyph_id)) {
    // A surrogate is no character and cannot be held as UTF-8.
    if (*cp >= 0xD800 && *cp <= 0xDFFF) return std::nullopt;
    return util::encode_utf8(*cp);
  }
  std::string text = util::strip_unicode_whitespace(cut_duplicate_suffix(glyph_id));
  if (auto cp = named_symbol(text)) return util::encode_utf8(*cp);
  if (auto cp = dotted_mark_id(text)) return util::encode_utf8(*cp);
  if (util::single_code_point(text)) return text;
  return std::nullopt;
}

GlyphCollection parse_svg_file(const std::filesystem::path& svg_path, const SheetReporter& report,
                               const ReadOptions& options) {
  size_t size = 0;
  std::unique_ptr<char[]> buffer = read_file(svg_path, size);
  return parse_buffer(
      buffer.get(), size,
      [&svg_path] {
        try {
          size_t n = 0;
          std::unique_ptr<char[]> again = read_file(svg_path, n);
          return std::string(again.get(), n);
        } catch (const SheetError&) {
          return std::string();
        }
      },
      report, options);
}

GlyphCollection parse_svg_text(std::string_view svg_text, const SheetReporter& report,
                               const ReadOptions& options) {
  std::unique_ptr<char[]> buffer(new char[svg_text.size() + 1]);
  std::memcpy(buffer.get(), svg_text.data(), svg_text.size());
  return parse_buffer(
      buffer.get(), svg_text.size(), [svg_text] { return std::string(svg_text); }, report, options);
}

}  // namespace svg_parser
