// Throughput of the record layer on the two records the programs spend their time on: reading hourly
// rain records from a file and writing daily rain records to a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "records/records.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Counts heap allocations, to show that the record loop allocates nothing per record.
static std::size_t g_allocations = 0;
void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* hourly_file() {
    static std::string name;
    if (!name.empty()) return name.c_str();
    name = "/tmp/records-bench-hourly-" + std::to_string(::getpid()) + ".dat";
    // Written record by record, then copied whole, so that its pages in the page cache lie as those
    // of any file read from disk.
    const std::string written = name + ".gen";
    std::FILE* f = std::fopen(written.c_str(), "w");
    std::fprintf(f, "       Benchmark station title   ab\n");
    // One year of hours, repeated: 8760 x 30 records.
    for (int y = 61; y <= 90; ++y)
        for (int d = 0; d < 365; ++d)
            for (int h = 1; h <= 24; ++h) {
                int rain = (d * 7 + h * 13) % 97 < 8 ? (d + h) % 60 : 0;
                std::fprintf(f, " %2d %2d %2d %2d%s%3d.%02d\n", y, d / 31 + 1, d % 31 + 1, h,
                             "  27.3  12.1  1013.2 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00  "
                             "45.0 180.0   3.2   0.0   0.0   0.0   0.0   0.0   0.0",
                             rain / 100, rain % 100);
            }
    std::fclose(f);
    std::filesystem::copy_file(written, name, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(written);
    return name.c_str();
}

// Reads the hourly file again and again: next(r) gives the next hour record's status.
template <class Open>
void read_hours(benchmark::State& state, Open open_reader) {
    const char* name = hourly_file();
    std::int64_t records = 0;
    std::size_t allocs_in_loop = 0;
    for (auto _ : state) {
        rec::open(10, name, "OLD");
        rec::Text<22> title;
        rec::Text<2> suffix;
        rec::read_hourly_header(10, title, suffix);
        auto next = open_reader();
        rec::HourRecord r;
        std::size_t before = g_allocations;
        float total = 0;
        while (next(r) == 0) {
            total += r.rain;
            ++records;
        }
        allocs_in_loop += g_allocations - before;
        benchmark::DoNotOptimize(total);
        rec::close(10);
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["allocs/record"] = static_cast<double>(allocs_in_loop) / static_cast<double>(records);
}

void HourlyRead(benchmark::State& state) {
    read_hours(state, [] { return [](rec::HourRecord& r) { return rec::read_hour(10, r); }; });
}
BENCHMARK(HourlyRead)->Unit(benchmark::kMillisecond);

// The same records through the batch reader that the programs use.
void HourlyBatchRead(benchmark::State& state) {
    read_hours(state, [] { return [hours = rec::HourlyReader(10)](rec::HourRecord& r) mutable { return hours.next(r); }; });
}
BENCHMARK(HourlyBatchRead)->Unit(benchmark::kMillisecond);

// The daily record as pluvsum writes it: to an atomic output (synced and renamed into place at the
// end of each pass, as every output of the programs is), and with Each also to a second unit (the
// console in pluvsum, /dev/null here), formatted once for both.
void daily_write(benchmark::State& state, bool each) {
    static const rec::Layout daily("(3(1X,I2),1X,I5,1X,F5.1)");
    std::string name = "/tmp/records-bench-daily-" + std::to_string(::getpid()) + ".dat";
    if (each) rec::open(21, "/dev/null", "UNKNOWN");
    std::int64_t records = 0;
    for (auto _ : state) {
        rec::open_atomic(20, name);
        for (std::int32_t i = 0; i < 100000; ++i) {
            std::int32_t day = i % 28 + 1, month = i % 12 + 1, year = 61 + i % 30;
            std::int32_t code = year * 1000 + i % 365 + 1;
            float mm = static_cast<float>(i % 500) * 0.254f;
            if (each)
                rec::write_each({20, 21}, daily, year, month, day, code, mm);
            else
                rec::write(20, daily, year, month, day, code, mm);
        }
        records += 100000;
        rec::commit(20);
        rec::close(20);
    }
    if (each) rec::close(21);
    std::remove(name.c_str());
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
void DailyWrite(benchmark::State& state) { daily_write(state, false); }
void DailyWriteEach(benchmark::State& state) { daily_write(state, true); }
BENCHMARK(DailyWriteEach)->Unit(benchmark::kMillisecond);
BENCHMARK(DailyWrite)->Unit(benchmark::kMillisecond);

// A year of hour records as rnfprep writes them (a rain in hundredths of an inch), to /dev/null:
// formatted digit by digit (Batch), or through the general walk of the hour record's layout.
void hourly_write(benchmark::State& state, bool batch) {
    static const rec::Layout hour("(4(1X,I2),111X,F6.2)");
    rec::open(22, "/dev/null", "UNKNOWN");
    std::vector<rec::HourRecord> year;
    for (std::int32_t i = 0; i < 8760; ++i) {
        year.push_back({90, i / 730 + 1, i / 24 % 28 + 1, i % 24 + 1, static_cast<float>(i % 7 == 0 ? i % 300 : 0) / 100.0f});
    }
    std::int64_t records = 0;
    for (auto _ : state) {
        if (batch) {
            rec::write_hours(22, year);
        } else {
            for (const rec::HourRecord& r : year) rec::write(22, hour, r.year, r.month, r.day, r.hour, r.rain);
        }
        records += static_cast<std::int64_t>(year.size());
    }
    rec::close(22);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
void HourlyWriteLayout(benchmark::State& state) { hourly_write(state, false); }
void HourlyWriteBatch(benchmark::State& state) { hourly_write(state, true); }
BENCHMARK(HourlyWriteLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(HourlyWriteBatch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    rec::set_program("records_bench", rec::Flavour::library);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(hourly_file());
    return 0;
}
