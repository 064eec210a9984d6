// The command words of a run, as CP932 bytes.
#pragma once

// Takes argv[1..argc-1] as the command words, converted to CP932. (Windows takes the words from
// the process's wide command line instead, split as argv is, since its argv has lost what the
// ANSI code page lacks.) False when a word holds a character with no CP932 form or bytes that are
// not valid in the terminal's character set.
bool IntakeWords(int argc, char** argv);

// Every word is counted; the first kKeptWords of them are kept, each its first kKeptBytes bytes.
constexpr int kKeptWords = 257;
constexpr int kKeptBytes = 255;

int WordCount();
// Word k (1 to WordCount()) as CP932 bytes, as far as it is kept; any other k, and any word past
// the kept ones, gives the empty word.
struct WordBytes {
  const char* bytes;
  int length;
};
WordBytes Word(int k);
