// The stable codes of the service's error replies. Every JSON failure reply
// carries `error`, a text for people and logs, and `code`, one of the names
// below, which the page turns into a message in the user's language (with the
// reply's `params`, when it has any). The texts of `error` may change; these
// names do not.
#pragma once

#include <string_view>

namespace app::error_code {

// Any other refusal: the page shows the reply's own `error` for these two
// (and, for kValuesRefused, its `errors`: key -> message).
inline constexpr std::string_view kRequestRefused = "request_refused";
inline constexpr std::string_view kValuesRefused = "values_refused";

// The request itself.
inline constexpr std::string_view kBodyTooLarge = "body_too_large";
inline constexpr std::string_view kBodyUnreadable = "body_unreadable";
inline constexpr std::string_view kBodyTooDeep = "body_too_deep";
inline constexpr std::string_view kBodyNotJson = "body_not_json";
inline constexpr std::string_view kBodyNotObject = "body_not_object";
inline constexpr std::string_view kHostRefused = "host_refused";
inline constexpr std::string_view kOriginRefused = "origin_refused";
inline constexpr std::string_view kMethodNotAllowed = "method_not_allowed";

// The sheet folder.
inline constexpr std::string_view kFolderNotGiven = "folder_not_given";
inline constexpr std::string_view kFolderNotFound = "folder_not_found";
inline constexpr std::string_view kFolderHasNoSheets = "folder_has_no_sheets";
inline constexpr std::string_view kFolderChoiceCancelled = "folder_choice_cancelled";
inline constexpr std::string_view kFolderDialogFailed = "folder_dialog_failed";  // params: detail
inline constexpr std::string_view kFolderChoiceFailed = "folder_choice_failed";  // params: detail

// Settings. A refused save has code kSettingsRefused, `errors` (key ->
// message) and `details`: for a refused whole number {code, params} with
// kSettingOutOfRange.
inline constexpr std::string_view kSettingsRefused = "settings_refused";
inline constexpr std::string_view kSettingOutOfRange =
    "setting_out_of_range";                                             // key, min, max, value
inline constexpr std::string_view kKerningInvalid = "kerning_invalid";  // params: detail

// Glyph adjustments, spacing and kerning.
inline constexpr std::string_view kGlyphCharInvalid = "glyph_char_invalid";
inline constexpr std::string_view kTransformInvalid = "transform_invalid";
inline constexpr std::string_view kScaleNotPositive = "scale_not_positive";
inline constexpr std::string_view kNumberOutOfRange = "number_out_of_range";  // key, min, max
inline constexpr std::string_view kTextExpected = "text_expected";            // key
inline constexpr std::string_view kTextNotUtf8 = "text_not_utf8";             // key
inline constexpr std::string_view kBearingsInvalid = "bearings_invalid";
inline constexpr std::string_view kOverwriteNotBoolean = "overwrite_not_boolean";
inline constexpr std::string_view kPairInvalid = "pair_invalid";
inline constexpr std::string_view kGlyphsUnusable = "glyphs_unusable";  // params: detail

// Rows and baselines of the sheets.
inline constexpr std::string_view kSheetUnknown = "sheet_unknown";
inline constexpr std::string_view kRowNotNumber = "row_not_number";
inline constexpr std::string_view kBaselineNotNumber = "baseline_not_number";
inline constexpr std::string_view kSheetUnreadable = "sheet_unreadable";          // sheet
inline constexpr std::string_view kRowNotFound = "row_not_found";                 // sheet, row
inline constexpr std::string_view kBaselineOutOfRange = "baseline_out_of_range";  // sheet, min, max

// Downloads (GET /api/download/<kind>). A browser that follows a download
// link gets these as plain text, in the language the link names (?lang=ru);
// a request that accepts application/json gets the usual JSON reply.
inline constexpr std::string_view kDownloadKindUnknown = "download_kind_unknown";
inline constexpr std::string_view kDownloadNotFound = "download_not_found";  // params: kind
inline constexpr std::string_view kDownloadNameInvalid =
    "download_name_invalid";  // params: detail, and the setting problem's code and params

// Fonts, the report and the live connection.
inline constexpr std::string_view kNoFontFiles = "no_font_files";
inline constexpr std::string_view kServiceStopping = "service_stopping";
inline constexpr std::string_view kTooManyStreams = "too_many_streams";
inline constexpr std::string_view kLiveFontPending = "live_font_pending";
inline constexpr std::string_view kLiveFontFailed = "live_font_failed";  // params: detail

}  // namespace app::error_code
