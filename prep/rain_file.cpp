#include "rain_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "records/file_blocks.h"
#include "records/report.h"

namespace prep {

namespace {

constexpr std::size_t sample_lines = 200;      // lines read to find the header and the columns
constexpr std::size_t sample_records = 2000;   // records kept to judge the reading
constexpr std::size_t run_records = 4096;      // records handed on together

// What a depth cell must be.
constexpr const char* number_or_marker = "a number or a missing-value marker";

// Column names that mark a record number rather than a depth.
bool record_number_name(std::string_view n) {
    std::string s;
    for (char c : n) s += lower(c);
    for (std::string_view w : {"#", "no", "no.", "nr", "n", "index", "id", "record", "rec", "row", "line"}) {
        if (s == w) return true;
    }
    return false;
}

// Column names that say rain: "Rain (mm)", "precip", "PRCP", "ppt".
bool rain_name(std::string_view n) {
    std::string s;
    for (char c : n) s += lower(c);
    for (std::string_view w : {"rain", "precip", "prcp", "ppt"}) {
        if (s.find(w) != std::string::npos) return true;
    }
    return false;
}

// The mask of the first n bytes (1 to 8) of eight bytes read at once.
std::uint64_t first_bytes(std::size_t n) {
    const std::uint64_t all = ~std::uint64_t(0);
    if (n >= 8) return all;
    if constexpr (std::endian::native == std::endian::little) return all >> (8 * (8 - n));
    else return all << (8 * (8 - n));
}

// The row flags that open and close periods, by the measurement flag's letter.
RowFlag row_flag(char c) {
    switch (c) {
        case '[': return RowFlag::open_missing;
        case ']': return RowFlag::close_missing;
        case '{': return RowFlag::open_deleted;
        case '}': return RowFlag::close_deleted;
        case 'a': return RowFlag::open_accumulation;
        case 'A': return RowFlag::close_accumulation;
        default: return RowFlag::none;
    }
}

}  // namespace

void CodeCounts::add_other(std::string_view code, long n) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i].first == code) {
            codes[i].second += n;
            last_ = i;
            return;
        }
    }
    last_ = codes.size();
    codes.emplace_back(code, n);
}

void CodeCounts::add(const CodeCounts& other) {
    for (const auto& [c, k] : other.codes) add(c, k);
}

std::string CodeCounts::text() const {
    std::string s;
    for (const auto& [c, k] : codes) s += (s.empty() ? "" : ", ") + c + " " + std::to_string(k);
    return s;
}

RainFile::RainFile(RainFileSetup setup, Diagnostics& diag)
    : setup_(std::move(setup)), diag_(diag), missing_(setup_.missing) {}

Place RainFile::place(int column) const {
    Place p;
    p.file = setup_.path;
    if (column >= 0) {
        p.column = column + 1;
        if (static_cast<std::size_t>(column) < layout_.names.size()) p.column_name = layout_.names[static_cast<std::size_t>(column)];
    }
    return p;
}

bool RainFile::find_header(std::vector<std::string>& lines) {
    std::string_view line;
    std::vector<std::uint64_t> offsets;
    for (;;) {
        const std::uint64_t at = reader_.consumed();
        if (lines.size() >= sample_lines || !reader_.next(line)) break;
        lines.emplace_back(line);
        offsets.push_back(at);
    }
    std::size_t h = 0;
    // An RDB file's header is its first line after the comments, tab-separated, whatever the header
    // blocks of further sites after it hold.
    std::size_t first = 0;
    while (first < lines.size() && comment_line(lines[first])) ++first;
    const bool rdb = setup_.skip < 0 && first < lines.size() && lines[first].find('\t') != std::string::npos &&
                     rdb_header_line(std::string_view(lines[first]).substr(0, lines[first].find('\t')));
    if (rdb) {
        h = first;
        layout_.separator = Separator::tab;
    } else if (!locate_header(lines, setup_.skip, h, layout_.separator)) {
        return false;
    }
    layout_.header_line = static_cast<long>(h) + 1;
    std::vector<std::string_view> cells;
    std::string scratch;
    split_cells(lines[h], layout_.separator, cells, scratch);
    for (std::string_view c : cells) layout_.names.emplace_back(c);
    decimal_comma_ = layout_.separator != Separator::comma;
    pending_.assign(lines.begin() + static_cast<long>(h) + 1, lines.end());
    pending_offsets_.assign(offsets.begin() + static_cast<long>(h) + 1, offsets.end());
    pending_first_ = static_cast<long>(h) + 2;
    return true;
}

