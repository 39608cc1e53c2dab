// A scratch folder per test, with helpers to write and read whole files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "records/unit.h"

// Each test runs with a fresh folder as the process's current directory, so relative names given
// to put, get and the units land there. TearDown closes units 7 to 299 first, then goes back to
// the old directory, and only then deletes the folder.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/records-test-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        for (int u = 7; u < 300; ++u) rec::close_status(u);
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void put(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_, old_;
};
