#include "opentype/font_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "opentype/byte_writer.h"
#include "opentype/cff.h"
#include "opentype/charstring_reader.h"
#include "opentype/cmap.h"
#include "opentype/gasp.h"
#include "opentype/gdef.h"
#include "opentype/glyf.h"
#include "opentype/gpos.h"
#include "opentype/head.h"
#include "opentype/hhea.h"
#include "opentype/hmtx.h"
#include "opentype/maxp.h"
#include "opentype/name.h"
#include "opentype/os2.h"
#include "opentype/post.h"
#include "opentype/sfnt.h"
#include "util/number_format.h"
#include "util/utf8.h"

namespace opentype {
namespace {

struct IntBounds {
  int xMin, yMin, xMax, yMax;
};

int64_t unix_now() {
  // SOURCE_DATE_EPOCH makes builds reproducible where a packager asks for it.
  if (const char* env = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long v = std::strtoll(env, &end, 10);
    if (end != env && *end == '\0' && v >= 0) return v;
  }
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool valid_glyph_name(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

int scaled(int upm, double factor) {
  return static_cast<int>(util::round_to_int(upm * factor));
}

}  // namespace

struct FontBuilder::State {
  Flavor flavor;
  int unitsPerEm;

  std::optional<std::vector<std::string>> glyphOrder;
  std::unordered_map<std::string, int> glyphIndex;
  std::optional<std::map<uint32_t, uint16_t>> cmap;

  bool outlinesSet = false;
  CffNames cffNames;
  CffPrivate cffPrivate;
  std::vector<Charstring> charstrings;         // glyph order
  std::vector<std::vector<uint8_t>> ttGlyphs;  // encoded glyf entries, glyph order
  int maxPoints = 0, maxContours = 0;
  int maxCompositePoints = 0, maxCompositeContours = 0;
  int maxComponentElements = 0, maxComponentDepth = 0;
  std::vector<std::optional<IntBounds>> bounds;  // glyph order; nullopt for empty glyphs

  std::optional<std::vector<HorizontalMetric>> metrics;
  std::optional<std::pair<int, int>> ascentDescent;
  std::optional<NameStrings> names;
  std::optional<Os2Values> os2;
  bool postSet = false;
  std::vector<KernPair> kerning;  // glyph IDs
  MarkBaseTable marks;            // glyph IDs
  MarkMarkTable markMarks;        // glyph IDs
  std::optional<int> headUnitsPerEm;
  std::optional<GaspTable> gasp;
  int64_t timestamp = 0;

  const std::vector<std::string>& order(const char* caller) const {
    if (!glyphOrder)
      throw std::runtime_error(fmt::format("{}: the glyph order is not set up yet", caller));
    return *glyphOrder;
  }

  // Puts the entries of a map keyed by glyph name into glyph order; every
  // glyph needs exactly one entry.
  template <typename T>
  std::vector<T> in_glyph_order(std::map<std::string, T>&& byName, const char* what,
                                const char* caller) const {
    const auto& names = order(caller);
    for (const auto& [name, value] : byName)
      if (!glyphIndex.count(name))
        throw std::runtime_error(
            fmt::format("{}: glyph '{}' is not in the glyph order", what, name));
    std::vector<T> out;
    out.reserve(names.size());
    for (const auto& name : names) {
      auto it = byName.find(name);
      if (it == byName.end())
        throw std::runtime_error(fmt::format("{}: glyph '{}' has none", what, name));
      out.push_back(std::move(it->second));
    }
    return out;
  }
};

FontBuilder::FontBuilder(Flavor flavor, int unitsPerEm) : state_(nullptr) {
  if (unitsPerEm < 16 || unitsPerEm > 16384)
    throw std::runtime_error(
        fmt::format("unitsPerEm {} is out of range (16 to 16384)", unitsPerEm));
  state_ = new State{};
  state_->flavor = flavor;
  state_->unitsPerEm = unitsPerEm;
}

FontBuilder::~FontBuilder() {
  delete state_;
}

FontBuilder::FontBuilder(FontBuilder&& other) noexcept : state_(other.state_) {
  other.state_ = nullptr;
}

FontBuilder& FontBuilder::operator=(FontBuilder&& other) noexcept {
  if (this != &other) {
    delete state_;
    state_ = other.state_;
    other.state_ = nullptr;
  }
  return *this;
}

void FontBuilder::setupGlyphOrder(std::vector<std::string> glyphOrder) {
  if (glyphOrder.empty() || glyphOrder.front() != ".notdef")
    throw std::runtime_error("glyph order must begin with .notdef");
  if (glyphOrder.size() > 65535)
    throw std::runtime_error(
        fmt::format("font has {} glyphs, more than the 65535 a font can hold", glyphOrder.size()));
  std::unordered_map<std::string, int> index;
  index.reserve(glyphOrder.size());
  for (size_t i = 0; i < glyphOrder.size(); ++i) {
    const auto& name = glyphOrder[i];
    if (!valid_glyph_name(name))
      throw std::runtime_error(fmt::format(
          "glyph name '{}' must be 1 to 255 printable ASCII characters without blanks", name));
    if (!index.emplace(name, static_cast<int>(i)).second)
      throw std::runtime_error(fmt::format("glyph '{}' appears twice in the glyph order", name));
  }
  // Everything keyed by glyph belongs to the previous order.
  state_->cmap.reset();
  state_->outlinesSet = false;
  state_->metrics.reset();
  state_->kerning.clear();
  state_->marks = {};
  state_->markMarks = {};
  state_->glyphOrder = std::move(glyphOrder);
  state_->glyphIndex = std::move(index);
}

void FontBuilder::setupCharacterMap(CharacterMap cmap) {
  state_->order("setupCharacterMap");
  std::map<uint32_t, uint16_t> ids;
  for (const auto& [cp, name] : cmap) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      throw std::runtime_error(
          fmt::format("character map: U+{:04X} is not a Unicode scalar value", cp));
    auto it = state_->glyphIndex.find(name);
    if (it == state_->glyphIndex.end())
      throw std::runtime_error(fmt::format(
          "character map: U+{:04X} maps to glyph '{}', which is not in the glyph order", cp, name));
    ids.emplace(cp, static_cast<uint16_t>(it->second));
  }
  state_->cmap = std::move(ids);
}

void FontBuilder::setupCFF(const CffNames& names, std::map<std::string, Charstring> charstrings,
                           const CffPrivate& privateDict) {
  if (state_->flavor != Flavor::CFF)
    throw std::runtime_error("setupCFF: this font has TrueType outlines");
  auto programs = state_->in_glyph_order(std::move(charstrings), "CFF charstrings", "setupCFF");
  std::vector<std::optional<IntBounds>> bounds;
  bounds.reserve(programs.size());
  const auto& order = *state_->glyphOrder;
  for (size_t i = 0; i < programs.size(); ++i) {
    std::optional<OutlineBounds> b;
    try {
      b = charstring_bounds(programs[i]);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(fmt::format("glyph '{}': {}", order[i], e.what()));
    }
    if (!b) {
      bounds.emplace_back();
      continue;
    }
    const double lo = -32768, hi = 32767;
    if (b->xMin < lo || b->yMin < lo || b->xMax > hi || b->yMax > hi)
      throw std::runtime_error(
          fmt::format("glyph '{}' reaches outside the 16-bit coordinate range", order[i]));
    bounds.push_back(
        IntBounds{static_cast<int>(std::floor(b->xMin)), static_cast<int>(std::floor(b->yMin)),
                  static_cast<int>(std::ceil(b->xMax)), static_cast<int>(std::ceil(b->yMax))});
  }
  state_->cffNames = names;
  state_->cffPrivate = privateDict;
  state_->charstrings = std::move(programs);
  state_->bounds = std::move(bounds);
  state_->outlinesSet = true;
}

void FontBuilder::setupGlyf(std::map<std::string, TrueTypeGlyph> glyphs) {
  if (state_->flavor != Flavor::TrueType)
    throw std::runtime_error("setupGlyf: this font has CFF outlines");
  auto ordered = state_->in_glyph_order(std::move(glyphs), "glyf outlines", "setupGlyf");
  std::vector<std::optional<IntBounds>> bounds;
  std::vector<std::vector<uint8_t>> encoded;
  bounds.reserve(ordered.size());
  encoded.reserve(ordered.size());
  int maxPoints = 0, maxContours = 0;
  const auto& order = *state_->glyphOrder;
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (ordered[i].composite()) {  // placed once every simple glyph is known
      encoded.emplace_back();
      bounds.emplace_back();
      continue;
    }
    // Encoding checks every coordinate and delta now, with the glyph's name.
    try {
      encoded.push_back(encode_simple_glyph(ordered[i]));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(fmt::format("glyph '{}': {}", order[i], e.what()));
    }
    if (encoded.back().empty()) {
      bounds.emplace_back();
      continue;
    }
    int points = 0, contours = 0;
    for (const auto& c : ordered[i].contours)
      if (!c.empty()) points += static_cast<int>(c.size()), ++contours;
    maxPoints = std::max(maxPoints, points);
    maxContours = std::max(maxContours, contours);
    const GlyphBounds b = ordered[i].bounds();
    bounds.push_back(IntBounds{b.xMin, b.yMin, b.xMax, b.yMax});
  }
  // Composite glyphs: components are simple glyphs, one level deep.
  int maxCompositePoints = 0, maxCompositeContours = 0, maxComponents = 0;
  bool anyComposite = false;
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (!ordered[i].composite()) continue;
    anyComposite = true;
    std::vector<uint16_t> ids;
    std::optional<GlyphBounds> box;
    int points = 0, contours = 0;
    for (const GlyphComponent& c : ordered[i].components) {
      auto it = state_->glyphIndex.find(c.glyph);
      if (it == state_->glyphIndex.end())
        throw std::runtime_error(
            fmt::format("glyph '{}': component '{}' is not in the glyph order", order[i], c.glyph));
      const TrueTypeGlyph& part = ordered[it->second];
      if (part.composite())
        throw std::runtime_error(fmt::format(
            "glyph '{}': component '{}' is itself a composite glyph", order[i], c.glyph));
      ids.push_back(static_cast<uint16_t>(it->second));
      for (const auto& contour : part.contours)
        if (!contour.empty()) points += static_cast<int>(contour.size()), ++contours;
      if (!bounds[it->second]) continue;
      const auto& pb = *bounds[it->second];
      const GlyphBounds b = component_bounds({pb.xMin, pb.yMin, pb.xMax, pb.yMax}, c);
      if (!box) {
        box = b;
      } else {
        box->xMin = std::min(box->xMin, b.xMin);
        box->yMin = std::min(box->yMin, b.yMin);
        box->xMax = std::max(box->xMax, b.xMax);
        box->yMax = std::max(box->yMax, b.yMax);
      }
    }
    if (!box) continue;  // nothing drawn: an empty glyph
    try {
      encoded[i] = encode_composite_glyph(ordered[i], ids, *box);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(fmt::format("glyph '{}': {}", order[i], e.what()));
    }
    bounds[i] = IntBounds{box->xMin, box->yMin, box->xMax, box->yMax};
    maxCompositePoints = std::max(maxCompositePoints, points);
    maxCompositeContours = std::max(maxCompositeContours, contours);
    maxComponents = std::max(maxComponents, static_cast<int>(ordered[i].components.size()));
  }
  state_->ttGlyphs = std::move(encoded);
  state_->maxPoints = maxPoints;
  state_->maxContours = maxContours;
  state_->maxCompositePoints = maxCompositePoints;
  state_->maxCompositeContours = maxCompositeContours;
  state_->maxComponentElements = maxComponents;
  state_->maxComponentDepth = anyComposite ? 1 : 0;
  state_->bounds = std::move(bounds);
  state_->outlinesSet = true;
}