bool RainFile::settle_columns(const std::vector<std::string>& data) {
    std::string why;
    auto pick = [&](const std::optional<std::string>& wanted, int& col, const char* what) {
        if (!wanted) return true;
        const auto c = pick_column(layout_.names, *wanted, why);
        if (!c) {
            rec::warn(setup_.path + ": " + what + " column: " + why);
            return false;
        }
        col = *c;
        return true;
    };
    if (!pick(setup_.time, layout_.time, "time") || !pick(setup_.date, layout_.date, "date") ||
        !pick(setup_.clock, layout_.clock, "clock") || !pick(setup_.depth, layout_.depth, "depth")) {
        return false;
    }
    if (layout_.form != nullptr) return settle_form_columns();
    const bool time_given = layout_.time >= 0 || layout_.date >= 0;
    if (layout_.depth >= 0 && time_given) return true;

    // Judge each column from the sample's cells.
    const std::size_t n = layout_.names.size();
    std::vector<int> filled(n, 0), stamps(n, 0), dates(n, 0), clocks(n, 0), numbers(n, 0), others(n, 0);
    // The first cell of each column that is neither a time nor a number, and its line.
    std::vector<std::string> first_other(n);
    std::vector<long> first_other_line(n, 0);
    std::vector<std::string_view> cells;
    std::string scratch;
    for (std::size_t k = 0; k < data.size(); ++k) {
        const std::string& line = data[k];
        if (comment_line(line) || only_separators(line, layout_.separator)) continue;
        split_cells(line, layout_.separator, cells, scratch);
        for (std::size_t i = 0; i < std::min(n, cells.size()); ++i) {
            const std::string_view c = cells[i];
            if (c.empty()) continue;
            ++filled[i];
            Stamp s;
            std::int32_t sec = 0;
            if (setup_.format && setup_.format->parse(c, s)) {
                ++(s.has_clock ? stamps[i] : dates[i]);
            } else if (parse_iso(c, s)) {
                ++(s.has_clock ? stamps[i] : dates[i]);
            } else if (!setup_.format && !compact_form(c).empty()) {
                ++stamps[i];
            } else if (parse_clock(c, sec)) {
                ++clocks[i];
            } else if (parse_number(c, decimal_comma_) || missing_.is_missing(c, decimal_comma_)) {
                ++numbers[i];
            } else if (others[i]++ == 0) {
                first_other[i] = c;
                first_other_line[i] = pending_first_ + static_cast<long>(k);
            }
        }
    }
    auto mostly = [&](const std::vector<int>& kind, std::size_t i) { return filled[i] > 0 && kind[i] * 10 >= filled[i] * 9; };
    // Numeric columns, and those that would be numeric but for a few cells (nine in ten are numbers).
    std::vector<int> stamp_cols, date_cols, clock_cols, number_cols, nearly_number_cols;
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i);
        if (mostly(stamps, i)) stamp_cols.push_back(c);
        else if (mostly(dates, i)) date_cols.push_back(c);
        else if (mostly(clocks, i)) clock_cols.push_back(c);
        else if (record_number_name(layout_.names[i])) continue;
        else if (filled[i] > 0 && numbers[i] == filled[i]) number_cols.push_back(c);
        else if (mostly(numbers, i)) nearly_number_cols.push_back(c);
    }
    if (!time_given) {
        if (stamp_cols.size() == 1) {
            layout_.time = stamp_cols.front();
        } else if (stamp_cols.empty() && date_cols.size() == 1 && clock_cols.size() == 1) {
            layout_.date = date_cols.front();
            layout_.clock = clock_cols.front();
        } else {
            rec::warn(setup_.path + ": cannot tell which column holds the time (" + std::to_string(stamp_cols.size()) +
                      " columns hold timestamps); give --time COL, or --date COL and --clock COL" +
                      (setup_.format ? "" : ", and --time-format if the timestamps are not ISO 8601") +
                      "; the columns are " + column_list(layout_.names));
            return false;
        }
        layout_.detected_columns = true;
    }
    if (layout_.depth < 0) {
        auto named_rain = [&](const std::vector<int>& cols) {
            std::vector<int> named;
            for (int c : cols) {
                if (rain_name(layout_.names[static_cast<std::size_t>(c)])) named.push_back(c);
            }
            return named;
        };
        // The columns that could hold the rain, besides the time; of several, the one whose name says
        // rain, if only one does.
        auto depth_candidates = [&](const std::vector<int>& cols) {
            std::vector<int> candidates;
            for (int c : cols) {
                if (c != layout_.time && c != layout_.date && c != layout_.clock) candidates.push_back(c);
            }
            if (const std::vector<int> named = named_rain(candidates); candidates.size() > 1 && named.size() == 1) candidates = named;
            return candidates;
        };
        const std::vector<int> candidates = depth_candidates(number_cols);
        // The column a stray cell kept from being numeric, when it would have been the rain: the only
        // such column when no column is numeric, or one whose name says rain when the only numeric
        // column's does not. The report points at that cell rather than at a count of numeric columns
        // (or taking the other column for the rain), which would send the user looking elsewhere.
        std::vector<int> stray;
        if (candidates.empty()) {
            stray = depth_candidates(nearly_number_cols);
        } else if (candidates.size() == 1 && !rain_name(layout_.names[static_cast<std::size_t>(candidates.front())])) {
            stray = named_rain(depth_candidates(nearly_number_cols));
        }
        if (stray.size() == 1) {
            const auto c = static_cast<std::size_t>(stray.front());
            Place at = place(stray.front());
            at.line = first_other_line[c];
            rec::warn(where(at) + ": cannot tell which column holds the rain: it would be this one, but its cell " +
                      rec::quoted(first_other[c]) + " is not " + number_or_marker +
                      "; give --depth COL, and --missing if the cell marks missing rain");
            return false;
        }
        if (candidates.size() == 1) {
            layout_.depth = candidates.front();
        } else if (!(candidates.empty() && setup_.depth_optional)) {
            rec::warn(setup_.path + ": cannot tell which column holds the rain (" + std::to_string(candidates.size()) +
                      " numeric columns); give --depth COL; the columns are " + column_list(layout_.names));
            return false;
        }
        layout_.detected_columns = true;
    }
    return true;
}

bool RainFile::settle_form_columns() {
    const ArchiveForm& f = *layout_.form;
    const std::vector<std::string>& names = layout_.names;
    auto named = [&](std::string_view n) {
        if (n.empty()) return -1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (same_in_any_case(names[i], n)) return static_cast<int>(i);
        }
        return -1;
    };
    const std::string form_is = setup_.path + ": " + std::string(f.title) + ":";
    if (layout_.time < 0 && layout_.date < 0) {
        layout_.time = named(f.time);
        layout_.form_columns = true;
        if (layout_.time < 0) {
            rec::warn(form_is + " no time column " + rec::quoted(f.time) + "; give --time COL; the columns are " + column_list(names));
            return false;
        }
    }
    if (layout_.depth < 0) {
        std::vector<int> hits;
        if (f.depth_suffix) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (ends_in_any_case(names[i], f.depth)) hits.push_back(static_cast<int>(i));
            }
        } else if (const int c = named(f.depth); c >= 0) {
            hits.push_back(c);
        }
        if (hits.size() != 1) {
            std::string list;
            for (int c : hits) list += " " + std::to_string(c + 1) + " " + rec::quoted(names[static_cast<std::size_t>(c)]);
            rec::warn(form_is + (hits.empty() ? " no rain column (" : " several rain columns (") +
                      (f.depth_suffix ? "a name ending in " : "") + rec::quoted(f.depth) + ")" +
                      (hits.empty() ? "; the columns are " + column_list(names) : ":" + list) + "; give --depth COL");
            return false;
        }
        layout_.depth = hits.front();
        layout_.form_columns = true;
    }
    layout_.form = form_for_depth(layout_.form, names[static_cast<std::size_t>(layout_.depth)]);
    const ArchiveForm& g = *layout_.form;
    layout_.station = named(g.station);
    layout_.station_name = named(g.station_name);
    layout_.zone = named(g.zone);
    auto after_depth = [&](std::size_t k, std::string_view start) {
        const std::size_t c = static_cast<std::size_t>(layout_.depth) + k;
        return c < names.size() && starts_in_any_case(names[c], start) ? static_cast<int>(c) : -1;
    };
    if (g.flags_after_depth) {
        // By position: an export of several data types repeats the flags' names after each value.
        layout_.flag = after_depth(1, "Measurement Flag");
        if (layout_.flag >= 0) layout_.quality = after_depth(2, "Quality Flag");
    }
    if (!g.qualifier_suffix.empty()) layout_.qualifier = named(names[static_cast<std::size_t>(layout_.depth)] + std::string(g.qualifier_suffix));
    return true;
}

