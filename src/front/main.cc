/*
 * Hands the arguments to RunKalvet, which ends the process itself.
 */
#include "front/dispatch.h"

int main(int argc, char** argv) {
  RunKalvet(argc, argv);
}