void FontBuilder::setupHorizontalMetrics(std::map<std::string, HorizontalMetric> metrics) {
  auto ordered =
      state_->in_glyph_order(std::move(metrics), "horizontal metrics", "setupHorizontalMetrics");
  const auto& order = *state_->glyphOrder;
  for (size_t i = 0; i < ordered.size(); ++i) {
    const auto& m = ordered[i];
    if (m.advanceWidth < 0 || m.advanceWidth > 65535)
      throw std::runtime_error(fmt::format(
          "glyph '{}': advance width {} is out of range (0 to 65535)", order[i], m.advanceWidth));
    if (m.lsb < -32768 || m.lsb > 32767)
      throw std::runtime_error(fmt::format(
          "glyph '{}': left side bearing {} is out of range (-32768 to 32767)", order[i], m.lsb));
  }
  state_->metrics = std::move(ordered);
}

void FontBuilder::setupHorizontalHeader(int ascent, int descent) {
  check_range(ascent, -32768, 32767, "hhea ascender");
  check_range(descent, -32768, 32767, "hhea descender");
  state_->ascentDescent = std::make_pair(ascent, descent);
}

void FontBuilder::setupNameTable(const NameStrings& names) {
  for (const auto& [id, text] : names) {
    check_range(id, 0, 32767, "name ID");
    if (!util::is_valid_utf8(text))
      throw std::runtime_error(fmt::format("name ID {} is not valid UTF-8", id));
  }
  state_->names = names;
}

