// Making what was written durable: a file, a folder's entries, a whole file system, each reporting a
// failure the same way, as 0 or the errno value of the step that failed. A file system that cannot
// sync a file (EINVAL: a pipe, a special file system) has nothing to make durable, and counts as
// synced.
//
// Whether a run syncs its outputs at all is the durability switch: a program whose caller makes the
// outputs durable itself (rnfbatch, with a whole site's files at once) is started with the syncs
// deferred, and then skips its own.
#pragma once

#include <string>
#include <vector>

namespace rec::sync {

// Syncs an open file or folder: its data and its entry (fsync). 0 or the errno of the failure.
int descriptor(int fd);

// Syncs the file system that holds an open file or folder (syncfs): every file written on it, with
// the records the file system keeps of them, at once. 0 or the errno of the failure; ENOSYS where
// the system offers no such sync.
int file_system(int fd);

// Syncs each file system that holds one of the folders, once. 0 or the errno of the first failure
// (a folder that cannot be opened among them).
int file_systems(const std::vector<std::string>& folders);

// What a name that cannot be opened for reading, and so cannot be synced, reports.
enum class Unreadable {
    fails,   // the errno of the open
    passes,  // 0: left to the file system (a folder the user may write into but not list)
};

// Syncs the folder or the file at `path` ("" for the working folder), opened for reading for it.
// 0 or the errno of the failure.
int folder(const std::string& path, Unreadable unreadable);
int file(const std::string& path, Unreadable unreadable);

// Syncs the files named side by side, each as file() with Unreadable::passes: each sync waits for
// the disk, and the more of them are in flight at once the sooner they all end. 0 or the errno of
// the first (in the order given) whose sync failed. With no thread to be had, this thread syncs them
// all.
int files(const std::vector<const std::string*>& paths);

}  // namespace rec::sync

namespace rec::durability {

// Whether the outputs opened now are synced: unless this process was started, or has since been
// set, to leave the syncs to its caller. Read as each output is opened, so that one output is
// synced wholly or not at all.
bool outputs_synced();

// Sets whether this process's outputs from now on, and those of the programs it starts, leave their
// syncs to a caller that makes them durable itself (true), or make them durable as they are put in
// place (false).
void leave_syncs_to_caller(bool leave);

}  // namespace rec::durability
