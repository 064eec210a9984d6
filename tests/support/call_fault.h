// The one system call that a test of the file layer makes fail through the system-call seam, on
// either system: which call (by its name), at which of its calls (from 1), with which error. An
// error of 0 makes a read or write transfer nothing.
#pragma once

#include <string>

namespace kalvet_test {

template <typename Error>
struct CallFault {
  std::string call;
  int nth = 0;
  Error error = 0;
  int seen = 0;

  // Whether this call of the named one is to fail; every call of the named one is counted.
  bool Hit(const char* name) { return call == name && ++seen == nth; }
};

}  // namespace kalvet_test