void FontBuilder::setupOS2(const Os2Values& values) {
  check_range(values.sTypoAscender, -32768, 32767, "OS/2 sTypoAscender");
  check_range(values.sTypoDescender, -32768, 32767, "OS/2 sTypoDescender");
  check_range(values.sTypoLineGap, -32768, 32767, "OS/2 sTypoLineGap");
  check_range(values.usWinAscent, 0, 65535, "OS/2 usWinAscent");
  check_range(values.usWinDescent, 0, 65535, "OS/2 usWinDescent");
  check_range(values.sxHeight, -32768, 32767, "OS/2 sxHeight");
  check_range(values.sCapHeight, -32768, 32767, "OS/2 sCapHeight");
  check_range(values.fsType, 0, 65535, "OS/2 fsType");
  state_->os2 = values;
}

void FontBuilder::setupPost() {
  state_->postSet = true;
}

void FontBuilder::setupKerning(const KerningPairs& pairs) {
  state_->order("setupKerning");
  std::vector<KernPair> ids;
  ids.reserve(pairs.size());
  auto id_of = [&](const std::string& name) {
    auto it = state_->glyphIndex.find(name);
    if (it == state_->glyphIndex.end())
      throw std::runtime_error(fmt::format("kerning: glyph '{}' is not in the glyph order", name));
    return static_cast<uint16_t>(it->second);
  };
  for (const auto& [names, value] : pairs) {
    check_range(value, -32768, 32767,
                fmt::format("kerning of '{}' and '{}'", names.first, names.second));
    if (value != 0) ids.push_back({id_of(names.first), id_of(names.second), value});
  }
  state_->kerning = std::move(ids);
}