void RainFile::settle_time_form(const std::vector<std::string>& data) {
    const int tcol = layout_.time;
    if (format_ || tcol < 0 || layout_.clock >= 0) return;
    std::vector<std::string_view> cells;
    std::string scratch;
    for (const std::string& line : data) {
        if (comment_line(line) || only_separators(line, layout_.separator)) continue;
        split_cells(line, layout_.separator, cells, scratch);
        if (static_cast<std::size_t>(tcol) >= cells.size() || cells[static_cast<std::size_t>(tcol)].empty()) continue;
        const std::string_view c = cells[static_cast<std::size_t>(tcol)];
        Stamp st;
        if (parse_iso(c, st)) return;
        const std::string_view form = compact_form(c);
        if (form.empty()) continue;
        std::string why;
        format_ = TimeFormat::compile(form, why);
        format_text_ = std::string(form);
        layout_.time_form = form;
        return;
    }
}

bool RainFile::stamp_of(std::string_view time_cell, std::string_view clock_cell, Stamp& s, std::string& joined) const {
    std::string_view text = time_cell;
    if (layout_.clock >= 0) {
        joined.assign(time_cell).append(" ").append(clock_cell);
        text = joined;
    }
    if (format_) return format_->parse(text, s) && s.has_clock;
    if (parse_iso(text, s) && s.has_clock) return true;
    // A date column with a 12-hour clock: "2004-07-14" and "3:05 PM".
    if (layout_.clock >= 0 && parse_iso(time_cell, s) && !s.has_clock && parse_clock(clock_cell, s.second)) {
        s.has_clock = true;
        return true;
    }
    return false;
}

bool RainFile::settle_offsets(const std::vector<std::string>& data) {
    if (const ArchiveForm* f = layout_.form) {
        // The form's clock: the hours are cut on it unless --utc-offset names another.
        const std::string time_name = rec::quoted(layout_.names[static_cast<std::size_t>(layout_.time >= 0 ? layout_.time : layout_.date)]);
        layout_.clock_offset = setup_.utc_offset.value_or(0);
        switch (f->stamps) {
            case ArchiveForm::Stamps::utc:
                layout_.stamp_offset = 0;
                layout_.offset_source = "the product's " + time_name + " is UTC";
                if (f->earlier_until_year != 0) {
                    earlier_day_ = *day_number(f->earlier_until_year, 1, 1);
                    layout_.offset_source += ", UTC" + offset_text(f->earlier_offset) + " before " + std::to_string(f->earlier_until_year);
                }
                break;
            case ArchiveForm::Stamps::local_standard:
                layout_.stamp_offset = layout_.clock_offset;
                layout_.clock_known = setup_.utc_offset.has_value();
                layout_.offset_source = "the export's " + time_name + " is local standard time";
                break;
            case ArchiveForm::Stamps::zone_column:
                layout_.stamp_offset = layout_.clock_offset;
                if (layout_.zone < 0) {
                    layout_.offset_source = "no time zone column: UTC";
                    break;
                }
                clock_settled_ = setup_.utc_offset.has_value();
                layout_.offset_source = "each row's " + rec::quoted(layout_.names[static_cast<std::size_t>(layout_.zone)]) + " converted";
                break;
        }
        if (setup_.utc_offset) layout_.offset_source = "--utc-offset; " + layout_.offset_source;
        return true;
    }
    const int tcol = layout_.time >= 0 ? layout_.time : layout_.date;
    const auto name_offset = offset_in_name(layout_.names[static_cast<std::size_t>(tcol)]);
    // The offset of the first timestamp that carries one.
    std::optional<std::int32_t> first_own;
    std::vector<std::string_view> cells;
    std::string scratch;
    for (const std::string& line : data) {
        if (comment_line(line) || only_separators(line, layout_.separator)) continue;
        split_cells(line, layout_.separator, cells, scratch);
        if (static_cast<std::size_t>(tcol) >= cells.size()) continue;
        const std::string_view clock_cell =
            layout_.clock >= 0 && static_cast<std::size_t>(layout_.clock) < cells.size() ? cells[static_cast<std::size_t>(layout_.clock)] : "";
        Stamp s;
        std::string joined;
        if (stamp_of(cells[static_cast<std::size_t>(tcol)], clock_cell, s, joined)) {
            first_own = s.offset;
            break;
        }
    }
    if (setup_.utc_offset) {
        layout_.clock_offset = *setup_.utc_offset;
        layout_.offset_source = "--utc-offset";
    } else if (first_own) {
        layout_.clock_offset = *first_own;
        layout_.offset_source = "the timestamps";
    } else if (name_offset) {
        layout_.clock_offset = *name_offset;
        layout_.offset_source = "the time column's name";
    } else {
        layout_.clock_offset = 0;
        layout_.offset_source = "no offset given: UTC";
    }
    layout_.stamp_offset = name_offset.value_or(layout_.clock_offset);
    return true;
}

