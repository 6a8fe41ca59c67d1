// Basic shapes as outlines: rect (with rounded corners), circle, ellipse,
// line, polyline and polygon, in the element's own user space.
#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// Whether the local name is one of the six basic shapes.
bool is_basic_shape(std::string_view name);

// The outline of a basic shape element: empty when the shape draws nothing
// (a zero or negative size, too few points). `problems` receives a problem
// for each attribute that could not be read as written.
std::vector<Segment> shape_segments(const pugi::xml_node& el, std::string_view name,
                                    std::vector<ElementProblem>& problems);

}  // namespace svg_parser