void FontBuilder::setupMarks(const MarkPositioning& marks) {
  state_->order("setupMarks");
  auto id_of = [&](const std::string& name) {
    auto it = state_->glyphIndex.find(name);
    if (it == state_->glyphIndex.end())
      throw std::runtime_error(fmt::format("marks: glyph '{}' is not in the glyph order", name));
    return static_cast<uint16_t>(it->second);
  };
  MarkBaseTable t;
  state_->markMarks = {};
  if (marks.empty() || marks.bases.empty()) {
    state_->marks = t;
    return;
  }
  std::vector<std::pair<uint16_t, const std::string*>> mark_ids, base_ids;
  for (const auto& m : marks.marks) mark_ids.emplace_back(id_of(m), &m);
  for (const auto& [b, row] : marks.bases) base_ids.emplace_back(id_of(b), &b);
  std::sort(mark_ids.begin(), mark_ids.end());
  std::sort(base_ids.begin(), base_ids.end());
  for (auto [id, name] : mark_ids) t.marks.push_back(id);
  for (auto [id, name] : base_ids) {
    t.bases.push_back(id);
    const auto& row = marks.bases.at(*name);
    std::vector<AnchorPoint> anchors;
    for (auto [mid, mname] : mark_ids) {
      auto it = row.find(*mname);
      if (it == row.end())
        throw std::runtime_error(
            fmt::format("marks: base '{}' has no anchor for mark '{}'", *name, *mname));
      check_range(it->second.x, -32768, 32767, "base anchor x");
      check_range(it->second.y, -32768, 32767, "base anchor y");
      anchors.push_back(it->second);
    }
    t.anchors.push_back(std::move(anchors));
  }
  state_->marks = std::move(t);

  // Mark to mark: the marks that follow others, in glyph order, each its
  // own class; every mark stacked on has an anchor for each of them.
  if (marks.stacks.empty()) return;
  const std::set<std::string> mark_names(marks.marks.begin(), marks.marks.end());
  auto mark_id = [&](const std::string& name) {
    if (!mark_names.count(name))
      throw std::runtime_error(fmt::format("marks: '{}' stacks but is no mark", name));
    return id_of(name);
  };
  std::vector<std::pair<uint16_t, const std::string*>> followers, carriers;
  for (const auto& [name, anchor] : marks.stacks.begin()->second)
    followers.emplace_back(mark_id(name), &name);
  for (const auto& [name, row] : marks.stacks) carriers.emplace_back(mark_id(name), &name);
  std::sort(followers.begin(), followers.end());
  std::sort(carriers.begin(), carriers.end());
  MarkMarkTable mm;
  for (auto [id, name] : followers) mm.marks.push_back(id);
  for (auto [id, name] : carriers) {
    mm.carriers.push_back(id);
    const auto& row = marks.stacks.at(*name);
    if (row.size() != followers.size())
      throw std::runtime_error(
          fmt::format("marks: '{}' has not one anchor for each following mark", *name));
    std::vector<AnchorPoint> anchors;
    for (auto [fid, fname] : followers) {
      auto it = row.find(*fname);
      if (it == row.end())
        throw std::runtime_error(
            fmt::format("marks: '{}' has no anchor for the mark '{}'", *name, *fname));
      check_range(it->second.x, -32768, 32767, "mark2 anchor x");
      check_range(it->second.y, -32768, 32767, "mark2 anchor y");
      anchors.push_back(it->second);
    }
    mm.anchors.push_back(std::move(anchors));
  }
  state_->markMarks = std::move(mm);
}

