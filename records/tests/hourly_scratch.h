// A scratch folder for the hour-record readers, which compare two readings of one file.
#pragma once

#include <string>

#include "records/records.h"
#include "scratch.h"

class HourlyScratch : public Scratch {
protected:
    // One hourly file as two: a.dat on unit 10 and b.dat on unit 11, for two ways of reading it, both
    // past their header record.
    static void open_as_two(const std::string& file) {
        put("a.dat", file);
        put("b.dat", file);
        rec::Text<22> t;
        rec::Text<2> s;
        rec::open(10, "a.dat", "OLD");
        rec::open(11, "b.dat", "OLD");
        rec::read_hourly_header(10, t, s);
        rec::read_hourly_header(11, t, s);
    }
};
