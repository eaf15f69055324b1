// The intent records of a run's commits. They are kept in the user's state
// directory ($XDG_STATE_HOME/wisselmax, else ~/.local/state/wisselmax,
// made 0700), where every run looks: one journal a run, "run-*.journal",
// locked for as long as the run lives. Where that cannot be written, a
// record goes beside its file as ".NAME.journal".
//
// While a file may be torn, its record is also kept on the file itself,
// as an extended attribute, so that a run under any state directory sees
// it; where the file system keeps none, the record goes beside the file
// as well.
//
// Only records that the user's own runs could have written are read: a
// journal or state directory that another user could write is left alone.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/files/own_files.h"
#include "engine/journal/commit_record.h"
#include "engine/sys/unique_fd.h"

namespace engine {

// The state directory opened, made first when `make` and missing; an
// invalid descriptor when it cannot be had, or is not IsOwnPrivateFolder.
UniqueFd OpenStateDirectory(bool make);

// The most a journal of this program holds; one longer is not its own.
inline constexpr std::size_t kMostJournal = std::size_t{1} << 20;

// The whole content of an open journal; false, errno set, when it cannot
// be read or holds more than `most` (EFBIG).
bool ReadJournal(int fd, std::string& bytes, std::size_t most = kMostJournal);
// Marks the record at `offset` closed, durably: a record that stays open
// on the disk would take a later edit of its file for a tear.
bool CloseRecordAt(int fd, std::size_t offset);

// Where one record is kept: at its offset in the run's journal, beside
// its file, or both. Before CommitJournal::Place it is nowhere.
struct RecordPlace {
  RecordPlace(int folder, const std::string& fileName) : folderFd(folder), besideName(BesideJournalName(fileName)) {}
  int folderFd;
  std::string besideName;
  UniqueFd beside;
  std::optional<std::size_t> inJournal;  // its offset there, when it is kept there
};

class CommitJournal {
 public:
  // Opens the state directory, making it if needed; the journal file
  // itself is made at the first commit.
  CommitJournal();
  // Ends the journal as End() does, if the run did not.
  ~CommitJournal();
  CommitJournal(const CommitJournal&) = delete;
  CommitJournal& operator=(const CommitJournal&) = delete;

  int StateFd() const { return state_.Get(); }
  const std::string& OwnName() const { return name_; }

  // Finds a new record its place: in the journal, made at the first
  // record, while it stays short enough for a later run to read; else
  // beside its file. False, errno set, when neither takes it.
  bool Place(RecordPlace& place);
  // Whether the journal file could be had at all.
  bool Writable() const { return file_.Valid(); }
  // A record beside its file too, in place of one a run of the user's own
  // left there.
  bool PlaceBeside(RecordPlace& place) const;
  bool Write(const RecordPlace& place, std::string_view bytes) const;
  // Flushes the record, and the journal's name once; a record beside its
  // file, and its name in the file's folder.
  bool Flush(const RecordPlace& place);
  // The record is done: the next one may take its place. Its "done" in the
  // journal becomes durable with the journal's next flush (the next
  // record's, or the run's end); a record beside its file goes at once,
  // durably. False, errno set, when a step fails: the record is then left
  // as it was, for Leave.
  bool Close(RecordPlace& place);
  // The record stays open for a later run, and so does the journal.
  void Leave(RecordPlace& place, std::size_t length);
  // At the run's end: the journal removed, durably, unless a record in it
  // stays open, and otherwise every closed record's "done" made durable.
  // The run's end is reported only afterwards. False, errno set, when the
  // flush fails: a closed record may then be found open after a power cut.
  bool End();

 private:
  bool MakeFile();
  bool PutOnDisk();

  UniqueFd state_;
  UniqueFd file_;
  std::string name_;
  bool nameDurable_ = false;
  std::size_t next_ = 0;
  int leftOpen_ = 0;
  bool ended_ = false;
};

// The record of one commit, from before its first copy is made until the
// file is whole again.
class JournalEntry {
 public:
  JournalEntry(CommitJournal& journal, int folderFd, const std::string& fileName);
  // A record still in its first phase is closed: the file was not
  // touched; one of the overwrite that was not closed stays open.
  ~JournalEntry();
  JournalEntry(const JournalEntry&) = delete;
  JournalEntry& operator=(const JournalEntry&) = delete;

  // Writes the record in its first phase: a run after a kill sees it, a
  // run after a power cut only once it is flushed. False, errno set, on
  // failure.
  bool Note(const CommitRecord& record);
  // Writes the record of the overwrite and puts it on the open file
  // `fileFd` as its mark; where the file takes none, the record goes beside
  // the file as well. Nothing of it is durable yet: the commit's barrier
  // flushes each part with a flush of its own.
  bool WriteAhead(const CommitRecord& record, int fileFd);
  // Whether the record is on the file as its mark, durable only once the
  // file itself is flushed.
  bool Marked() const { return marked_ >= 0; }
  // Makes the record durable by its own file's flush. False, errno set.
  bool Flush();
  // The file holds a whole text again: its mark goes, durably, by the
  // file's own fsync, and the record is done. False, errno set, when a
  // step fails: the record then stays open for a later run, as by Leave.
  bool Close();
  // The file may be damaged: the record stays open for a later run.
  void Leave();
  // Whether the record failed for want of any place to keep it: neither
  // the state directory nor the file's folder takes one.
  bool Nowhere() const { return step_ == Step::kNowhere; }

 private:
  // The record's steps, in order; the destructor ends one that is neither
  // closed nor left.
  enum class Step {
    kNone,         // no place yet
    kNowhere,      // no place takes it
    kNoted,        // placed; what it holds is of the first phase: the file is untouched
    kOverwriting,  // the record of the overwrite is written, or being: it may be on the disk
    kClosed,
    kLeft,
  };

  // Finds the record its place, once.
  bool TakePlace();
  bool Write(const std::string& bytes);
  bool Mark(const std::string& bytes, int fileFd);

  CommitJournal& journal_;
  RecordPlace place_;
  Step step_ = Step::kNone;
  int marked_ = -1;  // the file that carries the record as its mark
  std::size_t length_ = 0;
};

}  // namespace engine
