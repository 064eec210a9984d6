// The command words of a Windows program: its command line, split as the Microsoft C runtime
// splits it for argv (CommandLineToArgvW's rules), each word converted from UTF-16 to CP932. The C
// runtime's own argv is not used: it was converted through the ANSI code page, which loses or
// guesses every character that the code page lacks.
#pragma once

#include <stddef.h>

#include "platform/words.h"

// A command line holds at most this many characters, so no word is longer.
constexpr size_t kCommandLineCharacters = 32767;

// Past the program's name at the start of a command line: up to the first space or tab outside
// double quotes; the quotes only group, and backslashes are nothing special there.
const wchar_t* SkipProgramName(const wchar_t* line);

// Reads the next word after *line into word, which has room for capacity characters (a longer
// word is cut there but read to its end), and moves *line past it; false when only spaces and
// tabs are left. Spaces and tabs separate words outside double quotes; a double quote begins or
// ends quoting and is dropped, and inside quotes two of them give one; 2n backslashes before a
// double quote give n backslashes, 2n + 1 give n and a literal double quote; backslashes before
// anything else stay as they are.
bool NextWord(const wchar_t** line, wchar_t* word, size_t capacity, size_t* length);

// Takes the words of the command line after the program's name as the command words. False when
// a word holds a character with no CP932 form.
bool IntakeCommandLine(const wchar_t* line, CommandWords* words);
