/*
 * Passes the command line on to RunImport, which never returns here.
 */
#include "companion/import/import.h"

int main(int argc, char** argv) {
  RunImport(argc, argv);
}
