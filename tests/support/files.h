// Files for the tests: a scratch folder removed with everything in it, whole files read and written,
// and the modification times a run leaves. The standard library alone, so that the fuzz targets use
// it too.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace support {

namespace fs = std::filesystem;

// The whole content of a file ("" when it cannot be read).
inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Writes text as the whole content of a file, making its folders when needed.
inline void spill(const fs::path& p, const std::string& text) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Gives the files modification times in the order given, each later than the one before and than
// every file written so far, as a run that built them in that order leaves them (a fixture written
// in name order would otherwise make a table look older than an input it was built from).
inline void stamp_in_order(const std::vector<fs::path>& files) {
    auto t = fs::file_time_type::clock::now();
    for (const fs::path& f : files) {
        t += std::chrono::microseconds(1);
        if (fs::exists(f)) fs::last_write_time(f, t);
    }
}

// A scratch folder, <under>/<tag>-XXXXXX, removed with everything in it (folders that a test made
// read-only included). Throws when it cannot be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag, const fs::path& under = fs::temp_directory_path()) {
        std::string t = (under / (tag + "-XXXXXX")).string();
        if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder " + t);
        dir_ = t;
    }
    ~ScratchFolder() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return dir_; }
    // Writes each file (name relative to the folder) with its whole content.
    void write(const std::map<std::string, std::string>& files) const {
        for (const auto& [name, text] : files) spill(dir_ / name, text);
    }
    std::string file(const std::string& name) const { return slurp(dir_ / name); }
    bool has(const std::string& name) const { return fs::exists(dir_ / name); }
    // The names of the entries directly in the folder.
    std::set<std::string> names() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(dir_)) s.insert(e.path().filename().string());
        return s;
    }

private:
    fs::path dir_;
};

// A scratch folder that is the working folder while it lives; the working folder before it is
// taken back before the folder is removed.
class WorkingFolder : public ScratchFolder {
public:
    explicit WorkingFolder(const std::string& tag) : ScratchFolder(tag), old_(fs::current_path()) {
        fs::current_path(path());
    }
    ~WorkingFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }

private:
    fs::path old_;
};

}  // namespace support
