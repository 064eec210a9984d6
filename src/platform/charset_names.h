// Character set names compared as the systems compare them: ASCII letters without their case.
#pragma once

// Whether a and b are the same name.
bool SameCharsetName(const char* a, const char* b);

// The rest of name after prefix, or nullptr when name does not begin with it.
const char* AfterCharsetPrefix(const char* name, const char* prefix);

// EUC-JP by one of its names.
bool NamesEucJp(const char* name);