void FontBuilder::setupHead(int unitsPerEm) {
  if (unitsPerEm != state_->unitsPerEm)
    throw std::runtime_error(fmt::format("setupHead: unitsPerEm {} differs from the font's {}",
                                         unitsPerEm, state_->unitsPerEm));
  state_->headUnitsPerEm = unitsPerEm;
  state_->timestamp = unix_now();
}

void FontBuilder::setupGasp(const GaspTable& gasp) {
  if (state_->flavor != Flavor::TrueType)
    throw std::runtime_error("setupGasp: a gasp table belongs to TrueType outlines");
  serialize_gasp(gasp);  // refuses a table that cannot be written, now
  state_->gasp = gasp;
}

std::vector<uint8_t> FontBuilder::build() const {
  if (!state_) throw std::runtime_error("font builder was moved from");
  const State& s = *state_;
  const bool cff = s.flavor == Flavor::CFF;
  auto require = [](bool present, const char* call) {
    if (!present)
      throw std::runtime_error(fmt::format("font is incomplete: {} was not called", call));
  };
  require(s.glyphOrder.has_value(), "setupGlyphOrder");
  require(s.cmap.has_value(), "setupCharacterMap");
  require(s.outlinesSet, cff ? "setupCFF" : "setupGlyf");
  require(s.metrics.has_value(), "setupHorizontalMetrics");
  require(s.ascentDescent.has_value(), "setupHorizontalHeader");
  require(s.names.has_value(), "setupNameTable");
  require(s.os2.has_value(), "setupOS2");
  require(s.postSet, "setupPost");
  require(s.headUnitsPerEm.has_value(), "setupHead");

  const auto& order = *s.glyphOrder;
  const auto& metrics = *s.metrics;
  const int upm = s.unitsPerEm;
  const int numGlyphs = static_cast<int>(order.size());

  // Font bounds and the horizontal extents over the glyphs that draw.
  std::optional<IntBounds> fontBounds;
  HheaTable hhea;
  hhea.ascender = s.ascentDescent->first;
  hhea.descender = s.ascentDescent->second;
  bool anyOutline = false;
  for (int i = 0; i < numGlyphs; ++i) {
    hhea.advanceWidthMax = std::max(hhea.advanceWidthMax, metrics[i].advanceWidth);
    const auto& b = s.bounds[i];
    if (!b) continue;
    if (!fontBounds) {
      fontBounds = *b;
    } else {
      fontBounds->xMin = std::min(fontBounds->xMin, b->xMin);
      fontBounds->yMin = std::min(fontBounds->yMin, b->yMin);
      fontBounds->xMax = std::max(fontBounds->xMax, b->xMax);
      fontBounds->yMax = std::max(fontBounds->yMax, b->yMax);
    }
    const int width = b->xMax - b->xMin;
    const int lsb = metrics[i].lsb;
    const int rsb = metrics[i].advanceWidth - lsb - width;
    const int extent = lsb + width;
    if (!anyOutline) {
      hhea.minLeftSideBearing = lsb;
      hhea.minRightSideBearing = rsb;
      hhea.xMaxExtent = extent;
      anyOutline = true;
    } else {
      hhea.minLeftSideBearing = std::min(hhea.minLeftSideBearing, lsb);
      hhea.minRightSideBearing = std::min(hhea.minRightSideBearing, rsb);
      hhea.xMaxExtent = std::max(hhea.xMaxExtent, extent);
    }
  }
  const IntBounds bbox = fontBounds.value_or(IntBounds{0, 0, 0, 0});

  std::vector<SfntTable> tables;

  // Outlines first: glyf decides the loca format.
  HeadTable head;
  MaxpTable maxp;
  maxp.numGlyphs = numGlyphs;
  if (cff) {
    CffTable table;
    table.names = s.cffNames;
    table.privateDict = s.cffPrivate;
    table.glyphNames = order;
    for (const auto& c : s.charstrings) table.charstrings.push_back(&c);
    table.fontBBox = {bbox.xMin, bbox.yMin, bbox.xMax, bbox.yMax};
    table.unitsPerEm = upm;
    tables.push_back({"CFF ", serialize_cff(table)});
  } else {
    GlyfResult glyf = assemble_glyf(s.ttGlyphs);
    head.indexToLocFormat = glyf.indexToLocFormat;
    maxp.version10 = true;
    maxp.maxPoints = s.maxPoints;
    maxp.maxContours = s.maxContours;
    maxp.maxCompositePoints = s.maxCompositePoints;
    maxp.maxCompositeContours = s.maxCompositeContours;
    maxp.maxComponentElements = s.maxComponentElements;
    maxp.maxComponentDepth = s.maxComponentDepth;
    tables.push_back({"glyf", std::move(glyf.glyf)});
    // No instructions are written, so by default the rasteriser is told to
    // smooth without grid-fitting.
    tables.push_back({"gasp", serialize_gasp(s.gasp.value_or(unhinted_gasp()))});
    tables.push_back({"loca", std::move(glyf.loca)});
  }

  HmtxResult hmtx = serialize_hmtx(HmtxTable{metrics});
  hhea.numberOfHMetrics = hmtx.numberOfHMetrics;
  tables.push_back({"hmtx", std::move(hmtx.data)});
  tables.push_back({"hhea", serialize_hhea(hhea)});
  tables.push_back({"maxp", serialize_maxp(maxp)});

  const NameStrings& names = *s.names;
  const auto subfamily = names.count(2) ? names.at(2) : std::string("Regular");
  const StyleFlags style = style_flags_from_subfamily(subfamily);

  // head.flags 3: baseline at y=0 and the left side bearing point at x=0.
  // Bit 1 also tells TrueType rasterizers to draw the outline where its
  // coordinates put it; without it they move each glyph so that its xMin
  // lands on the hmtx left side bearing, and an outline placed apart from
  // its recorded bearing would shift.
  head.flags = 0x0003;
  head.unitsPerEm = upm;
  head.fontRevision = names.count(5) ? font_revision_from_version(names.at(5)) : 0x00010000;
  head.created = head.modified = longdatetime_from_unix(s.timestamp);
  head.xMin = bbox.xMin;
  head.yMin = bbox.yMin;
  head.xMax = bbox.xMax;
  head.yMax = bbox.yMax;
  head.macStyle = static_cast<uint16_t>(style.macStyle);
  tables.push_back({"head", serialize_head(head)});

  std::set<uint32_t> codePoints;
  for (const auto& [cp, gid] : *s.cmap) codePoints.insert(codePoints.end(), cp);
  tables.push_back({"cmap", serialize_cmap(CmapTable{*s.cmap})});

  Os2Table os2;
  int64_t widthSum = 0, widthCount = 0;
  for (const auto& m : metrics)
    if (m.advanceWidth > 0) widthSum += m.advanceWidth, ++widthCount;
  // An FWORD: advances up to 65535 can average beyond it; it saturates.
  os2.xAvgCharWidth =
      widthCount ? static_cast<int>(std::min<int64_t>(
                       util::round_to_int(static_cast<double>(widthSum) / widthCount), 32767))
                 : 0;
  os2.usWeightClass = style.usWeightClass;
  os2.fsSelection = style.fsSelection;
  os2.fsType = s.os2->fsType;
  os2.ySubscriptXSize = scaled(upm, 0.65);
  os2.ySubscriptYSize = scaled(upm, 0.6);
  os2.ySubscriptYOffset = scaled(upm, 0.075);
  os2.ySuperscriptXSize = scaled(upm, 0.65);
  os2.ySuperscriptYSize = scaled(upm, 0.6);
  os2.ySuperscriptYOffset = scaled(upm, 0.35);
  os2.yStrikeoutSize = scaled(upm, 0.05);
  os2.yStrikeoutPosition = s.os2->sxHeight > 0 ? scaled(s.os2->sxHeight, 0.5) : scaled(upm, 0.25);
  os2.ulUnicodeRange = unicode_ranges(codePoints);
  os2.ulCodePageRange = code_page_ranges(codePoints);
  if (!codePoints.empty()) {
    os2.usFirstCharIndex = static_cast<int>(std::min<uint32_t>(*codePoints.begin(), 0xFFFF));
    os2.usLastCharIndex = static_cast<int>(std::min<uint32_t>(*codePoints.rbegin(), 0xFFFF));
  }
  os2.sTypoAscender = s.os2->sTypoAscender;
  os2.sTypoDescender = s.os2->sTypoDescender;
  os2.sTypoLineGap = s.os2->sTypoLineGap;
  // Windows clips every glyph to usWinAscent/usWinDescent: they cover the
  // font's real bounds, whatever smaller values the caller gave.
  os2.usWinAscent = std::clamp(std::max(s.os2->usWinAscent, bbox.yMax), 0, 65535);
  os2.usWinDescent = std::clamp(std::max(s.os2->usWinDescent, -bbox.yMin), 0, 65535);
  os2.sxHeight = s.os2->sxHeight;
  os2.sCapHeight = s.os2->sCapHeight;
  os2.usDefaultChar = 0;
  os2.usBreakChar = 32;
  tables.push_back({"OS/2", serialize_os2(os2)});

  tables.push_back({"name", serialize_name(NameTable{names})});

  PostTable post;
  post.format2 = !cff;
  post.underlinePosition = -scaled(upm, 0.1);
  post.underlineThickness = scaled(upm, 0.05);
  if (!cff) post.glyphNames = order;
  tables.push_back({"post", serialize_post(post)});

  if (!s.marks.empty()) {
    GdefTable gdef;
    for (int i = 1; i < numGlyphs; ++i) gdef.classes[static_cast<uint16_t>(i)] = GlyphClass::Base;
    for (uint16_t m : s.marks.marks) gdef.classes[m] = GlyphClass::Mark;
    tables.push_back({"GDEF", serialize_gdef(gdef)});
  }
  if (!s.kerning.empty() || !s.marks.empty())
    tables.push_back({"GPOS", serialize_gpos(GposTable{s.kerning, s.marks, s.markMarks})});

  return assemble_sfnt(cff ? kSfntVersionCFF : kSfntVersionTrueType, std::move(tables));
}

void FontBuilder::save(const std::string& path) const {
  write_file_atomically(path, build());
}

}  // namespace opentype
