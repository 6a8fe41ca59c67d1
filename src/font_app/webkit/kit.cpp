/*
 * Produces the text files that accompany a web font: a style sheet, an HTML specimen page and a
 * readme. write_web_kit reads the font's facts once from the TTF bytes, works out language support
 * from its characters, and passes both to the builders, which only assemble strings. kit_css and
 * kit_specimen share the @font-face helpers, so weight and style agree between the sheet and the
 * page. Text placed in CSS goes through css_string or css_url, and text placed in the page's
 * markup through html_escape, because the two syntaxes need different escapes.
 */
#include "font_app/webkit/kit.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <set>

#include "font_app/compiler/file_names.h"
#include "opentype/font_builder.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

// Font size of the metrics drawing. It sets both the CSS size of the sample letters and the scale
// of the lines drawn over them, so the two must keep using the same constant.
constexpr int kMetricsPx = 160;
constexpr int kWaterfallSizes[] = {12, 14, 16, 18, 21, 24, 28, 32, 36, 48, 60, 72, 96};

// CSS accepts weights from 1 to 1000. A class outside that range, such as 0, becomes 400, the
// normal weight.
std::string weight_css(const FontFacts& f) {
  return std::to_string(f.weight_class >= 1 && f.weight_class <= 1000 ? f.weight_class : 400);
}

// The italic flag decides first; without it the style name is searched, case-sensitively, so "Bold
// Oblique" also gives italic. Oblique faces are declared as italic too.
std::string style_css(const FontFacts& f) {
  if (f.italic) return "italic";
  const std::string& s = f.style;
  if (s.find("Italic") != std::string::npos || s.find("Oblique") != std::string::npos)
    return "italic";
  return "normal";
}

// Standard base64 with padding: each three bytes become four digits of six bits.
std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The length is rounded up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size, not i < size - 2, since the unsigned subtraction would wrap for
  // inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  // One or two bytes may remain. One gives two digits and "==", two give three digits and "=": the
  // single byte 0x4D becomes "TQ==".
  if (i < bytes.size()) {
    const uint32_t v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// WOFF2 goes first because a browser takes the first source whose format it supports, and WOFF2 is
// the smaller download. An empty file name means that format is not offered. `indent` lines up the
// second source under the first.
std::string src_list(const KitSources& sources, std::string_view indent) {
  std::vector<std::string> parts;
  if (!sources.woff2.empty())
    parts.push_back(fmt::format("{} format(\"woff2\")", css_url(sources.woff2)));
  if (!sources.ttf.empty())
    parts.push_back(fmt::format("{} format(\"truetype\")", css_url(sources.ttf)));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i)
    out += (i ? fmt::format(",\n{}", indent) : std::string()) + parts[i];
  return out;
}

// The family is a separate parameter so that the caller decides the name the page will use. The
// unicode-range lets a browser skip the download when the page has none of these characters. The
// seven spaces match the width of "  src: ".
std::string font_face_rule(const FontFacts& f, const KitSources& sources,
                           const std::string& family) {
  return fmt::format(
      "@font-face {{\n"
      "  font-family: {};\n"
      "  src: {};\n"
      "  font-weight: {};\n"
      "  font-style: {};\n"
      "  font-display: swap;\n"
      "  unicode-range: {};\n"
      "}}\n",
      css_string(family), src_list(sources, "       "), weight_css(f), style_css(f),
      unicode_range(f.cmap));
}

// The result is raw text; it has to be escaped before it goes into markup.
std::string chars_text(const std::vector<uint32_t>& cps) {
  std::string out;
  for (uint32_t cp : cps) out += util::encode_utf8(static_cast<char32_t>(cp));
  return out;
}

// Both ends are included.
bool in(uint32_t cp, uint32_t lo, uint32_t hi) {
  return cp >= lo && cp <= hi;
}

// Code points in alphabet order: Ё right after Е and ё after е, as the
// Russian alphabet has them; everything else by code point.
double alphabet_key(uint32_t cp) {
  // The half steps put Ё (0x401) between Е (0x415) and Ж (0x416), and ё (0x451) between е (0x435)
  // and ж (0x436). A double holds these keys exactly.
  if (cp == 0x401) return 0x415 + 0.5;
  if (cp == 0x451) return 0x435 + 0.5;
  return cp;
}

