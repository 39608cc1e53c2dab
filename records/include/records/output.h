// Outputs that appear whole or not at all.
//
// An output whose name is new or names a regular file is written to a temporary file in the folder of
// the file it replaces (a symbolic link is followed to its target, so that the link stays a link) and
// renamed over it only when complete: the records are written, synced and closed, every status
// checked, then the file is renamed into place and the folder synced. The new file keeps the previous
// file's mode (and its owner and group where the user may set them). A name that the user may not
// write is refused as an in-place write would be. An existing output that is not a regular file (a
// FIFO, a device such as /dev/null) is written in place, never renamed over.
//
// Temporary names are short and of one fixed length (".rnf-XXXXXXXX.tmp"), unpredictable, and made
// with an exclusive create that retries on a name in use, so a leftover of a killed run never blocks a
// later run. Until the rename, the temporary file is removed when the output is discarded, when the
// program stops, and when SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGXFSZ ends the run (the signal is then
// raised again, so the exit status is that of the signal). A signal that was ignored when the first
// output was opened stays ignored: under an ignored SIGXFSZ a file-size limit is a write error.
//
// A folder of outputs (OutputFolder) holds the same promises as a whole: it is built under a temporary
// name of the same kind beside the folder it becomes, every file and folder made in it is removed with
// it by a discard, the end of the program or a stopping signal, and it is put in place only complete,
// synced before the rename (the file system that holds it, and so every file and folder made in it)
// and the parent folder after it. A folder it replaces is swapped out whole and then removed; a
// stopping signal meanwhile removes the rest of it.
//
// A program whose syncs are left to its caller (the durability switch of records/sync.h) skips those
// syncs (every other step stays: the temporary, the rename, the checks), for a caller that makes the
// outputs durable itself before it relies on them, as rnfbatch does with a whole site's files at once.
#pragma once

#include <sys/types.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace rec::detail {

class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // discards an output that was not committed

    // Prepares the output `name`. Returns 0, or an errno value with *problem set to the report's words
    // ("cannot open: Permission denied", "cannot write: Permission denied").
    int open(const std::string& name, std::string* problem);

    // The descriptor the records are written to: the temporary file, or the file written in place.
    int fd() const { return fd_; }
    // The existing file the output replaces or is written into (dev 0 and ino 0 for a new name).
    dev_t dev() const { return dev_; }
    ino_t ino() const { return ino_; }
    bool in_place() const { return in_place_; }
    bool committed() const { return committed_; }

    // Puts a complete output in place: syncs and closes the temporary file, renames it over the
    // target and syncs the folder. Afterwards fd() is the file in place, opened again for more
    // records at its end (or -1 when it cannot be). False with *problem set when a step fails; before
    // the rename that leaves the previous file as it was and removes the temporary file.
    bool commit(std::string* problem);
    // Removes the temporary file of an output that was not committed and closes it.
    void discard();
    // Closes the output: one not committed is discarded. Returns 0, or the errno of a failed close.
    int close();

private:
    int fd_ = -1;
    bool in_place_ = false;
    bool committed_ = false;
    bool sync_ = true;  // synced on commit (not when the caller makes the outputs durable itself)
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string target_;  // the file that the temporary file replaces (links followed)
    std::string temp_;    // the temporary file, "" when there is none
    int slot_ = -1;       // its place among the files that a stopping signal removes
};

// Removes every temporary file and folder of the run's uncommitted outputs. Safe in a signal handler.
void remove_temporaries() noexcept;

}  // namespace rec::detail

namespace rec {

// Whether a name (of a folder entry, without its folder) is of the form the layer gives the
// temporary files and folders of outputs: ".rnf-", 8 letters and digits, ".tmp". For a program that
// clears what a killed program left, and must know those names from every other.
bool is_temporary_name(std::string_view name);

class OutputFolder {
public:
    OutputFolder() = default;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();  // discards a folder that was not committed

    // Makes the temporary folder that becomes `target`. Returns 0, or an errno value with *problem set
    // to the report's words ("cannot make the folder: Permission denied").
    int open(const std::string& target, std::string* problem);
    // The temporary folder, where the files are written until the commit.
    const std::string& path() const { return temp_; }

    // Records a file or folder about to be made inside the temporary folder (folders before what they
    // hold), so that it goes with the folder. Returns 0, or an errno value with *problem set.
    int add(const std::string& path, std::string* problem);

    // Puts the complete folder in place: syncs its file system (or, where that cannot be had, each
    // file and folder recorded), renames the temporary
    // folder to the target (with `exchange`, swaps it with the existing target, whose old contents
    // are then under path(), removed by remove_replaced(), a discard, the end of the program or a
    // stopping signal) and syncs the parent folder. False with *problem set when a step fails; before
    // the rename that removes the temporary folder.
    bool commit(bool exchange, std::string* problem);
    // After a commit with exchange: removes the replaced folder, now under path(), with all it holds
    // (its files side by side). Until it is gone a stopping signal removes what is left of it, as far
    // as its names fit among the 4,096 that the run holds for removal. False with *problem set when
    // something of it could not be removed.
    bool remove_replaced(std::string* problem);
    // Removes the temporary folder of a folder that was not committed, with everything recorded in it.
    void discard();

private:
    void close_fs_fd();

    std::string target_;
    std::string temp_;                 // "" when there is none
    bool sync_ = true;                 // its files and folders synced on commit
    int fs_fd_ = -1;                   // the temporary folder, open for the sync of its file system
    std::deque<std::string> entries_;  // made in it, in order; a deque keeps their names in place
    std::vector<int> slots_;           // the temporary folder's and its entries' places for removal
    // After a commit with exchange: the replaced folder's files and folders among the entries.
    std::vector<const std::string*> replaced_files_, replaced_folders_;
};

}  // namespace rec