int RainFile::prepare() {
    if (!(setup_.source_fd >= 0 ? reader_.open(setup_.source_fd) : reader_.open(setup_.path))) {
        rec::warn(setup_.path + ": cannot open the rain file: " + reader_.error());
        return 2;
    }
    std::vector<std::string> lines;
    const bool found = find_header(lines);
    // A read error among the first lines (one too long, a file cut short) comes before what they show.
    if (!reader_.error().empty()) {
        rec::warn(setup_.path + ": cannot read the rain file: " + reader_.error());
        return 2;
    }
    if (!found) {
        rec::warn(setup_.path + ": no header line naming the columns was found" +
                  (setup_.skip >= 0 ? " after the " + std::to_string(setup_.skip) + " lines skipped" : std::string()));
        return 1;
    }
    const std::string& header = lines[static_cast<std::size_t>(layout_.header_line - 1)];
    if (const auto q = open_quote(header, layout_.separator)) {
        rec::warn(where(Place{setup_.path, layout_.header_line, static_cast<int>(q->cell) + 1, ""}) + ": " + open_quote_problem(header, *q));
        return 1;
    }
    // A public archive's header names its columns and the rules of its rows.
    layout_.form = recognise_form(layout_.names, pending_.empty() ? std::string_view() : std::string_view(pending_.front()));
    format_ = setup_.format;
    format_text_ = setup_.format_text;
    if (const ArchiveForm* f = layout_.form) {
        if (!format_ && !setup_.time && !setup_.date && !f->time_format.empty()) {
            std::string why;
            format_ = TimeFormat::compile(f->time_format, why);
            format_text_ = std::string(f->time_format);
            layout_.time_form = f->time_format;
        }
        std::vector<std::string> markers = setup_.missing;
        for (std::string_view m : f->missing) {
            if (!m.empty()) markers.emplace_back(m);
        }
        missing_ = MissingMarkers(std::move(markers));
    }
    if (!settle_columns(pending_)) return 1;
    settle_time_form(pending_);
    if (!settle_offsets(pending_)) return 1;
    needed_cells_ = static_cast<std::size_t>(std::max({layout_.time, layout_.date, layout_.clock, layout_.depth, layout_.station,
                                                       layout_.station_name, layout_.zone, layout_.flag, layout_.quality,
                                                       layout_.qualifier})) +
                    1;
    stamp_first_ = layout_.separator != Separator::blanks && layout_.time == 0 && layout_.depth == 1 && !format_ && layout_.form == nullptr;
    for (char c : {static_cast<char>(layout_.separator), '\n', '\r', ' ', '\t', '"'}) depth_stop_[static_cast<unsigned char>(c)] = true;
    scan_ = scan();
    // The first records, kept to judge the reading; the lines they come from are read on from the file.
    std::size_t next = 0;
    long line_no = pending_first_;
    RainRecord r;
    // A file of stations: the first whose row matches --station (or the first of all) is read, and
    // the clock of a form whose rows name their time zone is that zone's standard time.
    const bool settling = layout_.station >= 0 || !clock_settled_;
    for (; next < pending_.size() && sample_.size() < sample_records; ++next, ++line_no) {
        if (settling) settle_station(pending_[next]);
        if (read_record(pending_[next], line_no, r, scan_)) sample_.push_back(r);
    }
    std::string_view line;
    while (sample_.size() < sample_records && reader_.next(line)) {
        if (settling) settle_station(line);
        if (read_record(line, reader_.line_number(), r, scan_)) sample_.push_back(r);
    }
    if (!clock_settled_) {
        clock_settled_ = true;
        layout_.offset_source = "no row read a time zone: UTC";
    }
    // Lines of the first read that the sample did not take are read again from the file.
    rest_line_ = next < pending_.size() ? pending_first_ + static_cast<long>(next) - 1 : reader_.line_number();
    rest_offset_ = next < pending_.size() ? pending_offsets_[next] : reader_.consumed();
    next_pending_ = next;
    settle_findings(scan_, 0);
    if (!reader_.error().empty()) {
        rec::warn(setup_.path + ": cannot read the rain file: " + reader_.error());
        return 2;
    }
    return 0;
}

void RainFile::settle_station(std::string_view line) {
    if ((station_chosen_ && clock_settled_) || comment_line(line) || only_separators(line, layout_.separator)) return;
    std::vector<std::string_view> cells;
    std::string scratch;
    split_cells(line, layout_.separator, cells, scratch, needed_cells_);
    auto cell = [&](int c) { return c >= 0 && static_cast<std::size_t>(c) < cells.size() ? cells[static_cast<std::size_t>(c)] : std::string_view(); };
    if (layout_.form->header_blocks && (rdb_header_line(cell(0)) || rdb_type_line(line))) return;
    if (layout_.station >= 0) {
        if (!station_chosen_) {
            if (setup_.station && station_match(*setup_.station, cell(layout_.station), cell(layout_.station_name)) == 0) return;
            station_chosen_ = true;
            chosen_ = cell(layout_.station);
            chosen_name_ = cell(layout_.station_name);
        } else if (cell(layout_.station) != chosen_) {
            return;
        }
    }
    if (!clock_settled_) {
        if (const auto z = zone_offsets(cell(layout_.zone))) {
            layout_.clock_offset = z->standard;
            layout_.stamp_offset = z->standard;
            layout_.offset_source = "the standard time of the zone in " + rec::quoted(layout_.names[static_cast<std::size_t>(layout_.zone)]) +
                                    ", " + zone_names(z->standard);
            clock_settled_ = true;
        }
    }
}

RainFile::Scan RainFile::scan() const {
    Scan s;
    s.quick_cells.resize(needed_cells_);
    s.stamps = format_ ? StampReader(*format_) : StampReader();
    return s;
}

bool RainFile::quick_record(std::string_view line, long line_no, RainRecord& out, Scan& scan) const {
    // Blank lines and comments, quotes and blank depth cells (a logger's event rows among them) go to
    // the general reading.
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    if (lead == line.size() || line[lead] == '#') return false;
    std::vector<std::string_view>& cells = scan.quick_cells;
    if (cells.size() != needed_cells_ || !cut_plain_cells(line, layout_.separator, cells)) return false;
    return quick_cells_record(line_no, out, scan);
}

bool RainFile::quick_cells_record(long line_no, RainRecord& out, Scan& scan) const {
    const std::vector<std::string_view>& cells = scan.quick_cells;
    const std::string_view depth = layout_.depth >= 0 ? cells[static_cast<std::size_t>(layout_.depth)] : std::string_view();
    if (layout_.depth >= 0 && depth.empty()) return false;
    // Another station's row: the general reading counts it.
    if (layout_.station >= 0 && (!station_chosen_ || !same_text(cells[static_cast<std::size_t>(layout_.station)], chosen_))) return false;
    std::string_view time = cells[static_cast<std::size_t>(layout_.time >= 0 ? layout_.time : layout_.date)];
    char joined[64];
    if (layout_.clock >= 0) {
        const std::string_view clock = cells[static_cast<std::size_t>(layout_.clock)];
        if (time.size() + 1 + clock.size() > sizeof joined) return false;
        std::memcpy(joined, time.data(), time.size());
        joined[time.size()] = ' ';
        std::memcpy(joined + time.size() + 1, clock.data(), clock.size());
        time = std::string_view(joined, time.size() + 1 + clock.size());
    }
    Stamp s;
    if (!scan.stamps.read(time, s)) return false;
    if (layout_.form != nullptr) return archive_record(cells, s, line_no, out, scan, true);
    return finish_record(s, depth, line_no, out, scan);
}

bool RainFile::row_offset(std::span<const std::string_view> cells, Stamp& s, Scan& scan) const {
    if (layout_.zone >= 0) {
        const auto z = static_cast<std::size_t>(layout_.zone);
        const std::string_view code = z < cells.size() ? cells[z] : std::string_view();
        if (code.empty()) return false;
        if (!same_text(code, std::string_view(scan.zone_text, scan.zone_size))) {
            const auto o = zone_offsets(code);
            if (!o) return false;
            scan.zone_size = std::min(code.size(), sizeof scan.zone_text);
            std::memcpy(scan.zone_text, code.data(), scan.zone_size);
            if (scan.zone_size != code.size()) scan.zone_size = 0;
            scan.zone_offset = o->offset;
        }
        s.offset = scan.zone_offset;
    } else if (earlier_day_ != 0 && !s.offset && s.day < earlier_day_) {
        s.offset = layout_.form->earlier_offset;
    }
    return true;
}

