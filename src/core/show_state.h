// Everything the show keeps between its start and its end, back to how the
// program starts: every counter, flag, hook slot, table, picture and the
// open archive, of every module. Tests start from it, and a second show in
// the same process runs exactly as the first. The PC is left without a host.
#pragma once

namespace core {

void resetShowState();

}  // namespace core
