// A scratch folder per test, the working folder while the test runs, with helpers to write and read
// whole files.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "records/unit.h"

class Scratch : public ::testing::Test {
protected:
    void SetUp() override { folder_.emplace("records-test"); }
    void TearDown() override {
        for (int u = 7; u < 300; ++u) rec::close_status(u);
        folder_.reset();
    }
    static void put(const std::string& name, const std::string& text) { support::spill(name, text); }
    static std::string get(const std::string& name) { return support::slurp(name); }

private:
    std::optional<support::WorkingFolder> folder_;
};