void sort_alphabetically(std::vector<uint32_t>& cps) {
  std::stable_sort(cps.begin(), cps.end(),
                   [](uint32_t a, uint32_t b) { return alphabet_key(a) < alphabet_key(b); });
}

// The alphabet rows: (title, characters) for every group the font has.
std::vector<std::pair<std::string, std::vector<uint32_t>>> alphabet_groups(const FontFacts& f) {
  std::vector<uint32_t> latin_up, latin_low, cyr_up, cyr_low, greek_up, greek_low, digits, punct,
      other;
  for (const auto& [cp, gid] : f.cmap) {
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    // Titlecase letters, such as the digraph U+01C5, are listed with the capitals.
    const bool upper = cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LT;
    const bool lower = cat == UTF8PROC_CATEGORY_LL;
    // The ranges are coarse and take in signs such as '[' (0x5B) and × (0xD7). That does no harm,
    // since a script's row also requires an upper or lower case category, and those signs fall
    // through to the punctuation test.
    const bool latin = in(cp, 0x41, 0x7A) || in(cp, 0xC0, 0x24F) || in(cp, 0x1E00, 0x1EFF);
    const bool cyrillic = in(cp, 0x400, 0x52F);
    const bool greek = in(cp, 0x370, 0x3FF) || in(cp, 0x1F00, 0x1FFF);
    // The first matching branch wins, so each code point lands in one row at most. Letters without
    // case, such as U+00AA, match no script row and end in "other". The punctuation test relies on
    // utf8proc numbering its categories so that all punctuation and symbol kinds lie between PC
    // and SO. Spaces and control characters get no row, as they would show nothing.
    if (latin && upper)
      latin_up.push_back(cp);
    else if (latin && lower)
      latin_low.push_back(cp);
    else if (cyrillic && upper)
      cyr_up.push_back(cp);
    else if (cyrillic && lower)
      cyr_low.push_back(cp);
    else if (greek && upper)
      greek_up.push_back(cp);
    else if (greek && lower)
      greek_low.push_back(cp);
    else if (cat == UTF8PROC_CATEGORY_ND)
      digits.push_back(cp);
    else if (cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_SO)
      punct.push_back(cp);
    else if (cat != UTF8PROC_CATEGORY_ZS && cat != UTF8PROC_CATEGORY_CC)
      other.push_back(cp);
  }
  std::vector<std::pair<std::string, std::vector<uint32_t>>> groups;
  // Moves the characters out of the vector, so each vector can be added only once. An empty one
  // gets no row, and the order of the calls below is the order on the page.
  auto add = [&](const char* title, std::vector<uint32_t>& v) {
    sort_alphabetically(v);
    if (!v.empty()) groups.emplace_back(title, std::move(v));
  };
  add("Latin capitals", latin_up);
  add("Latin small letters", latin_low);
  add("Cyrillic capitals", cyr_up);
  add("Cyrillic small letters", cyr_low);
  add("Greek capitals", greek_up);
  add("Greek small letters", greek_low);
  add("Digits", digits);
  add("Punctuation and symbols", punct);
  add("Other characters", other);
  return groups;
}

// Falls back to the number when the glyph id is out of range or the glyph has no name, so the
// caption is never blank.
std::string glyph_label(const FontFacts& f, int gid) {
  if (gid >= 0 && gid < static_cast<int>(f.glyphs.size()) && !f.glyphs[gid].name.empty())
    return f.glyphs[gid].name;
  return fmt::format("glyph {}", gid);
}

// A few letters that show the heights, of those the font has.
std::string metrics_sample(const FontFacts& f) {
  // The space between the Latin and Cyrillic letters is kept without a check of the cmap. It is
  // therefore trimmed afterwards, when the font lacks all the letters on one side of it.
  std::u32string out;
  for (char32_t c : std::u32string(U"HxgpÁ ЖуйрД"))
    if (c == U' ' || f.cmap.count(static_cast<uint32_t>(c))) out.push_back(c);
  while (!out.empty() && out.back() == U' ') out.pop_back();
  while (!out.empty() && out.front() == U' ') out.erase(0, 1);
  // A font with none of these letters, an icon font for example, shows its first six characters
  // above the space instead. The result is empty only if it has none of those either.
  if (out.empty())
    for (const auto& [cp, gid] : f.cmap)
      if (out.size() < 6 && cp > 0x20) out.push_back(static_cast<char32_t>(cp));
  return util::encode_utf8(out);
}