StationRows& RainFile::station_rows(std::span<const std::string_view> cells, long line_no, Scan& scan) const {
    auto cell = [&](int c) { return c >= 0 && static_cast<std::size_t>(c) < cells.size() ? cells[static_cast<std::size_t>(c)] : std::string_view(); };
    const std::string_view id = cell(layout_.station);
    std::vector<StationRows>& table = scan.counts.stations;
    // The rows of a station come together: the last one met is nearly always the one.
    if (!table.empty() && same_text(table.back().id, id)) return table.back();
    for (StationRows& st : table) {
        if (st.id == id) return st;
    }
    StationRows st;
    st.id = id;
    st.name = cell(layout_.station_name);
    st.first_line = line_no;
    table.push_back(std::move(st));
    return table.back();
}

bool RainFile::archive_record(std::span<const std::string_view> cells, Stamp& s, long line_no, RainRecord& out, Scan& scan,
                              bool quick) const {
    auto cell = [&](int c) { return c >= 0 && static_cast<std::size_t>(c) < cells.size() ? cells[static_cast<std::size_t>(c)] : std::string_view(); };
    if (!row_offset(cells, s, scan)) {
        if (quick) return false;
        scan.findings.push_back({"time zones that are not known", layout_.zone, line_no,
                                 "cannot read " + rec::quoted(cell(layout_.zone)) + " as a time zone (" + zone_codes() + ")"});
        return false;
    }
    // The value: a number, a missing-value marker, or where the form says so any other text, which
    // makes the interval missing.
    Depth depth;
    std::string_view text_value;
    if (layout_.depth >= 0) {
        const std::string_view d = cell(layout_.depth);
        float v = 0.0f;
        bool number = true;
        if (quick) {
            if (d.empty() || !plain_depth(d, v, scan)) return false;
        } else if (const auto n = parse_number(d, decimal_comma_)) {
            v = *n;
        } else if (missing_.is_missing_text(d)) {
            number = false;
        } else if (layout_.form->text_is_missing) {
            number = false;
            text_value = d;
        } else {
            scan.findings.push_back({"cells that are not a number", layout_.depth, line_no,
                                     "cannot read " + rec::quoted(d) + " as " + number_or_marker});
            return false;
        }
        if (!number || missing_.is_missing_number(v)) depth.missing = true;
        else depth.value = v;
    }
    // The measurement flag: a trace is no measurable rain; the brackets and a ... A open and close periods.
    const std::string_view flag = cell(layout_.flag);
    out.flag = flag.size() == 1 ? row_flag(flag.front()) : RowFlag::none;
    if (flag == "T") {
        ++scan.counts.traces;
        depth = Depth{};
    }
    if (!flag.empty()) scan.counts.measurement.add(flag);
    if (const std::string_view q = cell(layout_.quality); !q.empty()) scan.counts.quality.add(q);
    if (const std::string_view q = cell(layout_.qualifier); !q.empty()) scan.counts.qualifiers.add(q);
    if (!text_value.empty()) scan.counts.text_values.add(text_value);
    if (quick) ++scan.counts.data_lines;
    out.line = line_no;
    out.time = on_clock(s, layout_.stamp_offset, layout_.clock_offset);
    out.depth = depth;
    out.logger_event = false;
    if (layout_.station >= 0) {
        RainFileCounts& c = scan.counts;
        if (c.read_rows++ == 0) {
            c.read_first = out.time;
            c.read_first_line = line_no;
        }
        c.read_last = out.time;
    }
    return true;
}

bool RainFile::archive_line(std::string_view line, long line_no, RainRecord& out, Scan& scan) const {
    const std::vector<std::string_view>& cells = scan.cells;
    auto cell = [&](int c) { return c >= 0 && static_cast<std::size_t>(c) < cells.size() ? cells[static_cast<std::size_t>(c)] : std::string_view(); };
    if (layout_.form->header_blocks && (rdb_header_line(cell(0)) || rdb_type_line(line))) {
        // A site's header and type lines: passed over. A further site's header must put the rain
        // where the first one does, as every row is read by the first header's columns.
        --scan.counts.data_lines;
        if (rdb_header_line(cell(0)) && !setup_.depth && line_no != layout_.header_line) {
            std::vector<std::string_view> names;
            std::string scratch;
            split_cells(line, layout_.separator, names, scratch);
            std::vector<int> hits;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (layout_.form->depth_suffix && ends_in_any_case(names[i], layout_.form->depth)) hits.push_back(static_cast<int>(i));
            }
            if (hits.size() != 1 || hits.front() != layout_.depth) {
                std::string at;
                for (int c : hits) at += (at.empty() ? "" : ", ") + std::to_string(c + 1);
                scan.findings.push_back({"site headers that differ", layout_.depth, line_no,
                                         "this header of a further site has its rain column in column " + (at.empty() ? std::string("none") : at) +
                                             ", where the first header (line " + std::to_string(layout_.header_line) +
                                             ") has it in this column; give --depth COL by number for the site that --station picks"});
            }
        }
        return false;
    }
    const int tcol = layout_.time >= 0 ? layout_.time : layout_.date;
    Stamp s;
    const bool timed = stamp_of(cell(tcol), cell(layout_.clock), s, scan.joined);
    // Another station's row: counted for the list of the file's stations, on its own clock.
    if (layout_.station >= 0 && (!station_chosen_ || cell(layout_.station) != chosen_)) {
        StationRows& st = station_rows(cells, line_no, scan);
        ++st.rows;
        if (timed) {
            std::int32_t clock = layout_.clock_offset;
            if (layout_.zone >= 0) {
                if (const auto z = zone_offsets(cell(layout_.zone))) {
                    s.offset = z->offset;
                    clock = z->standard;
                }
            } else if (earlier_day_ != 0 && !s.offset && s.day < earlier_day_) {
                s.offset = layout_.form->earlier_offset;
            }
            const Seconds t = on_clock(s, layout_.stamp_offset, clock);
            if (!st.first) st.first = t;
            st.last = t;
        }
        return false;
    }
    if (!timed) {
        scan.findings.push_back({"cells that are not a time", tcol, line_no, not_a_time(cell(tcol), cell(layout_.clock))});
        return false;
    }
    return archive_record(cells, s, line_no, out, scan, false);
}

