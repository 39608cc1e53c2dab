// pluvsum: turns a file of hourly rain amounts into a file of daily rain totals.
//
// Asks on the console for the hourly rain file and the daily file, copies the hourly file's title,
// adds up each day's hours and writes one record per day: the date, the day's year-and-day code and
// the day's rain in millimetres. Every daily record also goes to the console.
//
// A day ends at the first hourly record whose hour is 24 or more, and takes that record's date. The
// records of a last day that never reaches hour 24 are dropped. The end of the file, or a record that
// cannot be read, ends the conversion.
#include <cstdint>
#include <string>
#include <string_view>

#include "crop/Date.h"
#include "records/cli.h"
#include "records/hourly.h"
#include "records/io.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"

namespace {

constexpr rec::cli::Program about{
    .name = "pluvsum",
    .summary = "Turns a file of hourly rain amounts (inches) into a file of daily rain totals (mm).",
    .details =
        "It takes no arguments: it asks on the console for the hourly rain file and the daily\n"
        "file to write (answers of up to 42 characters; a script may pipe both answers in).\n"
        "\n"
        "Files read:\n"
        "  the hourly rain file: a title record, then one record per hour (year, month, day,\n"
        "  hour in columns 2-12, the rain in inches in columns 124-129)\n"
        "\n"
        "Files written:\n"
        "  the daily file: the title, then one record per day (year, month, day, the\n"
        "  year-and-day code and the day's rain in mm); each record also goes to the console\n"
        "\n"
        "Exit status:\n"
        "  0  normal end (a record that cannot be read ends the conversion with a warning)\n"
        "  2  an answer that is blank, longer than 42 characters or holds a NUL byte, a missing\n"
        "     rain file, an output that is the rain file, or a file that cannot be read or written\n"
        "\n"
        "More: docs/pluvsum.md in the toolkit's source.\n",
};

constexpr int rain_unit = 10;     // the hourly rain file
constexpr int daily_unit = 20;    // the daily rain file
constexpr float mm_per_inch = 25.4f;

// Writes the prompt on the console, left open so that the answer is typed on its line, and reads the
// answer: one console line, its trailing blanks and a carriage return removed. An answer that is blank,
// longer than the 42 characters of a name or holding a NUL byte names no file the user gave: the run
// ends before anything is opened.
void ask(std::string_view prompt, rec::Text<42>& answer, std::string_view what) {
    static const rec::Layout prompt_layout("(A\\)");
    rec::write(rec::console_out, prompt_layout, prompt);
    std::string line;
    if (rec::read_record_status(rec::console_in, line) != 0) rec::fail_last_error();
    std::string_view given = rec::trim_right(line);
    if (given.ends_with('\r')) given = rec::trim_right(given.substr(0, given.size() - 1));
    const std::string where = "console input: record " + std::to_string(rec::record_number(rec::console_in));
    const std::string name = where + ": the " + std::string(what) + " name";
    if (given.find('\0') != std::string_view::npos) {
        std::string shown;
        for (char c : given) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        rec::fail(name + " " + rec::quoted(shown) + " holds a NUL byte");
    }
    if (given.size() > answer.size()) {
        rec::fail(name + " is longer than " + std::to_string(answer.size()) + " characters (" +
                  std::to_string(given.size()) + " given)");
    }
    if (given.empty()) rec::fail(name + " is blank");
    answer.assign(given);
    // A leading blank is part of the name, unlike the trailing blanks of the field.
    if (answer.view().front() == ' ') {
        rec::warn(name + " " + rec::quoted(answer.trimmed()) + " begins with a blank, which is kept as part of the name");
    }
}

}  // namespace

