/*
 * Checks the parser for SVG transform lists, which multiplies the functions of a list into one
 * affine matrix. Text that is not a valid list gives no value, while an empty list gives the
 * identity. A valid list may still yield a matrix that is singular or not finite, and callers
 * learn that only by asking is_invertible().
 */
#include "font_app/svg_parser/transform_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace svg_parser {
namespace {

using geometry::Affine;

TEST(ParseTransform, ListsOfFunctions) {
  const double s = std::sqrt(0.5);
  const double t30 = std::tan(30 * M_PI / 180);
  // The six values follow SVG's matrix(): x' = a x + c y + e and y' = b x + d y + f. In rotate(180
  // 10 10) the origin turns about (10, 10) and lands on (20, 20), which gives e and f.
  struct Case {
    const char* text;
    std::optional<Affine> m;
  } cases[] = {
      {"", Affine{}},
      {"  ", Affine{}},
      {"matrix(1 2 3 4 5 6)", Affine{1, 2, 3, 4, 5, 6}},
      {"matrix(1,2,3,4,5,6)", Affine{1, 2, 3, 4, 5, 6}},
      {"matrix(1-2-3-4-5-6)", Affine{1, -2, -3, -4, -5, -6}},  // signs separate numbers
      {"translate(10)", Affine{1, 0, 0, 1, 10, 0}},
      {"translate(10 -20)", Affine{1, 0, 0, 1, 10, -20}},
      {"translate(.5.5)", Affine{1, 0, 0, 1, 0.5, 0.5}},
      {"scale(2)", Affine{2, 0, 0, 2, 0, 0}},
      {"scale(2, 3)", Affine{2, 0, 0, 3, 0, 0}},
      {"rotate(90)", Affine{0, 1, -1, 0, 0, 0}},
      {"rotate(45)", Affine{s, s, -s, s, 0, 0}},
      {"rotate(180 10 10)", Affine{-1, 0, 0, -1, 20, 20}},
      {"skewX(30)", Affine{1, 0, t30, 1, 0, 0}},
      {"skewY(30)", Affine{1, t30, 0, 1, 0, 0}},
      {"1e1", std::nullopt},
      // The first function is outermost: translate after scale.
      {"translate(10 0) scale(2)", Affine{2, 0, 0, 2, 10, 0}},
      {"scale(2),translate(10 0)", Affine{2, 0, 0, 2, 20, 0}},
      {"translate(1e1 2E-1)", Affine{1, 0, 0, 1, 10, 0.2}},
      {" translate ( 1 , 2 ) ", Affine{1, 0, 0, 1, 1, 2}},
      // Not a valid list: unknown functions, wrong counts, stray text.
      {"translate(1 2 3)", std::nullopt},
      {"rotate(1 2)", std::nullopt},
      {"matrix(1 2 3 4 5)", std::nullopt},
      {"skewX()", std::nullopt},
      {"translate(1 2", std::nullopt},
      {"shear(1)", std::nullopt},
      {"translate(1 2) x", std::nullopt},
      {"translate(1,,2)", std::nullopt},
      {"Translate(1 2)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Affine> got = parse_transform(c.text);
    ASSERT_EQ(got.has_value(), c.m.has_value());
    if (!got) continue;
    const double g[] = {got->a, got->b, got->c, got->d, got->e, got->f};
    const double w[] = {c.m->a, c.m->b, c.m->c, c.m->d, c.m->e, c.m->f};
    // The tolerance is needed because sines and cosines are rounded; the cosine of 90 degrees, for
    // one, comes out near 6e-17.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-12) << i;
  }
}

// The determinant of the second matrix is 1 * 4 - 2 * 2 = 0. The next two overflow to infinity,
// one in a number and one in the product 1e200 * 1e200.
TEST(ParseTransform, SingularAndNonFinite) {
  EXPECT_FALSE(parse_transform("scale(0)")->is_invertible());
  EXPECT_FALSE(parse_transform("matrix(1 2 2 4 0 0)")->is_invertible());
  EXPECT_FALSE(parse_transform("translate(1e400)")->is_invertible());
  EXPECT_FALSE(parse_transform("scale(1e200) scale(1e200)")->is_invertible());
  EXPECT_TRUE(parse_transform("skewX(89)")->is_invertible());
}

}  // namespace
}  // namespace svg_parser
