/*
 * Passes the command line straight to the sync.
 */
#include "companion/sync/sync.h"

// Needs no return: RunSync ends the process with its status.
int main(int argc, char** argv) {
  RunSync(argc, argv);
}
