// The command words of a run, as CP932 bytes.
#pragma once

// Takes argv[1..argc-1] as the command words, converted to CP932. (Windows takes the words from
// the process's wide command line instead, split as argv is, since its argv has lost what the
// ANSI code page lacks.) False when a word holds a character with no CP932 form or bytes that are
// not valid in the terminal's character set.
bool IntakeWords(int argc, char** argv);
int WordCount();
// Word k (1 to WordCount()) as CP932 bytes; only its first 255 bytes are kept. Any other k gives
// the empty word.
struct WordBytes {
  const char* bytes;
  int length;
};
WordBytes Word(int k);