bool RainFile::plain_depth(std::string_view depth, float& v, Scan& scan) const {
    v = scan.depth_value;
    bool same = depth.size() == scan.depth_size;
    for (std::size_t i = 0; same && i < depth.size(); ++i) same = depth[i] == scan.depth_text[i];
    if (same) return true;
    if (!plain_number(depth, decimal_comma_, v)) return false;  // a missing-value word, a sign, an exponent
    if (depth.size() <= sizeof scan.depth_text) {
        std::copy(depth.begin(), depth.end(), scan.depth_text);
        scan.depth_size = depth.size();
        scan.depth_value = v;
    }
    return true;
}

bool RainFile::finish_record(const Stamp& s, std::string_view depth, long line_no, RainRecord& out, Scan& scan) const {
    out.depth = Depth{};
    if (layout_.depth >= 0) {
        float v = 0.0f;
        if (!plain_depth(depth, v, scan)) return false;
        if (missing_.is_missing_number(v)) out.depth.missing = true;
        else out.depth.value = v;
    }
    ++scan.counts.data_lines;
    out.line = line_no;
    out.time = on_clock(s, layout_.stamp_offset, layout_.clock_offset);
    out.logger_event = false;
    return true;
}

[[gnu::always_inline]] inline std::size_t RainFile::stamp_first_at(const char* p, long line_no, RainRecord& out, Scan& scan) const {
    constexpr std::size_t stamp = 19;  // "YYYY-MM-DD HH:MM:SS"
    const char sep = static_cast<char>(layout_.separator);
    if (p[stamp] != sep) return 0;
    Stamp s;
    if (!scan.stamps.read(std::string_view(p, stamp), s)) return 0;
    // The depth cell, up to the next separator or the line end; a blank or a quote in it, a line end
    // not found in the bytes read at once, or a quoted cell after it left open, leaves the line to
    // cut_short_line. Most cells are the cell of the line before, with the same byte after them,
    // compared as eight bytes at once.
    const char* const cell = p + stamp + 1;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, cell, sizeof bytes);
    const char* d = cell + scan.first_depth_size;
    Depth depth = scan.first_depth;
    if (scan.first_depth_size == 0 || ((bytes ^ scan.first_depth_bytes) & scan.first_depth_mask) != 0) {
        const char* const limit = p + short_line - 17;
        d = cell;
        while (d < limit && !depth_stop_[static_cast<unsigned char>(*d)]) ++d;
        if (d == limit || d == cell) return 0;
        float v = 0.0f;
        // A missing-value word, a sign, an exponent: the general reading's.
        if (!plain_number(std::string_view(cell, static_cast<std::size_t>(d - cell)), decimal_comma_, v)) return 0;
        depth = Depth{};
        if (missing_.is_missing_number(v)) depth.missing = true;
        else depth.value = v;
        if (const auto n = static_cast<std::size_t>(d - cell); n < sizeof bytes) {
            scan.first_depth_size = n;
            scan.first_depth_mask = first_bytes(n + 1);
            scan.first_depth_bytes = bytes & scan.first_depth_mask;
            scan.first_depth = depth;
        }
    }
    const char* end = nullptr;  // the line end
    if (*d == '\n') {
        end = d;
    } else if (*d == '\r') {
        if (d[1] != '\n') return 0;
        end = d + 1;
    } else if (*d == sep) {
        end = closed_line_end_within_16(d + 1, layout_.separator);
        if (end == nullptr) return 0;
    } else {
        return 0;
    }
    out.line = line_no;
    out.time = on_clock(s, layout_.stamp_offset, layout_.clock_offset);
    out.depth = depth;
    out.logger_event = false;
    return static_cast<std::size_t>(end - p) + 1;
}

std::size_t RainFile::stamp_first_line(const char* p, std::size_t readable, long line_no, RainRecord& out, Scan& scan) const {
    if (!stamp_first_ || readable < short_line) return 0;
    const std::size_t n = stamp_first_at(p, line_no, out, scan);
    if (n != 0) ++scan.counts.data_lines;
    return n;
}

std::string RainFile::not_a_time(std::string_view time, std::string_view clock) const {
    return "cannot read " + rec::quoted(time) + (layout_.clock >= 0 ? " " + rec::quoted(clock) : "") + " as a time" +
           (format_text_ ? " of the form " + rec::quoted(*format_text_) : " (ISO 8601, or give --time-format)");
}

bool RainFile::record_of(std::string_view line, long line_no, RainRecord& out, Scan& scan) const {
    if (comment_line(line) || only_separators(line, layout_.separator)) {
        ++scan.counts.separator_lines;
        return false;
    }
    std::vector<std::string_view>& cells_ = scan.cells;
    // A quoted cell that the line ends in: the rest of it is on the lines after, which read as records
    // of their own.
    if (line.find('"') != std::string_view::npos) {
        if (const auto q = open_quote(line, layout_.separator)) {
            ++scan.counts.data_lines;
            scan.findings.push_back({"quoted cells that hold a line end", static_cast<int>(q->cell), line_no, open_quote_problem(line, *q)});
            return false;
        }
    }
    split_cells(line, layout_.separator, cells_, scan.scratch, needed_cells_);
    ++scan.counts.data_lines;
    if (layout_.form != nullptr) return archive_line(line, line_no, out, scan);
    auto cell = [&](int c) -> std::string_view {
        return c >= 0 && static_cast<std::size_t>(c) < cells_.size() ? cells_[static_cast<std::size_t>(c)] : std::string_view();
    };
    const int tcol = layout_.time >= 0 ? layout_.time : layout_.date;
    const std::string_view depth = cell(layout_.depth);
    // A logger's event row: no rain, and an event word in another cell.
    if (depth.empty() && layout_.depth >= 0) {
        split_cells(line, layout_.separator, cells_, scan.scratch);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const int c = static_cast<int>(i);
            if (c == tcol || c == layout_.clock || c == layout_.depth) continue;
            if (is_logger_event(cells_[i], i < layout_.names.size() ? layout_.names[i] : std::string_view())) {
                // Passed over as rain; its time still says that the logger was running.
                ++scan.counts.logger_events;
                split_cells(line, layout_.separator, cells_, scan.scratch, needed_cells_);
                Stamp s;
                if (!stamp_of(cell(tcol), cell(layout_.clock), s, scan.joined)) return false;
                out.line = line_no;
                out.time = on_clock(s, layout_.stamp_offset, layout_.clock_offset);
                out.depth = Depth{};
                out.logger_event = true;
                return true;
            }
        }
    }
    Stamp s;
    if (!stamp_of(cell(tcol), cell(layout_.clock), s, scan.joined)) {
        scan.findings.push_back({"cells that are not a time", tcol, line_no, not_a_time(cell(tcol), cell(layout_.clock))});
        return false;
    }
    out.line = line_no;
    out.time = on_clock(s, layout_.stamp_offset, layout_.clock_offset);
    out.depth = Depth{};
    out.logger_event = false;
    if (layout_.depth < 0) return true;  // every record is one tip
    const auto v = parse_number(depth, decimal_comma_);
    if (v ? missing_.is_missing_number(*v) : missing_.is_missing_text(depth)) {
        out.depth.missing = true;
        return true;
    }
    if (!v) {
        scan.findings.push_back({"cells that are not a number", layout_.depth, line_no,
                                 "cannot read " + rec::quoted(depth) + " as " + number_or_marker});
        return false;
    }
    out.depth.value = *v;
    return true;
}