// Four decimals keep the CSS value short and fixed in form: 1.2 becomes "1.2000em".
std::string format_em(double v) {
  return fmt::format("{:.4f}em", v);
}

}  // namespace

// An unknown kind gives an empty name, not an error; callers have to check for it.
std::string kit_file_name_for_base(const std::string& base, std::string_view kind) {
  if (kind == "css") return base + ".css";
  if (kind == "specimen") return base + "-specimen.html";
  if (kind == "zip") return base + ".zip";
  return {};
}

std::string kit_file_name(const settings::FontSettings& s, std::string_view kind) {
  // Unknown kinds are turned away before the base name is worked out from the settings.
  if (kind != "css" && kind != "specimen" && kind != "zip") return {};
  return kit_file_name_for_base(font_file_base(s), kind);
}

// Joins runs of consecutive code points, relying on the map's ascending order: 41, 42, 43 and 61
// (hex) give "U+0041-0043, U+0061". An empty map gives an empty string.
std::string unicode_range(const std::map<uint32_t, int>& cmap) {
  std::string out;
  auto it = cmap.begin();
  while (it != cmap.end()) {
    const uint32_t first = it->first;
    uint32_t last = first;
    // Advances the iterator past the whole run, so the outer loop resumes at the first code point
    // after the gap.
    for (++it; it != cmap.end() && it->first == last + 1; ++it) last = it->first;
    if (!out.empty()) out += ", ";
    out += last == first ? fmt::format("U+{:04X}", first)
                         : fmt::format("U+{:04X}-{:04X}", first, last);
  }
  return out;
}

// Returns the text quoted. Escaped characters are written as a backslash, the hex code and a
// space; the space ends the escape, without which a following digit or letter a to f would be read
// as part of the code. A quote becomes \22 and a space. The signs <, > and & are escaped because
// the string also stands inside the page's <style> element, which a "</style>" in a family name
// would close. Bytes from 0x80 up pass unchanged as UTF-8.
std::string css_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&')
      out += fmt::format("\\{:x} ", c);
    else
      out.push_back(static_cast<char>(c));
  }
  return out + "\"";
}

std::string css_url(std::string_view file_name) {
  // Percent-encoded, every byte but the unreserved ones: a ':' would
  // otherwise start a scheme, '#' a fragment, '?' a query, and '%' would be
  // read as an escape of its own.
  std::string out = "url(\"";
  // Goes byte by byte, as URLs encode UTF-8: a space gives %20 and é gives %C3%A9. A '/' is
  // encoded as well, so the result stays one path segment.
  for (unsigned char c : file_name) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved)
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out + "\")";
}

// Escapes both kinds of quotes, so the result fits attribute values as well as element text. Each
// input character is handled once, so the ampersands it adds are not escaped again. Calling it on
// text already escaped would double them.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The label is plain text inside a CSS comment, so only the end marker matters there. Each
// replacement removes one marker and cannot form another, so the loop ends.
std::string kit_css(const FontFacts& f, const KitSources& sources) {
  std::string label = f.family + " " + f.style;
  // A comment cannot hold its own end marker.
  for (size_t at; (at = label.find("*/")) != std::string::npos;) label.replace(at, 2, "* /");
  return fmt::format("/* {}: web font made with Kestrelle Font Converter. */\n", label) +
         font_face_rule(f, sources, f.family);
}

