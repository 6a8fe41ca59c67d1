// The stable names of the font report's check messages. Each check carries
// one of these as `code` beside its English `message`, with the values the
// message names as `params`; a page words the message in its own language
// from them. The names do not change; the English texts may.
#pragma once

#include <string_view>

namespace font_builder::report_code {

// ots: params file (and detail)
inline constexpr std::string_view kOtsNotRun = "report_ots_not_run";
inline constexpr std::string_view kOtsPass = "report_ots_pass";
inline constexpr std::string_view kOtsFail = "report_ots_fail";
inline constexpr std::string_view kOtsFailDetail = "report_ots_fail_detail";  // file, detail

inline constexpr std::string_view kNotdefDrawn = "report_notdef_drawn";
inline constexpr std::string_view kNotdefEmpty = "report_notdef_empty";

inline constexpr std::string_view kSpaceMissing = "report_space_missing";
inline constexpr std::string_view kSpaceNotBlank = "report_space_not_blank";
inline constexpr std::string_view kNbspMissing = "report_nbsp_missing";
inline constexpr std::string_view kNbspNotBlank = "report_nbsp_not_blank";
inline constexpr std::string_view kSpaceWidthsDiffer = "report_space_widths_differ";  // space, nbsp
inline constexpr std::string_view kSpaceOk = "report_space_ok";                       // space

inline constexpr std::string_view kNoOs2 = "report_no_os2";
// ascent, descent, bottom, top (and n: the glyphs clipped)
inline constexpr std::string_view kWinMetricsOk = "report_win_metrics_ok";
inline constexpr std::string_view kWinMetricsClip = "report_win_metrics_clip";

// descender, ascender (and n)
inline constexpr std::string_view kExtentOk = "report_extent_ok";
inline constexpr std::string_view kExtentBeyond = "report_extent_beyond";

inline constexpr std::string_view kLettersDrawn = "report_letters_drawn";
inline constexpr std::string_view kLettersEmpty = "report_letters_empty";  // n

inline constexpr std::string_view kNoDuplicates = "report_no_duplicates";
inline constexpr std::string_view kDuplicates = "report_duplicates";  // n, groups

// The rule differs between CFF outlines (_cff) and TrueType ones (_ttf).
inline constexpr std::string_view kDirectionOkCff = "report_direction_ok_cff";
inline constexpr std::string_view kDirectionOkTtf = "report_direction_ok_ttf";
inline constexpr std::string_view kDirectionWrongCff = "report_direction_wrong_cff";  // n
inline constexpr std::string_view kDirectionWrongTtf = "report_direction_wrong_ttf";  // n

inline constexpr std::string_view kNoOverlap = "report_no_overlap";
inline constexpr std::string_view kOverlap = "report_overlap";  // n

inline constexpr std::string_view kNamesClean = "report_names_clean";
inline constexpr std::string_view kNamesStray = "report_names_stray";  // names: the values, quoted

// cap_stated, cap_measured, x_stated, x_measured (those of the heights named)
inline constexpr std::string_view kCapHeightOff = "report_cap_height_off";
inline constexpr std::string_view kXHeightOff = "report_x_height_off";
inline constexpr std::string_view kHeightsOff = "report_heights_off";
inline constexpr std::string_view kCapHeightMatches = "report_cap_height_matches";
inline constexpr std::string_view kXHeightMatches = "report_x_height_matches";
inline constexpr std::string_view kHeightsMatch = "report_heights_match";
inline constexpr std::string_view kHeightsUnmeasured = "report_heights_unmeasured";

}  // namespace font_builder::report_code