void RainFile::settle_findings(Scan& scan, long base) {
    for (const Finding& f : scan.findings) {
        Place p = place(f.column);
        p.line = f.line + base;
        diag_.error(f.kind, p, f.problem);
    }
    scan.findings.clear();
    counts_.data_lines += scan.counts.data_lines;
    counts_.separator_lines += scan.counts.separator_lines;
    counts_.logger_events += scan.counts.logger_events;
    if (layout_.form != nullptr) {
        RainFileCounts& c = scan.counts;
        counts_.traces += c.traces;
        counts_.measurement.add(c.measurement);
        counts_.quality.add(c.quality);
        counts_.qualifiers.add(c.qualifiers);
        counts_.text_values.add(c.text_values);
        // The scans are settled in the order of the file: a station's first rows come first.
        for (StationRows& st : c.stations) {
            st.first_line += base;
            add_station(std::move(st));
        }
        if (c.read_rows > 0) {
            StationRows st;
            st.id = chosen_;
            st.name = chosen_name_;
            st.rows = c.read_rows;
            st.first = c.read_first;
            st.last = c.read_last;
            st.first_line = c.read_first_line + base;
            st.read = true;
            add_station(std::move(st));
        }
    }
    scan.counts = RainFileCounts{};
}

void RainFile::add_station(StationRows&& st) {
    const auto [it, fresh] = station_index_.try_emplace(st.id, counts_.stations.size());
    if (fresh) {
        counts_.stations.push_back(std::move(st));
        return;
    }
    StationRows& had = counts_.stations[it->second];
    had.rows += st.rows;
    had.first_line = std::min(had.first_line, st.first_line);
    if (!had.first) had.first = st.first;
    if (st.last) had.last = st.last;
}

namespace {

// The lines after the sample are read in blocks of 256 KiB on up to twelve workers, two blocks ahead
// for each, every block's bytes kept with its records until it is handed on (a block whose sums the
// store cannot take whole is read again from them on this thread). A worker takes about a
// millisecond for a block; the program waits for one that a worker is reading up to five times as
// long, asleep after a few microseconds awake, before it reads the block itself. A worker with
// nothing to do (the ring full behind a block that another worker is still reading, or the file
// read) sleeps after a few microseconds: twelve workers awake would take the processors that the
// others and the folder's writing want.
constexpr rec::BlockShape rain_shape{
    .block = std::size_t(1) << 18,
    .overhang = 4096,  // far more than a usual line
    .least_blocks = 0,
    .most_workers = 12,
    .slots_per_worker = 2,
    .small_first = false,
    .keep_bytes = true,
    .patience = std::chrono::milliseconds(5),
    .awake_for_block = std::chrono::microseconds(20),
    .awake_for_work = std::chrono::microseconds(5),
};

// The files read in blocks so far: a block's room made for one of them is made again for the next.
std::atomic<unsigned> g_files_in_blocks{0};

}  // namespace

// What a block of the rain file gave: its lines read into records, each block in cache lines of its
// own so that the workers never write to one line. The room is kept from file to file.
struct alignas(64) RainFile::BlockLines {
    unsigned file = 0;        // the file it was made for
    long lines = 0;
    bool too_long = false;    // its line after the last one read is longer than the record limit
    bool summed = false;      // its records went to sums (it holds no report)
    rec::BlockBytes* bytes = nullptr;  // what it was read from
    std::vector<RainRecord> records;
    Scan scan;
    SumsAhead sums;
};

