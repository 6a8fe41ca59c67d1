// The stable names of the sheet reader's warnings. A warning's text is
// English; beside it the reader gives one of these names and the values the
// text names (MessageCode in glyph.h), from which a page words the warning
// in its own language. The names do not change; the texts may. A warning
// without a name (an empty code) is shown as written.
#pragma once

#include <string_view>

namespace svg_parser::message_code {

// Every warning about an element names it: params element, "<path id="a"> at
// line 3, column 5".

// Left out.
inline constexpr std::string_view kTextNoGlyph = "sheet_text_no_glyph";
inline constexpr std::string_view kImageNoGlyph = "sheet_image_no_glyph";
inline constexpr std::string_view kTransformLeftOut = "sheet_transform_left_out";  // no element
inline constexpr std::string_view kOwnTransformLeftOut = "sheet_own_transform_left_out";
// Two elements naming one character: params element, other (the first one).
inline constexpr std::string_view kDuplicateLeftOut = "sheet_duplicate_left_out";
inline constexpr std::string_view kDuplicateGuideLeftOut = "sheet_duplicate_guide_left_out";
// More of them than are listed: params other, limit, count (those not listed).
inline constexpr std::string_view kDuplicatesNotListed = "sheet_duplicates_not_listed";
// Work limits: params element, limit, work_code (one of the kBudget* names
// below, which the page words too).
inline constexpr std::string_view kGlyphBudget = "sheet_glyph_budget";
inline constexpr std::string_view kSheetBudget = "sheet_sheet_budget";
inline constexpr std::string_view kTooDense = "sheet_too_dense";  // element, pairs
inline constexpr std::string_view kBudgetElements = "budget_elements";
inline constexpr std::string_view kBudgetSegments = "budget_segments";
inline constexpr std::string_view kBudgetStrokeSegments = "budget_stroke_segments";
inline constexpr std::string_view kBudgetUnionVertices = "budget_union_vertices";
inline constexpr std::string_view kBudgetCrossings = "budget_crossings";
inline constexpr std::string_view kBudgetCssRules = "budget_css_rules";

// Drawn, but not as the sheet shows it.
inline constexpr std::string_view kNotApplied = "sheet_not_applied";  // element, feature
inline constexpr std::string_view kFillServer = "sheet_fill_server";
inline constexpr std::string_view kStrokeServer = "sheet_stroke_server";
inline constexpr std::string_view kStrokeDashed = "sheet_stroke_dashed";
inline constexpr std::string_view kStrokeWidthRelative = "sheet_stroke_width_relative";
inline constexpr std::string_view kPathDataNotDrawn =
    "sheet_path_data_not_drawn";  // element, detail
inline constexpr std::string_view kImageNotDrawn = "sheet_image_not_drawn";
inline constexpr std::string_view kTextNotDrawn = "sheet_text_not_drawn";
inline constexpr std::string_view kForeignNotDrawn = "sheet_foreign_not_drawn";
// Values left out: params element, where ("attribute", "CSS", "style"),
// property, value.
inline constexpr std::string_view kStyleNotUnderstood = "sheet_style_not_understood";
// params element, attribute, value.
inline constexpr std::string_view kNotALength = "sheet_not_a_length";
inline constexpr std::string_view kUnitNotApplied = "sheet_unit_not_applied";
inline constexpr std::string_view kOddPoints = "sheet_odd_points";  // element
// params element, value.
inline constexpr std::string_view kTransformNotValid = "sheet_transform_not_valid";
// use: params element, href.
inline constexpr std::string_view kUseOtherFile = "sheet_use_other_file";
inline constexpr std::string_view kUseMissing = "sheet_use_missing";
inline constexpr std::string_view kUseTooDeep = "sheet_use_too_deep";
inline constexpr std::string_view kUseSelf = "sheet_use_self";

// Style sheets: params rule ("@media"), selector.
inline constexpr std::string_view kCssAtRule = "sheet_css_at_rule";
inline constexpr std::string_view kCssSelector = "sheet_css_selector";
// Entity references of an attribute left as written: params element (the
// tag alone), attribute, value, levels, kib.
inline constexpr std::string_view kEntitiesTooDeep = "sheet_entities_too_deep";
inline constexpr std::string_view kEntitiesTooLong = "sheet_entities_too_long";

// A sheet that cannot be read at all (LoadedSheet::error_code).
// XML that is not well-formed: params line, column, detail (the XML
// reader's English text) and detail_code (one of the kXml* names); the
// second with offset (bytes) in place of line and column, for a sheet not
// in UTF-8.
inline constexpr std::string_view kNotXml = "sheet_not_xml";
inline constexpr std::string_view kNotXmlAtOffset = "sheet_not_xml_at_offset";
inline constexpr std::string_view kSeveralRoots = "sheet_several_roots";
inline constexpr std::string_view kNoRoot = "sheet_no_root";
inline constexpr std::string_view kIdNotUtf8 = "sheet_id_not_utf8";
inline constexpr std::string_view kPathDataNotUtf8 = "sheet_path_data_not_utf8";  // id
inline constexpr std::string_view kTooDeep = "sheet_too_deep";                    // limit, tag
// The file: params reason_code, reason (util/failure_codes.h).
inline constexpr std::string_view kNotRead = "sheet_not_read";
// A glyph's own path data that fails to parse: params id, detail, detail_code
// (one of the kPath* names below, with its values).
inline constexpr std::string_view kPathDataFailed = "sheet_path_data_failed";
inline constexpr std::string_view kOutlineOutOfRange = "sheet_outline_out_of_range";  // id

// Why path data fails (sheet_path_data_failed, sheet_path_data_not_drawn):
inline constexpr std::string_view kPathNumberOutOfRange = "path_number_out_of_range";  // number
inline constexpr std::string_view kPathCoordinateOutOfRange = "path_coordinate_out_of_range";
inline constexpr std::string_view kPathLoneNumber = "path_lone_number";  // command, offset
inline constexpr std::string_view kPathNotUtf8 = "path_not_utf8";

// What the XML reader reports (sheet_not_xml's detail_code).
inline constexpr std::string_view kXmlUnrecognizedTag = "xml_unrecognized_tag";
inline constexpr std::string_view kXmlBadDeclaration = "xml_bad_declaration";
inline constexpr std::string_view kXmlBadComment = "xml_bad_comment";
inline constexpr std::string_view kXmlBadCdata = "xml_bad_cdata";
inline constexpr std::string_view kXmlBadDoctype = "xml_bad_doctype";
inline constexpr std::string_view kXmlBadText = "xml_bad_text";
inline constexpr std::string_view kXmlBadStartTag = "xml_bad_start_tag";
inline constexpr std::string_view kXmlBadAttribute = "xml_bad_attribute";
inline constexpr std::string_view kXmlBadEndTag = "xml_bad_end_tag";
inline constexpr std::string_view kXmlTagMismatch = "xml_tag_mismatch";
inline constexpr std::string_view kXmlNoElement = "xml_no_element";

}  // namespace svg_parser::message_code