int main(int argc, char** argv) {
    rec::cli::answer_help_and_version(argc, argv, about);
    rec::set_program(about.name, rec::Flavour::library);
    rec::cli::warn_unused_arguments(argc, argv, 0);

    rec::Text<42> rain_file;
    rec::Text<42> daily_file;
    rec::Text<22> title;
    rec::Text<2> suffix;
    int status = 0;
    // The last hourly record read: its date (two-digit year, as read), hour and rain in inches.
    rec::HourRecord last;
    float total = 0.0f;  // the day's rain so far, in inches

    static const rec::Layout line("(A)");
    rec::write(rec::console_out, line, "");
    rec::write(rec::console_out, line, " Program reads file with hourly rain, outputs file with daily rain");
    rec::write(rec::console_out, line, " Runoff toolkit rain converter, December 2026");
    rec::write(rec::console_out, line, "");

    ask(" Enter rain file name (up to 42 characters): ", rain_file, "rain file");
    ask(" Enter output file name (up to 42 characters): ", daily_file, "output file");

    // The rain file must exist: a mistyped name is reported, not created.
    rec::open(rain_unit, rain_file.trimmed(), "OLD");
    // Writing the daily file over the rain file would destroy the input being read.
    if (rec::same_file(daily_file.trimmed(), rain_file.trimmed())) {
        rec::fail(std::string(daily_file.trimmed()) + ": the output file is the rain file " +
                  std::string(rain_file.trimmed()) + "; refusing to write over it");
    }
    // The previous daily file stays until this one is complete.
    rec::open_atomic(daily_unit, daily_file.trimmed());

    rec::read_hourly_header(rain_unit, title, suffix);

    static const rec::Layout header_echo("(/,2X,A22,A2,/)");
    rec::write(rec::console_out, header_echo, title, suffix);
    rec::write(daily_unit, header_echo, title, suffix);

    static const rec::Layout daily("(3(1X,I2),1X,I5,1X,F5.1)");
    rec::HourlyReader hours(rain_unit);
    status = 0;
    while (status == 0) {
        total = 0.0f;
        // The hours of the day that hold the missing-value marker, and the record of the first.
        std::int32_t missing_hours = 0;
        long first_missing = 0;
        // The day's hours added up, to the first of hour 24 or more.
        status = hours.next_until(last, [&](const rec::HourRecord& h, long record) {
            total = total + h.rain;
            if (h.rain == rec::hourly_missing && missing_hours++ == 0) first_missing = record;
            return h.hour >= 24;
        });
        // Added after a failed read too: that day is then never written.
        if (status != 0) total = total + last.rain;
        if (status == 0) {
            const crop::Date date{last.year, last.month, last.day};
            const std::int32_t code = crop::DATE_TO_YRDOY(date);
            // The texts of a warning are made only when there is one: most days have none.
            const auto rain_name = [&] { return std::string(rain_file.trimmed()); };
            const auto day_text = [&] {
                return std::to_string(date.year) + " " + std::to_string(date.month) + " " + std::to_string(date.day) +
                       " (year, month, day)";
            };
            if (!crop::IS_CALENDAR_DATE(date)) {
                rec::warn(rain_name() + ": record " + std::to_string(hours.record_number()) + ": " + day_text() +
                          " is not a calendar date; the day is written with the code " + std::to_string(code) +
                          " that its numbers give");
            }
            // The daily file has no mark for a missing hour: the marker is added like any amount.
            if (missing_hours > 0) {
                rec::warn(rain_name() + ": record " + std::to_string(first_missing) +
                          ": the missing-value marker 999.99 is added to the rain of the day " + day_text() +
                          " like any amount (" + std::to_string(missing_hours) +
                          (missing_hours == 1 ? " hour of that day holds it)" : " hours of that day hold it)"));
            }
            // Single precision: every addition to the total and this product are rounded to 4 bytes.
            const float mm = total * mm_per_inch;
            rec::write_each({daily_unit, rec::console_out}, daily, date.year, date.month, date.day, code, mm);
        }
    }
    if (status > 0) {
        rec::warn(rec::describe(rec::last_error()) +
                  "; the conversion ends at this record and its unfinished day is dropped");
    }
    if (hours.cut_records() > 0) rec::warn(hours.cut_warning());

    // The daily file is in place and every record checked before the run says it ended.
    rec::commit(daily_unit);
    rec::close(daily_unit);
    rec::close(rain_unit);
    rec::list_write(rec::console_out, " Program ended");
    rec::stop(0);
}
