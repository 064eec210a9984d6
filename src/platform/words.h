// The command words of a run, as CP932 bytes.
#pragma once

// Every word is counted; the first kKeptWords of them are kept, each its first kKeptBytes bytes.
constexpr int kKeptWords = 257;
constexpr int kKeptBytes = 255;

struct WordBytes {
  const char* bytes;
  int length;
};

// The command words as IntakeWords takes them: their count, and each word kept where it stands
// (argv's bytes, which stay for the run) or as a copy held here. About 66 KB, so a run keeps it in
// static storage; it is passed by reference and never copied, since its words may lead into its
// own copies.
struct CommandWords {
  int count;
  WordBytes kept[kKeptWords + 1];  // word k at kept[k]
  char copies[kKeptWords][kKeptBytes];
};

// Takes argv[1..argc-1] as the command words, converted to CP932. (Windows takes the words from
// the process's wide command line instead, split as argv is, since its argv has lost what the
// ANSI code page lacks.) False when a word holds a character with no CP932 form or bytes that are
// not valid in the terminal's character set.
bool IntakeWords(int argc, char** argv, CommandWords* words);

int WordCount(const CommandWords& words);
// Word k (1 to WordCount()) as CP932 bytes, as far as it is kept; any other k, and any word past
// the kept ones, gives the empty word.
WordBytes Word(const CommandWords& words, int k);
