/*
 * Passes the command line to RunExport, which ends the process itself.
 */
#include "companion/export/export.h"

int main(int argc, char** argv) {
  RunExport(argc, argv);
}
