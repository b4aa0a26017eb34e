// Messages for the user besides the dialogs: the log (the standard error
// stream once the log is open) and the error output the program was started
// with, which may be a terminal, a pipe or a file.
#pragma once

#include <string>

// The descriptor of the error output the program was started with, kept when
// the log took the standard error stream over; -1 when there is none.
void SetStartingErrorOutput(int fd);
int StartingErrorOutput();

// Writes `text` and a line feed to the starting error output, if kept. Only
// write(), so the crash reports may call it.
void WriteToStartingErrorOutput(const char* text);

// A message that needs no dialog: a line in the log and on the starting error output.
void Notice(const std::string& text);

// A notice that is also shown in a warning dialog titled "Fen Recomp"; the log
// says so when no dialog could be shown.
void WarningNotice(const std::string& text);
// The same while the game runs: the dialog does not stop it.
void WarningNoticeInPlay(const std::string& text);
// After a message that no dialog could show: says so in the log, with SDL's reason.
void NoteDialogNotShown();
