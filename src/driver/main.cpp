#include "driver/Driver.h"

int main(int argc, char** argv) {
  qrx::LinkContext ctx;
  return qrx::RunLinker(ctx, argc, argv);
}
