#include "records/hourly.h"

#include "records/io.h"
#include "records/layout.h"

namespace rec {

void read_hourly_header(int unit, Text<22>& title, Text<2>& suffix) {
    static const Layout header("(7X,A22,1X,A2)");
    read(unit, header, title, suffix);
}

int read_hour(int unit, HourRecord& r) {
    static const Layout hour("(4(1X,I2),111X,F6.2)");
    return read_status(unit, hour, r.year, r.month, r.day, r.hour, r.rain);
}

}  // namespace rec
