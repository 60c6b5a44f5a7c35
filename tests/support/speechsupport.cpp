// Linked into every test program that can speak: tests never start the
// user's own speech service; those of the system voice start a private one.
#include "voices/systemvoice.h"
#include "support/testsupport.h"

namespace {
const bool registered = [] {
  testsupport::setups().push_back([] { systemvoiceautospawn = false; });
  return true;
}();
}  // namespace