// Writes the style sheet and the specimen into `output_dir` and returns their paths in that order.
// The font files named in `sources` are not written here; the sheet only refers to them by name.
std::vector<std::string> write_web_kit(const std::vector<uint8_t>& ttf,
                                       const std::string& output_dir, const std::string& base,
                                       const KitSources& sources) {
  // The kit names glyphs and characters; it draws no outline.
  const FontFacts facts = read_font_facts(ttf);
  std::set<uint32_t> cps;
  for (const auto& [cp, gid] : facts.cmap) cps.insert(cp);
  const LanguageSupport languages = language_support(cps);
  auto save = [&](std::string_view kind, const std::string& text) {
    const std::string path = join_path(output_dir, kit_file_name_for_base(base, kind));
    opentype::write_file_atomically(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  };
  // A braced list is evaluated from left to right, so the sheet is written before the specimen.
  // The page gets the TTF bytes themselves and therefore shows the font without any file beside
  // it.
  return {save("css", kit_css(facts, sources)),
          save("specimen", kit_specimen(facts, sources, languages, ttf))};
}

// `embedded` chooses between two kinds of page. With bytes, the font travels inside as a data URL;
// when it is empty, the page loads the file named in `sources` from its own folder. The content
// policy, the @font-face rule and the note to the reader all depend on this choice and have to
// change together.
std::string kit_specimen(const FontFacts& f, const KitSources& sources,
                         const LanguageSupport& languages, const std::vector<uint8_t>& embedded) {
  const std::string title = f.family + " " + f.style;
  // Guards the divisions below against a font that gives no units per em.
  const double upm = f.units_per_em > 0 ? f.units_per_em : 1000;
  const int asc = f.hhea_ascender, desc = f.hhea_descender;
  // The descender is normally negative, so subtracting it adds its depth: 800 and -200 at 1000
  // units per em make a box of 1 em.
  const double box_em = (asc - desc) / upm;
  std::string o;
  o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  o += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Nothing loads but the font inside this file, or the one beside it.
  o += fmt::format(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "font-src {}; style-src 'unsafe-inline'\">\n",
      embedded.empty() ? "'self' file:" : "data:");
  o += fmt::format("<title>{} — specimen</title>\n", html_escape(title));
  o += "<style>\n";
  if (embedded.empty()) {
    // Names a single source, the WOFF2 if there is one, else the TTF.
    o += font_face_rule(f, KitSources{sources.woff2, sources.woff2.empty() ? sources.ttf : ""},
                        f.family);
  } else {
    // The embedded bytes are always declared as TrueType. There is no unicode-range here, since
    // the font is already in the page and no download could be saved.
    o += fmt::format(
        "@font-face {{\n"
        "  font-family: {};\n"
        "  src: url(\"data:font/ttf;base64,{}\") format(\"truetype\");\n"
        "  font-weight: {};\n"
        "  font-style: {};\n"
        "}}\n",
        css_string(f.family), base64(embedded), weight_css(f), style_css(f));
  }
  // Doubled braces stand for literal ones in fmt, so a rule added here must double its own. The
  // three real fields are, in order, the family, the metrics font size and its line height.
  o += fmt::format(
      ":root {{ --specimen-font: {}, \"Kestrelle Specimen Fallback\"; }}\n"
      "body {{ margin: 2rem; font: 15px/1.5 system-ui, sans-serif; color: #1d1d1f; "
      "background: #fbfaf7; }}\n"
      "h1 {{ font-weight: 600; margin: 0 0 .25rem; }}\n"
      "h2 {{ font-size: 1rem; margin: 2.5rem 0 .75rem; text-transform: uppercase; "
      "letter-spacing: .06em; color: #666; }}\n"
      ".f {{ font-family: var(--specimen-font); }}\n"
      ".alphabet p {{ font-size: 40px; margin: .2em 0; word-break: break-all; }}\n"
      ".alphabet .label {{ font-size: 12px; color: #888; margin: 1em 0 0; }}\n"
      ".pangram {{ font-size: 32px; margin: .3em 0; }}\n"
      ".waterfall div {{ white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }}\n"
      ".waterfall span.px {{ display: inline-block; width: 3.5rem; font: 11px system-ui, "
      "sans-serif; color: #888; }}\n"
      ".glyphs {{ display: grid; grid-template-columns: repeat(auto-fill, minmax(84px, 1fr)); "
      "gap: 4px; }}\n"
      ".glyphs figure {{ margin: 0; border: 1px solid #e2ded5; background: #fff; "
      "text-align: center; }}\n"
      ".glyphs .g {{ font-size: 40px; line-height: 64px; height: 64px; }}\n"
      ".glyphs figcaption {{ font: 10px ui-monospace, monospace; color: #777; "
      "padding-bottom: 3px; }}\n"
      ".metrics {{ font-size: {}px; line-height: {}; margin: 1rem 0 2rem; padding: 24px 0 8px; "
      "white-space: nowrap; overflow: hidden; }}\n"
      ".metrics .base {{ display: inline-block; position: relative; width: 0; height: 0; "
      "vertical-align: baseline; }}\n"
      ".metrics .line {{ position: absolute; left: 0; width: 94vw; height: 0; border-top: 1px "
      "solid #d0573b; font: 11px system-ui, sans-serif; color: #d0573b; }}\n"
      ".metrics .line span {{ position: absolute; right: 0; top: -1.4em; background: #fbfaf7; }}\n"
      ".languages li {{ margin: .15rem 0; }}\n",
      css_string(f.family), kMetricsPx, format_em(box_em));
  o += "</style>\n</head>\n<body>\n";
  o += fmt::format("<h1 class=\"f\">{}</h1>\n", html_escape(title));
  // Lists the files for the notes below, for example "a.woff2, a.ttf", or just the one that
  // exists.
  const std::string files = sources.woff2.empty()
                                ? sources.ttf
                                : sources.woff2 + (sources.ttf.empty() ? "" : ", " + sources.ttf);
  o += fmt::format("<p>{} glyphs, {} characters.</p>\n", f.glyphs.size(), f.cmap.size());
  if (embedded.empty())
    o += fmt::format(
        "<p class=\"files\">This page shows the font from {} in its own folder: keep "
        "{} beside it, or the text below falls back to another face.</p>\n",
        html_escape(files), html_escape(files));
  else
    o += fmt::format(
        "<p class=\"files\">This page carries the font inside it and opens on its own. "
        "The style sheet needs {} beside it.</p>\n",
        html_escape(files));

  o += "<section class=\"alphabet\">\n<h2>Alphabet</h2>\n";
  for (const auto& [label, cps] : alphabet_groups(f))
    o += fmt::format("<p class=\"label\">{}</p>\n<p class=\"f\">{}</p>\n", html_escape(label),
                     html_escape(chars_text(cps)));
  o += "</section>\n";

  o += "<section>\n<h2>Pangrams</h2>\n";
  // The pangrams are shown whatever the font covers; letters it lacks appear in a fallback face.
  for (auto p : {kPangramLatin, kPangramCyrillic})
    o += fmt::format("<p class=\"f pangram\">{}</p>\n", html_escape(p));
  o += "</section>\n";

  o += "<section class=\"waterfall\">\n<h2>Sizes</h2>\n";
  const std::string sample = std::string(kPangramLatin) + " " + std::string(kPangramCyrillic);
  for (int px : kWaterfallSizes)
    o += fmt::format(
        "<div><span class=\"px\">{} px</span><span class=\"f\" "
        "style=\"font-size: {}px\">{}</span></div>\n",
        px, px, html_escape(sample));
  o += "</section>\n";

  // The lines hang from a zero-size box that sits on the text's baseline, so
  // each stands at its height in the font whatever line box the browser
  // builds around the letters.
  o += "<section>\n<h2>Metrics</h2>\n<div class=\"metrics f\"><span class=\"base\">\n";
  // Heights in font units, measured from the baseline and positive upwards. With `bottom` as the
  // offset, a cap height of 700 at 1000 units per em stands 160 * 700 / 1000 = 112 px above the
  // baseline, and a descender of -200 lies 32 px below it. Dividing by the double upm keeps the
  // fractions.
  const std::pair<const char*, int> lines[] = {{"ascender", asc},
                                               {"cap height", f.cap_height},
                                               {"x-height", f.x_height},
                                               {"baseline", 0},
                                               {"descender", desc}};
  for (const auto& [name, value] : lines)
    o += fmt::format(
        "<span class=\"line\" data-units=\"{}\" style=\"bottom: {:.3f}px\">"
        "<span>{} {}</span></span>\n",
        value, kMetricsPx * value / upm, name, value);
  // The sample follows the zero-size box on the same line, which gives the box its baseline.
  o += fmt::format("</span>{}</div>\n", html_escape(metrics_sample(f)));
  o += "</section>\n\n";
  o += "<section class=\"languages\">\n<h2>Languages</h2>\n";
  if (languages.full.empty()) {
    o += "<p>No language of the table is covered completely.</p>\n";
  } else {
    std::string names;
    for (const auto& n : languages.full) names += (names.empty() ? "" : ", ") + n;
    o += fmt::format("<p>Covered: {}.</p>\n", html_escape(names));
  }
  if (!languages.near.empty()) {
    o += "<p>Nearly covered:</p>\n<ul>\n";
    for (const auto& n : languages.near) {
      std::string missing;
      // The missing characters are separated by spaces. They are set in the specimen's font stack,
      // so a fallback face has to draw them.
      for (const auto& m : n.missing) missing += (missing.empty() ? "" : " ") + m;
      o += fmt::format("<li>{}: missing <span class=\"f\">{}</span></li>\n",
                       html_escape(n.language), html_escape(missing));
    }
    o += "</ul>\n";
  }
  o += "</section>\n";

  o += "<section>\n<h2>Glyphs</h2>\n<div class=\"glyphs\">\n";
  // Copied out of the map because its code point order would put Ё (0x401) before А (0x410). The
  // table goes by character: a glyph mapped from two code points appears twice, and one without a
  // code point does not appear.
  std::vector<uint32_t> table;
  for (const auto& [cp, gid] : f.cmap) table.push_back(cp);
  sort_alphabetically(table);
  for (uint32_t cp : table)
    o += fmt::format(
        "<figure data-cp=\"{:04X}\"><div class=\"f g\">{}</div><figcaption>U+{:04X}<br>{}"
        "</figcaption></figure>\n",
        cp, html_escape(util::encode_utf8(static_cast<char32_t>(cp))), cp,
        html_escape(glyph_label(f, f.cmap.at(cp))));
  o += "</div>\n</section>\n</body>\n</html>\n";
  return o;
}

// Plain text, so nothing is HTML-escaped. The files are described in the order given, judged by
// name alone; none is opened.
std::string kit_readme(const FontFacts& f, const std::vector<std::string>& files) {
  // ttfautohint leaves its instructions in these tables.
  const bool hinted = std::count(f.tables.begin(), f.tables.end(), "fpgm") > 0 ||
                      std::count(f.tables.begin(), f.tables.end(), "prep") > 0;
  std::string out =
      fmt::format("{} {}\n\nMade with Kestrelle Font Converter.\n\n", f.family, f.style);
  for (const auto& name : files) {
    std::string what;
    // The size test must come first: for a name shorter than the suffix the subtraction would
    // wrap, and compare would throw std::out_of_range. The match is case-sensitive, so "A.TTF" is
    // described only as "this file".
    auto ends = [&](std::string_view s) {
      return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".otf"))
      what = "OpenType font with CFF outlines, for desktop applications";
    else if (ends(".ttf"))
      what = hinted ? "OpenType font with TrueType outlines, hinted with ttfautohint for "
                      "crisper text on Windows; for desktop use"
                    : "OpenType font with TrueType outlines, for desktop use and Windows";
    else if (ends(".woff2"))
      what = hinted ? "the web font: the TrueType outlines without the TTF's hinting, compressed"
                    : "the web font: the TTF compressed";
    else if (ends("-specimen.html"))
      what = "specimen page: open it in a browser; it carries the font inside it";
    else if (ends(".css"))
      what = "@font-face rule: copy it and the font files to your site";
    else
      what = "this file";
    out += fmt::format("{}\n    {}\n", name, what);
  }
  out +=
      "\nUse on a web page:\n"
      "    <link rel=\"stylesheet\" href=\"" +
      [&] {
        // Takes the first style sheet in the list. The size test passes over a bare ".css", and
        // without a match the example shows words in place of a name.
        for (const auto& n : files)
          if (n.size() > 4 && n.compare(n.size() - 4, 4, ".css") == 0) return n;
        return std::string("the .css file");
      }() +
      "\">\n    body { font-family: \"" + f.family + "\", sans-serif; }\n";
  return out;
}

}  // namespace font_builder
