// Uses the installed library: a year-and-day code, a day number, a date text and a warning report.
// Every installed header of the record layer is included, so that one that needs a header left out
// of the install fails to compile here.
#include <crop/Date.h>
#include <crop/Error.h>
#include <crop/Fileio.h>
#include <crop/Global.h>
#include <crop/Weather.h>
#include <records/cli.h>
#include <records/io.h>
#include <records/records.h>
#include <records/report.h>

int main() {
    rec::set_program("crop_consumer", rec::Flavour::library);
    const crop::Date date{1998, 3, 1};
    const std::int32_t code = crop::DATE_TO_YRDOY(date);
    const std::int32_t day_number = crop::MJDay(date);
    rec::list_write(6, "yrdoy ", code);
    rec::list_write(6, "day number ", day_number);
    rec::list_write(6, "text ", crop::DATE_TEXT(crop::MJDAY_TO_DATE(day_number + 1)));
    crop::TRACE_IN("crop_consumer");
    crop::REPORT_ERROR(false, "consumer warning");
    crop::TRACE_OUT();
    rec::stop(0);
}
