// Styles as vector editors write them: presentation attributes, the style
// attribute and the rules of the sheet's <style> blocks with simple
// selectors (element names, classes, ids, lists of them), inherited down
// the tree. Only the properties that decide what is drawn are kept.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "font_app/svg_parser/glyph.h"
#include "geometry/fill.h"
#include "geometry/stroke.h"

namespace svg_parser {

enum class Paint { None, Color, Server };  // Server: a url() to a gradient or pattern

struct ComputedStyle {
  // Inherited.
  Paint fill = Paint::Color;
  geometry::FillRule fill_rule = geometry::FillRule::NonZero;
  Paint stroke = Paint::None;
  geometry::StrokeStyle stroke_style;
  bool stroke_width_relative = false;  // a percentage or font-relative width
  bool dashed = false;
  bool visible = true;
  // Not inherited: set for the element itself.
  bool display_none = false;
  std::vector<std::string> unsupported;  // "clip-path", "mask", "filter", ...
};

struct StyleRule {
  std::string type;                  // element name, or empty
  std::vector<std::string> classes;  // all must be present
  std::string id;                    // or empty
  int specificity = 0;
  size_t order = 0;
  std::vector<std::pair<std::string, std::string>> declarations;
  std::vector<std::pair<std::string, std::string>> important;
};

// The rules of every <style> element of a sheet, in document order, and
// where to find them: each rule is filed under one thing an element must
// have for it to match (its id, else its first class, else its element
// name), so that styling an element looks only at the rules that might
// match it.
struct StyleSheet {
  std::vector<StyleRule> rules;
  // Constructs that were skipped although they set fill, stroke or
  // visibility: selectors with combinators, attributes or pseudo-classes,
  // and at-rules.
  std::vector<ElementProblem> skipped;
  std::unordered_map<std::string, std::vector<size_t>> by_id, by_class, by_type;
  std::vector<size_t> universal;  // "*" and the like
};

// Adds the rules of one style block's text. Comments and the "<!--" and
// "-->" markers an HTML-minded editor puts around the rules are skipped.
void add_style_rules(StyleSheet& sheet, std::string_view css);

// The style of `el` given its parent's. `problems` receives a problem for each
// value that could not be understood and was left out. When `work` is
// given, the classes the element lists and the rules looked at to style it
// are added to it.
ComputedStyle compute_style(const pugi::xml_node& el, const ComputedStyle& parent,
                            const StyleSheet& sheet, std::vector<ElementProblem>& problems,
                            size_t* work = nullptr);

// The local name of an element or attribute (without a namespace prefix).
std::string_view local_name(std::string_view name);

}  // namespace svg_parser