bool RainFile::stream_blocks(std::uint64_t from, long line_base, const Take& take, const std::function<void(double)>& progress,
                             const Ahead* ahead) {
    // A regular file, read up to the size it had when it was opened: a file cut meanwhile is found
    // to have shrunk, as the line reading finds it. One already shorter hands on nothing more.
    const off_t size = reader_.regular_size();
    if (size < 0) return false;
    if (struct stat st {}; ::fstat(reader_.fd(), &st) == 0 && st.st_size < size) {
        read_error_ = rec::shrank_while_read(static_cast<long long>(size), static_cast<long long>(st.st_size));
        return true;
    }
    // Block k takes the lines that start in it (from the byte before its start, to see whether a line
    // starts there, on past its end until its last line ends). Its lines are read into records on a
    // worker; the records are summed on this thread, in the order of the file, so that every hour is
    // summed as one reader would sum it.
    const unsigned file = ++g_files_in_blocks;
    // The block's lines read into records with scan, each record read into sink.slot() and kept by
    // sink.put() (written in place: a record copied as soon as it is written would wait for its
    // bytes); the lines counted in `lines`. Read again on this thread, the same bytes give the same
    // records.
    auto read_lines = [&](rec::BlockBytes& b, Scan& scan, long& lines, bool& too_long, auto& sink) {
        const Separator sep = layout_.separator;
        const std::size_t end = b.end();
        std::size_t p = b.first();
        while (p < end && p < b.size()) {
            // The commonest lines, one after the other; then a common line, read in one pass; any other
            // by the general reading below.
            if (b.size() - p >= short_line) {
                if (stamp_first_) {
                    const char* const data = b.data();
                    const std::size_t stop = std::min(end, b.size() - short_line + 1);
                    const long before = lines;
                    long line = before;  // counted here, where no record written can touch it
                    while (p < stop) {
                        const std::size_t n = stamp_first_at(data + p, line + 1, sink.slot(), scan);
                        if (n == 0) break;
                        ++line;
                        sink.put();
                        p += n;
                    }
                    lines = line;
                    scan.counts.data_lines += line - before;
                    if (p >= end || b.size() - p < short_line) continue;
                }
                if (const std::size_t n = cut_short_line(b.data() + p, b.size() - p, sep, scan.quick_cells);
                    n != 0 && quick_cells_record(lines + 1, sink.slot(), scan)) {
                    ++lines;
                    sink.put();
                    p += n;
                    continue;
                }
            }
            const std::size_t stop = b.line_end(p);
            if (stop - p - (stop > p && b.data()[stop - 1] == '\r' ? 1 : 0) > rec::max_record) {
                too_long = true;
                break;
            }
            std::string_view line(b.data() + p, stop - p);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++lines;
            if (read_record(line, lines, sink.slot(), scan)) sink.put();
            p = stop + 1;
        }
    };
    // Records kept in a vector.
    struct Keep {
        std::vector<RainRecord>& records;
        RainRecord r;
        RainRecord& slot() { return r; }
        void put() { records.push_back(r); }
    };
    auto keep_all = [&](rec::BlockBytes& bytes, BlockLines& b) {
        b.records.clear();
        Keep sink{b.records, {}};
        read_lines(bytes, b.scan, b.lines, b.too_long, sink);
    };
    // Records summed in batches that stay in the core's cache, and kept only where the sums need them.
    struct Sum {
        const Ahead& ahead;
        SumsAhead& sums;
        std::size_t n = 0;
        std::array<RainRecord, 128> batch{};
        RainRecord& slot() { return batch[n]; }
        void put() {
            if (++n == batch.size()) flush();
        }
        void flush() {
            ahead.sum(std::span<const RainRecord>(batch.data(), n), sums);
            n = 0;
        }
    };
    // The records of a block read again on this thread, for sums that need them.
    Scan again = scan();
    std::vector<RainRecord> again_records;
    auto parse = [&](rec::BlockBytes& bytes, BlockLines& b) {
        if (b.file != file) {
            // The block's room, made for this file on its first block.
            b.file = file;
            b.scan = scan();
            b.sums.records.reserve(256);
            b.sums.stretches.reserve(16);
            b.sums.hours.reserve(rain_shape.block / 1024);
            b.sums.reread = [&, block = &b]() -> std::span<const RainRecord> {
                again_records.clear();
                long lines = 0;
                bool too_long = false;
                Keep sink{again_records, {}};
                read_lines(*block->bytes, again, lines, too_long, sink);
                again.counts = RainFileCounts{};
                again.findings.clear();
                return again_records;
            };
        }
        // Made afresh: a block read again on the program's thread leaves its slot's result untaken.
        b.bytes = &bytes;
        b.records.clear();
        b.scan.findings.clear();
        b.scan.counts = RainFileCounts{};
        b.lines = 0;
        b.too_long = false;
        b.summed = false;
        if (ahead == nullptr) {
            keep_all(bytes, b);
            return;
        }
        // A block with a report is read again and keeps all its records.
        b.sums.start();
        Sum sink{*ahead, b.sums};
        read_lines(bytes, b.scan, b.lines, b.too_long, sink);
        sink.flush();
        b.sums.end();
        b.summed = b.scan.findings.empty();
        if (b.summed) return;
        b.scan.findings.clear();
        b.scan.counts = RainFileCounts{};
        b.lines = 0;
        b.too_long = false;
        keep_all(bytes, b);
    };
    // The room of the blocks, kept for the next file (a worker may still read into it at an exit).
    static auto* ring = new rec::BlockRing<BlockLines>(rain_shape);
    const auto plan = ring->start(reader_.fd(), static_cast<off_t>(from), size, parse);
    // With no worker to be had, the lines are read one by one.
    if (plan == nullptr) return false;
    long base = line_base;
    rec::BlockBytes* bytes = nullptr;
    BlockLines* b = nullptr;
    while (plan->next(bytes, b)) {
        // After a line too long or a read that failed nothing more is handed on: the records before
        // are the last (a block read in part would end in a line cut short).
        if (read_error_.empty() && !bytes->whole()) read_error_ = bytes->problem();
        if (read_error_.empty()) {
            if (b->summed) {
                ahead->take(b->sums.records, base, b->sums);
                settle_findings(b->scan, base);
            } else {
                hand_on(b->records, b->scan, base, take);
            }
            if (b->too_long) read_error_ = rec::line_too_long(base + b->lines + 1);
        }
        base += b->lines;
        if (const long k = plan->taken() - 1; progress && (k & 63) == 63) {
            progress(static_cast<double>(k + 1) / static_cast<double>(plan->blocks()));
        }
    }
    return true;
}

void RainFile::hand_on(std::vector<RainRecord>& records, Scan& scan, long base, const Take& take) {
    std::size_t done = 0;
    for (const Finding& f : scan.findings) {
        std::size_t upto = done;
        while (upto < records.size() && records[upto].line < f.line) ++upto;
        take(std::span<const RainRecord>(records.data() + done, upto - done), base);
        done = upto;
        Place p = place(f.column);
        p.line = f.line + base;
        diag_.error(f.kind, p, f.problem);
    }
    scan.findings.clear();
    take(std::span<const RainRecord>(records.data() + done, records.size() - done), base);
    records.clear();
    settle_findings(scan, base);
}

int RainFile::stream(const Take& take, const std::function<void(double)>& progress, const Ahead* ahead) {
    settle_findings(scan_, 0);
    take(sample_, 0);
    std::vector<RainRecord>().swap(sample_);
    if (stream_blocks(rest_offset_, rest_line_, take, progress, ahead)) {
        if (read_error_.empty()) return 0;
        rec::warn(setup_.path + ": cannot read the rain file: " + read_error_);
        return 2;
    }
    // A file that is no regular file (a pipe): its lines one by one, in runs.
    std::vector<RainRecord> run;
    auto line_of = [&](std::string_view line, long line_no) {
        RainRecord r;
        if (read_record(line, line_no, r, scan_)) run.push_back(r);
        if (!scan_.findings.empty() || run.size() == run_records) hand_on(run, scan_, 0, take);
    };
    for (std::size_t i = next_pending_; i < pending_.size(); ++i) line_of(pending_[i], pending_first_ + static_cast<long>(i));
    std::vector<std::string>().swap(pending_);
    std::string_view line;
    long k = 0;
    while (reader_.next(line)) {
        line_of(line, reader_.line_number());
        if ((++k & 0xffff) == 0 && progress && reader_.regular_size() > 0) {
            progress(static_cast<double>(reader_.consumed()) / static_cast<double>(reader_.regular_size()));
        }
    }
    hand_on(run, scan_, 0, take);
    if (!reader_.error().empty()) {
        rec::warn(setup_.path + ": cannot read the rain file: " + reader_.error());
        return 2;
    }
    return 0;
}

}  // namespace prep
