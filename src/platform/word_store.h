// The store of the command words, the same on every system: the system's IntakeWords finds the
// words and their CP932 bytes, and hands them here one after the other.
#pragma once

#include <stddef.h>

#include "platform/words.h"

// Starts a new intake: no words yet.
void ForgetWords(CommandWords* words);

// Takes the next word: it is counted, and kept when it is one of the first kKeptWords, cut to its
// first kKeptBytes bytes. KeepWord keeps the bytes where they are, so they
// must stay for the run (argv's do); CopyWord keeps a copy of them.
void KeepWord(CommandWords* words, const char* bytes, size_t length);
void CopyWord(CommandWords* words, const char* bytes, size_t length);
