/*
 * Passes the command line to RunImport; returning from it gives exit status 0.
 */
#include "companion/import.h"

int main(int argc, char** argv) {
  RunImport(argc, argv);
}
