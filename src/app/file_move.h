#pragma once

#include <QString>
#include <functional>

namespace app {

// The points of a move after which a test may end the process, to see that the next move
// finishes the work.
enum class MoveStep {
  TemporaryWritten,  // across file systems: the copy written into its temporary file
  TemporarySynced,   // across file systems: the copy on disk, not yet under its name
  Renamed,           // the file under its new name; across file systems the source still there
};
using MoveHook = std::function<void(MoveStep)>;

struct FileMove {
  enum class Result {
    Absent,    // no source: nothing to move
    Moved,     // the file is at the target now, and no more at the source
    Finished,  // the target held the same file already (an earlier move was cut short there):
               // the source is removed
    KeptBoth,  // the target holds another file: both are kept as they are
    Failed,    // the source is kept as it was; `problem` says why
  };
  Result result = Result::Absent;
  QString problem;
};

// Moves the file (or symbolic link) `source` to `target`, never replacing a file at `target`.
// Within one file system it is renamed. Across file systems it is copied into a temporary file
// beside `target`, synced, renamed to `target` and only then removed at the source, so that a
// process ended at any point leaves the file at least at one of the two places, whole; a
// temporary file left by such an end is removed by the next move of the same file. `hook` is
// called at each MoveStep reached.
FileMove moveFile(const QString& source, const QString& target, const MoveHook& hook = {});

}  // namespace app
